// ui-settings.json: one object, read whole on every call, rewritten under a lock through a
// temporary file; a damaged file is kept aside before it is replaced.
#include "storage/UserDataStore.h"
#include "storage/ContentFolders.h"
#include "storage/PlainFile.h"
#include "support/FileSizeLimit.h"
#include "support/NamedPipe.h"
#include "support/TempUserFolder.h"

#include <gtest/gtest.h>

#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace virn::test
{
namespace
{

TEST(UserDataStore, FoldersLieBelowTheUserFolder)
{
    TempUserFolder f;
    EXPECT_EQ(userDataDir(), f.dir);
    EXPECT_EQ(rigsDir(), f.dir.getChildFile("Rigs"));
    EXPECT_EQ(rigFilesDir(), f.dir.getChildFile("Rigs/Files"));
    EXPECT_EQ(presetsDir("TimeLab"), f.dir.getChildFile("Presets/TimeLab"));
    EXPECT_EQ(presetsDir("../x"), f.dir.getChildFile("Presets/x")) << "a module name never climbs out";
    setenv("VIRN_USER_DIR", "", 1);
    EXPECT_EQ(userDataDir(),
              juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VIRN"));
}

TEST(UserDataStore, KeysKeepTheirOrderAndTheFileItsForm)
{
    TempUserFolder f;
    f.dir.deleteRecursively();
    EXPECT_TRUE(writeUiSetting("setlist", "1|CHUGS"));
    EXPECT_TRUE(writeUiSetting("defaultRig", "Lead"));
    EXPECT_TRUE(writeUiSetting("setlist", ""));
    EXPECT_TRUE(writeUiSetting("count", 3));
    const auto text = f.dir.getChildFile("ui-settings.json").loadFileAsString();
    EXPECT_LT(text.indexOf("setlist"), text.indexOf("defaultRig")) << "a changed key keeps its place";
    EXPECT_LT(text.indexOf("defaultRig"), text.indexOf("count"));
    EXPECT_TRUE(text.contains("\r\n"));
    EXPECT_EQ(readUiSetting("defaultRig").toString(), "Lead");
    EXPECT_TRUE(readUiSetting("count").isInt());
    EXPECT_TRUE(readUiSetting("missing").isVoid());
    EXPECT_TRUE(writeUiSetting("defaultRig", juce::var()));
    EXPECT_TRUE(getDefaultRigName().isEmpty());
    EXPECT_TRUE(removeUiSetting("count"));
    EXPECT_EQ(countUiSettings(), 2);
    EXPECT_EQ(f.dir.findChildFiles(juce::File::findFiles, false).size(), 1) << "no temporary file is left";
}

// Names and folders a player gives in any script, emoji and characters beyond 16 bits too, come
// back byte for byte (composed and decomposed forms as given), also from a file an earlier build
// wrote, which holds such a character as the two escapes of its UTF-16 pair.
TEST(UserDataStore, TextInAnyScriptReadsBackAsWritten)
{
    TempUserFolder f;
    const auto u = [](const char* s) { return juce::String::fromUTF8(s); };
    const juce::String texts[] = {
        u("J\xc3\xbcrgen \xf0\x9f\x8e\xb8 Lead"),                                                 // emoji
        u("/home/j\xc3\xbcrgen/\xc3\x84rger \xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb8"), // a folder
        u("Cafe\xcc\x81 \xf0\xa0\x80\x8b"),    // decomposed, CJK beyond 16 bits
        u("1|\xf0\x9f\x98\x80 Song\n0|CHUGS"), // a setlist
    };
    for (const auto& text : texts)
    {
        ASSERT_TRUE(writeUiSetting("defaultRig", text));
        EXPECT_EQ(readUiSetting("defaultRig").toString().toStdString(), text.toStdString());
        EXPECT_EQ(getDefaultRigName().toStdString(), text.toStdString());
    }
    const auto irs = f.dir.getChildFile(u("\xf0\x9f\x8e\xb8 IRs"));
    ASSERT_TRUE(irs.createDirectory());
    ASSERT_TRUE(writeUiSetting("userIrFolder", irs.getFullPathName()));
    EXPECT_EQ(getUserIrFolder(), irs) << "the IR folder the player chose is found";
    ASSERT_TRUE(writeUiSetting(u("\xf0\x9f\x8e\xb8 key"), 7));
    EXPECT_EQ(int(readUiSetting(u("\xf0\x9f\x8e\xb8 key"))), 7) << "a name holding one";

    f.dir.getChildFile("ui-settings.json")
        .replaceWithText("{\"defaultRig\": \"J\\u00fcrgen \\ud83c\\udfb8\", \"lone\": \"a\\ud83cb\"}");
    EXPECT_EQ(getDefaultRigName().toStdString(), u("J\xc3\xbcrgen \xf0\x9f\x8e\xb8").toStdString());
    EXPECT_EQ(readUiSetting("lone").toString().length(), 3) << "a lone half is kept as it was read";
}

TEST(UserDataStore, ADamagedFileIsKeptAsABackupBeforeANewOneIsWritten)
{
    TempUserFolder f;
    const juce::String damagedFiles[] = { "[1, 2]", "\"just text\"",
                                          "{\"a\": ", "{\"deep\": " + juce::String::repeatedString("[", 5000) };
    for (const auto& damaged : damagedFiles)
    {
        f.writeText("ui-settings.json", damaged);
        EXPECT_TRUE(readUiSetting("a").isVoid()) << damaged.substring(0, 20);
        EXPECT_TRUE(writeUiSetting("k", 1));
        EXPECT_EQ(f.dir.getChildFile("ui-settings.json.bak").loadFileAsString(), damaged);
        EXPECT_EQ(countUiSettings(), 1);
    }
    // A disk with room for only part of the backup: the damaged file is not replaced.
    const auto big = "{\"a\": " + juce::String::repeatedString("[", 40000);
    f.writeText("ui-settings.json", big);
    {
        FileSizeLimit limit(16 * 1024);
        EXPECT_FALSE(writeUiSetting("k", 1));
    }
    EXPECT_EQ(f.dir.getChildFile("ui-settings.json").loadFileAsString(), big);
    f.dir.getChildFile("ui-settings.json").deleteFile();
    f.writeText("ui-settings.json/in the way", "x");
    EXPECT_FALSE(writeUiSetting("k", 2)) << "a failed write is reported";
}

// What the program writes by itself (the version seen, an update check's answer) leaves a file
// it cannot read as it is, for the player to mend, until the player changes a setting.
TEST(UserDataStore, AWriteOfTheProgramsOwnLeavesADamagedFileAsItIs)
{
    TempUserFolder f;
    const auto settings = f.dir.getChildFile("ui-settings.json");
    const juce::String damagedFiles[] = { "[1, 2]", "\"just text\"", "{\"setlist\": \"u:Alpha\", \"a\": " };
    for (const auto& damaged : damagedFiles)
    {
        SCOPED_TRACE(damaged);
        f.writeText("ui-settings.json", damaged);
        EXPECT_TRUE(uiSettingsUnreadable());
        EXPECT_FALSE(writeUiSetting("whatsNewSeen", "1.80", UnreadableSettings::leave));
        juce::NamedValueSet values;
        values.set("updLastCheck", "1");
        EXPECT_FALSE(writeUiSettings(values, UnreadableSettings::leave));
        EXPECT_EQ(settings.loadFileAsString(), damaged);
        EXPECT_FALSE(f.dir.getChildFile("ui-settings.json.bak").exists());

        EXPECT_TRUE(writeUiSetting("showTips", false)) << "the player's change replaces it";
        EXPECT_EQ(f.dir.getChildFile("ui-settings.json.bak").loadFileAsString(), damaged);
        EXPECT_FALSE(uiSettingsUnreadable());
        EXPECT_TRUE(writeUiSetting("whatsNewSeen", "1.80", UnreadableSettings::leave));
        EXPECT_EQ(readUiSetting("whatsNewSeen").toString(), "1.80");
        ASSERT_TRUE(f.dir.getChildFile("ui-settings.json.bak").deleteFile());
    }
    ASSERT_TRUE(settings.deleteFile());
    EXPECT_FALSE(uiSettingsUnreadable()) << "a missing file is no damaged one";
    EXPECT_TRUE(writeUiSetting("whatsNewSeen", "1.80", UnreadableSettings::leave));
}

// A pipe put in place of the settings file holds neither a read nor a write (the write's
// backup of a file it cannot read would open the pipe and wait there for a writer); it stays,
// and no backup or new file is made of it.
TEST(UserDataStore, APipeInPlaceOfTheSettingsFileHoldsNoReadOrWrite)
{
    TempUserFolder f;
    const auto settings = f.writeText("ui-settings.json", "{\"a\": 1}");
    ASSERT_TRUE(swapInPipe(settings));
    juce::var read;
    bool wrote = true;
    EXPECT_TRUE(returnsBesidePipe(settings, [&] { read = readUiSetting("a"); })) << "the read waited on the pipe";
    EXPECT_TRUE(read.isVoid());
    EXPECT_TRUE(returnsBesidePipe(settings, [&] { wrote = writeUiSetting("k", 1); })) << "the write waited on the pipe";
    EXPECT_FALSE(wrote);
    EXPECT_FALSE(f.dir.getChildFile("ui-settings.json.bak").exists());
    EXPECT_FALSE(isPlainFile(settings)) << "the pipe is left where it was";
    EXPECT_EQ(f.dir.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"), 1);
}

TEST(UserDataStore, WritersOnSeveralThreadsLoseNoKey)
{
    TempUserFolder f;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([t] {
            for (int i = 0; i < 10; ++i)
                writeUiSetting("w" + juce::String(t) + "_" + juce::String(i), i);
        });
    for (auto& w : writers)
        w.join();
    EXPECT_EQ(countUiSettings(), 40);
}

// Instances of the player in other processes (the standalone beside plug-ins) meet at a lock
// on the settings folder, the user's own: none of them loses a key, and no lock file is left
// anywhere else (the framework's lock lies in the shared /var/tmp).
TEST(UserDataStore, WritersInSeveralProcessesLoseNoKeyAndLockTheSettingsFolder)
{
    TempUserFolder f;
    std::vector<pid_t> children;
    for (int c = 0; c < 3; ++c)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            bool all = true;
            for (int i = 0; i < 10; ++i)
                all = writeUiSetting("p" + juce::String(c) + "_" + juce::String(i), i) && all;
            _exit(all ? 0 : 1);
        }
        children.push_back(child);
    }
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(writeUiSetting("parent_" + juce::String(i), i));
    for (const auto child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    EXPECT_EQ(countUiSettings(), 40);
    EXPECT_EQ(f.dir.findChildFiles(juce::File::findFiles, false).size(), 1) << "only ui-settings.json";
    const auto lockName =
        "VIRN-settings-"
        + juce::String::toHexString(f.dir.getChildFile("ui-settings.json").getFullPathName().hashCode64());
    EXPECT_FALSE(juce::File("/var/tmp").getChildFile(lockName).exists());
    EXPECT_FALSE(juce::File("/tmp").getChildFile(lockName).exists());
}

} // namespace
} // namespace virn::test
