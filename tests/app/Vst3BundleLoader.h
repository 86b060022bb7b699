#pragma once

// Loads the real VST3 bundle the way a host does, through JUCE's VST3 hosting. Returns null when
// the bundle holds no plug-in; a load that reports an error fails the calling test.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace virn::test
{
inline std::unique_ptr<juce::AudioPluginInstance> loadVst3Bundle(double rate, int block)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto instance = format.createInstanceFromDescription(*found[0], rate, block, error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return instance;
}
} // namespace virn::test
