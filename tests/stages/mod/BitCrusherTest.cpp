#include "stages/mod/BitCrusher.h"

#include "support/ModulationSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
using virn::dsp::BitCrusher;

std::vector<float> crush(std::vector<float> x, float bits, float rate, bool aa, float mix, double fs = 48000.0)
{
    BitCrusher c;
    c.prepare(fs);
    float* ch[] = { x.data() };
    c.process(ch, 1, int(x.size()), bits, rate, aa, mix);
    return x;
}

// The length of the runs of held values in the middle of the output.
double meanRun(const std::vector<float>& y)
{
    int runs = 0, count = 0;
    for (size_t i = 1000; i < y.size() - 1000; ++i)
        if (std::abs(y[i] - y[i - 1]) > 1e-6f) // v + (q - v) rounds a little differently for each v
            ++runs;
    count = int(y.size()) - 2000;
    return runs > 0 ? double(count) / runs : 0.0;
}

TEST(BitCrusher, TableOfSettings)
{
    const auto in = virn::test::sine(220.0, 48000.0, 24000, 0.8f);
    struct Case
    {
        const char* what;
        float bits, rate, mix;
        double holdSamples; // expected mean run of held samples (0: not checked)
        double maxError;    // largest |out - in|
    };
    const Case cases[] = {
        { "mix 0 is identity", 1.0f, 1.0f, 0.0f, 0.0, 0.0 },
        { "16 bits at the full rate", 0.0f, 0.0f, 1.0f, 1.0, 1.0 / 65536.0 + 1e-7 },
        { "2 bits", 1.0f, 0.0f, 1.0f, 0.0, 0.5 + 1e-6 },
        { "1000 Hz hold at 48 kHz", 0.0f, 1.0f, 1.0f, 48.0, 2.0 },
    };
    for (const auto& c : cases)
    {
        const auto out = crush(in, c.bits, c.rate, false, c.mix);
        double err = 0.0;
        for (size_t i = 0; i < in.size(); ++i)
            err = std::max(err, double(std::abs(out[i] - in[i])));
        EXPECT_LE(err, c.maxError) << c.what;
        if (c.holdSamples > 0.0)
        {
            EXPECT_NEAR(meanRun(out), c.holdSamples, 0.05 * c.holdSamples) << c.what;
        }
    }
}

// The RATE knob names the hold rate, 48 kHz down to 1 kHz, whatever rate the host runs at: a rig
// crushes alike at 44.1, 96 and 192 kHz (at 44.1 kHz the top is the host's own rate).
TEST(BitCrusher, HoldRateFollowsTheKnobAtEveryHostRate)
{
    for (const double fs : { 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const float knob : { 0.0f, 0.45f, 0.8f, 1.0f })
        {
            const double hold = std::min(1000.0 * std::pow(48.0, 1.0 - knob), fs);
            const auto in = virn::test::sine(220.0, fs, int(fs), 0.8f);
            const auto out = crush(in, 0.0f, knob, false, 1.0f, fs);
            EXPECT_NEAR(meanRun(out), fs / hold, 0.05 * fs / hold) << "knob " << knob << " at " << fs << " Hz";
        }
}

TEST(BitCrusher, SmallValuesFallIntoTheDeadZoneAndSilenceStaysSilent)
{
    // 2 bits: a step of 0.5, so |x| below 0.125 becomes exactly 0.
    const auto quiet = crush(std::vector<float>(2000, 0.1f), 1.0f, 0.0f, false, 1.0f);
    EXPECT_EQ(quiet[1999], 0.0f);
    const auto loud = crush(std::vector<float>(2000, 0.2f), 1.0f, 0.0f, false, 1.0f);
    EXPECT_EQ(loud[1999], 0.0f); // outside the dead zone, but 0.2 / 0.5 rounds to 0
    const auto higher = crush(std::vector<float>(2000, 0.3f), 1.0f, 0.0f, false, 1.0f);
    EXPECT_EQ(higher[1999], 0.5f);
    const auto silent = crush(std::vector<float>(2000, 0.0f), 0.5f, 0.7f, true, 1.0f);
    EXPECT_EQ(virn::test::peakAbs(silent), 0.0f);
}

// With the anti-alias filter the hold input is the 450 Hz low-pass: a 5 kHz tone held at 1 kHz
// loses most of its level; turning the filter off crossfades it back over 20 ms.
TEST(BitCrusher, AntiAliasFilterCutsAboveTheHoldRateAndFadesOut)
{
    auto x = virn::test::sine(5000.0, 48000.0, 48000, 0.5f);
    BitCrusher c;
    c.prepare(48000.0);
    float* ch[] = { x.data() };
    c.process(ch, 1, 24000, 0.0f, 1.0f, true, 1.0f);
    EXPECT_LT(virn::test::peakAbs(std::vector<float>(x.begin() + 12000, x.begin() + 24000)), 0.05f);
    c.process(ch, 1, 1000, 0.0f, 1.0f, false, 1.0f);
    EXPECT_EQ(c.aaFade, 0.0f);
}

} // namespace
