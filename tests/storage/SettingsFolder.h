#pragma once

// A folder of its own for the standalone's settings file, gone after the test.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace virn::test
{

struct SettingsFolder : ::testing::Test
{
    juce::TemporaryFile temp;
    juce::File folder, file;

    void SetUp() override
    {
        folder = temp.getFile();
        ASSERT_TRUE(folder.createDirectory().wasOk());
        file = folder.getChildFile("VIRN Rig Player.settings");
    }
    void TearDown() override { folder.deleteRecursively(); }

    int filesInFolder() const { return folder.getNumberOfChildFiles(juce::File::findFilesAndDirectories, "*"); }
};

} // namespace virn::test
