// Module preset files on a real processor and real files: what a save writes, that a load
// brings it back, and that hostile or broken files are refused with nothing changed.
#include "rig/ModulePresetFiles.h"
#include "processor/VirnProcessor.h"
#include "storage/UserDataStore.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/TrashOnAnotherDisk.h"
#include "tests/ui/PageTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/wait.h>
#include <unistd.h>

namespace virn
{
namespace
{

float normalised(VirnProcessor& p, const juce::String& id) { return p.parameters.getParameter(id)->getValue(); }
void setNormalised(VirnProcessor& p, const juce::String& id, float v)
{
    p.parameters.getParameter(id)->setValueNotifyingHost(v);
}

juce::StringArray moduleIds(VirnProcessor& p, const juce::String& module)
{
    juce::StringArray ids;
    for (auto* parameter : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
            for (const auto& prefix : modulePresetPrefixes(module))
                if (withId->getParameterID().startsWith(prefix))
                {
                    ids.add(withId->getParameterID());
                    break;
                }
    return ids;
}

struct ModulePresetFiles : ::testing::Test
{
    test::TemporaryUserFolder user;
    VirnProcessor processor { false };
};

// Every module: a save stores exactly its parameters, in list order after name, module and
// format; moving the values away and loading brings each back exactly (values are normalised).
TEST_F(ModulePresetFiles, EveryModuleRoundTripsItsOwnParameters)
{
    for (const juce::String module : { "TimeLab", "SpaceLab", "VoiceLab", "VirnTen" })
    {
        SCOPED_TRACE(module.toStdString());
        const auto ids = moduleIds(processor, module);
        ASSERT_GT(ids.size(), 3);
        for (int i = 0; i < ids.size(); ++i)
            setNormalised(processor, ids[i], float((i * 37) % 100) / 100.0f);
        std::vector<float> saved;
        for (const auto& id : ids)
            saved.push_back(normalised(processor, id));
        const float otherModule = normalised(processor, module == "TimeLab" ? "slMix" : "tlMix");

        ASSERT_EQ(saveModulePreset(processor, module, "  Round trip  ", false), "");
        const auto file = modulePresetFolder(module).getChildFile("Round trip.virnpreset");
        ASSERT_TRUE(file.existsAsFile());
        const auto xml = juce::parseXML(file);
        ASSERT_NE(xml, nullptr);
        EXPECT_TRUE(xml->hasTagName("VIRN_PRESET"));
        EXPECT_EQ(xml->getNumChildElements(), 0);
        ASSERT_EQ(xml->getNumAttributes(), ids.size() + 3);
        EXPECT_EQ(xml->getAttributeName(0), "name");
        EXPECT_EQ(xml->getStringAttribute("name"), "Round trip");
        EXPECT_EQ(xml->getStringAttribute("module"), module);
        EXPECT_EQ(xml->getIntAttribute("format"), 1);
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(xml->getAttributeName(i + 3), ids[i]);

        for (const auto& id : ids)
            setNormalised(processor, id, 0.5f);
        ASSERT_TRUE(loadModulePreset(processor, module, "Round trip"));
        for (int i = 0; i < ids.size(); ++i)
            EXPECT_EQ(normalised(processor, ids[i]), saved[size_t(i)]) << ids[i];
        ASSERT_TRUE(loadModulePreset(processor, module, "Round trip"));
        EXPECT_EQ(normalised(processor, ids[0]), saved[0]) << "a second load lands on the same values";
        EXPECT_EQ(normalised(processor, module == "TimeLab" ? "slMix" : "tlMix"), otherModule);
        EXPECT_TRUE(listModulePresets(module).contains("Round trip"));
    }
}

// Ping-pong came later than the first ZADA ZAZ presets: a TimeLab file without it resets the
// two to their defaults; any other module (or parameter) the file does not name keeps its value.
TEST_F(ModulePresetFiles, MissingPingPongResetsOnlyForZadaZaz)
{
    auto folder = [](const char* module) {
        auto f = modulePresetFolder(module);
        f.createDirectory();
        return f;
    };
    const juce::String text =
        "<VIRN_PRESET name=\"Old\" module=\"TimeLab\" format=\"1\" tlMix=\"0.25\" slMix=\"0.75\"/>";
    folder("TimeLab").getChildFile("Old.virnpreset").replaceWithText(text);
    folder("SpaceLab").getChildFile("Old.virnpreset").replaceWithText(text);
    auto* pingPong = processor.parameters.getParameter("tlPingPong");
    auto* width = processor.parameters.getParameter("tlWidth");

    setNormalised(processor, "tlPingPong", 1.0f - pingPong->getDefaultValue());
    setNormalised(processor, "tlWidth", width->getDefaultValue() > 0.5f ? 0.1f : 0.9f);
    ASSERT_TRUE(loadModulePreset(processor, "SpaceLab", "Old"));
    EXPECT_NE(normalised(processor, "tlPingPong"), pingPong->getDefaultValue());
    EXPECT_EQ(normalised(processor, "slMix"), 0.75f) << "another module's parameter in the file is applied too";

    ASSERT_TRUE(loadModulePreset(processor, "TimeLab", "Old"));
    EXPECT_EQ(normalised(processor, "tlPingPong"), pingPong->getDefaultValue());
    EXPECT_EQ(normalised(processor, "tlWidth"), width->getDefaultValue());
    EXPECT_EQ(normalised(processor, "tlMix"), 0.25f);
}

// Files a player did not make here: each is refused (or, for bad numbers, read safely) and the
// parameters stay as they were.
TEST_F(ModulePresetFiles, HostileFilesAreRefusedAndChangeNothing)
{
    const auto folder = modulePresetFolder("TimeLab");
    folder.createDirectory();
    const juce::String deep = juce::String::repeatedString("<a>", 20000) + juce::String::repeatedString("</a>", 20000);
    const juce::String huge = "<VIRN_PRESET name=\"Huge\" tlMix=\"0.9\" pad=\""
                              + juce::String::repeatedString("x", int(maxModulePresetBytes)) + "\"/>";
    const struct
    {
        const char* name;
        juce::String text;
    } refused[] = {
        { "Deep", "<VIRN_PRESET name=\"Deep\" tlMix=\"0.9\">" + deep + "</VIRN_PRESET>" },
        { "Huge", huge },
        { "Text", "tlMix=0.9 and no XML at all" },
        { "Cut", "<VIRN_PRESET name=\"Cut\" tlMix=\"0.9\"" },
        { "Empty", "" },
    };
    setNormalised(processor, "tlMix", 0.3f);
    for (const auto& file : refused)
    {
        SCOPED_TRACE(file.name);
        folder.getChildFile(juce::String(file.name) + ".virnpreset").replaceWithText(file.text);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        EXPECT_FALSE(loadModulePreset(processor, "TimeLab", file.name));
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << "refused quickly";
        EXPECT_EQ(normalised(processor, "tlMix"), 0.3f);
    }
    EXPECT_FALSE(loadModulePreset(processor, "TimeLab", "Not there"));

    folder.getChildFile("Odd.virnpreset")
        .replaceWithText("<VIRN_PRESET name=\"Odd\" tlMix=\"nan\" tlFb=\"hello\" tlTime=\"1e30\"/>");
    ASSERT_TRUE(loadModulePreset(processor, "TimeLab", "Odd"));
    for (const char* id : { "tlMix", "tlFb", "tlTime" })
    {
        const float v = normalised(processor, id);
        EXPECT_TRUE(std::isfinite(v) && v >= 0.0f && v <= 1.0f) << id;
    }
    EXPECT_EQ(normalised(processor, "tlFb"), 0.0f) << "text that is no number reads as 0";
}

TEST_F(ModulePresetFiles, SaveAndDeleteReportWhatWentWrong)
{
    EXPECT_EQ(saveModulePreset(processor, "VoiceLab", "   ", false), "Please enter a name");
    EXPECT_FALSE(modulePresetFolder("VoiceLab").exists()) << "a refused name writes nothing";

    setNormalised(processor, "vlMix", 0.2f);
    ASSERT_EQ(saveModulePreset(processor, "VoiceLab", "Keep", false), "");
    setNormalised(processor, "vlMix", 0.8f);
    EXPECT_EQ(saveModulePreset(processor, "VoiceLab", "Keep", false), "A preset called \"Keep\" already exists");
    ASSERT_TRUE(loadModulePreset(processor, "VoiceLab", "Keep"));
    EXPECT_EQ(normalised(processor, "vlMix"), 0.2f) << "the old file was left alone";
    setNormalised(processor, "vlMix", 0.8f);
    ASSERT_EQ(saveModulePreset(processor, "VoiceLab", "Keep", true), "");
    setNormalised(processor, "vlMix", 0.5f);
    ASSERT_TRUE(loadModulePreset(processor, "VoiceLab", "Keep"));
    EXPECT_EQ(normalised(processor, "vlMix"), 0.8f);

    // A disk that takes only the start of the new version: the saved one stays and loads.
    const auto keep = modulePresetFolder("VoiceLab").getChildFile("Keep.virnpreset");
    const auto before = keep.loadFileAsString();
    setNormalised(processor, "vlMix", 0.3f);
    {
        test::FileSizeLimit limit(rlim_t(before.length() / 2));
        EXPECT_EQ(saveModulePreset(processor, "VoiceLab", "Keep", true), "Couldn't write " + keep.getFullPathName());
    }
    EXPECT_EQ(keep.loadFileAsString(), before);
    EXPECT_EQ(modulePresetFolder("VoiceLab").getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
    ASSERT_TRUE(loadModulePreset(processor, "VoiceLab", "Keep"));
    EXPECT_EQ(normalised(processor, "vlMix"), 0.8f);

    ASSERT_EQ(saveModulePreset(processor, "Chorus", "Other module", false), "");
    EXPECT_TRUE(userDataDir().getChildFile("Presets/Chorus/Other module.virnpreset").existsAsFile());
    EXPECT_TRUE(
        juce::parseXML(userDataDir().getChildFile("Presets/Chorus/Other module.virnpreset"))->hasAttribute("v4Pan"))
        << "an unknown module stores the VOICELAB parameters";

    // Found by the name stored inside, whatever the file is called.
    modulePresetFolder("VoiceLab")
        .getChildFile("Keep.virnpreset")
        .moveFileTo(modulePresetFolder("VoiceLab").getChildFile("renamed.virnpreset"));
    EXPECT_EQ(deleteModulePreset("VoiceLab", "Keep"), "");
    EXPECT_TRUE(listModulePresets("VoiceLab").isEmpty());
    EXPECT_EQ(deleteModulePreset("VoiceLab", "Keep"), "\"Keep\" not found");
}

// A file manager's copy ("Lead copy") keeps the name "Lead" inside it, and the page asks before
// replacing it. Replacing writes the new values into that copy: the list then shows Lead once,
// and a preset that only shares Lead's file name ("Lead?") stays as it was.
TEST_F(ModulePresetFiles, AReplaceGoesIntoTheFileThatHoldsTheName)
{
    const struct
    {
        const char* what;
        bool sharerThere; // Lead.virnpreset holding "Lead?"
        const char* listed;
    } rows[] = {
        { "the name's own file absent", false, "Lead" },
        { "the name's own file holding another name", true, "Lead|Lead?" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto folder = modulePresetFolder("TimeLab");
        ASSERT_TRUE(folder.deleteRecursively());
        ASSERT_TRUE(folder.createDirectory().wasOk());
        const auto copy = folder.getChildFile("Lead copy.virnpreset");
        ASSERT_TRUE(copy.replaceWithText("<VIRN_PRESET name=\"Lead\" tlMix=\"0.25\"/>"));
        const auto own = folder.getChildFile("Lead.virnpreset");
        if (row.sharerThere)
        {
            ASSERT_TRUE(own.replaceWithText("<VIRN_PRESET name=\"Lead?\" tlMix=\"0.5\"/>"));
        }
        ASSERT_TRUE(listModulePresets("TimeLab").contains("Lead")) << "the page asks before replacing";
        setNormalised(processor, "tlMix", 0.75f);
        ASSERT_EQ(saveModulePreset(processor, "TimeLab", "Lead", true), "");
        EXPECT_EQ(listModulePresets("TimeLab").joinIntoString("|"), juce::String(row.listed));
        EXPECT_EQ(findModulePresetFile(folder, "Lead").getFileName(), copy.getFileName());
        setNormalised(processor, "tlMix", 0.0f);
        ASSERT_TRUE(loadModulePreset(processor, "TimeLab", "Lead"));
        EXPECT_FLOAT_EQ(normalised(processor, "tlMix"), 0.75f);
        if (row.sharerThere)
        {
            ASSERT_TRUE(loadModulePreset(processor, "TimeLab", "Lead?"));
            EXPECT_FLOAT_EQ(normalised(processor, "tlMix"), 0.5f) << "the preset that only shares the file name stays";
        }
        else
        {
            EXPECT_FALSE(own.exists()) << "no second file of the name";
        }
    }
}

// A Trash on a full disk of its own cannot take the preset: it stays, whole, and the sentence
// says why; with room it goes there whole.
TEST_F(ModulePresetFiles, ADeleteThatTheTrashCannotTakeKeepsThePreset)
{
    test::TrashOnAnotherDisk home;
    if (!home.ok)
        GTEST_SKIP() << "no second file system to hold a Trash";
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "Keep", false), "");
    const auto file = modulePresetFolder("TimeLab").getChildFile("Keep.virnpreset");
    const auto before = file.loadFileAsString();
    juce::String message;
    {
        test::FileSizeLimit limit(1);
        message = deleteModulePreset("TimeLab", "Keep");
    }
    EXPECT_EQ(message, "Couldn't move " + file.getFullPathName() + " to the Trash, so it was kept");
    EXPECT_EQ(file.loadFileAsString(), before);
    EXPECT_TRUE(home.trashed().isEmpty());

    EXPECT_EQ(deleteModulePreset("TimeLab", "Keep"), "");
    EXPECT_FALSE(file.exists());
    ASSERT_EQ(home.trashed().size(), 1);
    EXPECT_EQ(home.trashed()[0].loadFileAsString(), before);
}

// Files put into the folder by hand: every name the menu lists loads that file's values and
// deletes that file, whether the file holds no name and its file name is no legal form of one,
// or holds a name whose legal form is another listed preset's file.
TEST_F(ModulePresetFiles, EveryListedNameLoadsAndDeletesItsOwnFile)
{
    const auto folder = modulePresetFolder("TimeLab");
    folder.createDirectory();
    const struct
    {
        const char* fileName;
        const char* attributes;
        const char* listed;
        float mix;
    } files[] = {
        { "  spaced", "", "  spaced", 0.11f },
        { "a?b", "", "a?b", 0.22f },
        { "x:y", "", "x:y", 0.33f },
        { ".dot", "", ".dot", 0.44f },
        { "tail ", "", "tail ", 0.55f },
        // "Lead?" is saved into Lead's file; the "Lead" it replaced came back under another file name.
        { "Lead", " name=\"Lead?\"", "Lead?", 0.66f },
        { "Lead copy", " name=\"Lead\"", "Lead", 0.77f },
    };
    for (const auto& file : files)
        folder.getChildFile(juce::String(file.fileName) + ".virnpreset")
            .replaceWithText("<VIRN_PRESET" + juce::String(file.attributes) + " tlMix=\"" + juce::String(file.mix)
                             + "\"/>");
    const auto listed = listModulePresets("TimeLab");
    ASSERT_EQ(listed.size(), int(std::size(files)));
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.listed);
        ASSERT_TRUE(listed.contains(file.listed));
        setNormalised(processor, "tlMix", 0.0f);
        EXPECT_TRUE(loadModulePreset(processor, "TimeLab", file.listed));
        EXPECT_FLOAT_EQ(normalised(processor, "tlMix"), file.mix);
    }
    for (const auto& file : files)
    {
        SCOPED_TRACE(file.listed);
        EXPECT_EQ(deleteModulePreset("TimeLab", file.listed), "");
        EXPECT_FALSE(listModulePresets("TimeLab").contains(file.listed));
        EXPECT_EQ(listModulePresets("TimeLab").size(), int(std::size(files)) - 1 - int(&file - files));
    }
}

// The standalone program saves a module preset again and again while a plug-in in a host lists
// the module's presets: the list shows that preset once each time, never the file still being
// written beside it, nor one that a save cut off by a crash left.
TEST_F(ModulePresetFiles, AListWhileAnotherProcessSavesShowsThePresetOnce)
{
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "Shared Echo", false), "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        bool all = true;
        for (int i = 0; i < 400; ++i)
            all = saveModulePreset(processor, "TimeLab", "Shared Echo", true).isEmpty() && all;
        _exit(all ? 0 : 1);
    }
    int lists = 0, wrong = 0;
    juce::StringArray firstWrong;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        const auto names = listModulePresets("TimeLab");
        ++lists;
        if (names != juce::StringArray({ "Shared Echo" }) && wrong++ == 0)
            firstWrong = names;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(wrong, 0) << "of " << lists << " lists, first: " << firstWrong.joinIntoString(" / ");
    modulePresetFolder("TimeLab")
        .getChildFile(".Shared Echo_temp5e6f7a8b.virnpreset")
        .replaceWithText("<?xml version=\"1.0\"?><VIRN_PRESET name=\"Shar");
    EXPECT_EQ(listModulePresets("TimeLab"), juce::StringArray({ "Shared Echo" }));
}

// Names in scripts of several bytes a character run out of file-name bytes before characters.
TEST_F(ModulePresetFiles, LongNamesOfSeveralBytesACharacterAreSavedAndFound)
{
    const auto cjk = juce::String::fromUTF8("\xe9\x9f\xb3"), hebrew = juce::String::fromUTF8("\xd7\xa9"),
               guitar = juce::String::fromUTF8("\xf0\x9f\x8e\xb8");
    const struct
    {
        juce::String unit;
        int count;
    } rows[] = { { cjk, 72 },     { cjk, 73 },    { cjk, 128 },  { hebrew, 109 },
                 { hebrew, 127 }, { guitar, 54 }, { guitar, 60 } };
    for (const auto& row : rows)
    {
        const auto name = juce::String::repeatedString(row.unit, row.count);
        SCOPED_TRACE(juce::String(row.count) + " x " + juce::String(int(row.unit.getNumBytesAsUTF8())) + " bytes");
        setNormalised(processor, "vlMix", 0.3f);
        ASSERT_EQ(saveModulePreset(processor, "VoiceLab", name, false), "");
        EXPECT_TRUE(listModulePresets("VoiceLab").contains(name));
        setNormalised(processor, "vlMix", 0.9f);
        ASSERT_TRUE(loadModulePreset(processor, "VoiceLab", name));
        EXPECT_EQ(normalised(processor, "vlMix"), 0.3f);
        EXPECT_EQ(deleteModulePreset("VoiceLab", name), "");
    }
    const auto fits = juce::String::repeatedString(cjk, 72);
    EXPECT_EQ(legalModulePresetName(fits), fits) << "a name that was written before keeps its file";
}

} // namespace
} // namespace virn
