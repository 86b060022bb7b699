#include "stages/mod/Tremolo.h"

#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using virn::dsp::Tremolo;

std::vector<float> run(Tremolo& t, std::vector<float> x, int mode, float hz, float depth, float shape, bool stereo)
{
    float* ch[] = { x.data() };
    for (int s = 0; s < int(x.size()); s += 128)
    {
        float* c[] = { ch[0] + s };
        t.process(c, 1, std::min(128, int(x.size()) - s), mode, hz, depth, shape, stereo, -1.0);
    }
    return x;
}

// Depth 0 leaves the level alone apart from the normaliser: OPTICAL settles at 0.87.
TEST(Tremolo, DepthZeroIsUnityInEveryModeApartFromTheOpticalNormaliser)
{
    const float expected[3] = { 0.87f, 1.0f, 1.0f };
    for (int mode = 0; mode < 3; ++mode)
    {
        Tremolo t;
        t.prepare(48000.0);
        const auto y = run(t, std::vector<float>(24000, 0.5f), mode, 4.0f, 0.0f, 0.2f, false);
        EXPECT_NEAR(y.back(), 0.5f * expected[mode], 1e-3f) << mode;
    }
}

// A constant input through HARMONIC at full depth is the low band's gain: the wave itself.
TEST(Tremolo, TheRateIsMeasuredOnTheOutput)
{
    for (float hz : { 1.0f, 3.6f, 12.0f })
    {
        Tremolo t;
        t.prepare(48000.0);
        const auto y = run(t, std::vector<float>(96000, 0.5f), 2, hz, 1.0f, 0.0f, false);
        std::vector<float> tail; // every 16th sample: the gain curve is smooth at that spacing
        for (size_t i = 24000; i < y.size(); i += 16)
            tail.push_back(y[i]);
        const double expected = 48000.0 / hz / 16.0;
        EXPECT_NEAR(virn::test::periodOf(tail, int(expected * 0.7), int(expected * 1.3)), expected, 0.01 * expected)
            << hz;
    }
}

TEST(Tremolo, SyncDivisionsGiveTheirRatesAtTheTempo)
{
    struct Case
    {
        int division;
        double hz;
    };
    for (const auto c : { Case { 3, 2.0 }, Case { 7, 6.0 }, Case { 0, 0.5 }, Case { 8, 8.0 }, Case { 12, 8.0 } })
        EXPECT_NEAR(120.0 / 60.0 / Tremolo::divisionBeats(c.division), c.hz, 1e-9) << c.division;
}

// HARMONIC at full depth with STEREO: the bands swap on the right, so the two channels pulse in
// opposite phase while their sum stays steady: gL + gH = 2 - depth at every phase.
TEST(Tremolo, HarmonicStereoKeepsTheMonoSumSteady)
{
    const auto in = virn::test::sine(200.0, 48000.0, 48000, 0.3f);
    Tremolo t;
    t.prepare(48000.0);
    auto l = in, r = in;
    float* ch[] = { l.data(), r.data() };
    t.process(ch, 2, 48000, 2, 3.0f, 1.0f, 0.0f, true, -1.0);
    for (size_t i = 24000; i < l.size(); i += 97)
        EXPECT_NEAR(l[i] + r[i], t.gain * in[i], 2e-3f) << i;
    double corr = 0.0;
    const auto el = virn::test::envelope(l, 480, 24000), er = virn::test::envelope(r, 480, 24000);
    double ml = 0.0, mr = 0.0;
    for (size_t i = 0; i < el.size(); ++i)
    {
        ml += el[i] / double(el.size());
        mr += er[i] / double(er.size());
    }
    for (size_t i = 0; i < el.size(); ++i)
        corr += (el[i] - ml) * (er[i] - mr);
    EXPECT_LT(corr, 0.0);
}

} // namespace
