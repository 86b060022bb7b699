// The real VST3 bundle, loaded the way a host loads it: through JUCE's VST3 hosting.
#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

namespace
{

std::unique_ptr<juce::AudioPluginInstance> loadBundle(double rate, int block)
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

TEST(Vst3Bundle, LoadsWithItsIdentity)
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile(found, VIRN_VST3_BUNDLE);
    ASSERT_EQ(found.size(), 1) << "no plug-in found in " << VIRN_VST3_BUNDLE;
    EXPECT_EQ(found[0]->name, "VIRN Rig Player");
    EXPECT_FALSE(found[0]->isInstrument);

    auto plugin = loadBundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    EXPECT_TRUE(plugin->acceptsMidi());
}

TEST(Vst3Bundle, ProcessesAudioAndMidiWithFiniteOutput)
{
    auto plugin = loadBundle(48000.0, 512);
    ASSERT_NE(plugin, nullptr);
    plugin->setPlayConfigDetails(2, 2, 48000.0, 512);
    plugin->prepareToPlay(48000.0, 512);

    juce::AudioBuffer<float> buffer(2, 512);
    juce::MidiBuffer midi;
    for (int block = 0; block < 50; ++block)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buffer.setSample(ch, i, 0.25f * std::sin(0.05f * float(block * 512 + i)));
        midi.clear();
        midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, block % 128), 3);
        plugin->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_TRUE(std::isfinite(buffer.getSample(ch, i)));
    }
    plugin->releaseResources();
}

TEST(Vst3Bundle, StateSurvivesARoundTripIntoASecondInstance)
{
    auto first = loadBundle(48000.0, 256);
    ASSERT_NE(first, nullptr);
    juce::MemoryBlock saved;
    first->getStateInformation(saved);
    ASSERT_GT(saved.getSize(), 0u);

    auto second = loadBundle(48000.0, 256);
    ASSERT_NE(second, nullptr);
    second->setStateInformation(saved.getData(), int(saved.getSize()));
    juce::MemoryBlock again;
    second->getStateInformation(again);
    EXPECT_EQ(saved, again);
}

} // namespace
