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
// The plug-in's own state blob, wrapped the way JUCE's VST3 hosting stores a plug-in's state.
inline juce::MemoryBlock hostStateHolding(juce::AudioPluginInstance& plugin, const juce::MemoryBlock& own)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation(hostState);
    auto outer = juce::AudioProcessor::getXmlFromBinary(hostState.getData(), int(hostState.getSize()));
    if (outer == nullptr || outer->getChildByName("IComponent") == nullptr)
        return {};
    auto* component = outer->getChildByName("IComponent");
    component->deleteAllTextElements();
    component->addTextElement(own.toBase64Encoding());
    if (auto* controller = outer->getChildByName("IEditController"))
        outer->removeChildElement(controller, true);
    juce::MemoryBlock wrapped;
    juce::AudioProcessor::copyXmlToBinary(*outer, wrapped);
    return wrapped;
}
} // namespace virn::test
