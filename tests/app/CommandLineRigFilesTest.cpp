// Rig and preset files named on the standalone's command line, through the program's own
// opener into a real editor on a real processor that plays all along: each file that can not be
// opened is named within a second and the rig plays on as it did; one that can is heard.
// Module presets saved, listed, loaded and deleted on the same processor, with hostile files
// in their folder.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "rig/ModulePresetFiles.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "support/XvfbDisplay.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/editor/CommandLineFiles.h"
#include "ui/pages/eq/TenPresetFiles.h"

#include <cmath>
#include <random>

namespace
{
using namespace virn;
using test::pumpUntil;

constexpr double rate = 48000.0;
constexpr int block = 256;

// A processor that plays a steady 187.5 Hz tone (one period a block) block by block, the test's
// thread standing in for the device's.
struct PlayingProcessor
{
    PlayingProcessor()
    {
        processor.prepareToPlay(rate, block);
        channels = std::max(processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels());
        buffer.setSize(channels, block);
    }
    ~PlayingProcessor() { processor.releaseResources(); }

    // The output's RMS over the last `blocks` blocks of that many played, the loop pumped
    // between blocks so that what the message thread hands over arrives.
    double play(int blocks)
    {
        double sum = 0.0;
        for (int b = 0; b < blocks; ++b)
        {
            for (int c = 0; c < channels; ++c)
            {
                auto* d = buffer.getWritePointer(c);
                for (int i = 0; i < block; ++i)
                    d[i] =
                        c < processor.getTotalNumInputChannels() ? float(
                            0.25 * std::sin(2.0 * juce::MathConstants<double>::pi * 187.5 * double(played + i) / rate))
                                                                 : 0.0f;
            }
            juce::MidiBuffer midi;
            processor.processBlock(buffer, midi);
            played += block;
            sum = 0.0;
            for (int i = 0; i < block; ++i)
                sum += double(buffer.getSample(0, i)) * double(buffer.getSample(0, i));
            juce::MessageManager::getInstance()->runDispatchLoopUntil(1);
        }
        return std::sqrt(sum / block);
    }

    // The mean of the block levels over that many seconds.
    double level(double seconds)
    {
        double total = 0.0;
        const int n = int(seconds * rate) / block;
        for (int k = 0; k < n; ++k)
            total += play(1);
        return total / n;
    }

    // The level once the tone and the rig have settled (two seconds), over the next second.
    double settledLevel()
    {
        play(2 * int(rate) / block);
        return level(1.0);
    }

    VirnProcessor processor { false };
    juce::AudioBuffer<float> buffer;
    int channels = 2;
    juce::int64 played = 0;
};

// The editors here and the windows of every later test share the process's own Xvfb: an editor
// built before it would leave the desktop without a display for them.
bool processDisplay() { return test::XvfbDisplay::forProcess().ok(); }

juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

double dB(double ratio) { return 20.0 * std::log10(ratio); }

juce::String rigText(VirnProcessor& p)
{
    auto xml = p.rigs().makeRigTree("probe").createXml();
    return xml != nullptr ? xml->toString() : juce::String();
}

juce::MemoryBlock junk(size_t bytes)
{
    juce::MemoryBlock m(bytes);
    std::mt19937 random(7);
    for (size_t i = 0; i < bytes; ++i)
        static_cast<char*>(m.getData())[i] = char(random());
    return m;
}

// Every file that cannot be opened, in every way a player can meet one: named on the status
// line within a second, the rig unchanged, its sound unchanged, nothing put into the library.
TEST(CommandLineRigFiles, FilesThatCannotBeOpenedAreNamedAndTheRigPlaysOn)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    PlayingProcessor playing;
    auto& processor = playing.processor;
    test::RecordingEditor r(processor);
    auto& editor = r.editor;
    ASSERT_TRUE(bool(VirnEditor::openFileHandler()));

    const auto files = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("virn-cmdline-" + juce::Uuid().toString())
                           .getChildFile(utf8("Dés fichiers ✓"));
    ASSERT_TRUE(files.createDirectory().wasOk());
    const auto before = playing.settledLevel();
    ASSERT_GT(before, 1e-4) << "the default rig plays the tone";
    const auto rigBefore = rigText(processor);
    const auto libraryBefore = rigsDir().findChildFiles(juce::File::findFilesAndDirectories, true).size();

    const juce::String share = "<VIRN_SHARE version=\"1\">";
    const juce::String deep = "<VIRN_RIG name=\"Deep\">" + juce::String::repeatedString("<a>", 100000)
                              + juce::String::repeatedString("</a>", 100000) + "</VIRN_RIG>";
    const struct
    {
        const char* name;
        std::function<void(const juce::File&)> make;
        juce::String says;
    } rows[] = {
        { "Junk.virnrig", [](const juce::File& f) { f.replaceWithData(junk(65536).getData(), 65536); },
          "Not a VIRN rig file: Junk.virnrig" },
        { "Huge Junk.virnrig",
          [](const juce::File& f) {
              const auto m = junk(size_t(90) * 1024 * 1024);
              f.replaceWithData(m.getData(), m.getSize());
          },
          "Not a VIRN rig file: Huge Junk.virnrig" },
        { "Cut.virnrig",
          [&](const juce::File& f) { f.replaceWithText(rigBefore.substring(0, rigBefore.length() / 2)); },
          "Not a VIRN rig file: Cut.virnrig" },
        { "Deep.virnrig", [&](const juce::File& f) { f.replaceWithText(deep); }, "Not a VIRN rig file: Deep.virnrig" },
        { "Wrong Kind.virnrig",
          [](const juce::File& f) { f.replaceWithText("<VIRN_PRESET name=\"x\" module=\"TimeLab\" tlMix=\"1\"/>"); },
          "Not a VIRN rig file: Wrong Kind.virnrig" },
        { "Empty.virnrig", [](const juce::File& f) { f.create(); }, "Not a VIRN rig file: Empty.virnrig" },
        { "Not There.virnrig", [](const juce::File&) {}, "File not found: " },
        { "Module.virnpreset",
          [](const juce::File& f) { f.replaceWithText("<VIRN_PRESET name=\"m\" module=\"TimeLab\" tlMix=\"1\"/>"); },
          "That .virnpreset is a module preset, not a shared rig" },
        { "Junk.virnpreset", [](const juce::File& f) { f.replaceWithData(junk(4096).getData(), 4096); },
          "That .virnpreset is a module preset, not a shared rig" },
        { "Cut Share.virnpreset", [&](const juce::File& f) { f.replaceWithText(share + "<VIRN_RIG name=\"x\""); }, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        const auto file = files.getChildFile(row.name);
        row.make(file);
        editor.statusText.clear();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ui::virnStandaloneOpenFiles(file.getFullPathName().quoted());
        // The message thread is the test's: the time counts from the call to the message shown.
        ASSERT_TRUE(pumpUntil([&] { return editor.statusText.isNotEmpty(); }, 5000));
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0) << "said within a second";
        if (row.says.isNotEmpty())
        {
            EXPECT_TRUE(editor.statusText.startsWith(row.says)) << editor.statusText;
        }
        EXPECT_FALSE(editor.statusText.startsWith("RIG") || editor.statusText.startsWith("Imported"))
            << editor.statusText;
        // Nothing changed that would need to settle.
        const auto after = playing.level(0.5);
        EXPECT_NEAR(dB(after / before), 0.0, 0.1) << "the tone plays on at its level";
        EXPECT_EQ(rigText(processor), rigBefore) << "the rig is the one playing before";
        EXPECT_EQ(rigsDir().findChildFiles(juce::File::findFilesAndDirectories, true).size(), libraryBefore);
        file.deleteFile();
    }

    // A folder under a rig's name is no file to open: nothing happens at all.
    const auto folder = files.getChildFile("Folder.virnrig");
    ASSERT_TRUE(folder.createDirectory().wasOk());
    editor.statusText.clear();
    ui::virnStandaloneOpenFiles(folder.getFullPathName());
    test::runLoopFor(400);
    EXPECT_TRUE(editor.statusText.isEmpty()) << editor.statusText;
    EXPECT_EQ(rigText(processor), rigBefore);
    files.getParentDirectory().deleteRecursively();
}

// A rig file named by a path with spaces and letters beyond ASCII is heard: after it opens the
// tone comes out at the level of a processor set to that rig by hand. Several files on one
// line open in their order, the last one playing.
TEST(CommandLineRigFiles, ARigFileOpenedIsTheRigThatPlays)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    PlayingProcessor playing, reference;
    test::RecordingEditor r(playing.processor);
    auto& editor = r.editor;
    const auto before = playing.settledLevel();

    // The reference is set by hand to a rig unlike the default, and that rig is written out.
    for (const auto& [id, value] : { std::pair { "ampGain", 0.95f }, { "outGain", 0.4f } })
        reference.processor.parameters.getParameter(id)->setValueNotifyingHost(value);
    const auto wanted = reference.settledLevel();
    ASSERT_GT(std::abs(dB(wanted / before)), 1.0) << "the two rigs sound apart";

    const auto files = juce::File::getSpecialLocation(juce::File::tempDirectory)
                           .getChildFile("virn-cmdline-" + juce::Uuid().toString())
                           .getChildFile(utf8("Mes rigs à moi"));
    ASSERT_TRUE(files.createDirectory().wasOk());
    const auto rigFile = files.getChildFile(utf8("Crunch Ünïcode ✓.virnrig"));
    auto xml = reference.processor.rigs().makeRigTree(utf8("Crunch Ünïcode ✓")).createXml();
    ASSERT_NE(xml, nullptr);
    ASSERT_TRUE(xml->writeTo(rigFile));
    const auto other = files.getChildFile("Other.virnrig");
    ASSERT_TRUE(playing.processor.rigs().makeRigTree("Other").createXml()->writeTo(other));

    ui::virnStandaloneOpenFiles(other.getFullPathName().quoted() + " " + rigFile.getFullPathName().quoted());
    ASSERT_TRUE(pumpUntil([&] { return editor.statusText.contains("Crunch"); }, 10000)) << editor.statusText;
    const auto after = playing.settledLevel();
    EXPECT_TRUE(editor.statusText.startsWith("RIG")) << editor.statusText;
    EXPECT_NEAR(dB(after / wanted), 0.0, 0.1) << "before " << dB(before) << " dB, wanted " << dB(wanted);
    EXPECT_TRUE(listPresetNames(rigsDir(), ".virnrig").contains(utf8("Crunch Ünïcode ✓")));
    EXPECT_TRUE(listPresetNames(rigsDir(), ".virnrig").contains("Other"))
        << listPresetNames(rigsDir(), ".virnrig").joinIntoString(" | ");
    files.getParentDirectory().deleteRecursively();
}

// Module presets on a playing processor: a save lists, a load brings the sound back that was
// saved, a delete removes it; hostile files beside them neither list as garbage nor change the
// sound; names that differ in case or hold slashes keep their own files; a file written by an
// earlier version (no format, no ping-pong) still loads.
TEST(CommandLineRigFiles, ModulePresetsBringBackTheirSoundAndRefuseHostileFiles)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    PlayingProcessor playing, reference;
    auto& processor = playing.processor;
    const auto set = [](VirnProcessor& p, const char* id, float v) {
        p.parameters.getParameter(id)->setValueNotifyingHost(v);
    };
    const auto echo = [&](VirnProcessor& p) {
        set(p, "tlOn", 1.0f);
        set(p, "tlMix", 0.8f);
        set(p, "tlFb", 0.6f);
        set(p, "tlTime", 0.3f);
    };
    echo(reference.processor);
    const auto wanted = reference.settledLevel();
    const auto dry = playing.settledLevel();

    echo(processor);
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "Echo", false), "");
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "AC/DC", false), "");
    set(processor, "tlMix", 0.2f);
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "echo", false), "") << "another case is another name";
    set(processor, "tlOn", 0.0f);
    const auto off = playing.settledLevel();
    ASSERT_GT(std::abs(dB(wanted / off)), 0.5) << "the echo is heard apart, dry " << dB(dry) << " dB";

    const auto folder = modulePresetFolder("TimeLab");
    folder.getChildFile("Huge.virnpreset")
        .replaceWithText("<VIRN_PRESET name=\"Huge\" tlMix=\"0.1\" pad=\""
                         + juce::String::repeatedString("x", int(maxModulePresetBytes)) + "\"/>");
    folder.getChildFile("Long.virnpreset")
        .replaceWithText("<VIRN_PRESET name=\"" + juce::String::repeatedString("Long ", 40000) + "\" tlMix=\"0.1\"/>");
    folder.getChildFile("Lines.virnpreset").replaceWithText("<VIRN_PRESET name=\"Two&#10;Lines\" tlMix=\"0.1\"/>");
    folder.getChildFile("Junk.virnpreset").replaceWithData(junk(8192).getData(), 8192);
    folder.getChildFile("Cut.virnpreset").replaceWithText("<VIRN_PRESET name=\"Cut\" tlOn=\"1\" tlMix=\"0.1\"");
    // An earlier version's file: no format, no ping-pong or width.
    folder.getChildFile("Old.virnpreset")
        .replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<VIRN_PRESET name=\"Old\" module=\"TimeLab\" "
                         "tlOn=\"1\" tlMix=\"0.8\" tlFb=\"0.6\" tlTime=\"0.3\"/>\r\n");

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto names = listModulePresets("TimeLab");
    EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 1000.0);
    for (const char* name : { "Echo", "echo", "AC/DC", "Old", "Two Lines" })
        EXPECT_TRUE(names.contains(name)) << name << " in " << names.joinIntoString(" | ").substring(0, 400);
    // A name of a hundred thousand characters held the menu's and the status line's every paint.
    for (const auto& name : names)
        EXPECT_LE(name.length(), kMaxPresetNameChars) << "no name of a hostile length: " << name.substring(0, 40);
    const auto longName = juce::String::repeatedString("Long ", 40000).substring(0, kMaxPresetNameChars);
    EXPECT_TRUE(names.contains(longName));
    EXPECT_TRUE(loadModulePreset(processor, "TimeLab", longName)) << "the name listed is the name that loads";
    EXPECT_EQ(processor.parameters.getParameter("tlMix")->getValue(), 0.1f);
    set(processor, "tlMix", 0.2f);

    for (const char* refused : { "Huge", "Junk", "Cut" })
    {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(loadModulePreset(processor, "TimeLab", refused));
        EXPECT_NEAR(dB(playing.level(0.5) / off), 0.0, 0.1) << "the sound is kept";
    }

    for (const char* name : { "Echo", "AC/DC", "Old" })
    {
        SCOPED_TRACE(name);
        set(processor, "tlOn", 0.0f);
        set(processor, "tlMix", 0.1f);
        ASSERT_TRUE(loadModulePreset(processor, "TimeLab", name));
        EXPECT_EQ(processor.parameters.getParameter("tlMix")->getValue(), 0.8f);
        EXPECT_NEAR(dB(playing.settledLevel() / wanted), 0.0, 0.1) << "the saved echo plays";
    }
    ASSERT_TRUE(loadModulePreset(processor, "TimeLab", "echo"));
    EXPECT_EQ(processor.parameters.getParameter("tlMix")->getValue(), 0.2f) << "the lower-case one is its own";

    EXPECT_EQ(deleteModulePreset("TimeLab", "AC/DC"), "");
    EXPECT_FALSE(listModulePresets("TimeLab").contains("AC/DC"));
    EXPECT_TRUE(listModulePresets("TimeLab").contains("Echo"));
    EXPECT_EQ(deleteModulePreset("TimeLab", "Echo"), "");
    EXPECT_TRUE(listModulePresets("TimeLab").contains("echo")) << "deleting one case leaves the other";
}

// The POST FX menus list a module's presets as every other list of the program lists names:
// numbers inside names by their value, letter case aside, as the TEN list does.
TEST(CommandLineRigFiles, ModulePresetsListInNaturalOrder)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    VirnProcessor processor { false };
    for (const char* name : { "Delay 10", "Delay 2", "delay 3", "Ambient" })
        ASSERT_EQ(saveModulePreset(processor, "SpaceLab", name, false), "");
    EXPECT_EQ(listModulePresets("SpaceLab"), juce::StringArray("Ambient", "Delay 2", "delay 3", "Delay 10"));
}

// The TEN equaliser's own presets: files put into its folder by hand, or from another program,
// list under the name they hold (one line, cut where every list cuts), and every listed name
// reads, renames and deletes its own file.
TEST(CommandLineRigFiles, EveryListedTenPresetReadsRenamesAndDeletesItsFile)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    const auto folder = ui::tenfiles::presetsFolder();
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto huge = juce::String::repeatedString("Wide ", 40000);
    const struct
    {
        const char* file;
        juce::String text;
    } files[] = {
        { "Lines", "<VIRN_PRESET name=\"Two&#10;Lines\" module=\"VirnTen\" teqOn=\"0.1\"/>" },
        { "Long", "<VIRN_PRESET name=\"" + huge + "\" module=\"VirnTen\" teqOn=\"0.2\"/>" },
        { "Plain", "<VIRN_PRESET name=\"Plain\" module=\"VirnTen\" teqOn=\"0.3\"/>" },
    };
    for (const auto& f : files)
        ASSERT_TRUE(folder.getChildFile(juce::String(f.file) + ui::tenfiles::extension).replaceWithText(f.text));

    const auto names = ui::tenfiles::list(folder);
    ASSERT_EQ(names.size(), 3) << names.joinIntoString(" | ").substring(0, 300);
    for (const auto& [name, value] : { std::pair { juce::String("Two Lines"), juce::String("0.1") },
                                       { huge.substring(0, kMaxPresetNameChars), "0.2" },
                                       { "Plain", "0.3" } })
    {
        SCOPED_TRACE(name.substring(0, 40));
        ASSERT_TRUE(names.contains(name));
        const auto tree = ui::tenfiles::read(folder, name);
        ASSERT_TRUE(tree.isValid()) << "the listed name reads its file";
        EXPECT_EQ(tree.getProperty("teqOn").toString(), value);
    }
    EXPECT_EQ(ui::tenfiles::rename(folder, "Two Lines", "Renamed"), "");
    EXPECT_EQ(ui::tenfiles::read(folder, "Renamed").getProperty("teqOn").toString(), "0.1");
    EXPECT_FALSE(folder.getChildFile("Lines.virnpreset").exists()) << "the file renamed is the one listed";
    EXPECT_EQ(ui::tenfiles::remove(folder, huge.substring(0, kMaxPresetNameChars)), "");
    EXPECT_EQ(ui::tenfiles::list(folder), juce::StringArray("Plain", "Renamed"));
}

// A file name in another encoding than UTF-8 (a Latin-1 name from an old disk) reaches the
// program as bytes that are no UTF-8 text. The framework's walk through such text trusts lead
// bytes, so the path lost its closing quote and the file went without a word: it is named as not
// found instead, and a rig file beside it on the line still opens.
TEST(CommandLineRigFiles, AFileNameThatIsNotUtf8IsNamedNotLost)
{
    ASSERT_TRUE(processDisplay());
    const test::TempUserFolder user;
    VirnProcessor processor { false };
    test::RecordingEditor r(processor);
    auto& editor = r.editor;
    const auto folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                            .getChildFile("virn-cmdline-" + juce::Uuid().toString());
    ASSERT_TRUE(folder.createDirectory().wasOk());
    const auto good = folder.getChildFile("Good Rig.virnrig");
    ASSERT_TRUE(processor.rigs().makeRigTree("Good Rig").createXml()->writeTo(good));

    // The line as the framework builds it from the program's arguments: raw bytes, quoted when
    // they hold a space.
    const auto argument = [](const std::string& bytes) {
        const juce::String arg { juce::CharPointer_UTF8(bytes.c_str()) };
        return arg.containsChar(' ') ? arg.quoted('"') : arg;
    };
    const std::string latin = folder.getFullPathName().toStdString() + "/caf\xe9 rig.virnrig";
    const auto named = folder.getFullPathName() + "/caf" + juce::String::charToString(0xe9) + " rig.virnrig";
    const juce::StringArray none, goodOnly(good.getFullPathName()), namedOnly(named);
    const struct
    {
        juce::String line;
        juce::StringArray missing, found;
    } rows[] = {
        { argument(latin), namedOnly, none },
        { argument(latin) + " " + good.getFullPathName().quoted(), namedOnly, goodOnly },
        // A lead byte that ends the line, with nothing after it to walk past.
        { good.getFullPathName().quoted() + " " + argument(latin + "\xf0"), none, goodOnly },
    };
    for (const auto& row : rows)
    {
        EXPECT_EQ(ui::findMissingCommandLineFiles(row.line), row.missing)
            << ui::findMissingCommandLineFiles(row.line).joinIntoString(" | ");
        EXPECT_EQ(ui::findCommandLineFiles(row.line), row.found);
    }
    editor.statusText.clear();
    ui::virnStandaloneOpenFiles(argument(latin));
    ASSERT_TRUE(pumpUntil([&] { return editor.statusText.isNotEmpty(); }, 5000));
    EXPECT_EQ(editor.statusText, "File not found: " + named);
    folder.deleteRecursively();
}

} // namespace
