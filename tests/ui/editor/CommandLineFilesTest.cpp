// Rig and preset files named on the standalone command line: which tokens count, and how they
// reach an editor that does not exist yet, or one that does.
#include <gtest/gtest.h>

#include "processor/CabLogger.h"
#include "processor/ProcessorProbe.h"
#include "support/TempUserFolder.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/editor/CommandLineFiles.h"

namespace
{
using namespace virn;

struct Files
{
    juce::File root = juce::File::getSpecialLocation(juce::File::tempDirectory).getNonexistentChildFile("cmdline", "");
    Files() { root.createDirectory(); }
    ~Files() { root.deleteRecursively(); }
    juce::String make(const juce::String& relative)
    {
        auto f = root.getChildFile(relative);
        f.getParentDirectory().createDirectory();
        f.replaceWithText("<VIRN_RIG/>");
        return f.getFullPathName();
    }
};

TEST(CommandLineFiles, TokenizerTakesExistingAbsoluteRigAndPresetFiles)
{
    Files files;
    const auto rig = files.make("one.virnrig");
    const auto preset = files.make("two.VirnPreset");
    const auto upper = files.make("LOUD.VIRNRIG");
    const auto spaced = files.make("with space/my rig.virnrig");
    const auto text = files.make("notes.txt");
    auto folderRig = files.root.getChildFile("folder.virnrig");
    folderRig.createDirectory();
    const auto relative = juce::String("one.virnrig");
    const auto missing = files.root.getChildFile("gone.virnrig").getFullPathName();
    struct Row
    {
        juce::String line;
        juce::StringArray found;
    };
    const Row rows[] = {
        { rig, { rig } },
        { rig + "  " + preset + "\t" + upper, { rig, preset, upper } },
        { rig + " " + rig, { rig, rig } },
        { "\"" + spaced + "\"", { spaced } },
        { spaced, { spaced } }, // the whole line as one unquoted path
        { "--flag " + spaced, {} },
        { "'" + rig + "'", { rig } },
        { folderRig.getFullPathName() + " " + text + " " + relative + " " + missing, {} },
        { "", {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::findCommandLineFiles(row.line), row.found) << row.line;
}

// A rig or preset file the command line names that is not there is not dropped without a word:
// it reaches the editor, which says so.
TEST(CommandLineFiles, MissingRigAndPresetFilesAreNamedByTheEditor)
{
    Files files;
    const auto rig = files.make("here.virnrig");
    const auto gone = files.root.getChildFile("gone.virnrig").getFullPathName();
    const auto gonePreset = files.root.getChildFile("gone.VIRNPRESET").getFullPathName();
    const auto spacedGone = files.root.getChildFile("no such/my rig.virnrig").getFullPathName();
    auto folderRig = files.root.getChildFile("folder.virnrig");
    folderRig.createDirectory();
    struct Row
    {
        juce::String line;
        juce::StringArray missing;
    };
    const Row rows[] = {
        { gone, { gone } },
        { rig + " " + gone + " " + gonePreset, { gone, gonePreset } },
        { rig, {} },
        { spacedGone, { spacedGone } },
        { "\"" + spacedGone + "\"", { spacedGone } },
        { "gone.virnrig " + folderRig.getFullPathName() + " /x/notes.txt", {} },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::findMissingCommandLineFiles(row.line), row.missing) << row.line;

    VirnProcessor processor(false);
    test::RecordingEditor r(processor);
    ui::virnStandaloneOpenFiles(gone);
    for (int i = 0; i < 500 && r.editor.statusText.isEmpty(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(r.editor.statusText, "File not found: " + gone);
    EXPECT_TRUE(r.pagesA[0]->offered.empty()) << "no page is offered a missing rig file";
}

TEST(CommandLineFiles, SingleInstanceStartsAreThoseNamingRigOrPresetFiles)
{
    const std::pair<const char*, bool> rows[] = {
        { "/home/p/Rig.VIRNRIG", true },
        { "/home/p/x.virnpreset/readme.txt", true }, // only a folder says so: still a hand-over start
        { "/home/p/capture.nam", false },
        { "", false },
    };
    for (const auto& [line, handsOver] : rows)
        EXPECT_EQ(ui::commandLineNamesRigOrPreset(line), handsOver) << line;
}

TEST(CommandLineFiles, QueuedBeforeTheEditorAndOpenedOnce300MsAfterIt)
{
    // The share is stored as a user rig: in a folder of its own it keeps its name whatever ran before.
    const test::TempUserFolder user;
    Files files;
    const auto a = files.make("a.virnrig");
    const auto b = files.make("b.virnpreset");
    ASSERT_FALSE(VirnEditor::openFileHandler());
    ui::virnStandaloneOpenFiles(a + " " + a + " " + b);
    EXPECT_EQ(VirnEditor::pendingOpenFiles(), juce::StringArray(a, b)) << "a path is queued once";

    VirnProcessor processor(false);
    // The loads are counted in the event log, which the cab logger's timer empties whenever it fires.
    test::probe(processor).cabLogger().reset();
    auto r = std::make_unique<test::RecordingEditor>(processor);
    EXPECT_TRUE(VirnEditor::pendingOpenFiles().isEmpty());
    EXPECT_TRUE(bool(VirnEditor::openFileHandler()));
    // The queued rig goes to the rig import, seen in the status line; b is a shared-rig preset
    // only if it says so, and this one is a bare rig, so it is imported as a share too.
    const double start = juce::Time::getMillisecondCounterHiRes();
    while (r->editor.statusText.isEmpty() && juce::Time::getMillisecondCounterHiRes() - start < 10000)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_GE(juce::Time::getMillisecondCounterHiRes() - start, 250.0);
    // The last of the two is b, stored as a user rig under the name a nameless share gets.
    EXPECT_TRUE(r->editor.statusText.startsWith("RIG: ") || r->editor.statusText == "Imported \"Shared preset\"")
        << r->editor.statusText;

    // With the editor alive, each start's files go straight to it, twice if named twice.
    r->editor.statusText.clear();
    // Each rig load logs one "PRESET load" line among the events it writes.
    const auto loads = [&processor] {
        int n = 0;
        for (const auto& e : processor.getEvents())
            n += e.contains("PRESET load") ? 1 : 0;
        return n;
    };
    const int before = loads();
    ui::virnStandaloneOpenFiles(a + " " + a);
    EXPECT_TRUE(VirnEditor::pendingOpenFiles().isEmpty());
    for (int i = 0; i < 500 && loads() < before + 2; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_EQ(loads(), before + 2);

    r.reset();
    EXPECT_FALSE(VirnEditor::openFileHandler()) << "the editor's destructor clears the handler";
    ui::virnStandaloneOpenFiles(a);
    EXPECT_EQ(VirnEditor::pendingOpenFiles(), juce::StringArray(a));
    VirnEditor::pendingOpenFiles().clear();
}

} // namespace
