// The standalone program over a settings file it cannot use: one that would hang the framework's
// reader is kept aside and the program starts with its defaults; a folder it cannot write is said.
#include <gtest/gtest.h>

#include "storage/UserFolders.h"
#include "support/SpawnedProcess.h"

#include <csignal>

namespace
{
using namespace virn::test;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

// Waits until the program tells of its audio device or ends: false when neither came in time.
bool reachesItsAudioDevice(SpawnedProcess& player, const juce::File& log)
{
    return waitUntil([&] {
        const auto text = log.loadFileAsString();
        return text.containsIgnoreCase("audio device") || !player.isRunning();
    });
}

TEST(StandaloneSettings, AHostileSettingsFileIsKeptAsideAndTheProgramStarts)
{
    const auto settings = virn::configFolder().getChildFile("VIRN Rig Player.settings");
    const auto kept = virn::configFolder().getChildFile("VIRN Rig Player.settings.refused");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    const struct
    {
        const char* name;
        juce::String text;
        const char* reason;
    } cases[] = {
        { "instruction",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><?p?>y"
          "<VALUE name=\"shouldMuteInput\" val=\"0\"/></PROPERTIES>\n",
          "processing instruction" },
        // The framework would read these channel lists for minutes before the window came up.
        { "channels",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><VALUE name=\"audioSetup\"><DEVICESETUP "
          "deviceType=\"JACK\" audioDeviceInChans=\""
              + juce::String::repeatedString("1", 2000000) + "\" audioDeviceOutChans=\"11\"/></VALUE>"
              + "<VALUE name=\"shouldMuteInput\" val=\"0\"/></PROPERTIES>\n",
          "channels" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(kept.deleteFile());
        ASSERT_TRUE(settings.replaceWithText(c.text, false, false, nullptr));

        const auto log = testHome().getChildFile("settings-start-" + juce::String(c.name) + ".log");
        SpawnedProcess player({ VIRN_STANDALONE }, log);
        ASSERT_TRUE(player.started());
        EXPECT_TRUE(reachesItsAudioDevice(player, log)) << c.name << ": " << log.loadFileAsString();
        EXPECT_TRUE(player.isRunning()) << log.loadFileAsString();
        const auto text = log.loadFileAsString();
        EXPECT_TRUE(text.contains(c.reason)) << c.name << ": " << text;
        EXPECT_TRUE(text.contains("default settings")) << c.name << ": " << text;
        player.stop();

        EXPECT_EQ(kept.loadFileAsString(), c.text) << c.name << ": the file is kept as it was";
    }
}

// A settings folder the program cannot write (here a file stands in its place): the program
// plays, quits cleanly, and says that the next start will not know its settings, instead of
// coming up as a first run again without a word.
TEST(StandaloneSettings, ASettingsFolderThatCannotBeWrittenIsSaidAtQuit)
{
    const auto folder = virn::configFolder();
    ASSERT_TRUE(folder.deleteRecursively());
    ASSERT_TRUE(folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE(folder.replaceWithText("not a folder", false, false, nullptr));

    const auto log = testHome().getChildFile("settings-unwritable.log");
    SpawnedProcess player({ VIRN_STANDALONE }, log);
    ASSERT_TRUE(player.started());
    EXPECT_TRUE(reachesItsAudioDevice(player, log)) << log.loadFileAsString();
    ASSERT_TRUE(player.isRunning()) << log.loadFileAsString();
    ASSERT_EQ(kill(player.pid, SIGTERM), 0);
    ASSERT_TRUE(player.waitForExit(10000));
    EXPECT_EQ(player.exitCode, 0) << log.loadFileAsString();
    const auto text = log.loadFileAsString();
    EXPECT_TRUE(text.contains("the settings could not be written to " + folder.getFullPathName())) << text;

    EXPECT_TRUE(folder.deleteFile());
}

} // namespace
