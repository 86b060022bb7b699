#include "dsp/dynamics/NoiseFloorTracker.h"

#include <gtest/gtest.h>

#include <cmath>

using virn::dsp::NoiseFloorTracker;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 2400;

// Feeds whole blocks of a 1 kHz sine of the given amplitude (an exact number of periods per
// third, so the thirds of a block carry equal levels).
void feedBlocks(NoiseFloorTracker& t, int blocks, float amplitude, bool quiet = true, bool hissy = true)
{
    for (int b = 0; b < blocks; ++b)
        for (int i = 0; i < block; ++i)
            t.update(amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 1000.0 * i / rate)), quiet,
                     hissy);
}

float sineLevelDb(float amplitude) { return static_cast<float>(10.0 * std::log10(amplitude * amplitude / 2.0)); }
} // namespace

TEST(NoiseFloorTracker, BlockLengthFollowsTheRate)
{
    struct Case
    {
        double rate;
        int length;
    };
    for (const auto& c : { Case { 48000.0, 2400 }, Case { 44100.0, 2205 }, Case { 79.0, 3 }, Case { 100.0, 5 } })
    {
        NoiseFloorTracker t;
        t.reset(c.rate);
        EXPECT_EQ(t.blockLength, c.length) << c.rate;
        EXPECT_EQ(t.floor, -200.0f);
        EXPECT_EQ(t.reference, -200.0f);
    }
}

TEST(NoiseFloorTracker, SilenceNeverMakesTheFloorKnown)
{
    NoiseFloorTracker t;
    t.reset(rate);
    feedBlocks(t, 45, 0.0f);
    EXPECT_EQ(t.levels[0], -200.0f);
    EXPECT_EQ(t.floor, -200.0f);
    EXPECT_EQ(t.filled, 40);
}

TEST(NoiseFloorTracker, SteadyNoiseSetsFloorAfterFourBlocksAndReferenceAtTwenty)
{
    NoiseFloorTracker t;
    t.reset(rate);
    const float level = sineLevelDb(0.01f);
    feedBlocks(t, 3, 0.01f);
    EXPECT_EQ(t.floor, -200.0f);
    feedBlocks(t, 1, 0.01f);
    EXPECT_NEAR(t.floor, level, 0.01);
    feedBlocks(t, 15, 0.01f);
    EXPECT_EQ(t.reference, -200.0f) << "19 blocks: no steady test yet";
    feedBlocks(t, 1, 0.01f);
    EXPECT_NEAR(t.reference, level, 0.01);
}

TEST(NoiseFloorTracker, FloorFallsAtOnceAndRisesSlowly)
{
    NoiseFloorTracker t;
    t.reset(rate);
    feedBlocks(t, 10, 0.01f); // known floor, history still too short for the steady test
    const float level = t.floor;
    feedBlocks(t, 1, 0.01f / std::sqrt(10.0f)); // 10 dB down
    EXPECT_NEAR(t.floor, level - 10.0f, 0.02);
    const float low = t.floor;
    feedBlocks(t, 1, 0.01f); // 10 dB up again: the history is not steady, 3 % of the way
    EXPECT_NEAR(t.floor, low + 0.03f * 10.0f, 0.02);
    feedBlocks(t, 1, 0.01f, /*quiet*/ false);
    EXPECT_NEAR(t.floor, low + 0.03f * 10.0f, 0.02) << "a block that was not quiet throughout teaches nothing";
}

TEST(NoiseFloorTracker, OwnerThresholdGivesAFirstEstimateFromTheQuietestBlock)
{
    NoiseFloorTracker t;
    t.reset(rate);
    t.threshold = -20.0f;
    // Alternating levels 6 dB apart, never quiet, never hiss-like: only the threshold rule can learn.
    for (int b = 0; b < 19; ++b)
        feedBlocks(t, 1, b % 2 ? 0.01f : 0.02f, false, false);
    EXPECT_EQ(t.floor, -200.0f);
    feedBlocks(t, 1, 0.02f, false, false);
    EXPECT_NEAR(t.floor, sineLevelDb(0.01f), 0.01);

    NoiseFloorTracker none; // without an owner threshold the rule never runs
    none.reset(rate);
    for (int b = 0; b < 30; ++b)
        feedBlocks(none, 1, b % 2 ? 0.01f : 0.02f, false, false);
    EXPECT_EQ(none.floor, -200.0f);
}

TEST(NoiseFloorTracker, ReferenceIsForgottenWhenTheFloorDropsSixDecibelsBelowIt)
{
    NoiseFloorTracker t;
    t.reset(rate);
    feedBlocks(t, 20, 0.01f);
    ASSERT_GT(t.reference, -150.0f);
    feedBlocks(t, 1, 0.01f / 2.0f); // about 6 dB lower
    feedBlocks(t, 1, 0.01f / 2.5f); // clearly more than 6 dB lower
    EXPECT_EQ(t.reference, -200.0f);
}

TEST(NoiseFloorTracker, RingHoldsFortyBlocks)
{
    NoiseFloorTracker t;
    t.reset(rate);
    feedBlocks(t, 41, 0.01f);
    EXPECT_EQ(t.filled, 40);
    EXPECT_EQ(t.writePos, 1);
}
