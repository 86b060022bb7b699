// The radio voice through the whole processor: the zone's gate makes the rig play it from a
// silent input, and its level comes back to 0 once it has died away after the gate closes.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"

#include "processor/VirnProcessor.h"

#include <cmath>

using namespace virn;

TEST(RadioVoiceProcessor, TheGatePlaysTheVoiceThroughTheRigAndItDiesAway)
{
    constexpr double rate = 48000.0;
    constexpr int block = 128;
    VirnProcessor p(false);
    p.parameters.getRawParameterValue("gateOn")->store(0.0f);
    p.setPlayConfigDetails(2, 2, rate, block);
    p.prepareToPlay(rate, block);
    test::playUntilOpen(p, block);

    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    const auto playSeconds = [&](double seconds) {
        double energy = 0.0;
        const int blocks = int(seconds * rate / block);
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            p.processBlock(buffer, midi);
            for (int i = 0; i < block; ++i)
                energy += double(buffer.getSample(0, i)) * buffer.getSample(0, i);
        }
        return std::sqrt(energy / double(blocks * block));
    };

    const double quiet = playSeconds(0.5);
    p.radioVoice.position.store(0.3f);
    p.radioVoice.speed.store(4.0f);
    p.radioVoice.gate.store(true);
    const double playing = playSeconds(0.5);
    EXPECT_GT(playing, 1e-3);
    EXPECT_GT(playing, 10.0 * quiet);
    EXPECT_GT(p.radioVoice.level.load(), 0.001f);

    p.radioVoice.gate.store(false);
    playSeconds(1.5);
    EXPECT_EQ(p.radioVoice.level.load(), 0.0f);
}
