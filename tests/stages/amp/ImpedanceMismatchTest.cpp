/*
 * Checks the load mismatch in the order its values are used: the choices give a factor of load
 * over tap, the factor is smoothed per sub-block, and the audio is then shaped by it. A factor of
 * 1 leaves the audio alone, a lower one makes it sag and a higher one clips it. The peak and
 * envelope trackers live in a state that the caller prepares with the sample rate first.
 */
#include "stages/amp/ImpedanceMismatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

TEST(ImpedanceMismatch, FactorTable)
{
    // Tap and cab values are choice positions, not ohms: 0, 1 and 2 act as 4, 8 and 16 ohm. Two 8
    // ohm cabs on the 16 ohm tap thus give 16 / 16 = 1 in series and 4 / 16 = 0.25 in parallel.
    auto choices = [](float tap, float cab, bool cabB = false, float cabBOhms = 1.0f, bool series = false) {
        ImpedanceChoices c;
        c.available = true;
        c.ampTap = tap;
        c.cabOhms = cab;
        c.cabBOn = cabB;
        c.cabBAvailable = true;
        c.cabBOhms = cabBOhms;
        c.series = series;
        return c;
    };
    EXPECT_FLOAT_EQ(impedanceFactor(choices(1, 1)), 1.0f);
    EXPECT_FLOAT_EQ(impedanceFactor(choices(2, 1, true, 1, true)), 1.0f);
    EXPECT_FLOAT_EQ(impedanceFactor(choices(2, 1, true, 1, false)), 0.25f);
    EXPECT_FLOAT_EQ(impedanceFactor(choices(0, 2)), 4.0f);
    EXPECT_FLOAT_EQ(impedanceFactor(choices(0, 0.6f)), 2.0f); // 0.6 rounds to the 8 ohm choice
    auto bass = choices(0, 2);
    bass.bassMode = true;
    EXPECT_FLOAT_EQ(impedanceFactor(bass), 1.0f);
    auto missing = choices(0, 2);
    missing.available = false;
    EXPECT_FLOAT_EQ(impedanceFactor(missing), 1.0f);
}

TEST(ImpedanceMismatch, SmoothedFactorMovesAThirdPerSubBlock)
{
    float s = 1.0f;
    // 480 of 1440 samples close a third of the remaining gap: 1 + 1/3 = 1.3333, then 1.3333 +
    // 0.6667/3 = 1.5556.
    const float expected[] = { 1.3333333f, 1.5555556f, 1.7037037f };
    for (const float e : expected)
        EXPECT_NEAR(smoothedImpedanceFactor(s, 2.0f, 480, 48000.0), e, 1e-5);
    // The factor is updated in place and has to land exactly on its target, not merely come near
    // it.
    for (int i = 0; i < 40 && s != 2.0f; ++i)
        smoothedImpedanceFactor(s, 2.0f, 480, 48000.0);
    EXPECT_EQ(s, 2.0f);
    float jump = 1.0f;
    EXPECT_EQ(smoothedImpedanceFactor(jump, 2.0f, 1440, 48000.0), 2.0f);
}

namespace
{
std::vector<float> sine(float amplitude, int n)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * 200.0 * i / 48000.0));
    return x;
}
// Starting at an offset lets a test skip the onset, while the trackers are still settling.
float peakOf(const std::vector<float>& x, size_t from)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::abs(x[i]));
    return p;
}
} // namespace

TEST(ImpedanceMismatch, MatchedLoadPassesAndClearsTheTrackers)
{
    ImpedanceState st;
    st.prepare(48000.0);
    // Set to non-zero values so that the clearing shows.
    st.peak = st.env = 0.5f;
    auto x = sine(0.7f, 4800);
    const auto original = x;
    applyImpedanceMismatch(st, x.data(), 4800, 1.0f, 0.5f);
    EXPECT_EQ(x, original);
    EXPECT_EQ(st.peak, 0.0f);
    EXPECT_EQ(st.env, 0.0f);
}

// Parallel 8 + 8 ohm on a 16 ohm tap (a quarter): a steady loud sine comes down by up to
// 1 / (1 + 0.5) with DAZU's exponent of 0.5.
TEST(ImpedanceMismatch, LowLoadSags)
{
    ImpedanceState st;
    st.prepare(48000.0);
    auto x = sine(0.8f, 48000);
    applyImpedanceMismatch(st, x.data(), 48000, 0.25f, 0.5f);
    // Only the second half second counts; the lower bound is 0.8 / 1.5 = 0.533 with a 0.1 %
    // margin.
    const float p = peakOf(x, 24000);
    EXPECT_LT(p, 0.8f);
    EXPECT_GT(p, 0.8f / 1.5f * 0.999f);
}

// A 16 ohm cab on a 4 ohm tap with exponent 0.5: the output never exceeds half the recent peak.
TEST(ImpedanceMismatch, HighLoadClipsUnderHalfThePeak)
{
    ImpedanceState st;
    st.prepare(48000.0);
    auto x = sine(0.8f, 9600);
    applyImpedanceMismatch(st, x.data(), 9600, 4.0f, 0.5f);
    // The ceiling, 0.8 x 0.5 = 0.4, is checked from the first sample on; the lower bound after it
    // shows that the signal is limited rather than muted.
    EXPECT_LE(peakOf(x, 0), 0.4f + 1e-5f);
    EXPECT_GT(peakOf(x, 4800), 0.3f);
}
