#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"

#include "engines/capture/NamSlot.h"
#include "stages/amp/VirivuBxPath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

// The VIRIVU BX path on a unity capture as its DRIVE channel, played in 48-sample blocks.
struct BassRig
{
    test::ChainTestParams params;
    test::CaptureFolder folder;
    NamSlot drive;
    std::unique_ptr<VirivuBxPath> path;
    dsp::AmpKnobs knobs;
    bool driveReset = true, ranLastBlock = false;
    double phase = 0.0;

    explicit BassRig(float channel)
    {
        params.set("qbChannel", channel);
        path = std::make_unique<VirivuBxPath>(params.resolver());
        drive.prepare(rate, 48);
        path->prepare(rate, 48);
        juce::String error;
        drive.loadCapture(error, test::writeLinearCapture(folder.dir, "unity.nam", { 1.0f }));
        EXPECT_TRUE(error.isEmpty()) << error;
        knobs.model = 4;
    }

    // Plays `blocks` blocks of a 110 Hz tone; returns the output.
    std::vector<float> play(int blocks)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            float x[48];
            for (float& v : x)
            {
                v = 0.1f * (float)std::sin(phase);
                phase += 2 * M_PI * 110.0 / rate;
            }
            path->process(x, 48, knobs, drive, true, false, driveReset, ranLastBlock);
            out.insert(out.end(), x, x + 48);
        }
        return out;
    }
};
} // namespace

// From a settled CLEAN: 100 ms of clean alone, then a 30 ms crossfade to DRIVE. Back to
// CLEAN, the crossfade starts at once.
TEST(VirivuBxPath, ChannelSwitchTimings)
{
    BassRig rig(0.0f);
    rig.play(20);
    EXPECT_EQ(rig.path->channelBlend(), 0.0f);
    rig.params.set("qbChannel", 1.0f);
    rig.play(99); // 99 ms
    EXPECT_EQ(rig.path->channelBlend(), 0.0f);
    rig.play(16); // 115 ms: half way
    EXPECT_NEAR(rig.path->channelBlend(), 0.5f, 0.04f);
    rig.play(16);
    EXPECT_EQ(rig.path->channelBlend(), 1.0f);

    rig.params.set("qbChannel", 0.0f);
    rig.play(1);
    EXPECT_NEAR(rig.path->channelBlend(), 1.0f - 1.0f / 30.0f, 1e-3f);
    rig.play(30);
    EXPECT_EQ(rig.path->channelBlend(), 0.0f);
}

// A graphic band turned from 0 to +6 dB follows a 15 ms one-pole glide in 32-sample steps, and
// the section comes in from a warm start: no step in the output.
TEST(VirivuBxPath, GraphicBandGlidesInWithoutAClick)
{
    BassRig rig(1.0f);
    rig.params.set("qbEqOn", 1.0f);
    const auto before = rig.play(100);
    rig.params.set("qbEq3", 6.0f); // 125 Hz, near the tone
    const auto after = rig.play(15);
    const auto& eq = rig.path->toneSection();
    const double k = 1.0 - std::exp(-32.0 / (0.015 * rate));
    const int steps = (15 * 48 + 31) / 32; // grid steps taken in the 15 ms
    EXPECT_NEAR(eq.currentDb[8], 6.0 * (1.0 - std::pow(1.0 - k, steps)), 0.05);

    float steady = 0.0f, across = 0.0f;
    for (size_t i = before.size() - 960; i < before.size(); ++i)
        steady = std::max(steady, std::abs(before[i] - before[i - 1]));
    across = std::abs(after[0] - before.back());
    for (size_t i = 1; i < after.size(); ++i)
        across = std::max(across, std::abs(after[i] - after[i - 1]));
    EXPECT_LT(across, 2.5f * steady);
}

TEST(VirivuBxPath, MiddleFrequencyGlidesGeometrically)
{
    BassRig rig(1.0f);
    rig.params.set("qbFreq", 0.0f);
    rig.play(2);
    EXPECT_EQ(rig.path->toneSection().middleFreq, 220.0f);
    rig.params.set("qbFreq", 4.0f);
    rig.play(1); // 48 samples from the grid's start: two grid steps
    const double k = 1.0 - std::exp(-32.0 / (0.015 * rate));
    const double share = 1.0 - (1.0 - k) * (1.0 - k);
    const double expected = std::exp(std::log(220.0) + (std::log(3000.0) - std::log(220.0)) * share);
    EXPECT_NEAR(rig.path->toneSection().middleFreq, expected, 0.5);
    rig.play(500);
    EXPECT_EQ(rig.path->toneSection().middleFreq, 3000.0f);
}

TEST(VirivuBxPath, CleanChannelAloneLeavesTheCaptureIdle)
{
    BassRig rig(0.0f);
    rig.knobs.gain = 10.0f;
    const auto out = rig.play(200);
    EXPECT_FALSE(rig.ranLastBlock);
    // The clean channel's gain (+8 dB) and output gain on the tone, below the limiter.
    const double peak = [&] {
        float m = 0.0f;
        for (size_t i = out.size() - 4800; i < out.size(); ++i)
            m = std::max(m, std::abs(out[i]));
        return (double)m;
    }();
    EXPECT_NEAR(20 * std::log10(peak / 0.1 / dsp::VirivuBxCleanChannel::outputGain), 8.0, 0.1);
}
