// The cab A/B match analysis on synthetic IRs, checked against a direct DFT written here.
#include "engines/CabMatch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

using namespace virn;

namespace
{

constexpr double rate = 48000.0;

// Uniform noise between -1 and 1 fades by a factor of e every 40 samples, after the given number
// of zeros. The same seed repeats the same noise, and the buffer grows by the delay, so a delayed
// IR is an exact shifted copy with no tail cut off.
juce::AudioBuffer<float> decayingIr(int length, int delay = 0, float gain = 1.0f, int seed = 3)
{
    juce::AudioBuffer<float> ir(1, length + delay);
    ir.clear();
    juce::Random r(seed);
    for (int i = 0; i < length; ++i)
        ir.setSample(0, i + delay, gain * (r.nextFloat() * 2.0f - 1.0f) * std::exp(-float(i) / 40.0f));
    return ir;
}

// Band energy of a zero-padded signal by a plain DFT in double precision.
double bandEnergyReference(const juce::AudioBuffer<float>& x, int n, double lo, double hi)
{
    double sum = 0.0;
    for (int k = 0; k <= n / 2; ++k)
    {
        // With n = 1024 the bins lie 46.875 Hz apart, so 200 to 5000 Hz takes k = 5 (234.4 Hz) to
        // k = 106 (4968.75 Hz). Another n would sum a different set of bins.
        const double f = k * rate / n;
        if (f < lo || f > hi)
            continue;
        std::complex<double> acc;
        // The sum stops at the last real sample because the zero padding up to n would add
        // nothing.
        for (int i = 0; i < x.getNumSamples(); ++i)
            acc += double(x.getSample(0, i)) * std::polar(1.0, -2.0 * juce::MathConstants<double>::pi * k * i / n);
        sum += std::norm(acc);
    }
    return sum;
}

} // namespace

TEST(ServiceCabMatch, IdenticalMixesMatchPerfectly)
{
    const auto ir = decayingIr(200);
    const auto m = analyseCabMatch(ir, ir, rate);
    EXPECT_TRUE(m.valid);
    EXPECT_EQ(m.lag, 0);
    EXPECT_NEAR(m.levelGain, 1.0f, 1e-4f);
    EXPECT_NEAR(m.correlation, 1.0f, 1e-4f);
    EXPECT_NEAR(m.notchDb, 0.0f, 1e-4f);
    EXPECT_EQ(m.notchHz, 0.0f);

    // N = the smallest power of two holding both mixes and twice the 144-sample lag span.
    const int n = 1024;
    // Two mixes of 200 plus 2 * 144 need 688 points, hence 1024. The sums are not divided by n, so
    // the analysis has to leave its transform unscaled to agree. For identical mixes the cross
    // term equals either energy.
    const double reference = bandEnergyReference(ir, n, 200.0, 5000.0);
    EXPECT_NEAR(m.bandEnergyA, reference, reference * 1e-3);
    EXPECT_NEAR(m.bandEnergyB, reference, reference * 1e-3);
    EXPECT_NEAR(m.bandCross, reference, reference * 1e-3);
}

TEST(ServiceCabMatch, FindsTheLagThatLinesCabBUp)
{
    const auto ir = decayingIr(200);
    const auto late = decayingIr(200, 10);
    EXPECT_EQ(analyseCabMatch(ir, late, rate).lag, -10) << "cab B late: advance it by 10";
    EXPECT_EQ(analyseCabMatch(late, ir, rate).lag, 10) << "cab A late: delay cab B by 10";
    const auto m = analyseCabMatch(ir, late, rate);
    EXPECT_NEAR(m.correlation, 1.0f, 1e-3f) << "aligned, the two are the same";
    EXPECT_NEAR(m.notchDb, 0.0f, 1e-3f);
}

TEST(ServiceCabMatch, LevelGainFollowsTheMicBlend)
{
    const auto ir = decayingIr(300);
    const auto half = decayingIr(300, 0, 0.5f);
    // Cab A is the half-level one here, so the gain is what cab B needs to come down to it.
    const auto m = analyseCabMatch(half, ir, rate);
    EXPECT_NEAR(m.levelGain, 0.5f, 1e-3f);
    EXPECT_NEAR(m.correlation, 1.0f, 1e-3f);

    // The level ratios are 0.001 and 1000, far outside the range 0.125 to 8, so each call ends on
    // a limit.
    const auto tiny = decayingIr(300, 0, 0.001f);
    EXPECT_FLOAT_EQ(analyseCabMatch(tiny, ir, rate).levelGain, 0.125f) << "clamped below";
    EXPECT_FLOAT_EQ(analyseCabMatch(ir, tiny, rate).levelGain, 8.0f) << "clamped above";
}

TEST(ServiceCabMatch, DifferentIrsShowACombNotch)
{
    const auto ir = decayingIr(300);
    auto inverted = ir;
    inverted.applyGain(-1.0f);
    // A second IR that differs gives a comb between them.
    const auto other = decayingIr(300, 0, 1.0f, 9);
    const auto m = analyseCabMatch(ir, other, rate);
    EXPECT_TRUE(m.valid);
    EXPECT_LT(m.notchDb, 0.0f);
    EXPECT_GE(m.notchHz, 100.0f);
    EXPECT_LE(m.notchHz, 5000.0f);
    // Opposite polarity makes the match at lag 0 as negative as it can be, so the lag chosen
    // depends on the noise. Only the search range is checked: 144 samples, or 3 ms, either way.
    EXPECT_LT(std::abs(analyseCabMatch(ir, inverted, rate).lag), 145);
}

TEST(ServiceCabMatch, ShortOrSilentMixesGiveTheDefaultRecord)
{
    const auto ir = decayingIr(200);
    juce::AudioBuffer<float> seven(1, 7), silent(1, 500);
    seven.clear();
    // One non-zero sample keeps this mix from being silent, so its length alone has to rule it
    // out.
    seven.setSample(0, 0, 1.0f);
    silent.clear();
    for (const auto& m : { analyseCabMatch(seven, ir, rate), analyseCabMatch(ir, silent, rate),
                           analyseCabMatch(ir, ir, 0.0) })
    {
        EXPECT_FALSE(m.valid);
        EXPECT_EQ(m.lag, 0);
        EXPECT_EQ(m.levelGain, 1.0f);
    }

    CabMatch published;
    published.publish(analyseCabMatch(ir, ir, rate));
    EXPECT_TRUE(published.snapshot().valid);
    // Publishing an empty record must replace the valid one, or readers would keep seeing the old
    // match.
    published.publish({});
    EXPECT_FALSE(published.snapshot().valid);
}
