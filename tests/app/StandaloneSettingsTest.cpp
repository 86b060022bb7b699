// The standalone program started over a settings file that would hang the framework's reader: it
// starts with its default settings, says so, and keeps the file as it was beside the new one.
#include <gtest/gtest.h>

#include "storage/UserFolders.h"
#include "support/SpawnedProcess.h"

namespace
{
using namespace virn::test;

juce::File testHome() { return juce::File::getSpecialLocation(juce::File::userHomeDirectory); }

TEST(StandaloneSettings, AHostileSettingsFileIsKeptAsideAndTheProgramStarts)
{
    const auto settings = virn::configFolder().getChildFile("VIRN Rig Player.settings");
    ASSERT_TRUE(settings.getParentDirectory().createDirectory().wasOk());
    const juce::String hostile = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES><?p?>y"
                                 "<VALUE name=\"shouldMuteInput\" val=\"0\"/></PROPERTIES>\n";
    ASSERT_TRUE(settings.replaceWithText(hostile, false, false, nullptr));

    const auto log = testHome().getChildFile("settings-start.log");
    SpawnedProcess player({ VIRN_STANDALONE }, log);
    ASSERT_TRUE(player.started());
    EXPECT_TRUE(waitUntil([&] {
        const auto text = log.loadFileAsString();
        return text.containsIgnoreCase("audio device") || !player.isRunning();
    })) << log.loadFileAsString();
    EXPECT_TRUE(player.isRunning()) << log.loadFileAsString();
    const auto text = log.loadFileAsString();
    EXPECT_TRUE(text.contains("processing instruction")) << text;
    EXPECT_TRUE(text.contains("default settings")) << text;
    player.stop();

    // The earlier file is copied once to the config folder, where the program reads it.
    const auto kept = virn::configFolder().getChildFile("VIRN Rig Player.settings.refused");
    EXPECT_EQ(kept.loadFileAsString(), hostile) << "the file is kept as it was";
}

} // namespace
