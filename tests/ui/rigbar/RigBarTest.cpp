// The rig bar on a real processor and a real editor, in a user folder of the test's own: the
// questions it asks, the files it writes, the lines it shows, and how it steps.
#include "ui/rigbar/RigBar.h"
#include "processor/ProcessorProbe.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigEmbed.h"
#include "rig/Setlist.h"
#include "storage/BoundedXml.h"
#include "storage/FolderLock.h"
#include "storage/UserDataStore.h"
#include "support/FileSizeLimit.h"
#include "support/TempUserFolder.h"
#include "support/WavFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/RigLoadWait.h"
#include "ui/editor/EditorSession.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/PresetMenu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace virn::test
{
namespace
{

const juce::String dot = juce::String::fromUTF8("  \xc2\xb7  ");

template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMs = 300000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

struct BarFixture
{
    TempUserFolder folder;
    VirnProcessor processor { false };
    RecordingEditor r { processor };
    ui::RigBar& bar = *r.editor.rigBar;
    ui::NameDialog& dialog = *r.editor.nameDialog;
    std::vector<juce::File> revealed;

    BarFixture()
    {
        bar.stopTimer(); // ticks are driven by the test
        bar.revealFolder = [this](const juce::File& f) { revealed.push_back(f); };
    }
    void answer(const juce::String& text)
    {
        dialog.field.setText(text, false);
        dialog.accept();
    }
    juce::String status() const { return r.editor.statusText; }
    juce::String stateName() const { return processor.parameters.state.getProperty("rigName").toString(); }
    void tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            bar.timerCallback();
    }
    void saveUserRigFile(const juce::String& name)
    {
        ASSERT_EQ(savePresetTree(rigsDir(), name, ".virnrig", processor.rigs().makeRigTree(name), false), "");
    }
};

void nudge(VirnProcessor& p, const char* id, float delta)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, parameter->getValue() + delta));
}

TEST(RigBar, SaveMatchRenameAndDeleteWithTheirQuestionsAndLines)
{
    BarFixture f;
    f.bar.saveAs();
    ASSERT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.title, "SAVE RIG AS");
    if (f.bar.kind == RigKind::factory)
    {
        EXPECT_EQ(f.dialog.prompt, "Factory rigs are read-only. Name your copy:");
        EXPECT_EQ(f.dialog.field.getText(), f.bar.name + " (mine)");
    }
    f.answer("  Lead  ");
    EXPECT_EQ(f.status(), "Saved rig \"Lead\"" + dot + "matching loudness...");
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.stateName(), "Lead");
    EXPECT_EQ(f.processor.parameters.state.getProperty("rigKind").toString(), "user");
    ASSERT_TRUE(pumpUntil([&] { return f.status().startsWith("MATCH: "); })) << f.status();
    EXPECT_TRUE(f.status().startsWith("MATCH: \"Lead\" measured ")) << f.status();
    EXPECT_TRUE(f.status().matchesWildcard("MATCH: \"Lead\" measured *.? LUFS  ->  ?*.? dB", false)) << f.status();
    const auto stored = loadPresetTree(rigsDir(), "Lead", ".virnrig");
    EXPECT_EQ(int(stored.getProperty("matchV")), 2);
    EXPECT_FALSE(f.bar.dirty);

    f.bar.saveAs();
    EXPECT_EQ(f.dialog.field.getText(), "Lead 2");
    f.answer("Lead");
    EXPECT_EQ(f.dialog.title, "REPLACE RIG?");
    EXPECT_EQ(f.dialog.prompt, "A rig called \"Lead\" already exists. Replace it?");
    EXPECT_TRUE(f.dialog.destructive);
    f.dialog.cancel();
    EXPECT_EQ(f.status().startsWith("MATCH"), true) << "cancelling saves nothing";

    f.bar.renameRig("Lead");
    EXPECT_EQ(f.dialog.title, "RENAME RIG");
    EXPECT_EQ(f.dialog.prompt, "New name for \"Lead\":");
    f.answer("Lead Two");
    EXPECT_EQ(f.status(), "Renamed to \"Lead Two\"");
    EXPECT_EQ(f.bar.name, "Lead Two");
    EXPECT_EQ(f.stateName(), "Lead Two");
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray("Lead Two"));

    f.saveUserRigFile("Other");
    f.bar.deleteRig("Other");
    EXPECT_EQ(f.dialog.prompt, "Delete \"Other\"? It moves to the Trash.") << "another rig: no second sentence";
    f.dialog.cancel();
    f.bar.deleteRig("Lead Two");
    EXPECT_EQ(f.dialog.title, "DELETE RIG?");
    EXPECT_EQ(f.dialog.prompt, "Delete \"Lead Two\"? It moves to the Trash. The current sound stays loaded.");
    f.dialog.accept();
    EXPECT_EQ(f.status(), "Deleted \"Lead Two\"");
    EXPECT_EQ(f.bar.kind, RigKind::none);
    EXPECT_EQ(f.stateName(), "");
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray("Other"));

    f.bar.loadUser("Gone");
    EXPECT_EQ(f.status(), "Couldn't read rig \"Gone\"");
    EXPECT_EQ(f.bar.kind, RigKind::none) << "a missing file changes nothing";
}

// Names that differ only in what a file name can not hold, or beyond the length a file name
// keeps, share one file: saving one replaces the other, so the question names the rig that goes.
TEST(RigBar, TheReplaceQuestionNamesTheRigThatWouldGo)
{
    const auto longStart = juce::String::repeatedString("a", 130);
    struct Case
    {
        juce::String there, typed;
    };
    const Case cases[] = {
        { "Rig #1", "Rig 1" }, { "AC/DC Crunch", "ACDC Crunch" },    { "Lead?", "Lead" },
        { "...", "Untitled" }, { longStart + "X", longStart + "Y" }, { "Same", "Same" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        BarFixture f;
        f.saveUserRigFile(c.there);
        ASSERT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray(c.there));
        f.bar.saveAs();
        f.answer(c.typed);
        ASSERT_EQ(f.dialog.title, "REPLACE RIG?");
        EXPECT_EQ(f.dialog.prompt, "A rig called \"" + c.there + "\" already exists. Replace it?");
        f.dialog.cancel();
        EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray(c.there)) << "cancelling keeps it";
        f.bar.saveAs();
        f.answer(c.typed);
        f.dialog.accept();
        EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray(c.typed)) << "replaced, as asked";
    }
}

// A rig file made by a file manager's copy ("Copy 1.virnrig") keeps the name "Blues" inside it.
// Saving as Blues asks before replacing that rig, and replacing writes the new sound into the
// file that holds the name, so one rig of the name is listed afterwards and any other rig that
// shares the name's file name stays. Renaming another rig to Blues is refused as taken.
TEST(RigBar, SaveAsAndRenameMeetANameStoredUnderAnotherFileNameAsTaken)
{
    const struct
    {
        const char* what;
        const char* inLegalFile; // the name stored in Blues.virnrig, nullptr when it is absent
        const char* listedAfter;
    } rows[] = {
        { "the name's own file absent", nullptr, "Blues" },
        { "the name's own file holding another name", "Blues?", "Blues|Blues?" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        BarFixture f;
        auto held = f.processor.rigs().makeRigTree("Blues");
        held.setProperty("value", "mine", nullptr);
        const auto copy = f.folder.writeText("Rigs/Copy 1.virnrig", held.createXml()->toString());
        const auto legal = rigsDir().getChildFile("Blues.virnrig");
        juce::String legalBefore;
        if (row.inLegalFile != nullptr)
        {
            auto other = f.processor.rigs().makeRigTree(row.inLegalFile);
            other.setProperty("value", "other", nullptr);
            legalBefore = f.folder.writeText("Rigs/Blues.virnrig", other.createXml()->toString()).loadFileAsString();
        }
        f.saveUserRigFile("Lead");

        f.bar.renameRig("Lead");
        f.answer("Blues");
        EXPECT_EQ(f.status(), juce::String("A preset called \"Blues\" already exists"));
        EXPECT_TRUE(presetExists(rigsDir(), "Lead", ".virnrig")) << "the rig keeps its name";

        f.bar.saveAs();
        f.answer("Blues");
        ASSERT_EQ(f.dialog.title, "REPLACE RIG?");
        EXPECT_EQ(f.dialog.prompt, "A rig called \"Blues\" already exists. Replace it?");
        f.dialog.cancel();
        EXPECT_EQ(readBoundedValueTree(copy).getProperty("value").toString(), "mine") << "cancelling keeps it";

        f.bar.saveAs();
        f.answer("Blues");
        ASSERT_EQ(f.dialog.title, "REPLACE RIG?");
        f.dialog.accept();
        EXPECT_EQ(f.status(), "Saved rig \"Blues\"" + dot + "matching loudness...");
        EXPECT_EQ(f.bar.name, "Blues");
        ASSERT_TRUE(pumpUntil([&] { return f.status().startsWith("MATCH: "); })) << f.status();
        const auto names = listPresetNames(rigsDir(), ".virnrig");
        EXPECT_EQ(names.joinIntoString("|"), juce::String(row.listedAfter) + "|Lead");
        const auto replaced = readBoundedValueTree(copy);
        EXPECT_EQ(replaced.getProperty("name").toString(), "Blues");
        EXPECT_FALSE(replaced.hasProperty("value")) << "the new sound is in the file that held the name";
        EXPECT_EQ(int(replaced.getProperty("matchV")), 2) << "and its loudness went there too";
        if (row.inLegalFile == nullptr)
        {
            EXPECT_FALSE(legal.exists()) << "no second file of the name";
        }
        else
        {
            EXPECT_EQ(legal.loadFileAsString(), legalBefore) << "the rig that only shares the file name stays";
        }
        EXPECT_EQ(findPresetFile(rigsDir(), "Blues", ".virnrig").getFileName(), copy.getFileName());
        ASSERT_TRUE(waitForRigFiles(f.processor));
    }
}

// A disk that takes only part of a new version: the rig there stays as it was, the bar says the
// save failed, and the library lists nothing new.
TEST(RigBar, ASaveOrExportTheDiskCanNotHoldKeepsTheFileThereAndSaysSo)
{
    BarFixture f;
    f.saveUserRigFile("Lead");
    const auto file = rigsDir().getChildFile("Lead.virnrig");
    const auto before = file.loadFileAsString();
    ASSERT_GT(before.length(), 4096);
    const auto exported = f.folder.dir.getChildFile("Out.virnrig");
    ASSERT_TRUE(exported.replaceWithText(before));
    nudge(f.processor, "ampGain", 0.2f);
    {
        FileSizeLimit limit(rlim_t(before.length() / 2));
        f.bar.saveAs();
        f.answer("Lead");
        ASSERT_EQ(f.dialog.title, "REPLACE RIG?");
        f.dialog.accept();
        EXPECT_EQ(f.status(), "Couldn't write " + file.getFullPathName());
        f.bar.exportTo(exported);
        if (f.dialog.isVisible())
            f.dialog.accept();
        EXPECT_EQ(f.status(), "Couldn't write " + exported.getFullPathName());
    }
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_EQ(exported.loadFileAsString(), before);
    EXPECT_EQ(rigsDir().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1)
        << "no temporary file is left";
    EXPECT_EQ(f.folder.dir.getNumberOfChildFiles(juce::File::findFiles, "*"), 1);
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray("Lead"));
    EXPECT_FALSE(f.bar.kind == RigKind::user && f.bar.name == "Lead")
        << "the sound that could not be saved is not shown as saved";

    // With room again the same save goes through.
    f.bar.saveAs();
    f.answer("Lead");
    f.dialog.accept();
    EXPECT_EQ(f.status(), "Saved rig \"Lead\"" + dot + "matching loudness...");
    EXPECT_NE(file.loadFileAsString(), before);
}

// What the file holds of one parameter, as the player last saved it.
float storedParam(const juce::String& rigName, const char* id)
{
    return float(loadPresetTree(rigsDir(), rigName, ".virnrig").getChildWithName("PARAMS").getProperty(id, -1.0));
}

TEST(RigBar, ALoudnessMatchNeverWritesBackARigSavedOverMeanwhile)
{
    // Two instances of one host on one user folder, as a DAW holds them.
    TempUserFolder folder;
    VirnProcessor first { false }, second { false };
    RecordingEditor a { first };
    auto b = std::make_unique<RecordingEditor>(second);
    auto& barA = *a.editor.rigBar;
    barA.stopTimer();
    b->editor.rigBar->stopTimer();
    setPlain(first, "tlMix", 0.2f);
    setPlain(second, "tlMix", 0.7f);
    const float mixA = first.parameters.getParameter("tlMix")->getValue();
    const float mixB = second.parameters.getParameter("tlMix")->getValue();
    ASSERT_NE(mixA, mixB);

    // The first saves "Lead"; while its loudness is measured the second saves over it and its
    // window is closed before its own measurement could answer.
    barA.doSave("Lead", false);
    b->editor.rigBar->doSave("Lead", true);
    b.reset();
    ASSERT_FLOAT_EQ(storedParam("Lead", "tlMix"), mixB);
    ASSERT_TRUE(pumpUntil([&] { return a.editor.statusText.startsWith("MATCH: "); })) << a.editor.statusText;
    EXPECT_FLOAT_EQ(storedParam("Lead", "tlMix"), mixB) << "the later save stays";

    // In one instance: a second save before the first measurement answers is what the file
    // holds at every answer, and it ends up measured.
    barA.doSave("Solo", false);
    setPlain(first, "tlMix", 0.45f);
    const float later = first.parameters.getParameter("tlMix")->getValue();
    barA.doSave("Solo", true);
    int answers = 0;
    auto counted = [&] {
        if (a.editor.statusText.startsWith("MATCH: \"Solo\""))
        {
            ++answers;
            EXPECT_FLOAT_EQ(storedParam("Solo", "tlMix"), later) << "answer " << answers;
            a.editor.statusText = {};
        }
        return answers == 2;
    };
    ASSERT_TRUE(pumpUntil(counted));
    const auto solo = loadPresetTree(rigsDir(), "Solo", ".virnrig");
    EXPECT_EQ(int(solo.getProperty("matchV")), 2);
    EXPECT_FLOAT_EQ(storedParam("Solo", "tlMix"), later);
}

// A loudness match whose measurement is under way when the player closes the window: the
// measured gain still reaches the file and the processor that plays the rig. Both roads: the
// match after a save, and the re-measure of a stale rig on load.
TEST(RigBar, AMeasurementUnderWayOutlivesTheClosedWindow)
{
    TempUserFolder folder;
    VirnProcessor processor { false };
    auto measuring = [&] {
        auto& pool = ProcessorProbe { processor }.matchPool();
        return pool != nullptr && pool->getNumJobs() > 0;
    };
    auto idle = [&] {
        auto& pool = ProcessorProbe { processor }.matchPool();
        return pool != nullptr && pool->getNumJobs() == 0;
    };
    auto matchDb = [&] { return float(double(processor.parameters.state.getProperty("matchDb", 0.0))); };
    const float staleDb = 6.0f;
    {
        auto window = std::make_unique<RecordingEditor>(processor);
        window->editor.rigBar->stopTimer();
        processor.rigs().setMatchDb(staleDb);
        window->editor.rigBar->doSave("Lead", false);
        ASSERT_TRUE(pumpUntil(measuring));
        window.reset();
    }
    ASSERT_TRUE(pumpUntil(idle));
    ASSERT_TRUE(pumpUntil([&] { return matchDb() != staleDb; }, 2000)) << "the processor keeps the old gain";
    const auto saved = loadPresetTree(rigsDir(), "Lead", ".virnrig");
    EXPECT_EQ(int(saved.getProperty("matchV")), 2) << "the file is left unmeasured";
    EXPECT_FLOAT_EQ(float(double(saved.getProperty("matchDb"))), matchDb());
    const float measured = matchDb();

    // The same rig stored with a gain from an older measurement is measured again on load.
    auto stale = saved.createCopy();
    stale.setProperty("matchDb", double(staleDb), nullptr);
    stale.setProperty("matchV", 1, nullptr);
    ASSERT_EQ(savePresetTree(rigsDir(), "Lead", ".virnrig", stale, true), "");
    processor.rigs().setMatchDb(0.0f);
    {
        auto window = std::make_unique<RecordingEditor>(processor);
        window->editor.rigBar->stopTimer();
        ASSERT_TRUE(window->editor.rigBar->loadUser("Lead"));
        ASSERT_TRUE(pumpUntil([&] { return matchDb() == staleDb; }));
        ASSERT_TRUE(pumpUntil(measuring));
        window.reset();
    }
    ASSERT_TRUE(pumpUntil(idle));
    EXPECT_TRUE(pumpUntil([&] { return matchDb() < staleDb; }, 2000)) << "the stale gain stays: " << matchDb();
    EXPECT_NEAR(matchDb(), measured, 0.05f);
}

// A save whose measurement never ran (the window closed at once) leaves the file with the gain
// the processor played before, which belongs to another sound: it must not read as measured, or
// the rig plays with that gain at every load from then on.
TEST(RigBar, ARigSavedButNeverMeasuredIsMeasuredWhenLoaded)
{
    TempUserFolder folder;
    VirnProcessor processor { false };
    auto matchDb = [&] { return float(double(processor.parameters.state.getProperty("matchDb", 0.0))); };
    // The gain of the rig played before, measured by the current method.
    const float previousDb = 6.0f;
    processor.rigs().setMatchDb(previousDb);
    processor.parameters.state.setProperty("matchV", 2, nullptr);
    {
        auto window = std::make_unique<RecordingEditor>(processor);
        window->editor.rigBar->stopTimer();
        window->editor.rigBar->doSave("Lead", false);
    }
    pumpUntil([] { return false; }, 300); // past the measurement's delay: nothing is measured
    const auto saved = loadPresetTree(rigsDir(), "Lead", ".virnrig");
    ASSERT_TRUE(saved.isValid());
    ASSERT_EQ(float(double(saved.getProperty("matchDb"))), previousDb) << "the measurement ran after all";
    EXPECT_LE(int(saved.getProperty("matchV", 1)), 1) << "the file claims a measurement it never had";

    // Loaded again, the rig is measured and takes its own, lower gain.
    auto window = std::make_unique<RecordingEditor>(processor);
    window->editor.rigBar->stopTimer();
    ASSERT_TRUE(window->editor.rigBar->loadUser("Lead"));
    ASSERT_TRUE(waitForRigFiles(processor));
    EXPECT_TRUE(pumpUntil([&] { return matchDb() < previousDb; }, 120000)) << "the rig plays " << matchDb() << " dB";
}

// A player's own rig may carry a factory rig's name. Loaded with a gain from an older
// measurement, it is measured again; the factory rig of that name picked while the measurement
// runs plays its own gain, not the one measured for the player's louder copy.
TEST(RigBar, AReMeasureAnswersOnlyTheUserRigItMeasured)
{
    BarFixture f;
    const char* const rigName = "CLEAN SPARKLE";
    const int index = findFactoryRigIndex(rigName);
    ASSERT_GE(index, 0);
    f.bar.loadFactory(index);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    auto matchDb = [&] { return float(double(f.processor.parameters.state.getProperty("matchDb", 0.0))); };
    const float factoryDb = matchDb();
    setPlain(f.processor, "outGain", 9.0f); // the copy plays far louder: its measured gain is a cut
    auto copy = f.processor.rigs().makeRigTree(rigName);
    copy.setProperty("matchDb", 6.0, nullptr);
    copy.setProperty("matchV", 1, nullptr);
    ASSERT_EQ(savePresetTree(rigsDir(), rigName, ".virnrig", copy, false), "");

    auto& pool = ProcessorProbe { f.processor }.matchPool();
    ASSERT_TRUE(f.bar.loadUser(rigName));
    ASSERT_TRUE(pumpUntil([&] { return pool != nullptr && pool->getNumJobs() > 0; }));
    f.bar.loadFactory(index); // before the measurement can answer: it answers on this thread
    ASSERT_EQ(f.bar.kind, RigKind::factory);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    ASSERT_TRUE(pumpUntil([&] { return pool->getNumJobs() == 0; }));
    // The answer was posted to the message loop before the job ended: a message posted now comes after it.
    auto reached = std::make_shared<std::atomic<bool>>(false);
    juce::MessageManager::callAsync([reached] { reached->store(true); });
    ASSERT_TRUE(pumpUntil([&] { return reached->load(); }));
    EXPECT_EQ(matchDb(), factoryDb) << "the factory rig took the gain measured for the user's rig";
}

TEST(RigBar, StepsThroughTheSetlistOrEveryRigAndWraps)
{
    BarFixture f;
    const auto& rigs = factoryRigs();
    std::vector<int> guitar;
    factoryRigMenuOrder(guitar, false);
    int firstClean = -1;
    for (const int index : guitar)
        if (factoryRigCategory(index) == 0 && firstClean < 0)
            firstClean = index;
    f.saveUserRigFile("A user rig");
    f.saveUserRigFile("B user rig");

    const int x = findFactoryRigIndex("CHUGS");
    ASSERT_TRUE(storeSetlist({ { RigKind::factory, x, rigs[size_t(x)].name },
                               { RigKind::user, -1, "A user rig" },
                               { RigKind::user, -1, "B user rig" } }));
    f.bar.loadUser("B user rig");
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.kind, RigKind::factory);
    EXPECT_EQ(f.bar.factoryIndex, x) << "the last entry is followed by the first";
    f.bar.stepRig(-1);
    EXPECT_EQ(f.bar.name, "B user rig") << "and the first preceded by the last";
    f.bar.stepRig(-1);
    EXPECT_EQ(f.bar.name, "A user rig");
    f.bar.loadFactory(firstClean);
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.factoryIndex, x) << "from outside the setlist, next is its first";
    f.bar.loadFactory(firstClean);
    f.bar.stepRig(-1);
    EXPECT_EQ(f.bar.name, "B user rig") << "and previous its last";

    f.bar.clearSetlist();
    EXPECT_EQ(readUiSetting("setlist").toString(), "");
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.factoryIndex, firstClean) << "after the last user rig come the factory rigs again";
    f.bar.stepRig(-1);
    EXPECT_EQ(f.bar.name, "B user rig");

    f.bar.kind = RigKind::none;
    f.bar.name = {};
    setPlain(f.processor, "bassOn", 1.0f);
    f.bar.stepRig(+1);
    EXPECT_TRUE(isBassFactoryRig(f.bar.factoryIndex)) << "an unsaved sound starts from the instrument in use";
}

TEST(RigBar, StepsPastRigFilesThatCanNotBeReadAndANameShownTwice)
{
    BarFixture f;
    f.saveUserRigFile("A user rig");
    f.saveUserRigFile("B user rig");
    f.saveUserRigFile("C user rig");
    const auto b = rigsDir().getChildFile("B user rig.virnrig");
    // Listed by their file names or the name inside, but no rig can be read from them.
    f.folder.writeText("Rigs/Ab cut short.virnrig", b.loadFileAsString().substring(0, 300));
    f.folder.writeText("Rigs/Ac no rig.virnrig", "<VIRN_PRESET name=\"Ac no rig\"/>");
    // A copy made beside the file keeps the name inside it.
    ASSERT_TRUE(b.copyFileTo(b.getSiblingFile("B user rig copy.virnrig")));
    ASSERT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray({ "A user rig", "Ab cut short", "Ac no rig",
                                                                          "B user rig", "B user rig", "C user rig" }));

    f.bar.loadUser("A user rig");
    ASSERT_EQ(f.bar.name, "A user rig");
    // The copy is a rig of its own, and a step of its own: the state names the file it plays.
    auto shownFile = [&] { return f.processor.parameters.state.getProperty("rigFile").toString(); };
    const juce::StringArray forward { "B user rig.virnrig", "B user rig copy.virnrig", "C user rig.virnrig" },
        back { "B user rig copy.virnrig", "B user rig.virnrig", "A user rig.virnrig" };
    for (const auto& expected : forward)
    {
        f.bar.stepRig(+1);
        EXPECT_EQ(shownFile(), expected) << "next passes by what can not be read, once per file";
    }
    for (const auto& expected : back)
    {
        f.bar.stepRig(-1);
        EXPECT_EQ(shownFile(), expected);
    }

    f.bar.loadUser("Ac no rig");
    EXPECT_EQ(f.status(), "Couldn't read rig \"Ac no rig\"");
    EXPECT_EQ(f.bar.name, "A user rig") << "a file that holds no rig does not name the sound";
    EXPECT_EQ(f.bar.kind, RigKind::user);

    ASSERT_TRUE(storeSetlist({ { RigKind::user, -1, "A user rig" },
                               { RigKind::user, -1, "Ab cut short" },
                               { RigKind::user, -1, "C user rig" } }));
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.name, "C user rig") << "the setlist too";
    f.bar.stepRig(-1);
    EXPECT_EQ(f.bar.name, "A user rig");
    ASSERT_TRUE(storeSetlist({ { RigKind::user, -1, "A user rig" }, { RigKind::user, -1, "Ab cut short" } }));
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.name, "A user rig") << "nothing else to load: the rig stays";
    EXPECT_EQ(f.status(), "Couldn't read rig \"Ab cut short\"");
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

// A setlist may name one rig twice (song one and song three on the same sound): the arrows go
// on from the place they stepped to, the badge shows that place, and neither arrow gets stuck
// on the rig's first place.
TEST(RigBar, ARigListedTwiceIsSteppedOnFromThePlaceItWasSteppedTo)
{
    const int chugs = findFactoryRigIndex("CHUGS");
    const SetlistEntry a { RigKind::user, -1, "A" }, b { RigKind::user, -1, "B" },
        factory { RigKind::factory, chugs, "CHUGS" };
    struct Case
    {
        const char* what;
        std::vector<SetlistEntry> setlist;
    };
    const Case cases[] = { { "a user rig", { a, b, a } }, { "a factory rig", { factory, b, factory } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BarFixture f;
        f.bar.setBounds(732, 0, 396, 64);
        auto click = [&](float x) {
            const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { x, 8 }, {},
                                     juce::MouseInputSource::defaultPressure,
                                     juce::MouseInputSource::defaultOrientation,
                                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                     juce::MouseInputSource::defaultTiltY, &f.bar, &f.bar, juce::Time::getCurrentTime(),
                                     { x, 8 }, juce::Time::getCurrentTime(), 1, false);
            f.bar.mouseDown(e);
            f.bar.mouseUp(e);
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        };
        f.saveUserRigFile("A");
        f.saveUserRigFile("B");
        ASSERT_TRUE(storeSetlist(c.setlist));
        const auto& first = c.setlist[0];
        first.kind == RigKind::factory ? f.bar.loadFactory(first.index) : void(f.bar.loadUser(first.name));
        ASSERT_EQ(f.bar.placeInSetlist(readSetlist()), 0);
        auto expectAt = [&](int place, const char* how) {
            const auto& entry = c.setlist[size_t(place)];
            EXPECT_EQ(f.bar.name, entry.name) << how;
            EXPECT_EQ(f.bar.placeInSetlist(readSetlist()), place) << how << ": the badge shows SET " << place + 1;
        };
        for (const int place : { 1, 2, 0, 1, 2 })
        {
            click(36 + 5); // next
            expectAt(place, "next");
        }
        for (const int place : { 1, 0, 2, 1, 0, 2 })
        {
            click(8 + 5); // previous
            expectAt(place, "previous");
        }
        // The setlist editor ticks the loaded rig at each of its places.
        std::vector<bool> ticked;
        const auto editor = f.bar.buildSetlistEditor();
        for (juce::PopupMenu::MenuItemIterator it(editor.menu); it.next();)
            if (it.getItem().subMenu != nullptr)
                ticked.push_back(it.getItem().isTicked);
        EXPECT_EQ(ticked, (std::vector<bool> { true, false, true }));
        ASSERT_TRUE(waitForRigFiles(f.processor));
    }
}

TEST(RigBar, TheSetlistHoldsSixInOrderAndItsEditorMenuActs)
{
    BarFixture f;
    for (int i = 0; i < 7; ++i)
    {
        f.bar.loadFactory(i);
        EXPECT_EQ(f.bar.addCurrentToSetlist(), i < 6) << i;
    }
    f.bar.loadFactory(0);
    EXPECT_FALSE(f.bar.addCurrentToSetlist()) << "already in it";
    auto entries = readSetlist();
    ASSERT_EQ(entries.size(), 6u);
    f.bar.moveSetlistEntry(0, -1);
    f.bar.moveSetlistEntry(5, +1);
    EXPECT_EQ(readSetlist(), entries) << "nothing moves past the ends";
    f.bar.moveSetlistEntry(0, +1);
    std::swap(entries[0], entries[1]);
    EXPECT_EQ(readSetlist(), entries);
    f.bar.removeSetlistEntry(2);
    entries.erase(entries.begin() + 2);
    EXPECT_EQ(readSetlist(), entries);

    const auto menu = f.bar.buildSetlistEditor();
    std::vector<juce::String> texts;
    for (juce::PopupMenu::MenuItemIterator it(menu.menu); it.next();)
        texts.push_back(it.getItem().text);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "EDIT SETLIST  (up to 6 rigs)");
    EXPECT_EQ(texts[1], "1   " + entries[0].name.toUpperCase());
    f.bar.loadFactory(entries[1].index);
    EXPECT_EQ(f.bar.placeInSetlist(readSetlist()), 1);

    // Clearing on a disk that takes nothing: the setlist stays and the line says so.
    int clearId = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu.menu); it.next();)
        if (it.getItem().text == "Clear setlist")
            clearId = it.getItem().itemID;
    ASSERT_NE(clearId, 0);
    {
        FileSizeLimit limit(1);
        menu.run(clearId);
    }
    EXPECT_EQ(f.status(), "Couldn't write the settings file in " + userDataDir().getFullPathName());
    EXPECT_EQ(readSetlist(), entries);
    f.bar.buildSetlistEditor().run(clearId);
    EXPECT_EQ(f.status(), "Setlist cleared: < > step through every rig again");
    EXPECT_TRUE(readSetlist().empty());

    // Adding, moving and removing on that disk: the list stays as it was and the line says so,
    // by whichever road the player took (the setlist editor, the preset menu's own item).
    const auto refused = "Couldn't write the settings file in " + userDataDir().getFullPathName();
    f.bar.loadFactory(3);
    ASSERT_TRUE(f.bar.addCurrentToSetlist());
    f.bar.loadFactory(4);
    ASSERT_TRUE(f.bar.addCurrentToSetlist());
    const auto two = readSetlist();
    f.bar.loadFactory(5);
    // The preset menu's own actions, as its panel runs them when clicked.
    auto presetMenuItem = [&](const juce::String& label) {
        auto& menu = *f.r.editor.presetMenu;
        menu.rebuild();
        for (const auto& item : menu.root.children)
            if (item.label == label && item.action)
                return item.action;
        ADD_FAILURE() << "no item " << label;
        return std::function<void()>([] {});
    };
    const std::vector<std::function<void()>> edits {
        [&] { f.bar.addCurrentToSetlist(); },
        [&] { f.bar.moveSetlistEntry(0, +1); },
        [&] { f.bar.removeSetlistEntry(0); },
        [&, clear = presetMenuItem("Clear setlist")] { clear(); },
        [&, add = presetMenuItem("Add to setlist")] { add(); },
    };
    for (std::size_t i = 0; i < edits.size(); ++i)
    {
        f.r.editor.statusText = {};
        {
            FileSizeLimit limit(1);
            edits[i]();
        }
        EXPECT_EQ(f.status(), refused) << i;
        EXPECT_EQ(readSetlist(), two) << i;
    }
    presetMenuItem("Clear setlist")();
    EXPECT_TRUE(readSetlist().empty()) << "with room again the preset menu clears it";
}

// A rig's name is one line of the lists and of the setlist's file: line breaks and other control
// characters in a name from outside (a rig file written elsewhere, an import, a share, text
// pasted into the name field) come in as spaces, and the rig then goes into the setlist like any.
TEST(RigBar, ANameWithLineBreaksIsOneLineAndGoesIntoTheSetlist)
{
    BarFixture f;
    auto rigNamed = [&f](const juce::String& rigName) {
        auto rig = f.processor.rigs().makeRigTree("x");
        rig.setProperty("name", rigName, nullptr);
        return rig;
    };
    auto xmlOf = [](const juce::ValueTree& rig) { return rig.createXml()->toString(); };

    // A name the bar still holds from before (a session's identity) is never said to be added.
    f.bar.kind = RigKind::user;
    f.bar.name = "Old\nSession";
    EXPECT_FALSE(f.bar.addCurrentToSetlist()) << "the setlist can not hold it";
    EXPECT_EQ(readUiSetting("setlist").toString(), "") << "nothing half written";

    struct Case
    {
        const char* how;
        std::function<void()> arrive;
        juce::String shown;
    };
    const Case cases[] = {
        { "a rig file in the folder",
          [&] {
              f.folder.writeText("Rigs/hand.virnrig", xmlOf(rigNamed("Lead\nSolo")));
              f.bar.loadUser(listPresetNames(rigsDir(), ".virnrig")[0]);
          },
          "Lead Solo" },
        { "an imported rig file",
          [&] { f.bar.importRigFile(f.folder.writeText("drop/x.virnrig", xmlOf(rigNamed("Drop\r\nTone")))); },
          "Drop Tone" },
        { "a shared rig", [&] { ASSERT_EQ(f.bar.importSharedPreset(rigNamed("Shared\tOne\n"), {}), ""); },
          "Shared One" },
        { "a shared rig of a name taken, by a creator with a line break",
          [&] { ASSERT_EQ(f.bar.importSharedPreset(rigNamed("Shared One"), "Kim\nLee"), ""); },
          "Shared One (Kim Lee)" },
        { "a name typed for SAVE AS",
          [&] {
              f.bar.saveAs();
              f.answer("Typed\nName");
          },
          "Typed Name" },
        { "a name typed for a rename",
          [&] {
              f.saveUserRigFile("Plain");
              f.bar.loadUser("Plain");
              f.bar.renameRig("Plain");
              f.answer("Re\x01"
                       "named");
          },
          "Re named" },
    };
    size_t added = 0;
    for (const auto& c : cases)
    {
        c.arrive();
        EXPECT_EQ(f.bar.name, c.shown) << c.how;
        EXPECT_TRUE(listPresetNames(rigsDir(), ".virnrig").contains(c.shown)) << c.how;
        EXPECT_EQ(f.stateName(), c.shown) << c.how;
        EXPECT_TRUE(f.bar.addCurrentToSetlist()) << c.how;
        const auto entries = readSetlist();
        EXPECT_EQ(entries.size(), ++added) << c.how << ": " << readUiSetting("setlist").toString();
        EXPECT_GE(f.bar.findCurrentInSetlist(entries), 0) << c.how;
    }
    for (const auto* written : { "Drop Tone", "Shared One", "Typed Name", "Re named" })
        EXPECT_EQ(loadPresetTree(rigsDir(), written, ".virnrig").getProperty("name").toString(), written)
            << "stored as shown";
    EXPECT_FALSE(rigsDir().getChildFile("Lead Solo.virnrig").existsAsFile())
        << "a file written elsewhere stays where it is";
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

// A rig renamed in the library stays where the player put it: its setlist lines name it anew
// (each in the form it was stored in, in their order), a compare slot that plays it names it
// anew, and only a rename that happened changes them.
TEST(RigBar, ARenamedRigKeepsItsPlacesInTheSetlistAndTheCompareSlots)
{
    BarFixture f;
    f.saveUserRigFile("Lead");
    f.saveUserRigFile("Clean");
    f.saveUserRigFile("Leader");
    // Lines in the forms a hand-edited or older file may hold: a signed kind, a carriage return,
    // another kind with the same name, a name only starting like it, and more than six lines.
    const juce::String stored = "1|CHUGS\n2|Lead\r\n +2|Lead\n2|Leader\n3|Lead\n2|Clean\n2|Lead";
    ASSERT_TRUE(writeUiSetting("setlist", stored));
    ASSERT_TRUE(f.bar.loadUser("Lead"));
    const auto placeBefore = f.bar.placeInSetlist(readSetlist());
    ASSERT_GE(placeBefore, 0);

    // B starts as a copy of A: both slots play "Lead"; the bar is back on A.
    f.r.editor.abButtonClicked(1, false);
    f.r.editor.abButtonClicked(0, false);
    ASSERT_EQ(f.bar.name, "Lead");

    // Refused renames change nothing.
    f.bar.finishRename("Lead", "Clean");
    EXPECT_EQ(f.status(), "A preset called \"Clean\" already exists");
    f.bar.finishRename("Gone", "Anything");
    EXPECT_EQ(readUiSetting("setlist").toString(), stored);

    f.bar.renameRig("Lead");
    f.answer("  Crunch Mk.II ");
    EXPECT_EQ(f.status(), "Renamed to \"Crunch Mk.II\"");
    EXPECT_EQ(readUiSetting("setlist").toString(),
              juce::String("1|CHUGS\n2|Crunch Mk.II\r\n +2|Crunch Mk.II\n2|Leader\n3|Lead\n2|Clean\n2|Crunch Mk.II"));
    const auto entries = readSetlist();
    std::vector<juce::String> names;
    for (const auto& e : entries)
        names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<juce::String> { "CHUGS", "Crunch Mk.II", "Crunch Mk.II", "Leader", "Clean",
                                                  "Crunch Mk.II" }));
    EXPECT_EQ(f.bar.placeInSetlist(entries), placeBefore) << "the loaded rig keeps its place";

    // The stepping buttons still reach it through the setlist.
    f.bar.loadUser("Clean");
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.name, "Crunch Mk.II");

    // The other compare slot plays the renamed rig too, and names it so.
    f.r.editor.abButtonClicked(1, false);
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.bar.name, "Crunch Mk.II");
    EXPECT_EQ(f.stateName(), "Crunch Mk.II");

    // A settings file held by another instance past its time: the rig is renamed, the stored
    // setlist stays as it was, and the line says what was kept.
    f.bar.loadUser("Leader");
    {
        const FolderLock other(userDataDir(), "VIRN-settings-", 0);
        ASSERT_TRUE(other.isHeld());
        f.bar.finishRename("Leader", "Leader 2");
    }
    EXPECT_EQ(f.status(), "Renamed to \"Leader 2\", but couldn't write the setlist into the settings file in "
                              + userDataDir().getFullPathName());
    EXPECT_TRUE(readUiSetting("setlist").toString().contains("2|Leader\n"));
    EXPECT_EQ(f.bar.name, "Leader 2");
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

void sendProgram(VirnProcessor& p, int program);

// The rows of a menu (not its submenus) whose text starts with the prefix: text, id, tick.
struct MenuRow
{
    juce::String text;
    int id = 0;
    bool ticked = false;
    const juce::PopupMenu* subMenu = nullptr;
};
std::vector<MenuRow> rowsStartingWith(const juce::PopupMenu& menu, const juce::String& prefix)
{
    std::vector<MenuRow> rows;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text.startsWith(prefix) && !it.getItem().isSectionHeader)
            rows.push_back(
                { it.getItem().text, it.getItem().itemID, it.getItem().isTicked, it.getItem().subMenu.get() });
    return rows;
}
int idOf(const juce::PopupMenu& menu, const juce::String& text)
{
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        if (it.getItem().text == text)
            return it.getItem().itemID;
    return 0;
}
float paramIn(const juce::File& file, const char* id)
{
    const auto xml = juce::parseXML(file);
    return xml == nullptr ? -1.0f
                          : float(juce::ValueTree::fromXml(*xml).getChildWithName("PARAMS").getProperty(id, -1.0));
}

// A copy made in a file manager keeps the name inside it: the rig menu lists two rigs of one
// name, and each row is the rig of its own file wherever the player meets it: loading, the
// tick, the arrows, a program change, saving in place, the A/B slots, the setlist, rename and
// delete. The rig its name finds stays as it was throughout.
// A session names its rig's file; on another computer a file of that name may hold another rig.
// The rig is then found by its name, and saving it in place leaves the other rig alone.
TEST(RigBar, ASessionsRigFileThatHoldsAnotherRigIsNotTheRigsFile)
{
    BarFixture f;
    f.processor.setPlayConfigDetails(2, 2, 48000.0, 64);
    f.processor.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    auto* mix = f.processor.parameters.getParameter("tlMix");
    mix->setValueNotifyingHost(0.7f);
    f.saveUserRigFile("Clean");
    mix->setValueNotifyingHost(0.2f);
    f.saveUserRigFile("Lead");
    const auto lead = rigsDir().getChildFile("Lead.virnrig"), clean = rigsDir().getChildFile("Clean.virnrig");
    const float cleanMix = paramIn(clean, "tlMix");

    auto state = f.processor.parameters.state;
    state.setProperty("rigKind", "user", nullptr);
    state.setProperty("rigName", "Lead", nullptr);
    state.setProperty("rigFile", "Clean.virnrig", nullptr);
    f.bar.refreshFromState();
    EXPECT_EQ(f.bar.loadedRigFile(), lead);
    f.bar.saveInPlace();
    EXPECT_NEAR(paramIn(clean, "tlMix"), cleanMix, 1e-6f) << "the other rig is untouched";
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray({ "Clean", "Lead" }));
}

TEST(RigBar, TwoFilesThatStoreOneNameAreTwoRigsEachOfItsOwnFile)
{
    BarFixture f;
    f.processor.setPlayConfigDetails(2, 2, 48000.0, 64);
    f.processor.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    f.bar.setBounds(732, 0, 396, 64);
    auto* mix = f.processor.parameters.getParameter("tlMix");
    auto setMix = [&](float v) { mix->setValueNotifyingHost(v); };
    auto mixNow = [&] {
        EXPECT_TRUE(waitForRigFiles(f.processor));
        return mix->getValue();
    };
    setMix(0.2f);
    f.saveUserRigFile("Lead");
    const auto lead = rigsDir().getChildFile("Lead.virnrig"), copy = rigsDir().getChildFile("Lead copy.virnrig");
    ASSERT_TRUE(lead.copyFileTo(copy));
    setMix(0.7f);
    ASSERT_EQ(savePresetTree(rigsDir(), "Lead", ".virnrig", f.processor.rigs().makeRigTree("Lead"), true), "");
    setMix(0.5f);
    f.saveUserRigFile("Zed");
    const float leadMix = paramIn(lead, "tlMix"), copyMix = paramIn(copy, "tlMix"), zedMix = mix->getValue();
    ASSERT_GT(std::abs(leadMix - copyMix), 0.1f);
    auto leadRows = [&] { return rowsStartingWith(f.bar.buildClassicList().menu, "Lead"); };

    // Two rows told apart, each loading its own file, the loaded one ticked.
    auto rows = leadRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_NE(rows[0].text, rows[1].text);
    EXPECT_TRUE(rows[1].text.contains("Lead copy.virnrig")) << rows[1].text;
    f.bar.buildClassicList().run(rows[1].id);
    EXPECT_NEAR(mixNow(), copyMix, 1e-4f) << "the second row plays the copy";
    EXPECT_EQ(f.bar.name, "Lead");
    rows = leadRows();
    EXPECT_FALSE(rows[0].ticked);
    EXPECT_TRUE(rows[1].ticked);
    f.bar.buildClassicList().run(rows[0].id);
    EXPECT_NEAR(mixNow(), leadMix, 1e-4f);

    // The arrows reach both, one after the other.
    f.bar.stepRig(+1);
    EXPECT_NEAR(mixNow(), copyMix, 1e-4f) << "next from the first Lead is the second";
    f.bar.stepRig(+1);
    EXPECT_EQ(f.bar.name, "Zed");
    EXPECT_NEAR(mixNow(), zedMix, 1e-4f);
    f.bar.stepRig(-1);
    EXPECT_NEAR(mixNow(), copyMix, 1e-4f);
    f.bar.stepRig(-1);
    EXPECT_NEAR(mixNow(), leadMix, 1e-4f);

    // A program change numbers them as the list does.
    sendProgram(f.processor, int(factoryRigs().size()) + 1);
    ASSERT_TRUE(pumpUntil([&] { return f.status().startsWith("PROGRAM "); }, 20000)) << f.status();
    EXPECT_NEAR(mixNow(), copyMix, 1e-4f) << "the program of the second row plays the copy";
    f.tick();
    EXPECT_TRUE(leadRows()[1].ticked) << "and the bar names that one";

    // Saving in place writes the copy, and the rig the name finds keeps its sound.
    f.bar.buildClassicList().run(leadRows()[1].id);
    f.tick(3);
    setMix(0.3f);
    f.tick();
    ASSERT_TRUE(f.bar.dirty);
    const juce::MouseEvent save(juce::Desktop::getInstance().getMainMouseSource(), { 396 - 224 + 5, 8 }, {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                juce::MouseInputSource::defaultTiltY, &f.bar, &f.bar, juce::Time::getCurrentTime(),
                                { 396 - 224 + 5, 8 }, juce::Time::getCurrentTime(), 1, false);
    f.bar.mouseUp(save);
    ASSERT_TRUE(pumpUntil([&] { return f.status().startsWith("MATCH: "); })) << f.status();
    EXPECT_NEAR(paramIn(copy, "tlMix"), 0.3f, 1e-3f) << "the copy holds the edit";
    EXPECT_NEAR(paramIn(lead, "tlMix"), leadMix, 1e-6f) << "the other Lead is untouched";
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray({ "Lead", "Lead", "Zed" }));

    // The A/B slots bring each back with its own file.
    f.r.editor.abButtonClicked(1, false);
    f.bar.buildClassicList().run(leadRows()[0].id);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    f.r.editor.abButtonClicked(0, false);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    rows = leadRows();
    EXPECT_TRUE(rows[1].ticked && !rows[0].ticked) << "slot A is the copy";
    f.r.editor.abButtonClicked(1, false);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    rows = leadRows();
    EXPECT_TRUE(rows[0].ticked && !rows[1].ticked) << "slot B the other";

    // A setlist line names a rig: only the rig its name brings back goes in.
    f.r.editor.abButtonClicked(0, false);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    EXPECT_FALSE(f.bar.addCurrentToSetlist());
    EXPECT_TRUE(f.status().startsWith("Another rig is called \"Lead\" too")) << f.status();
    EXPECT_TRUE(readSetlist().empty());
    f.bar.loadUser("Lead");
    EXPECT_NEAR(mixNow(), leadMix, 1e-4f) << "the name alone finds the first";
    EXPECT_TRUE(f.bar.addCurrentToSetlist());
    f.bar.buildClassicList().run(leadRows()[1].id);
    EXPECT_EQ(f.bar.placeInSetlist(readSetlist()), -1) << "the copy is not the setlist's Lead";
    ASSERT_TRUE(storeSetlist({}));

    // Rename and delete act on the row's file.
    auto manage = f.bar.buildManageMenu();
    auto subs = rowsStartingWith(manage.menu, "Lead");
    ASSERT_EQ(subs.size(), 2u);
    ASSERT_NE(subs[1].subMenu, nullptr);
    manage.run(idOf(*subs[1].subMenu, "Rename..."));
    ASSERT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.prompt, "New name for \"Lead\" (Lead copy.virnrig):");
    f.answer("Lead B");
    EXPECT_EQ(f.status(), "Renamed to \"Lead B\"");
    EXPECT_EQ(f.bar.name, "Lead B") << "the loaded copy follows its file";
    EXPECT_FALSE(copy.exists());
    EXPECT_NEAR(paramIn(lead, "tlMix"), leadMix, 1e-6f);
    EXPECT_NEAR(paramIn(rigsDir().getChildFile("Lead B.virnrig"), "tlMix"), 0.3f, 1e-3f);

    const auto odd = rigsDir().getChildFile("lead.VIRNRIG");
    ASSERT_TRUE(lead.copyFileTo(odd));
    rows = leadRows();
    ASSERT_GE(rows.size(), 3u);
    ASSERT_TRUE(rows[1].text.contains("lead.VIRNRIG")) << rows[1].text;
    auto list = f.bar.buildClassicList();
    const auto removeRows = rowsStartingWith(*rowsStartingWith(list.menu, "Rename / delete")[0].subMenu, "Lead");
    ASSERT_GE(removeRows.size(), 2u);
    list.run(idOf(*removeRows[1].subMenu, "Delete..."));
    EXPECT_EQ(f.dialog.prompt, "Delete \"Lead\" (lead.VIRNRIG)? It moves to the Trash.");
    f.dialog.accept();
    EXPECT_FALSE(odd.exists());
    EXPECT_TRUE(lead.existsAsFile()) << "the other Lead stays";
    EXPECT_EQ(f.bar.name, "Lead B") << "the loaded rig was not the one deleted";
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

// The default rig and the undo history name the rig the player renamed by its new name: the
// bar shows a rig there is, and saving it in place writes that rig rather than a second file
// under the name it no longer has.
TEST(RigBar, ARenamedRigIsCalledByItsNewNameByTheDefaultRigAndTheUndoHistory)
{
    BarFixture f;
    f.saveUserRigFile("Stage");
    f.saveUserRigFile("Taken");
    ASSERT_TRUE(f.bar.loadUser("Stage"));
    ASSERT_TRUE(waitForRigFiles(f.processor));
    f.tick(3);
    f.bar.saveAsDefault();
    ASSERT_EQ(getDefaultRigName(), "Stage");
    auto& history = *ui::editorSession(f.processor.editorModel()).undoHistory;
    const auto before = history.capture();
    nudge(f.processor, "tlMix", 0.2f);
    f.tick();
    history.pushStep(before, history.capture());

    f.bar.finishRename("Stage", "Taken");
    EXPECT_EQ(getDefaultRigName(), "Stage") << "a refused rename leaves the default as it was";
    f.bar.finishRename("Stage", "Show");
    EXPECT_EQ(f.status(), "Renamed to \"Show\"");
    EXPECT_EQ(getDefaultRigName(), "Show");
    juce::String last;
    const auto rigMenu = f.bar.buildRigMenu();
    for (juce::PopupMenu::MenuItemIterator it(rigMenu.menu); it.next();)
        last = it.getItem().text;
    EXPECT_EQ(last, "Load default rig: SHOW");

    ASSERT_TRUE(history.undo());
    EXPECT_EQ(f.bar.name, "Show") << "the step taken before the rename";
    EXPECT_EQ(f.stateName(), "Show");
    f.bar.doSave(f.bar.name, true);
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray({ "Show", "Taken" }))
        << "no second file under the old name";
    ASSERT_TRUE(pumpUntil([&] { return f.status().startsWith("MATCH: "); })) << f.status();
    ASSERT_TRUE(history.redo());
    EXPECT_EQ(f.bar.name, "Show");

    f.bar.loadFactory(findFactoryRigIndex("CHUGS"));
    f.bar.loadDefaultRig();
    EXPECT_EQ(f.status(), "RIG: Show");
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.bar.name, "Show");
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

// The undo history and the compare slots bring back settings, not files: a step or a slot taken
// while a rig was loaded that the player has deleted since shows the sound as the delete left it,
// with no rig named, instead of a user rig there is none of, which SAVE would write again.
TEST(RigBar, AnUndoOrCompareSlotFromBeforeADeleteNamesNoRigThatIsGone)
{
    // With a copy of the rig in another file, that copy is another rig of the name, which a save
    // in place of the step's sound would write over.
    for (const bool copyElsewhere : { false, true })
    {
        SCOPED_TRACE(copyElsewhere ? "a copy of the rig in another file" : "the rig's only file");
        BarFixture f;
        f.saveUserRigFile("Stage");
        f.saveUserRigFile("Other");
        const auto copy = rigsDir().getChildFile("Copy of Stage.virnrig");
        if (copyElsewhere)
        {
            ASSERT_TRUE(rigsDir().getChildFile("Stage.virnrig").copyFileTo(copy));
        }
        const auto copyText = copy.loadFileAsString();
        auto left = juce::StringArray("Other");
        if (copyElsewhere)
            left.add("Stage");
        ASSERT_TRUE(f.bar.loadUser("Stage"));
        ASSERT_EQ(f.bar.rigFile, rigsDir().getChildFile("Stage.virnrig"));
        ASSERT_TRUE(waitForRigFiles(f.processor));
        f.tick(3);
        auto* mix = f.processor.parameters.getParameter("tlMix");
        ASSERT_NE(mix, nullptr);
        const float loaded = mix->getValue();
        auto& history = *ui::editorSession(f.processor.editorModel()).undoHistory;
        const auto before = history.capture();
        juce::ValueTree slot;
        f.bar.writeRigIdentity(slot);
        nudge(f.processor, "tlMix", loaded > 0.5f ? -0.2f : 0.2f);
        ASSERT_NE(mix->getValue(), loaded);
        f.tick();
        history.pushStep(before, history.capture());

        f.bar.finishDelete("Stage", rigsDir().getChildFile("Stage.virnrig"));
        ASSERT_EQ(f.status(), "Deleted \"Stage\"");
        ASSERT_EQ(f.bar.kind, RigKind::none);

        const auto showsNoRig = [&](const char* what) {
            SCOPED_TRACE(what);
            EXPECT_EQ(f.bar.kind, RigKind::none);
            EXPECT_EQ(f.bar.name, "");
            EXPECT_EQ(f.stateName(), "");
            EXPECT_EQ(f.processor.parameters.state.getProperty("rigKind").toString(), "factory") << "no user rig";
            EXPECT_EQ(f.bar.hitTestZone({ f.bar.getWidth() - 282.0f + 5, 8 }), ui::RigBar::Zone::None)
                << "DELETE inert";
            f.tick(4);
            EXPECT_EQ(f.bar.kind, RigKind::none) << "and it stays so";
            // A save in place has no rig to write: the deleted rig's file does not come back, and
            // the copy keeps what it holds.
            f.bar.saveInPlace();
            EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), left);
            EXPECT_FALSE(rigsDir().getChildFile("Stage.virnrig").exists());
            EXPECT_EQ(copy.loadFileAsString(), copyText);
        };
        ASSERT_TRUE(history.undo());
        EXPECT_FLOAT_EQ(mix->getValue(), loaded) << "the settings of the step come back";
        showsNoRig("undo");
        ASSERT_TRUE(history.redo());
        showsNoRig("redo");
        f.bar.readRigIdentity(slot);
        showsNoRig("a compare slot");
        ASSERT_TRUE(waitForRigFiles(f.processor));
    }
}

TEST(RigBar, TheDefaultRigIsSavedLoadedAndReset)
{
    BarFixture f;
    f.saveUserRigFile("Stage");
    f.bar.loadUser("Stage");
    f.bar.saveAsDefault();
    EXPECT_EQ(f.status(), "VIRN opens on \"Stage\" from now on");
    EXPECT_EQ(getDefaultRigName(), "Stage");
    EXPECT_TRUE(userDataDir().getChildFile("Default/DefaultRig.virnrig").existsAsFile());
    auto rigMenu = f.bar.buildRigMenu();
    juce::String last;
    for (juce::PopupMenu::MenuItemIterator it(rigMenu.menu); it.next();)
        last = it.getItem().text;
    EXPECT_EQ(last, "Load default rig: STAGE");

    f.bar.loadFactory(findFactoryRigIndex("CHUGS"));
    f.bar.loadDefaultRig();
    EXPECT_EQ(f.status(), "RIG: Stage");
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.bar.name, "Stage");

    f.bar.resetDefault();
    EXPECT_EQ(f.status(), "VIRN opens on BLUES CRUNCH again");
    EXPECT_TRUE(userDataDir().getChildFile("Default/DefaultRig.virnrig").existsAsFile()) << "the file stays";
    f.bar.loadDefaultRig();
    EXPECT_EQ(f.bar.kind, RigKind::factory);
    EXPECT_EQ(f.bar.name, "CHUGS");
    rigMenu = f.bar.buildRigMenu();
    for (juce::PopupMenu::MenuItemIterator it(rigMenu.menu); it.next();)
        last = it.getItem().text;
    EXPECT_EQ(last, "Load default rig: CHUGS");
}

// Save as Default writes two files, the rig and the settings file that names it: when either can
// not be written, the default there before stays the default, whole, and the line says what failed.
TEST(RigBar, ASaveAsDefaultTheDiskCanNotHoldLeavesTheDefaultThereAsItWas)
{
    struct Case
    {
        const char* how;
        int settingsPadding; // bytes of update notes the settings file holds besides
        bool settingsFail;   // else the rig file is the one the disk refuses
    };
    const Case cases[] = {
        { "the settings file is the larger and can not be rewritten", 64 * 1024, true },
        { "the rig file is the larger and can not be written", 0, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.how);
        BarFixture f;
        f.saveUserRigFile("Stage");
        f.bar.loadUser("Stage");
        f.bar.saveAsDefault();
        ASSERT_EQ(getDefaultRigName(), "Stage");
        if (c.settingsPadding > 0)
        {
            ASSERT_TRUE(writeUiSetting("updNotes", juce::String::repeatedString("x", c.settingsPadding)));
        }
        const auto defaultFile = userDataDir().getChildFile("Default/DefaultRig.virnrig");
        const auto settingsFile = userDataDir().getChildFile("ui-settings.json");
        const auto rigBefore = defaultFile.loadFileAsString();
        const auto settingsBefore = settingsFile.loadFileAsString();
        const auto rigBytes = defaultFile.getSize(), settingsBytes = settingsFile.getSize();
        ASSERT_EQ(c.settingsFail, settingsBytes > rigBytes + 8192) << rigBytes << " " << settingsBytes;
        ASSERT_EQ(c.settingsFail, settingsBytes * 2 > rigBytes) << rigBytes << " " << settingsBytes;
        const int entriesBefore = userDataDir().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*");

        f.saveUserRigFile("Other");
        f.bar.loadUser("Other");
        {
            // Room for the smaller of the two files only.
            FileSizeLimit limit(rlim_t(c.settingsFail ? rigBytes + 4096 : rigBytes / 2));
            f.bar.saveAsDefault();
        }
        EXPECT_EQ(f.status(), c.settingsFail ? "Couldn't write the settings file in " + userDataDir().getFullPathName()
                                             : "Couldn't write " + defaultFile.getFullPathName());
        EXPECT_EQ(getDefaultRigName(), "Stage");
        EXPECT_EQ(defaultFile.loadFileAsString(), rigBefore) << "the default before is kept whole";
        EXPECT_EQ(settingsFile.loadFileAsString(), settingsBefore);
        EXPECT_EQ(defaultFile.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1)
            << "no temporary file is left";
        EXPECT_EQ(userDataDir().getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), entriesBefore);
        EXPECT_EQ(f.bar.name, "Other") << "the loaded rig stays as it was";

        f.bar.loadFactory(findFactoryRigIndex("CHUGS"));
        f.bar.loadDefaultRig();
        EXPECT_EQ(f.status(), "RIG: Stage");
        EXPECT_EQ(f.bar.name, "Stage") << "the next start opens on the default the player was told of";
    }
}

TEST(RigBar, EditsMarkTheRigAndGoingBackClearsTheMark)
{
    BarFixture f;
    const int index = findFactoryRigIndex("CHUGS");
    f.bar.loadFactory(index);
    ASSERT_TRUE(test::waitForRigFiles(f.processor));
    nudge(f.processor, "tlMix", 0.1f);
    f.tick(); // still settling: the change becomes the baseline
    f.tick();
    EXPECT_FALSE(f.bar.dirty);
    EXPECT_TRUE(f.bar.baselineRig.isValid());
    nudge(f.processor, "tlMix", 0.2f);
    f.tick();
    EXPECT_TRUE(f.bar.dirty);
    EXPECT_TRUE(bool(f.processor.parameters.state.getProperty("rigEdited")));
    EXPECT_TRUE(f.bar.tooltipAt({ 100, 40 }).startsWith("EDITED: changed since it was loaded. SAVE AS keeps"));
    EXPECT_TRUE(f.bar.tooltipAt({ 100, 10 }).isEmpty());
    EXPECT_EQ(f.bar.hitTestZone({ f.bar.getWidth() - 224.0f + 5, 8 }), ui::RigBar::Zone::Save);
    nudge(f.processor, "tlMix", -0.2f);
    f.tick();
    EXPECT_FALSE(f.bar.dirty) << "the same sound again is clean";
    EXPECT_EQ(f.bar.hitTestZone({ f.bar.getWidth() - 224.0f + 5, 8 }), ui::RigBar::Zone::None) << "SAVE is inert";

    nudge(f.processor, "tlMix", 0.3f);
    f.tick();
    f.bar.loadFactory(index);
    EXPECT_EQ(f.status(), "RIG: CHUGS" + dot + "back to the saved settings");
    f.tick();
    EXPECT_FALSE(f.bar.dirty);

    juce::ValueTree record;
    f.bar.dirty = true;
    f.bar.baseline = "abc";
    f.bar.writeRigIdentity(record);
    f.bar.kind = RigKind::none;
    f.bar.readRigIdentity(record);
    EXPECT_EQ(f.bar.kind, RigKind::factory);
    EXPECT_EQ(f.bar.factoryIndex, index);
    EXPECT_EQ(f.bar.baseline, "abc");
    EXPECT_TRUE(f.bar.baselineRig.isValid());
    for (const auto& [stored, read] : { std::pair { 7, RigKind::artist }, std::pair { -1, RigKind::none } })
    {
        record.setProperty("kind", stored, nullptr);
        f.bar.readRigIdentity(record);
        EXPECT_EQ(f.bar.kind, read);
    }
    EXPECT_FALSE(f.bar.dirty) << "no identity, no edited mark";
}

TEST(RigBar, MenuIdsNeverCollideHoweverManyRigsThereAre)
{
    BarFixture f;
    const auto folder = rigsDir();
    folder.createDirectory();
    for (int i = 0; i < 1010; ++i)
        folder.getChildFile("r" + juce::String(i) + ".virnrig")
            .replaceWithText("<VIRN_RIG name=\"r" + juce::String(i) + "\"/>");
    auto menu = f.bar.buildClassicList();
    std::set<int> ids;
    int items = 0;
    std::function<void(const juce::PopupMenu&)> walk = [&](const juce::PopupMenu& m) {
        for (juce::PopupMenu::MenuItemIterator it(m); it.next();)
        {
            const auto& item = it.getItem();
            if (item.subMenu != nullptr)
                walk(*item.subMenu);
            else if (item.itemID > 0)
            {
                ids.insert(item.itemID);
                ++items;
            }
        }
    };
    walk(menu.menu);
    EXPECT_EQ(int(ids.size()), items);
    EXPECT_EQ(items, 1010 * 3 + int(factoryRigs().size()) + 2);
    // The first factory rig's row loads that rig, not a user rig of the same number.
    int factoryId = -1;
    for (juce::PopupMenu::MenuItemIterator it(menu.menu); it.next();)
        if (it.getItem().text == juce::String(factoryRigs()[0].name))
            factoryId = it.getItem().itemID;
    menu.run(factoryId);
    EXPECT_EQ(f.bar.kind, RigKind::factory);
    EXPECT_EQ(f.bar.factoryIndex, 0);
    menu.run(0);
    menu.run(999999);
}

// A rig file or a session may carry a name of megabytes: the bar, its lists and the status line
// keep only the first kMaxPresetNameChars characters of it (such a name held every paint of the
// bar for most of a second), and the rig so named still lists, loads and reopens by that name.
TEST(RigBar, ANameOfMegabytesIsCutWhereverItArrives)
{
    BarFixture f;
    const juce::String huge(std::string(2000000, 'q'));
    const auto cut = huge.substring(0, kMaxPresetNameChars);
    auto rig = f.processor.rigs().makeRigTree("x");
    rig.setProperty("name", huge, nullptr);
    const auto xml = rig.createXml()->toString();

    f.bar.importRigFile(f.folder.writeText("drop/huge.virnrig", xml));
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.bar.name, cut);
    EXPECT_EQ(f.stateName(), cut);
    EXPECT_LT(f.status().length(), kMaxPresetNameChars + 100);
    EXPECT_EQ(loadPresetTree(rigsDir(), cut, ".virnrig").getProperty("name").toString(), cut);

    // Put into the folder by hand, it lists by the cut name, and loads by it.
    auto byHand = rig.createCopy();
    byHand.setProperty("name", "r" + huge, nullptr);
    f.folder.writeText("Rigs/hand.virnrig", byHand.createXml()->toString());
    const auto handName = ("r" + huge).substring(0, kMaxPresetNameChars);
    EXPECT_TRUE(listPresetNames(rigsDir(), ".virnrig").contains(handName));
    ASSERT_TRUE(f.bar.loadUser(handName));
    EXPECT_EQ(f.bar.name, handName);

    // A session that names a user rig at that length.
    f.processor.parameters.state.setProperty("rigKind", "user", nullptr);
    f.processor.parameters.state.setProperty("rigName", huge, nullptr);
    f.bar.refreshFromState();
    EXPECT_EQ(f.bar.kind, RigKind::user);
    EXPECT_EQ(f.bar.name, cut);
}

// A file name holds at most 128 characters: a rig of a longer name imported again must not lose
// the suffix that tells the copies apart, nor spin looking for a free name that never comes.
TEST(RigBar, LongNamesImportedAgainGetNamesOfTheirOwn)
{
    BarFixture f;
    const auto longName = juce::String::repeatedString("Ambient Swell ", 12).trim();
    juce::ValueTree rig("VIRN_RIG");
    rig.setProperty("name", longName, nullptr);
    juce::StringArray files;
    for (const auto& creator :
         { juce::String("Kim"), juce::String("Kim"), juce::String(), juce::String::repeatedString("K", 300) })
    {
        ASSERT_EQ(f.bar.importSharedPreset(rig, creator), "");
        EXPECT_TRUE(f.bar.name.startsWith(longName.substring(0, 60))) << f.bar.name;
        files.addIfNotAlreadyThere(findPresetFile(rigsDir(), f.bar.name, ".virnrig").getFullPathName());
    }
    const auto exported = f.folder.writeText("drop/long.virnrig", rig.createXml()->toString());
    for (int i = 0; i < 2; ++i)
    {
        f.bar.importRigFile(exported);
        files.addIfNotAlreadyThere(findPresetFile(rigsDir(), f.bar.name, ".virnrig").getFullPathName());
    }
    EXPECT_EQ(files.size(), 6) << "each import has its own file";
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig").size(), 6);
    EXPECT_EQ(loadPresetTree(rigsDir(), longName, ".virnrig").getProperty("name").toString(), longName)
        << "the first rig of that name is still there";
}

// The same for names in scripts of several bytes a character, whose file names run out of bytes
// before they run out of characters, and a creator's name of that kind.
TEST(RigBar, LongNamesOfSeveralBytesACharacterImportedAgainGetNamesOfTheirOwn)
{
    BarFixture f;
    const auto longName = juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 100);
    const auto guitars = juce::String::repeatedString(juce::String::fromUTF8("\xf0\x9f\x8e\xb8"), 100);
    juce::ValueTree rig("VIRN_RIG");
    rig.setProperty("name", longName, nullptr);
    juce::StringArray files;
    for (const auto& creator : { juce::String("Kim"), juce::String("Kim"), juce::String(), guitars, guitars })
    {
        ASSERT_EQ(f.bar.importSharedPreset(rig, creator), "");
        EXPECT_TRUE(f.bar.name.startsWith(longName.substring(0, 30))) << f.bar.name;
        files.addIfNotAlreadyThere(findPresetFile(rigsDir(), f.bar.name, ".virnrig").getFullPathName());
    }
    const auto exported = f.folder.writeText("drop/long.virnrig", rig.createXml()->toString());
    for (int i = 0; i < 2; ++i)
    {
        f.bar.importRigFile(exported);
        files.addIfNotAlreadyThere(findPresetFile(rigsDir(), f.bar.name, ".virnrig").getFullPathName());
    }
    EXPECT_EQ(files.size(), 7) << "each import has its own file";
    EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig").size(), 7);
    EXPECT_EQ(loadPresetTree(rigsDir(), longName, ".virnrig").getProperty("name").toString(), longName);
    ASSERT_TRUE(waitForRigFiles(f.processor));
}

TEST(RigBar, ImportKeepsTheRigAlreadyThereAndExportCarriesTheUsersFiles)
{
    BarFixture f;
    f.saveUserRigFile("Blues");
    const auto before = rigsDir().getChildFile("Blues.virnrig").loadFileAsString();
    const auto ir = f.folder.write("mine/cab.wav", noiseBytes(64));
    juce::ValueTree rig("VIRN_RIG"), files("FILES");
    rig.setProperty("name", "Blues", nullptr);
    files.setProperty("ir0", ir.getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);
    auto exported = RigStore::embedFiles(rig, {});
    const auto file = f.folder.dir.getChildFile("drop/Blues.virnrig");
    file.getParentDirectory().createDirectory();
    file.replaceWithText(exported.createXml()->toString());
    for (const auto* expected : { "Blues (imported)", "Blues (imported) 2" })
    {
        f.bar.importRigFile(file);
        EXPECT_EQ(f.bar.name, expected);
        EXPECT_EQ(f.status(), "Imported rig \"" + juce::String(expected) + "\" with 1 capture / IR");
    }
    EXPECT_EQ(rigsDir().getChildFile("Blues.virnrig").loadFileAsString(), before) << "never replaced";
    EXPECT_TRUE(rigFilesDir().getChildFile("Blues (imported)/cab.wav").existsAsFile());

    const auto junk = f.folder.writeText("drop/junk.virnrig", "<NOT_A_RIG/>");
    f.bar.importRigFile(junk);
    EXPECT_EQ(f.status(), "Not a VIRN rig file: junk.virnrig");

    const auto shared = f.bar.importSharedPreset(rig, "Kim");
    EXPECT_EQ(shared, "");
    EXPECT_EQ(f.bar.name, "Blues (Kim)");
    EXPECT_EQ(f.bar.importSharedPreset(rig, "Kim"), "");
    EXPECT_EQ(f.status(), "Imported \"Blues (Kim) 2\" by Kim");
    EXPECT_EQ(f.bar.importSharedPreset(juce::ValueTree("VIRN_SHARE"), {}), "That isn't a VIRN preset.");

    f.bar.kind = RigKind::none;
    const auto target = f.folder.dir.getChildFile("out/My Export.txt");
    target.getParentDirectory().createDirectory();
    f.bar.exportTo(target);
    // The loaded rig plays the imported IR, which lies in no factory folder: it travels inside.
    EXPECT_TRUE(f.status().startsWith("Exported My Export.txt (with ")) << f.status();
    EXPECT_TRUE(f.status().endsWith(" inside: share it as one file)")) << f.status();
    EXPECT_TRUE(target.getSiblingFile("My Export.txt.virnrig").existsAsFile()) << "written with the rig extension";
    f.bar.exportTo(target);
    EXPECT_TRUE(f.dialog.isVisible()) << "the file the new extension names is asked about";
    EXPECT_EQ(f.dialog.title, "REPLACE FILE?");
    f.dialog.cancel();
}

// A rig kept in a file of another name (a copy made in a file manager) holds its name as surely
// as the file of that name does: an import of that name takes a free one, as it does when the
// name's own file is there, and both rigs keep their data. No name is then listed twice.
TEST(RigBar, AnImportMeetsANameStoredUnderAnotherFileNameAsATakenName)
{
    const struct
    {
        const char* what;
        const char* heldElsewhere[2]; // names stored in files of other names
        bool shared;                  // through a share, else a rig file
        const char* stored;
    } rows[] = {
        { "a rig file", { "Blues", nullptr }, false, "Blues (imported)" },
        { "a rig file, its first free name held too", { "Blues", "Blues (imported)" }, false, "Blues (imported) 2" },
        { "a share", { "Blues", nullptr }, true, "Blues (Kim)" },
        { "a share, its first free name held too", { "Blues", "Blues (Kim)" }, true, "Blues (Kim) 2" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        BarFixture f;
        std::map<juce::String, juce::String> before;
        int copy = 0;
        for (const auto* held : row.heldElsewhere)
            if (held != nullptr)
            {
                auto tree = f.processor.rigs().makeRigTree(held);
                tree.setProperty("value", "mine " + juce::String(copy), nullptr);
                const auto file =
                    f.folder.writeText("Rigs/Copy " + juce::String(++copy) + ".virnrig", tree.createXml()->toString());
                before[file.getFullPathName()] = file.loadFileAsString();
            }
        auto rig = f.processor.rigs().makeRigTree("Blues");
        rig.setProperty("value", "imported", nullptr);
        if (row.shared)
            ASSERT_EQ(f.bar.importSharedPreset(rig, "Kim"), "");
        else
            f.bar.importRigFile(f.folder.writeText("drop/Blues.virnrig", rig.createXml()->toString()));
        EXPECT_EQ(f.bar.name, row.stored);
        EXPECT_EQ(loadPresetTree(rigsDir(), row.stored, ".virnrig").getProperty("value").toString(), "imported");
        const auto names = listPresetNames(rigsDir(), ".virnrig");
        EXPECT_EQ(names.size(), copy + 1) << names.joinIntoString("|");
        std::set<juce::String> distinct(names.begin(), names.end());
        EXPECT_EQ(int(distinct.size()), names.size()) << "no name is listed twice: " << names.joinIntoString("|");
        for (const auto& [path, text] : before)
            EXPECT_EQ(juce::File(path).loadFileAsString(), text) << "the rig already there stays as it was";
        ASSERT_TRUE(waitForRigFiles(f.processor));
    }
}

// A rig file whose stored name is only blanks (or line breaks, which become blanks) has no name
// to keep: it is named by its file, as one without a name is, instead of being refused.
TEST(RigBar, ARigFileWithABlankNameImportsUnderItsFileName)
{
    for (const auto* stored : { "   ", "\r\n", "\t" })
    {
        BarFixture f;
        const auto file = f.folder.dir.getChildFile("drop/Warm Tone.virnrig");
        ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
        auto rig = f.processor.rigs().makeRigTree("x");
        rig.setProperty("name", stored, nullptr);
        ASSERT_TRUE(file.replaceWithText(rig.createXml()->toString()));
        f.bar.importRigFile(file);
        EXPECT_EQ(f.status(), "RIG: Warm Tone");
        EXPECT_EQ(f.bar.kind, RigKind::user);
        EXPECT_EQ(f.bar.name, "Warm Tone");
        EXPECT_EQ(listPresetNames(rigsDir(), ".virnrig"), juce::StringArray("Warm Tone"));
    }
}

// The export chooser hands the name on as the player typed it; a full stop in a name is not the
// start of an extension, so the file keeps the whole name and an unsaved sound is named by it:
// "Crunch Mk.I" and "Crunch Mk.II" are two files, never one written over the other.
TEST(RigBar, AnExportKeepsEveryCharacterOfTheNameTyped)
{
    BarFixture f;
    f.bar.kind = RigKind::none;
    const auto out = f.folder.dir.getChildFile("out");
    ASSERT_TRUE(out.createDirectory().wasOk());
    struct Case
    {
        const char* typed;
        const char* written;
    };
    const Case cases[] = {
        { "Lead v1.2", "Lead v1.2.virnrig" },
        { "Dr. Crunch", "Dr. Crunch.virnrig" },
        { "Song 2.0 live", "Song 2.0 live.virnrig" },
        { "Take 3.", "Take 3.virnrig" },
        { "Crunch Mk.I", "Crunch Mk.I.virnrig" },
        { "Crunch Mk.II", "Crunch Mk.II.virnrig" },
        { "Rig.A", "Rig.A.virnrig" },
        { "Clean.virnrig", "Clean.virnrig" },
        { "Notes.txt", "Notes.txt.virnrig" },
        { "Plain", "Plain.virnrig" },
    };
    int written = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        f.bar.exportTo(out.getChildFile(c.typed));
        ASSERT_FALSE(f.dialog.isVisible()) << "no file of that name was there to replace";
        EXPECT_TRUE(f.status().startsWith("Exported " + juce::String(c.typed) + " (with ")
                    || f.status() == "Exported " + juce::String(c.typed))
            << f.status();
        const auto file = out.getChildFile(c.written);
        ASSERT_TRUE(file.existsAsFile());
        const auto xml = juce::parseXML(file);
        ASSERT_NE(xml, nullptr);
        EXPECT_EQ(xml->getStringAttribute("name"), file.getFileNameWithoutExtension());
        EXPECT_EQ(out.getNumberOfChildFiles(juce::File::findFiles, "*"), ++written) << "one file per export";
    }
}

// A player who steps to a rig and saves, exports or shares it at once (a tenth of a second
// later) gets the rig being loaded: its settings with its own capture, not with the files of
// the rig that played before it, which the file would then play together.
TEST(RigBar, ARigSavedOrExportedWhileItLoadsHoldsItsOwnFiles)
{
    BarFixture f;
    f.saveUserRigFile("Blues");
    juce::String capture;
    {
        VirnProcessor source(false);
        source.rigs().loadFactoryRig(findFactoryRigIndex("BASSMAN CRUNCH"));
        capture = source.captures().loadedAmpCapture().getFullPathName();
        ASSERT_EQ(savePresetTree(rigsDir(), "Bassman", ".virnrig", source.rigs().makeRigTree("Bassman"), false), "");
    }
    ASSERT_TRUE(capture.isNotEmpty());
    ASSERT_TRUE(f.processor.captures().loadedAmpCapture() == juce::File()) << "the default rig plays no capture";
    const auto ampCaptureIn = [](const juce::File& file) {
        const auto xml = juce::parseXML(file);
        return xml == nullptr ? juce::String("(unreadable)")
                              : juce::ValueTree::fromXml(*xml).getChildWithName("FILES")["ampCapture"].toString();
    };

    f.bar.loadUser("Bassman");
    ASSERT_TRUE(f.processor.rigs().rigFilesPending())
        << "the load should still be preparing for this test to mean anything";
    f.bar.doSave("Bassman copy", false);
    EXPECT_FALSE(f.processor.rigs().rigFilesPending());
    EXPECT_EQ(ampCaptureIn(rigsDir().getChildFile("Bassman copy.virnrig")), capture);

    f.bar.loadUser("Blues");
    ASSERT_TRUE(waitForRigFiles(f.processor));
    f.bar.loadUser("Bassman");
    const auto exported = f.folder.dir.getChildFile("out/Bassman.virnrig");
    exported.getParentDirectory().createDirectory();
    f.bar.exportTo(exported);
    EXPECT_FALSE(f.processor.rigs().rigFilesPending());
    EXPECT_EQ(ampCaptureIn(exported), capture);
}

TEST(RigBar, ANewBarTakesItsIdentityFromTheProcessorState)
{
    BarFixture f;
    auto state = f.processor.parameters.state;
    state.setProperty("rigName", "DEFAULT (PALM CHUG)", nullptr);
    state.setProperty("rigKind", "factory", nullptr);
    {
        ui::RigBar bar(f.processor.editorModel(), f.r.editor);
        EXPECT_EQ(bar.kind, RigKind::factory);
        EXPECT_EQ(bar.name, "CHUGS") << "the former default rig's name";
    }
    // A rig that needs no capture file this machine may lack, on the default cab.
    const auto& rigs = factoryRigs();
    int plain = -1;
    for (size_t i = 0; i < rigs.size() && plain < 0; ++i)
        if (rigs[i].captureFile == nullptr && rigs[i].pedalCaptureFile == nullptr && rigs[i].useDefaultStereoCab)
            plain = int(i);
    ASSERT_GE(plain, 0);
    f.r.editor.loadFactoryRig(plain);
    state.setProperty("rigName", rigs[size_t(plain)].name, nullptr);
    state.setProperty("rigKind", "factory", nullptr);
    state.setProperty("rigEdited", true, nullptr);
    {
        ui::RigBar bar(f.processor.editorModel(), f.r.editor);
        EXPECT_EQ(bar.factoryIndex, plain);
        EXPECT_FALSE(bar.dirty) << "the sound still equals the rig";
        EXPECT_FALSE(bool(state.getProperty("rigEdited")));
    }
    nudge(f.processor, "tlMix", 0.25f);
    state.setProperty("rigEdited", true, nullptr);
    {
        ui::RigBar bar(f.processor.editorModel(), f.r.editor);
        EXPECT_TRUE(bar.dirty);
        EXPECT_EQ(bar.baseline, "edited") << "no key to return to";
        nudge(f.processor, "tlMix", -0.25f);
        bar.timerCallback();
        EXPECT_TRUE(bar.dirty) << "going back does not clear a mark restored from the state";
    }
    state.setProperty("rigName", "NO SUCH RIG", nullptr);
    state.setProperty("rigKind", "factory", nullptr);
    ui::RigBar bar(f.processor.editorModel(), f.r.editor);
    EXPECT_EQ(bar.kind, RigKind::none);
    EXPECT_EQ(state.getProperty("rigName").toString(), "") << "a name no rig has is erased";
}

TEST(RigBar, ClicksActOnActiveAreasOnly)
{
    BarFixture f;
    f.bar.setBounds(732, 0, 396, 64);
    auto click = [&](float x, float y) {
        const juce::MouseEvent e(juce::Desktop::getInstance().getMainMouseSource(), { x, y }, {},
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &f.bar, &f.bar, juce::Time::getCurrentTime(),
                                 { x, y }, juce::Time::getCurrentTime(), 1, false);
        f.bar.mouseUp(e);
    };
    f.bar.loadFactory(findFactoryRigIndex("CHUGS"));
    f.tick(3);
    click(396 - 282 + 5, 8); // DELETE: a factory rig is not deleted
    click(396 - 224 + 5, 8); // SAVE: clean, inert
    EXPECT_FALSE(f.dialog.isVisible());
    nudge(f.processor, "tlMix", 0.2f);
    f.tick();
    click(396 - 224 + 5, 8);
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.title, "SAVE RIG AS");
    f.answer("Mine");
    nudge(f.processor, "tlMix", 0.1f);
    f.tick(4);
    click(396 - 224 + 5, 8);
    EXPECT_FALSE(f.dialog.isVisible()) << "an edited user rig saves in place without asking";
    EXPECT_EQ(f.status(), "Saved rig \"Mine\"" + dot + "matching loudness...");
    click(396 - 282 + 5, 8);
    EXPECT_TRUE(f.dialog.isVisible());
    EXPECT_EQ(f.dialog.title, "DELETE RIG?");
    f.dialog.cancel();
    click(20, 8);
    EXPECT_NE(f.bar.name, "Mine") << "the previous button stepped";
}

// The setlist badge ("SET 2/3") counts the rigs there are when it is painted, however soon after
// the bar last read the list a rig of it is deleted: a bar opened afresh paints the same badge.
TEST(RigBar, TheSetlistBadgeCountsARigDeletedRightAfterItsLastPaint)
{
    auto shot = [](ui::RigBar& bar) {
        juce::Image image(juce::Image::ARGB, 396, 64, true);
        juce::Graphics g(image);
        bar.paint(g);
        return image;
    };
    auto badgePixelsApart = [](const juce::Image& a, const juce::Image& b) {
        int apart = 0;
        for (int y = 25; y < 55; ++y)
            for (int x = 20; x < 76; ++x)
                apart += a.getPixelAt(x, y) != b.getPixelAt(x, y) ? 1 : 0;
        return apart;
    };
    struct Case
    {
        const char* what;
        std::function<void(BarFixture&)> remove;
    };
    const Case cases[] = {
        { "deleted from the rig bar", [](BarFixture& f) { f.bar.finishDelete("C"); } },
        { "deleted on disk", [](BarFixture&) { ASSERT_TRUE(rigsDir().getChildFile("C.virnrig").deleteFile()); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        BarFixture f;
        f.bar.setBounds(0, 0, 396, 64);
        for (const auto* rigName : { "A", "B", "C" })
            f.saveUserRigFile(rigName);
        ASSERT_TRUE(
            storeSetlist({ { RigKind::user, -1, "A" }, { RigKind::user, -1, "B" }, { RigKind::user, -1, "C" } }));
        f.bar.loadUser("B");
        ASSERT_TRUE(waitForRigFiles(f.processor));
        const auto before = shot(f.bar); // SET 2/3
        c.remove(f);
        ASSERT_EQ(readSetlist().size(), 2u);
        ui::RigBar fresh(f.processor.editorModel(), f.r.editor);
        fresh.stopTimer();
        fresh.setBounds(0, 0, 396, 64);
        const auto now = shot(fresh); // SET 2/2
        EXPECT_GT(badgePixelsApart(before, now), 0) << "the two badges should differ";
        EXPECT_EQ(badgePixelsApart(shot(f.bar), now), 0) << "the badge still counts the deleted rig";
    }
}

TEST(RigBar, PaintsItsStateAtScaleOneAndTwo)
{
    BarFixture f;
    f.bar.loadFactory(findFactoryRigIndex("CHUGS"));
    f.bar.hoverZone = ui::RigBar::Zone::Menu;
    for (const float scale : { 1.0f, 2.0f })
    {
        juce::Image image(juce::Image::ARGB, int(396 * scale), int(64 * scale), true);
        {
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            f.bar.paint(g);
        }
        auto at = [&](float x, float y) { return image.getPixelAt(int(x * scale), int(y * scale)); };
        const auto dotColour = at(396 - 20.6f + 1.6f, 5.4f + 1.6f);
        EXPECT_GT(dotColour.getRed(), 200) << "the menu dots are amber while hovered, scale " << scale;
        EXPECT_LT(dotColour.getBlue(), 150) << scale;
        const auto outline = at(396 - 96 + 31, 2.5f);
        EXPECT_GT(outline.getAlpha(), 100) << "the SHARE outline, scale " << scale;
        EXPECT_GT(outline.getRed(), outline.getBlue()) << scale;
    }
}

// The name well holds the name and its marks whatever the name's length: a rig saved under a
// long name, then edited, keeps its EDITED dot inside the well beside the cut name, clear of the
// browse chevron at the well's right end, at 1x and 2x.
TEST(RigBar, TheEditedDotStaysBesideALongNameClearOfTheChevron)
{
    for (const auto& saved :
         { juce::String("Lead"), juce::String("Saturday Night Gig Lead With The Long Delay And Hall Reverbs") })
    {
        SCOPED_TRACE(saved);
        BarFixture f;
        f.bar.saveAs();
        f.answer(saved);
        ASSERT_EQ(f.bar.kind, RigKind::user);
        f.tick(3);
        nudge(f.processor, "tlMix", 0.2f);
        f.tick();
        ASSERT_TRUE(f.bar.dirty);
        for (const float scale : { 1.0f, 2.0f })
        {
            juce::Image image(juce::Image::ARGB, int(396 * scale), int(64 * scale), true);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale));
                f.bar.paint(g);
            }
            // The dot: the first run of amber pixels after the badge on the row through its centre
            // (y 40.5).
            auto amber = [&](int x) {
                const auto c = image.getPixelAt(x, int(40.5f * scale));
                return c.getRed() > 200 && c.getGreen() > 120 && c.getBlue() < 110;
            };
            int first = int(97 * scale);
            while (first < image.getWidth() && !amber(first))
                ++first;
            ASSERT_LT(first, image.getWidth()) << "the EDITED dot is drawn, scale " << scale;
            int last = first;
            while (last + 1 < image.getWidth() && amber(last + 1))
                ++last;
            // The name box is (97 .. 299); the chevron spans 363 .. 373.
            EXPECT_LT(float(last) / scale, 299.0f + 16.0f) << "beside the name's box, scale " << scale;
        }
    }
}

// A user rig whose cab IR file comes in with its load. The bar's timer is driven by the test,
// so a load "takes long" by as many ticks as the test gives it before the loop may install.
void rigWithIr(BarFixture& f, const juce::String& rigName, float decay)
{
    juce::AudioBuffer<float> ir(1, 4800);
    for (int i = 0; i < ir.getNumSamples(); ++i)
        ir.setSample(0, i, (i % 2 == 0 ? 0.5f : -0.5f) * std::exp(-decay * float(i) / 4800.0f));
    const auto file = f.folder.dir.getChildFile("irs").getChildFile(rigName + ".wav");
    file.getParentDirectory().createDirectory();
    writeWav(file, ir);
    auto tree = f.processor.rigs().makeRigTree(rigName);
    tree.getChildWithName("FILES").setProperty("ir0", file.getFullPathName(), nullptr);
    EXPECT_EQ(savePresetTree(rigsDir(), rigName, ".virnrig", tree, false), "");
}

void sendProgram(VirnProcessor& p, int program)
{
    juce::AudioBuffer<float> buffer(2, 64);
    buffer.clear();
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::programChange(1, program), 0);
    p.processBlock(buffer, midi);
    p.deliverAudioThreadUpdates();
}

TEST(RigBar, ASlowRigSwitchLeavesTheRigCleanAndNamedWhateverAsksForIt)
{
    const int factoryCount = int(factoryRigs().size());
    struct Road
    {
        const char* what;
        std::function<void(BarFixture&, const juce::String&)> switchTo;
    };
    const Road roads[] = {
        { "a program change",
          [&](BarFixture& f, const juce::String& rigName) {
              sendProgram(f.processor, factoryCount + listPresetNames(rigsDir(), ".virnrig").indexOf(rigName));
          } },
        { "the arrows", [](BarFixture& f, const juce::String&) { f.bar.stepRig(-1); } },
        { "the setlist",
          [](BarFixture& f, const juce::String& rigName) {
              ASSERT_TRUE(storeSetlist({ { RigKind::user, -1, rigName } }));
              f.bar.stepRig(+1);
          } },
    };
    for (const auto& road : roads)
    {
        SCOPED_TRACE(road.what);
        BarFixture f;
        f.processor.setPlayConfigDetails(2, 2, 48000.0, 64);
        f.processor.prepareToPlay(48000.0, 64);
        ASSERT_TRUE(waitForRigFiles(f.processor));
        rigWithIr(f, "Slow", 3.0f);
        rigWithIr(f, "Wide", 9.0f);
        f.bar.loadUser("Wide");
        ASSERT_TRUE(waitForRigFiles(f.processor));
        f.tick(4);
        ASSERT_FALSE(f.bar.dirty);

        road.switchTo(f, "Slow");
        ASSERT_TRUE(f.processor.rigs().rigFilesPending()) << "the files should still be loading";
        f.tick(4); // half a second of the bar's timer while the files load
        EXPECT_EQ(f.bar.name, "Slow");
        EXPECT_FALSE(f.bar.dirty) << "nothing was edited while it loaded";
        ASSERT_TRUE(waitForRigFiles(f.processor));
        EXPECT_TRUE(f.processor.cabinets().cabIrPath(0, 0).endsWith("Slow.wav"));
        f.tick(4);
        EXPECT_EQ(f.bar.name, "Slow");
        EXPECT_EQ(f.stateName(), "Slow");
        EXPECT_FALSE(f.bar.dirty) << "the rig's own files are no edit";
        EXPECT_FALSE(bool(f.processor.parameters.state.getProperty("rigEdited")));
        EXPECT_TRUE(f.bar.baselineRig.getChildWithName("FILES")["ir0"].toString().endsWith("Slow.wav"))
            << "what going back to the rig restores";
        nudge(f.processor, "tlMix", 0.2f);
        f.tick();
        EXPECT_TRUE(f.bar.dirty) << "an edit after the load is marked";
    }
}

TEST(RigBar, ABarOpenedWhileAProgramChangeStillLoadsLeavesTheRigClean)
{
    BarFixture f;
    f.processor.setPlayConfigDetails(2, 2, 48000.0, 64);
    f.processor.prepareToPlay(48000.0, 64);
    ASSERT_TRUE(waitForRigFiles(f.processor));
    rigWithIr(f, "Slow", 3.0f);
    sendProgram(f.processor, int(factoryRigs().size()));
    ASSERT_TRUE(f.processor.rigs().rigFilesPending());

    // The plug-in window opened while the files still load.
    ui::RigBar bar(f.processor.editorModel(), f.r.editor);
    bar.stopTimer();
    for (int i = 0; i < 4; ++i)
        bar.timerCallback();
    ASSERT_TRUE(waitForRigFiles(f.processor));
    for (int i = 0; i < 4; ++i)
        bar.timerCallback();
    EXPECT_EQ(bar.name, "Slow");
    EXPECT_FALSE(bar.dirty) << "the rig's own files are no edit";
    EXPECT_FALSE(bool(f.processor.parameters.state.getProperty("rigEdited")));
}

} // namespace
} // namespace virn::test
