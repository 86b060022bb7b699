// The move to the desktop's Trash with real files in a home and data folder of the test's own:
// where the Trash is, the note beside each file that a file manager puts it back by, and names
// that are taken already.
#include "storage/TrashFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace virn::test
{
namespace
{

// Sets an environment variable (or unsets it, for nullopt) for as long as it lives.
struct ScopedEnv
{
    ScopedEnv(const char* variableName, std::optional<juce::String> value) : variable(variableName)
    {
        if (const char* old = std::getenv(variable))
            before = juce::String(juce::CharPointer_UTF8(old));
        if (value)
            setenv(variable, value->toRawUTF8(), 1);
        else
            unsetenv(variable);
    }
    ~ScopedEnv()
    {
        if (before)
            setenv(variable, before->toRawUTF8(), 1);
        else
            unsetenv(variable);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    const char* variable;
    std::optional<juce::String> before;
};

struct TempDir
{
    TempDir()
        : dir(juce::File::getSpecialLocation(juce::File::tempDirectory)
                  .getChildFile("virn-trash-" + juce::Uuid().toString()))
    {
        dir.createDirectory();
    }
    ~TempDir() { dir.deleteRecursively(); }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const juce::File dir;
};

// The value of a key of a trash note, "" when the note has no such line.
juce::String noteValue(const juce::String& note, const juce::String& key)
{
    for (const auto& line : juce::StringArray::fromLines(note))
        if (line.startsWith(key + "="))
            return line.fromFirstOccurrenceOf("=", false, false);
    return {};
}

// Seconds between a note's local "YYYY-MM-DDThh:mm:ss" and now; a large number when it is not
// of that form.
double secondsFromNow(const juce::String& date)
{
    if (date.length() != 19 || date[4] != '-' || date[7] != '-' || date[10] != 'T' || date[13] != ':'
        || date[16] != ':')
        return 1.0e9;
    const juce::Time when(date.substring(0, 4).getIntValue(), date.substring(5, 7).getIntValue() - 1,
                          date.substring(8, 10).getIntValue(), date.substring(11, 13).getIntValue(),
                          date.substring(14, 16).getIntValue(), date.substring(17, 19).getIntValue(), 0, true);
    return std::abs((juce::Time::getCurrentTime() - when).inSeconds());
}

// Where the Trash is: an absolute XDG_DATA_HOME holds it, else the home's .local/share, also when
// the variable is empty or relative (which the desktop's rule counts as unset). The rig arrives
// whole, and its note names the path it came from, every byte outside the plain characters
// written as %XX, and the local time it went.
TEST(TrashFiles, ARigGoesToTheDesktopsTrashWithTheNoteThatPutsItBack)
{
    TempDir temp;
    const auto home = temp.dir.getChildFile("home"), data = temp.dir.getChildFile("data");
    const struct
    {
        const char* what;
        std::optional<juce::String> xdgDataHome;
        juce::File trash;
    } rows[] = {
        { "XDG_DATA_HOME set", data.getFullPathName(), data.getChildFile("Trash") },
        { "XDG_DATA_HOME unset", std::nullopt, home.getChildFile(".local/share/Trash") },
        { "XDG_DATA_HOME empty", juce::String(), home.getChildFile(".local/share/Trash") },
        { "XDG_DATA_HOME relative", juce::String("relative/data"), home.getChildFile(".local/share/Trash") },
    };
    // "My Rigs #1 100% \xc3\xbc" with "Lead, take 2.virnrig" in it, encoded by hand.
    const auto folder = temp.dir.getChildFile(juce::String::fromUTF8("My Rigs #1 100% \xc3\xbc"));
    const auto encodedTail = juce::String("My%20Rigs%20%231%20100%25%20%C3%BC/Lead%2C%20take%202.virnrig");
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        ScopedEnv homeVariable("HOME", home.getFullPathName());
        ScopedEnv dataVariable("XDG_DATA_HOME", row.xdgDataHome);
        const auto file = folder.getChildFile("Lead, take 2.virnrig");
        ASSERT_TRUE(folder.createDirectory().wasOk());
        ASSERT_TRUE(file.replaceWithText("<VIRN_RIG name=\"Lead, take 2\"/>"));

        EXPECT_EQ(moveFileToTrash(file), "");
        EXPECT_FALSE(file.exists());
        const auto trashed = row.trash.getChildFile("files/Lead, take 2.virnrig");
        EXPECT_EQ(trashed.loadFileAsString(), "<VIRN_RIG name=\"Lead, take 2\"/>");
        const auto noteFile = row.trash.getChildFile("info/Lead, take 2.virnrig.trashinfo");
        ASSERT_TRUE(noteFile.existsAsFile());
        const auto note = noteFile.loadFileAsString();
        EXPECT_TRUE(note.startsWith("[Trash Info]\n")) << note;
        const auto path = noteValue(note, "Path");
        EXPECT_TRUE(path.startsWith("/")) << path;
        EXPECT_TRUE(path.endsWith("/" + encodedTail)) << path;
        EXPECT_EQ(juce::URL::removeEscapeChars(path), file.getFullPathName()) << "the note leads back to the file";
        EXPECT_LT(secondsFromNow(noteValue(note, "DeletionDate")), 120.0) << note;
        EXPECT_EQ(row.trash.getChildFile("files").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        EXPECT_EQ(row.trash.getChildFile("info").getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
        row.trash.deleteRecursively();
    }
    EXPECT_FALSE(juce::File::getCurrentWorkingDirectory().getChildFile("relative").exists())
        << "a relative data folder is never written";
}

// A name the Trash holds already, or that another program reserved by its note, is left alone:
// the rig takes the next free name, with its own note, and every earlier file and note stays.
TEST(TrashFiles, ANameTakenInTheTrashIsLeftAloneAndTheRigTakesTheNext)
{
    TempDir temp;
    ScopedEnv homeVariable("HOME", temp.dir.getChildFile("home").getFullPathName());
    ScopedEnv dataVariable("XDG_DATA_HOME", temp.dir.getChildFile("data").getFullPathName());
    const auto trash = temp.dir.getChildFile("data/Trash");
    const auto files = trash.getChildFile("files"), info = trash.getChildFile("info");
    ASSERT_TRUE(files.createDirectory().wasOk());
    ASSERT_TRUE(info.createDirectory().wasOk());
    // Trashed before, with its note; a note whose file is still on its way; a file with no note.
    ASSERT_TRUE(files.getChildFile("Lead.virnrig").replaceWithText("first"));
    ASSERT_TRUE(
        info.getChildFile("Lead.virnrig.trashinfo").replaceWithText("[Trash Info]\nPath=/a\n", false, false, "\n"));
    ASSERT_TRUE(
        info.getChildFile("Lead (2).virnrig.trashinfo").replaceWithText("[Trash Info]\nPath=/b\n", false, false, "\n"));
    ASSERT_TRUE(files.getChildFile("Lead (3).virnrig").replaceWithText("third"));

    const auto file = temp.dir.getChildFile("Rigs/Lead.virnrig");
    ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(file.replaceWithText("mine"));
    EXPECT_EQ(moveFileToTrash(file), "");
    EXPECT_FALSE(file.exists());
    EXPECT_EQ(files.getChildFile("Lead (4).virnrig").loadFileAsString(), "mine");
    EXPECT_EQ(juce::URL::removeEscapeChars(
                  noteValue(info.getChildFile("Lead (4).virnrig.trashinfo").loadFileAsString(), "Path")),
              file.getFullPathName());
    EXPECT_EQ(files.getChildFile("Lead.virnrig").loadFileAsString(), "first");
    EXPECT_EQ(files.getChildFile("Lead (3).virnrig").loadFileAsString(), "third");
    EXPECT_FALSE(files.getChildFile("Lead (2).virnrig").exists());
    EXPECT_EQ(info.getChildFile("Lead.virnrig.trashinfo").loadFileAsString(), juce::String("[Trash Info]\nPath=/a\n"));
    EXPECT_EQ(info.getChildFile("Lead (2).virnrig.trashinfo").loadFileAsString(),
              juce::String("[Trash Info]\nPath=/b\n"));
    EXPECT_FALSE(info.getChildFile("Lead (3).virnrig.trashinfo").exists()) << "no note of a file it did not trash";
    EXPECT_EQ(files.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
    EXPECT_EQ(info.getNumberOfChildFiles(juce::File::findFilesAndDirectories), 3);
}

// A file name near the longest a folder holds leaves no room for the note's ".trashinfo": the
// name in the Trash is cut (the note keeps the whole path), rather than the delete refused. In a
// script of several bytes a character no character is cut in half.
TEST(TrashFiles, AFileOfTheLongestNameGoesToTheTrashUnderAShorterOne)
{
    TempDir temp;
    ScopedEnv homeVariable("HOME", temp.dir.getChildFile("home").getFullPathName());
    ScopedEnv dataVariable("XDG_DATA_HOME", temp.dir.getChildFile("data").getFullPathName());
    const auto trash = temp.dir.getChildFile("data/Trash");
    const auto stems = { juce::String::repeatedString("x", 247),
                         juce::String::repeatedString(juce::String::fromUTF8("\xe9\x9f\xb3"), 82) };
    for (const auto& stem : stems)
        for (int copy = 0; copy < 2; ++copy)
        {
            SCOPED_TRACE(juce::String(stem.getNumBytesAsUTF8()) + " bytes, copy " + juce::String(copy));
            const auto file = temp.dir.getChildFile("Rigs").getChildFile(stem + ".virnrig");
            ASSERT_TRUE(file.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE(file.appendText("long")) << "the folder holds the name";
            EXPECT_EQ(moveFileToTrash(file), "");
            EXPECT_FALSE(file.exists());
        }
    const auto notes = trash.getChildFile("info").findChildFiles(juce::File::findFiles, false);
    ASSERT_EQ(notes.size(), 4);
    juce::StringArray trashed;
    for (const auto& note : notes)
    {
        EXPECT_LE(note.getFileName().getNumBytesAsUTF8(), 255u);
        EXPECT_TRUE(note.getFileName().endsWith(".virnrig.trashinfo")) << note.getFileName();
        const auto name = note.getFileNameWithoutExtension();
        EXPECT_EQ(trash.getChildFile("files").getChildFile(name).loadFileAsString(), "long") << name;
        const auto path = juce::URL::removeEscapeChars(noteValue(note.loadFileAsString(), "Path"));
        EXPECT_TRUE(path.endsWith(juce::String(*stems.begin()) + ".virnrig")
                    || path.endsWith(*(stems.begin() + 1) + ".virnrig"))
            << "the note holds the whole name: " << path;
        trashed.add(name);
    }
    trashed.sort(false);
    EXPECT_EQ(trashed.size(), 4);
    for (int i = 1; i < trashed.size(); ++i)
        EXPECT_NE(trashed[i - 1], trashed[i]);
}

} // namespace
} // namespace virn::test
