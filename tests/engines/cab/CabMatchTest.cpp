// The cab A/B match analysis on synthetic IRs, checked against a direct DFT written here.
#include "engines/cab/CabMatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <thread>
#include <vector>

using namespace virn;

namespace
{

constexpr double rate = 48000.0;

// The noise comes from a fixed seed, so two calls with the same seed draw the same values:
// changing only the delay or the gain gives an exact shifted or scaled copy, which is what the lag
// and level tests rely on. A different seed gives an unrelated response with the same decay.
juce::AudioBuffer<float> decayingIr(int length, int delay = 0, float gain = 1.0f, int seed = 3)
{
    juce::AudioBuffer<float> ir(1, length + delay);
    // The loop below starts writing at the delay, so the samples before it hold silence only
    // because of this clear.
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
    // Bins run from 0 to n / 2 without doubling for the negative frequencies. At n = 1024 they are
    // 46.875 Hz apart, so a band of 200 to 5000 Hz takes bins 5 (234.4 Hz) to 106 (4968.75 Hz).
    for (int k = 0; k <= n / 2; ++k)
    {
        const double f = k * rate / n;
        if (f < lo || f > hi)
            continue;
        // Zero padding adds nothing to the sum, so only the real samples are visited; the padded
        // length enters through n in the phase.
        std::complex<double> acc;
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
    const double reference = bandEnergyReference(ir, n, 200.0, 5000.0);
    EXPECT_NEAR(m.bandEnergyA, reference, reference * 1e-3);
    EXPECT_NEAR(m.bandEnergyB, reference, reference * 1e-3);
    // With the same mix on both sides each bin is multiplied by its own conjugate, so the cross
    // term equals the energy.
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
    const auto m = analyseCabMatch(half, ir, rate);
    // The gain is the one that brings cab B to cab A's level: A is half as loud here, so B is to
    // be halved.
    EXPECT_NEAR(m.levelGain, 0.5f, 1e-3f);
    EXPECT_NEAR(m.correlation, 1.0f, 1e-3f);

    // The level ratios are 0.001 one way and 1000 the other, well outside the range of 0.125 to 8.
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
    // A polarity flip has no lag of its own to expect, so only the search span is checked:
    // anything from -144 to 144 passes.
    EXPECT_LT(std::abs(analyseCabMatch(ir, inverted, rate).lag), 145);
}

TEST(ServiceCabMatch, ShortOrSilentMixesGiveTheDefaultRecord)
{
    const auto ir = decayingIr(200);
    juce::AudioBuffer<float> seven(1, 7), silent(1, 500);
    seven.clear();
    // One full-scale sample keeps this mix from being silent, so its length alone has to cause the
    // rejection.
    seven.setSample(0, 0, 1.0f);
    silent.clear();
    for (const auto& m :
         { analyseCabMatch(seven, ir, rate), analyseCabMatch(ir, silent, rate), analyseCabMatch(ir, ir, 0.0) })
    {
        EXPECT_FALSE(m.valid);
        EXPECT_EQ(m.lag, 0);
        EXPECT_EQ(m.levelGain, 1.0f);
    }

    CabMatch published;
    published.publish(analyseCabMatch(ir, ir, rate));
    EXPECT_TRUE(published.snapshot().valid);
    published.publish({});
    EXPECT_FALSE(published.snapshot().valid);
}

namespace
{

// Every field of record k carries k, so a record mixed from two publishes shows.
CabMatchValues numbered(int k)
{
    // The values stay exact in float for the numbers used here (99999.5 fits in 24 bits), so
    // records can be compared with ==.
    CabMatchValues v;
    const float f = float(k);
    v.lag = k;
    v.levelGain = f + 0.5f;
    v.bandEnergyA = f + 1.0f;
    v.bandEnergyB = f + 2.0f;
    v.bandCross = f + 3.0f;
    v.correlation = f + 4.0f;
    v.notchDb = -f;
    v.notchHz = f + 5.0f;
    // The flag follows the parity of k, which ties it to the record's number as well.
    v.valid = (k & 1) != 0;
    v.lowEnergyA = f + 6.0f;
    v.lowEnergyB = f + 7.0f;
    v.lowCross = f + 8.0f;
    v.weightedEnergyA = f + 9.0f;
    v.weightedEnergyB = f + 10.0f;
    v.weightedCross = f + 11.0f;
    return v;
}

bool isWhole(const CabMatchValues& v)
{
    // The lag serves as the key: the whole record is rebuilt from it, and a field left over from
    // another publish differs.
    const auto expected = numbered(v.lag);
    return v.levelGain == expected.levelGain && v.bandEnergyA == expected.bandEnergyA
           && v.bandEnergyB == expected.bandEnergyB && v.bandCross == expected.bandCross
           && v.correlation == expected.correlation && v.notchDb == expected.notchDb && v.notchHz == expected.notchHz
           && v.valid == expected.valid && v.lowEnergyA == expected.lowEnergyA && v.lowEnergyB == expected.lowEnergyB
           && v.lowCross == expected.lowCross && v.weightedEnergyA == expected.weightedEnergyA
           && v.weightedEnergyB == expected.weightedEnergyB && v.weightedCross == expected.weightedCross;
}

} // namespace

TEST(ServiceCabMatch, TheAudioThreadNeverSeesAHalfPublishedRecord)
{
    CabMatch published;
    // A whole record is in place before the writers start, so the reader can't meet an unnumbered
    // one.
    published.publish(numbered(0));
    std::atomic<bool> stop { false };
    auto writer = [&](int first) {
        // One writer publishes odd numbers and the other even ones; 100000 is even, so the wrap
        // keeps them apart.
        for (int k = first; !stop.load(); k += 2)
            published.publish(numbered(k % 100000));
    };
    std::thread one(writer, 1), two(writer, 2); // overlapping publishers take turns

    CabMatchValues last = numbered(0);
    long whole = 0, skipped = 0, torn = 0;
    // A fixed number of reads with enough of them whole, however fast the machine is.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (long reads = 0; (reads < 2000000 || whole < 1000) && std::chrono::steady_clock::now() < giveUp; ++reads)
    {
        // The copy starts as the last whole record, so a read that fails after touching any field
        // shows up below.
        CabMatchValues v = last;
        if (published.read(v))
        {
            ++whole;
            torn += isWhole(v) ? 0 : 1;
            last = v;
        }
        else
        {
            ++skipped;
            torn += isWhole(v) && v.lag == last.lag ? 0 : 1; // a skipped read leaves the copy alone
        }
    }
    // The writers loop until this is set, so it has to come before the joins. After them nothing
    // is publishing, and the final snapshot must be whole.
    stop = true;
    one.join();
    two.join();
    EXPECT_GE(whole, 1000);
    EXPECT_EQ(torn, 0) << whole << " whole reads, " << skipped << " skipped";
    EXPECT_TRUE(isWhole(published.snapshot()));
}
