#include <gtest/gtest.h>

#include "stages/pitch/DownTransposeEq.h"

#include <cmath>
#include <vector>

namespace virn
{
namespace
{

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 48000.0;
constexpr int kBlock = 64;
constexpr int kLook = 288;

// A decaying note: partials at f0 .. 6 f0 at 1/k, dying together with time constant tau.
std::vector<float> note(double f0, double seconds, double tau, int firstHarmonic = 1)
{
    std::vector<float> x(size_t(seconds * kRate));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / kRate;
        double v = 0.0;
        for (int k = firstHarmonic; k < firstHarmonic + 6; ++k)
            v += std::sin(2.0 * kPi * f0 * k * t) / k;
        x[i] = float(0.5 * v * std::exp(-t / tau));
    }
    return x;
}

struct Run
{
    double deepestCut1 = 0.0, deepestCut2 = 0.0;
    std::vector<float> out;
};

Run play(DownTransposeEq& eq, const std::vector<float>& x, float semitones)
{
    Run r;
    r.out = x;
    for (size_t i = 0; i + kBlock <= x.size(); i += kBlock)
    {
        eq.analyse(x.data() + i, kBlock, semitones, false);
        eq.apply(r.out.data() + i, nullptr, kBlock);
        r.deepestCut1 = std::min(r.deepestCut1, eq.bandGainDb(0));
        r.deepestCut2 = std::min(r.deepestCut2, eq.bandGainDb(1));
    }
    return r;
}

TEST(DownTransposeEq, AtZeroOrAboveNothingChanges)
{
    for (float semis : { 0.0f, 5.0f })
    {
        DownTransposeEq eq;
        eq.prepare(kRate, kBlock, kLook);
        const auto x = note(82.4, 1.0, 0.3);
        const auto r = play(eq, x, semis);
        EXPECT_EQ(r.out, x);
        EXPECT_FALSE(eq.isActive());
    }
}

// An octave down on a low E: the 130 Hz - 2 kHz band is cut to the 6 dB floor as the note
// decays, the top (above 2 kHz) by 0.4 of the depth; a bright note without lows is not cut.
TEST(DownTransposeEq, LowNoteDecayIsCutBrightNoteIsNot)
{
    DownTransposeEq eq;
    eq.prepare(kRate, kBlock, kLook);
    const auto low = play(eq, note(82.4, 2.0, 0.25), -12.0f);
    EXPECT_NEAR(low.deepestCut1, -6.0, 0.05);
    EXPECT_LT(low.deepestCut2, -2.5);
    EXPECT_GT(low.deepestCut2, -6.0);

    DownTransposeEq bright;
    bright.prepare(kRate, kBlock, kLook);
    const auto r = play(bright, note(1000.0, 2.0, 0.25, 2), -12.0f);
    EXPECT_GT(r.deepestCut1, -0.01);
}

// -6 semitones: the amount heads for (6/12)^2 with a 50 ms time constant.
TEST(DownTransposeEq, AmountFollowsTheTransposeDepth)
{
    DownTransposeEq eq;
    eq.prepare(kRate, kBlock, kLook);
    std::vector<float> x(size_t(0.05 * kRate), 0.0f);
    eq.analyse(x.data(), int(x.size()) - 1, -6.0f, false);
    EXPECT_NEAR(eq.amount(), 0.25 * (1.0 - std::exp(-1.0)), 0.002);
    // The KEYS pass only lets the amount decay.
    eq.analyse(x.data(), kBlock, -6.0f, true);
    EXPECT_LT(eq.amount(), 0.25 * (1.0 - std::exp(-1.0)));
}

} // namespace
} // namespace virn
