// Named rig and preset files: legal file names, lookups by stored name, save, rename, delete.
#include "storage/PresetFiles.h"
#include "storage/PlainFile.h"
#include "support/FileSizeLimit.h"
#include "support/RenameRace.h"
#include "support/TempUserFolder.h"
#include "support/TrashOnAnotherDisk.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

namespace virn::test
{
namespace
{

juce::ValueTree preset(const juce::String& value = "1")
{
    juce::ValueTree tree("VIRN_PRESET");
    tree.setProperty("value", value, nullptr);
    return tree;
}

TEST(PresetFiles, LegalNamesStayInTheFolder)
{
    const struct
    {
        juce::String name, legal;
    } rows[] = { { "  Lead  ", "Lead" },   { "...", "Untitled" }, { "//", "Untitled" },
                 { "a/b\\c", "abc" },      { "Lead?", "Lead" },   { ". x", " x" },
                 { "..hidden", "hidden" }, { "", "Untitled" },    { "\"q\":*<>|", "q" } };
    for (const auto& row : rows)
        EXPECT_EQ(legalPresetName(row.name), row.legal) << row.name;
    EXPECT_LE(legalPresetName(juce::String::repeatedString("x", 300)).length(), 128);
}

// A rig or preset name with full stops in it is the whole file name: in the library, and where
// a save chooser takes the name typed, the extension goes after all of it, so two names that
// differ after their last full stop never share a file, and a name that already ends in the
// extension keeps it once. Each reads back under the name it was given.
TEST(PresetFiles, AFullStopInANameIsNoExtension)
{
    TempUserFolder folder;
    const auto dir = folder.dir.getChildFile("Rigs");
    const struct
    {
        juce::String typed, extension, written;
    } rows[] = {
        { "Crunch Mk.I", ".virnrig", "Crunch Mk.I.virnrig" },
        { "Crunch Mk.II", ".virnrig", "Crunch Mk.II.virnrig" },
        { "Crunch Mk.IV", ".virnpreset", "Crunch Mk.IV.virnpreset" },
        { "Rig.A", "virnrig", "Rig.A.virnrig" },
        { "Lead v1.2", ".virnrig", "Lead v1.2.virnrig" },
        { "Notes.txt", ".virnrig", "Notes.txt.virnrig" },
        { "Clean.virnrig", ".virnrig", "Clean.virnrig" },
        { "Clean.virnpreset", ".virnpreset", "Clean.virnpreset" },
        { "Take 3.", ".virnrig", "Take 3.virnrig" },
        { "Plain", ".virnpreset", "Plain.virnpreset" },
    };
    for (const auto& row : rows)
    {
        const auto chosen = withNameExtension(folder.dir.getChildFile(row.typed), row.extension);
        EXPECT_EQ(chosen.getFileName(), row.written) << row.typed;
        EXPECT_EQ(chosen.getParentDirectory(), folder.dir) << row.typed;
    }
    for (const auto* name : { "Crunch Mk.I", "Crunch Mk.II", "Rig.A", "Dr. Crunch" })
        ASSERT_EQ(savePresetTree(dir, name, ".virnrig", preset(name), false), "") << name;
    EXPECT_EQ(listPresetNames(dir, ".virnrig"),
              juce::StringArray({ "Crunch Mk.I", "Crunch Mk.II", "Dr. Crunch", "Rig.A" }));
    for (const auto* name : { "Crunch Mk.I", "Crunch Mk.II", "Rig.A", "Dr. Crunch" })
        EXPECT_EQ(loadPresetTree(dir, name, ".virnrig").getProperty("value").toString(), name);
    EXPECT_EQ(renamePresetFile(dir, "Crunch Mk.I", "Crunch Mk.III", ".virnrig"), "");
    EXPECT_EQ(listPresetNames(dir, ".virnrig"),
              juce::StringArray({ "Crunch Mk.II", "Crunch Mk.III", "Dr. Crunch", "Rig.A" }));
    EXPECT_TRUE(dir.getChildFile("Crunch Mk.III.virnrig").existsAsFile());
}

// A name from a file is one line wherever it is shown, and any name without a control
// character keeps every character it has.
TEST(PresetFiles, NamesFromFilesAreOneLineAndOrdinaryNamesKeepTheirCharacters)
{
    const auto u = [](const char* utf8) { return juce::String::fromUTF8(utf8); };
    const struct
    {
        juce::String name, plain;
    } rows[] = { { "Lead\nSolo", "Lead Solo" },
                 { "Lead\r\n\r\nSolo", "Lead Solo" },
                 { "\tTab\x1b"
                   "Esc\x7f",
                   " Tab Esc " },
                 { u("Next\xc2\x85Line\xe2\x80\xa8"
                     "Sep"),
                   "Next Line Sep" },
                 { "  Lead | 2?  ", "  Lead | 2?  " },
                 { u("Gr\xc3\xbcn\xc2\xa0\xf0\x9f\x8e\xb8"), u("Gr\xc3\xbcn\xc2\xa0\xf0\x9f\x8e\xb8") },
                 { "", "" } };
    for (const auto& row : rows)
        EXPECT_EQ(plainPresetName(row.name), row.plain) << row.name;

    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    f.writeText("Rigs/two lines.virnrig", "<VIRN_PRESET name=\"Two&#10;Lines\"/>");
    EXPECT_EQ(listPresetNames(folder, ".virnrig"), juce::StringArray("Two Lines"));
    EXPECT_TRUE(presetNameListed(folder, "Two Lines", ".virnrig"));
    EXPECT_EQ(findPresetFile(folder, "Two Lines", ".virnrig"), folder.getChildFile("two lines.virnrig"))
        << "found where it lies, under the name shown";
}

TEST(PresetFiles, SaveLoadListAndTheMessagesOfEachRefusal)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    EXPECT_EQ(savePresetTree(folder, "   ", ".virnrig", preset(), false), "Please enter a name");
    EXPECT_EQ(savePresetTree(folder, " Lead 2 ", ".virnrig", preset(), false), "");
    EXPECT_EQ(loadPresetTree(folder, "Lead 2", ".virnrig").getProperty("name").toString(), "Lead 2");
    EXPECT_EQ(savePresetTree(folder, "Lead 2?", ".virnrig", preset("2"), false),
              "A preset called \"Lead 2?\" already exists")
        << "two names of one legal form share one file";
    EXPECT_EQ(savePresetTree(folder, "...", ".virnrig", preset(), false), "");
    EXPECT_TRUE(folder.getChildFile("Untitled.virnrig").existsAsFile());
    EXPECT_EQ(loadPresetTree(folder, "...", ".virnrig").getProperty("name").toString(), "...");
    EXPECT_EQ(savePresetTree(folder, "lead 10", ".virnrig", preset(), false), "");
    EXPECT_EQ(savePresetTree(folder, "x", ".virnrig", juce::ValueTree(), false), "Couldn't serialise");
    f.writeText("Rigs/copied under another name.virnrig", "<VIRN_PRESET name=\"Moved\"/>");
    f.writeText("Rigs/NoName.virnrig", "<VIRN_PRESET/>");
    f.writeText("Rigs/Broken.virnrig", "not xml");
    const juce::StringArray expected { "...", "Broken", "Lead 2", "lead 10", "Moved", "NoName" };
    EXPECT_EQ(listPresetNames(folder, ".virnrig"), expected) << "natural order, letter case ignored";
    EXPECT_TRUE(loadPresetTree(folder, "Moved", ".virnrig").isValid()) << "found by its stored name";
    EXPECT_TRUE(loadPresetTree(folder, "NoName", ".virnrig").isValid());
    EXPECT_FALSE(loadPresetTree(folder, "Lead 2?", ".virnrig").isValid())
        << "the file of Lead 2 is not handed out for another name of the same legal form";

    const auto blocked = f.writeText("notAFolder", "x");
    EXPECT_EQ(savePresetTree(blocked, "a", ".virnrig", preset(), false), "Can't create " + blocked.getFullPathName());
}

TEST(PresetFiles, NamesInScriptsOfSeveralBytesACharacterAreSavedFoundAndSuffixed)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    const auto cjk = juce::String::fromUTF8("\xe9\x9f\xb3"), hebrew = juce::String::fromUTF8("\xd7\xa9"),
               guitar = juce::String::fromUTF8("\xf0\x9f\x8e\xb8");
    const struct
    {
        juce::String unit;
        int count;
    } rows[] = { { cjk, 73 },     { cjk, 74 },    { cjk, 78 },    { cjk, 128 },   { hebrew, 110 }, { hebrew, 117 },
                 { hebrew, 127 }, { guitar, 55 }, { guitar, 58 }, { guitar, 60 }, { "x", 300 } };
    for (const auto& row : rows)
    {
        const auto name = juce::String::repeatedString(row.unit, row.count);
        SCOPED_TRACE(juce::String(row.count) + " x " + juce::String(int(row.unit.getNumBytesAsUTF8())) + " bytes");
        EXPECT_LE(int(legalPresetName(name).getNumBytesAsUTF8()), kMaxLegalPresetNameBytes);
        EXPECT_EQ(savePresetTree(folder, name, ".virnrig", preset(), false), "");
        EXPECT_TRUE(presetExists(folder, name, ".virnrig"));
        EXPECT_EQ(loadPresetTree(folder, name, ".virnrig").getProperty("name").toString(), name);
        EXPECT_TRUE(listPresetNames(folder, ".virnrig").contains(name));
        // A copy's name keeps its number, so copies never share a file.
        const auto copy = nameWithSuffix(name, " (imported) 2");
        EXPECT_TRUE(copy.endsWith(" (imported) 2"));
        EXPECT_TRUE(legalPresetName(copy).endsWith(" (imported) 2"));
        EXPECT_EQ(savePresetTree(folder, copy, ".virnrig", preset("2"), false), "");
        EXPECT_EQ(deletePresetFile(folder, copy, ".virnrig"), "");
        EXPECT_EQ(deletePresetFile(folder, name, ".virnrig"), "");
    }
    EXPECT_EQ(folder.getNumberOfChildFiles(juce::File::findFiles), 0);
    // Names that were written before keep their file.
    const auto fits = juce::String::repeatedString(cjk, 73);
    EXPECT_EQ(legalPresetName(fits), fits);
}

TEST(PresetFiles, AFailedWriteLeavesTheEarlierFile)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Presets");
    ASSERT_EQ(savePresetTree(folder, "Keep", ".virnpreset", preset("old"), false), "");
    folder.setReadOnly(true);
    const auto target = folder.getChildFile("Keep.virnpreset");
    EXPECT_EQ(savePresetTree(folder, "Keep", ".virnpreset", preset("new"), true),
              getuid() == 0 ? juce::String() : "Couldn't write " + target.getFullPathName());
    folder.setReadOnly(false);
    if (getuid() != 0)
    {
        EXPECT_EQ(loadPresetTree(folder, "Keep", ".virnpreset").getProperty("value").toString(), "old");
    }
}

TEST(PresetFiles, RenameAndDeleteTouchOnlyTheirOwnFile)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    ASSERT_EQ(savePresetTree(folder, "Lead", ".virnrig", preset("lead"), false), "");
    f.writeText("Rigs/other file.virnrig", "<VIRN_PRESET name=\"Crunch\" value=\"crunch\"/>");
    ASSERT_EQ(savePresetTree(folder, "Clean", ".virnrig", preset("clean"), false), "");

    EXPECT_EQ(renamePresetFile(folder, "Nope", "X", ".virnrig"), "\"Nope\" not found");
    EXPECT_EQ(renamePresetFile(folder, "Lead", " ", ".virnrig"), "Please enter a name");
    EXPECT_EQ(renamePresetFile(folder, "Lead", "Clean", ".virnrig"), "A preset called \"Clean\" already exists");
    // The stored name "Crunch" lives in a file of another name; renaming it to "Lead?" (whose
    // legal form is Lead's file) must neither replace Lead nor delete a file it did not read.
    EXPECT_EQ(renamePresetFile(folder, "Crunch", "Lead?", ".virnrig"), "A preset called \"Lead?\" already exists");
    EXPECT_EQ(renamePresetFile(folder, "Crunch", "Crunch Two", ".virnrig"), "");
    EXPECT_FALSE(folder.getChildFile("other file.virnrig").exists()) << "the file it came from goes";
    EXPECT_EQ(loadPresetTree(folder, "Crunch Two", ".virnrig").getProperty("value").toString(), "crunch");
    EXPECT_EQ(loadPresetTree(folder, "Lead", ".virnrig").getProperty("value").toString(), "lead");
    EXPECT_EQ(renamePresetFile(folder, "Lead", " Lead ", ".virnrig"), "") << "same legal form: the file is rewritten";
    EXPECT_TRUE(folder.getChildFile("Lead.virnrig").existsAsFile());
    EXPECT_EQ(renamePresetFile(folder, "Lead", "lead", ".virnrig"), "") << "a change of letter case";
    EXPECT_EQ(listPresetNames(folder, ".virnrig"), juce::StringArray({ "Clean", "Crunch Two", "lead" }));

    EXPECT_EQ(deletePresetFile(folder, "Nope", ".virnrig"), "\"Nope\" not found");
    EXPECT_EQ(deletePresetFile(folder, "Crunch Two", ".virnrig"), "");
    EXPECT_EQ(listPresetNames(folder, ".virnrig"), juce::StringArray({ "Clean", "lead" }));
}

// A file made by a file manager's copy keeps the name stored inside it: a rename onto that name
// is refused as taken, whether or not the name's own file is there, and touches no file. The
// copy itself may still take the name it stores, which moves it into that name's own file.
TEST(PresetFiles, ARenameOntoANameStoredUnderAnotherFileNameIsRefused)
{
    const struct
    {
        const char* what;
        const char* oldName;
        const char* newName;
        const char* error; // "" when the rename goes through
        const char* listed;
    } rows[] = {
        { "onto the copy's name", "Lead", "Blues", "A preset called \"Blues\" already exists", "Blues|Lead" },
        { "onto it with blanks", "Lead", " Blues ", "A preset called \"Blues\" already exists", "Blues|Lead" },
        { "another name is free", "Lead", "Solo", "", "Blues|Solo" },
        { "the copy takes its own name", "Blues", "Blues", "", "Blues|Lead" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        TempUserFolder f;
        const auto folder = f.dir.getChildFile("Rigs");
        ASSERT_EQ(savePresetTree(folder, "Lead", ".virnrig", preset("lead"), false), "");
        const auto copy = f.writeText("Rigs/Copy 1.virnrig", "<VIRN_PRESET name=\"Blues\" value=\"blues\"/>");
        const auto leadBefore = folder.getChildFile("Lead.virnrig").loadFileAsString();
        EXPECT_EQ(renamePresetFile(folder, row.oldName, row.newName, ".virnrig"), juce::String(row.error));
        EXPECT_EQ(listPresetNames(folder, ".virnrig").joinIntoString("|"), juce::String(row.listed));
        EXPECT_EQ(loadPresetTree(folder, "Blues", ".virnrig").getProperty("value").toString(), juce::String("blues"));
        if (juce::String(row.error).isNotEmpty())
        {
            EXPECT_EQ(folder.getChildFile("Lead.virnrig").loadFileAsString(), leadBefore);
            EXPECT_TRUE(copy.existsAsFile());
            EXPECT_FALSE(folder.getChildFile("Blues.virnrig").exists()) << "no second file of the name";
        }
    }
}

// A Trash on another disk than the rigs is reached by a copy and a delete. When that disk is full
// the copy ends short: the rig then stays where it was, whole, and the player is told so, and
// the Trash keeps no cut piece of it. With room the rig arrives in the Trash byte for byte.
TEST(PresetFiles, ADeleteToAFullTrashOnAnotherDiskKeepsTheRig)
{
    TempUserFolder f;
    TrashOnAnotherDisk home;
    if (!home.ok)
        GTEST_SKIP() << "no second file system to hold a Trash";
    const auto folder = f.dir.getChildFile("Rigs");
    const struct
    {
        const char* what;
        int bytes;   // of the value stored in the rig
        rlim_t room; // what the disk of the Trash takes of one file
    } rows[] = {
        { "a small rig, held whole in the copy's buffer", 4000, 1024 },
        { "a rig larger than the copy's buffer", 80000, 16 * 1024 },
        { "a disk that takes nothing", 4000, 1 },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const auto value = juce::String::repeatedString("0123456789", row.bytes / 10);
        ASSERT_EQ(savePresetTree(folder, "Lead", ".virnrig", preset(value), true), "");
        const auto file = folder.getChildFile("Lead.virnrig");
        juce::MemoryBlock before;
        ASSERT_TRUE(file.loadFileAsData(before));
        juce::String error;
        {
            FileSizeLimit limit(row.room);
            error = deletePresetFile(folder, "Lead", ".virnrig");
        }
        EXPECT_EQ(error, "Couldn't move " + file.getFullPathName() + " to the Trash, so it was kept");
        juce::MemoryBlock after;
        ASSERT_TRUE(file.loadFileAsData(after)) << "the rig is still there";
        EXPECT_TRUE(after == before) << "and whole";
        EXPECT_TRUE(home.trashed().isEmpty()) << home.trashed()[0].getFullPathName();
        EXPECT_TRUE(home.notes().isEmpty()) << "no note of a rig the Trash did not take";
    }
    const auto file = folder.getChildFile("Lead.virnrig");
    juce::MemoryBlock before;
    ASSERT_TRUE(file.loadFileAsData(before));
    EXPECT_EQ(deletePresetFile(folder, "Lead", ".virnrig"), "");
    EXPECT_FALSE(file.exists());
    ASSERT_EQ(home.trashed().size(), 1);
    juce::MemoryBlock trashed;
    ASSERT_TRUE(home.trashed()[0].loadFileAsData(trashed));
    EXPECT_TRUE(trashed == before);
    EXPECT_EQ(home.trashed()[0].getFileName(), "Lead.virnrig");
    ASSERT_EQ(home.notes().size(), 1);
    EXPECT_EQ(home.notes()[0].getFileName(), "Lead.virnrig.trashinfo");
    EXPECT_TRUE(home.notes()[0].loadFileAsString().contains("\nPath=" + file.getFullPathName() + "\n"))
        << "a path of plain characters is written as it is";
}

// A rig file put there by hand that holds no name is listed by its file name: that name loads,
// renames and deletes that file, also when the file name is no legal form of a name.
TEST(PresetFiles, ANamelessFileIsReachedByTheNameItIsListedBy)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    const char* const fileNames[] = { "a?b", "  spaced", "x:y", "tail " };
    for (const auto* fileName : fileNames)
        f.writeText("Rigs/" + juce::String(fileName) + ".virnrig",
                    "<VIRN_PRESET value=\"" + juce::String(fileName) + "\"/>");
    ASSERT_EQ(listPresetNames(folder, ".virnrig").size(), int(std::size(fileNames)));
    for (const auto* fileName : fileNames)
    {
        SCOPED_TRACE(fileName);
        ASSERT_TRUE(listPresetNames(folder, ".virnrig").contains(fileName));
        EXPECT_EQ(loadPresetTree(folder, fileName, ".virnrig").getProperty("value").toString(), fileName);
    }
    EXPECT_EQ(renamePresetFile(folder, "a?b", "Renamed", ".virnrig"), "");
    EXPECT_EQ(loadPresetTree(folder, "Renamed", ".virnrig").getProperty("value").toString(), "a?b");
    EXPECT_FALSE(folder.getChildFile("a?b.virnrig").exists());
    for (const auto* name : { "Renamed", "  spaced", "x:y", "tail " })
    {
        SCOPED_TRACE(name);
        EXPECT_EQ(deletePresetFile(folder, name, ".virnrig"), "");
        EXPECT_FALSE(listPresetNames(folder, ".virnrig").contains(name));
    }
    EXPECT_TRUE(listPresetNames(folder, ".virnrig").isEmpty());
}

// The standalone program saves a rig again and again while a plug-in in a host lists the same
// folder: the list shows that rig once each time, never the file still being written beside it.
TEST(PresetFiles, AListWhileAnotherProcessSavesShowsTheRigOnce)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    // Large enough that each write takes a while.
    const auto rig = preset(juce::String::repeatedString("0123456789", 20000));
    ASSERT_EQ(savePresetTree(folder, "Shared Lead", ".virnrig", rig, false), "");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        bool all = true;
        for (int i = 0; i < 300; ++i)
            all = savePresetTree(folder, "Shared Lead", ".virnrig", rig, true).isEmpty() && all;
        _exit(all ? 0 : 1);
    }
    int lists = 0, wrong = 0;
    juce::StringArray firstWrong;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0)
    {
        const auto names = listPresetNames(folder, ".virnrig");
        ++lists;
        if (names != juce::StringArray({ "Shared Lead" }) && wrong++ == 0)
            firstWrong = names;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    EXPECT_EQ(wrong, 0) << "of " << lists << " lists, first: " << firstWrong.joinIntoString(" / ");
    // A save cut off by a crash leaves its temporary file behind: that is no rig either.
    f.writeText("Rigs/.Shared Lead_temp1f2e3d4c.virnrig", "<?xml version=\"1.0\"?><VIRN_PRESET name=\"Shar");
    EXPECT_EQ(listPresetNames(folder, ".virnrig"), juce::StringArray({ "Shared Lead" }));
}

// A plug-in in a host renames a rig while the standalone program saves it anew under its old
// name: whichever comes first, the save is kept (under the old name, or under the new one when
// the rename read it). A rename that read the rig before the save must not delete the new file.
TEST(PresetFiles, ARenameWhileAnotherProcessSavesKeepsTheSave)
{
    TempUserFolder f;
    const auto folder = f.dir.getChildFile("Rigs");
    // Large enough that a rename takes a while.
    const auto filler = juce::String::repeatedString("0123456789", 20000);
    const auto version = [&](const juce::String& name) {
        return loadPresetTree(folder, name, ".virnrig").getProperty("value").toString().substring(0, 3);
    };
    constexpr int trials = 120;
    const int lost = savesLostToARename(
        { [&] {
             folder.deleteRecursively();
             ASSERT_EQ(savePresetTree(folder, "Lead", ".virnrig", preset("old" + filler), false), "");
         },
          [&] { return renamePresetFile(folder, "Lead", "Lead Old", ".virnrig").isEmpty(); },
          [&] { EXPECT_EQ(savePresetTree(folder, "Lead", ".virnrig", preset("new" + filler), true), ""); },
          [&] { return version("Lead") == "new" || version("Lead Old") == "new"; } },
        trials);
    EXPECT_EQ(lost, 0) << "of " << trials << " saves";
}

} // namespace
} // namespace virn::test
