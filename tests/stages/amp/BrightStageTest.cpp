/*
 * Runs the bright shelf the way its caller must: setup once per block, then applySingleFilter over
 * the same samples. setup moves the fade by the block's length and reports whether the filter
 * still has work to do, while the shelf's memory carries over from block to block. The gain trim
 * is a separate function without state, checked against a table.
 */
#include "stages/amp/BrightStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

TEST(BrightStage, SwitchingOnFadesInOverTwentyMilliseconds)
{
    BrightStage b;
    b.prepare(48000.0);
    // 480 samples at 48 kHz are 10 ms, half of the fade, so each call moves it by 0.5 in either
    // direction.
    EXPECT_TRUE(b.setup(true, 480, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(b.fade, 0.5f);
    EXPECT_TRUE(b.setup(true, 480, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(b.fade, 1.0f);
    EXPECT_TRUE(b.setup(false, 480, 0.0f, 1.0f));
    EXPECT_FLOAT_EQ(b.fade, 0.5f);
}

TEST(BrightStage, OffAtZeroFadeLeavesTheAudioAloneAndClearsOnce)
{
    BrightStage b;
    b.prepare(48000.0);
    std::vector<float> x(480, 0.3f);
    b.setup(true, 480, 6.0f, 1.0f);
    b.applySingleFilter(x.data(), 480);
    // This brings the fade from 0.5 back to 0, yet the shelf keeps its state; the next setup call,
    // which starts with the fade at 0, clears it and returns false.
    b.setup(false, 480, 6.0f, 1.0f);
    b.applySingleFilter(x.data(), 480);
    EXPECT_NE(b.shelf.s1, 0.0);
    EXPECT_FALSE(b.setup(false, 480, 6.0f, 1.0f));
    EXPECT_EQ(b.shelf.s1, 0.0);
    EXPECT_FALSE(b.active);
    EXPECT_FALSE(b.setup(false, 480, 6.0f, 1.0f));
}

// The capture amp's treble shelf: the +12 dB shelf blended to 10 dB at Gain 0, about 4.66 dB
// at Gain 5 and 1 dB at Gain 10; measured well above the corner, where the shelf is flat.
TEST(BrightStage, CaptureShelfBlendFollowsTheGainKnob)
{
    struct Case
    {
        float gain, expectedDb, tolerance;
    };
    const Case cases[] = { { 0.0f, 10.0f, 0.3f }, { 5.0f, 4.66f, 0.3f }, { 10.0f, 1.0f, 0.2f } };
    for (const auto& c : cases)
    {
        BrightStage b;
        b.prepare(48000.0);
        // At Gain 5 this is 1 + 9 x 0.5^1.3, about 1 + 9 x 0.406 = 4.66 dB.
        const float shelfDb = 1.0f + 9.0f * std::pow(1.0f - std::clamp(c.gain / 10.0f, 0.0f, 1.0f), 1.3f);
        // A Nyquist-rate square: it sits on the shelf's plateau.
        std::vector<float> x(4800);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = (i % 2 == 0) ? 0.1f : -0.1f;
        // The fade is full after two blocks; the other eight let the shelf settle before the last
        // sample is read.
        for (int block = 0; block < 10; ++block)
        {
            b.setup(true, 480, shelfDb, 1.0f);
            b.applySingleFilter(x.data() + block * 480, 480);
        }
        const float level = 20.0f * std::log10(std::abs(x.back()) / 0.1f);
        EXPECT_NEAR(level, c.expectedDb, c.tolerance) << "gain " << c.gain;
    }
}

TEST(BrightStage, GainTrimTable)
{
    struct Case
    {
        int amp;
        float gain, trimDb;
    };
    const Case cases[] = {
        { 1, 0.0f, 24.0f }, { 1, 2.5f, 24.0f * std::pow(0.5f, 1.3f) },
        { 1, 5.0f, 0.0f },  { 1, 8.0f, 0.0f },
        { 2, 0.0f, 37.5f }, { 2, -3.0f, 37.5f },
        { 2, 2.0f, 29.5f }, { 2, 3.0f, 23.0f },
        { 2, 4.0f, 7.0f },  { 2, 4.5f, 0.0f },
        { 0, 0.0f, 0.0f },  { 0, 3.0f, 0.0f },
        { 3, 0.0f, 0.0f },  { -1, 1.0f, 0.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ampGainTrimDb(c.amp, c.gain), c.trimDb, 1e-4) << c.amp << " " << c.gain;
    // Monotone between the points.
    float previous = 1e9f;
    // The tolerance below absorbs float rounding, and the huge starting value lets the first point
    // pass.
    for (float g = 0.0f; g <= 4.5f; g += 0.05f)
    {
        const float t = ampGainTrimDb(2, g);
        EXPECT_LE(t, previous + 1e-4f) << g;
        previous = t;
    }
}
