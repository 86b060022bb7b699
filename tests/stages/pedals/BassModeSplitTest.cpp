#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "stages/pedals/BassModeSplit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

struct SplitRig
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    BassModeSplit split { params.resolver() };
    juce::AudioBuffer<float> host { 2, block };
    SplitRig() { split.prepare(rate, block); }

    // Plays x through the split; returns the high band and the sum of both bands.
    void run(std::vector<float>& high, std::vector<float>& sum)
    {
        sum.assign(high.size(), 0.0f);
        for (size_t at = 0; at + block <= high.size(); at += block)
        {
            ChainBlock b { renderer, host };
            b.numSamples = block;
            b.mono = high.data() + at;
            split.process(b);
            for (int i = 0; i < block; ++i)
                sum[at + (size_t)i] = high[at + (size_t)i] + (split.active() ? split.lowBand()[i] : 0.0f);
        }
    }
};

double rms(const std::vector<float>& x, size_t from)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double)x[i] * x[i];
    return std::sqrt(e / (double)(x.size() - from));
}

std::vector<float> sine(double hz, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = 0.1f * (float)std::sin(2.0 * M_PI * hz * (double)i / rate);
    return v;
}
} // namespace

// The two bands of the crossover sum back to the input's magnitude at every frequency (a
// fourth-order split: the sum is an all-pass), with the compressor's blend at 0, at both design
// forms (120 Hz is bilinear at 48 kHz, 3 kHz matched); the high band alone drops the lows.
TEST(BassModeSplit, BandsSumBackToTheInput)
{
    for (const float xover : { 120.0f, 3000.0f })
        for (const double hz : { 40.0, 120.0, 500.0, 3000.0, 8000.0 })
        {
            SplitRig rig;
            rig.params.set("bassOn", 1.0f);
            rig.params.set("bxComp", 0.0f);
            rig.params.set("bxXover", xover);
            auto x = sine(hz, 48000);
            auto high = x;
            std::vector<float> sum;
            rig.run(high, sum);
            // The bilinear pair is an exact all-pass; the matched pair only approximates its
            // analogue prototype near the top of the band, within half a decibel.
            const double tolerance = xover >= rate / 24.0 ? 0.5 : 0.1;
            EXPECT_NEAR(20.0 * std::log10(rms(sum, 24000) / rms(x, 24000)), 0.0, tolerance) << xover << " " << hz;
            if (hz <= xover / 3.0)
            {
                EXPECT_LT(rms(high, 24000), 0.1 * rms(x, 24000)) << xover << " " << hz;
            }
        }
}

// Off: the ramp brings the full signal back over 30 ms, then the filters are reset once and
// the signal is untouched; a crossover move follows a quarter of the way per block.
TEST(BassModeSplit, SwitchingOffAndCrossoverGlide)
{
    SplitRig rig;
    rig.params.set("bassOn", 1.0f);
    rig.params.set("bxXover", 120.0f);
    auto x = sine(200.0, block * 20);
    auto y = x;
    std::vector<float> sum;
    rig.run(y, sum);
    EXPECT_FLOAT_EQ(rig.split.designedHz(), 120.0f);
    rig.params.set("bxXover", 400.0f);
    y = sine(200.0, block);
    rig.run(y, sum);
    EXPECT_NEAR(rig.split.designedHz(), 120.0f + 0.25f * 280.0f, 1e-3f);

    rig.params.set("bassOn", 0.0f);
    y = sine(200.0, block * 20);
    rig.run(y, sum);
    EXPECT_FALSE(rig.split.active());
    EXPECT_LT(rig.split.designedHz(), 0.0f);
    auto z = sine(200.0, block * 4);
    const auto original = z;
    rig.run(z, sum);
    EXPECT_EQ(z, original);
}

namespace
{
int latencyOf(const void* samples) noexcept { return *static_cast<const int*>(samples); }

// The split in front of the board and its recombination after the cab, with nothing between.
struct RoundTrip
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    BassModeSplit split { params.resolver() };
    juce::AudioBuffer<float> host { 2, block };
    int latency = 0;
    std::atomic<int> pedals { 0 };
    std::vector<std::pair<float, float>> pairs; // the bass amount pair of each block
    RoundTrip()
    {
        split.setLatencySource(&latencyOf, &latency, &pedals);
        split.prepare(rate, block);
        split.recombination.prepare(rate, block);
    }
    void run(std::vector<float>& x)
    {
        for (size_t at = 0; at + block <= x.size(); at += block)
        {
            ChainBlock b { renderer, host };
            b.numSamples = block;
            b.mono = x.data() + at;
            split.process(b);
            split.recombination.process(b);
            pairs.emplace_back(b.lowBandAmount, b.lowBandAmountPrevious);
        }
    }
};
} // namespace

// Split and recombination with the low band at unity (`bxLow` 30/36) and no DI: the chain gets
// its input's magnitude back at every frequency; a chain latency delays the returning low band by
// exactly that many samples, the amp's and the pedal captures' together.
TEST(BassModeSplit, RecombinationRestoresTheInputAfterTheChainLatency)
{
    for (const double hz : { 40.0, 120.0, 500.0, 3000.0 })
    {
        RoundTrip rig;
        rig.params.set("bassOn", 1.0f);
        rig.params.set("bxComp", 0.0f);
        rig.params.set("bxLow", 30.0f / 36.0f);
        rig.params.set("bxDi", 0.0f);
        auto x = sine(hz, 48000);
        auto y = x;
        rig.run(y);
        EXPECT_NEAR(20.0 * std::log10(rms(y, 24000) / rms(x, 24000)), 0.0, 0.1) << hz;
    }

    const auto lowResponse = [](int amp, int pedals) {
        RoundTrip rig;
        rig.latency = amp;
        rig.pedals = pedals;
        rig.params.set("bassOn", 1.0f);
        rig.params.set("bxComp", 0.0f);
        rig.params.set("bxLow", 30.0f / 36.0f);
        rig.params.set("bxDi", 0.0f);
        std::vector<float> warm(block * 20, 0.0f);
        rig.run(warm);
        std::vector<float> pulse(block * 8, 0.0f);
        pulse[0] = 1.0f;
        auto high = pulse;
        RoundTrip only; // the high band alone, from the same split
        only.params.set("bassOn", 1.0f);
        only.params.set("bxComp", 0.0f);
        only.params.set("bxLow", 0.0f);
        only.params.set("bxDi", 0.0f);
        only.run(warm);
        only.run(high);
        rig.run(pulse);
        std::vector<float> low(pulse.size());
        for (size_t i = 0; i < low.size(); ++i)
            low[i] = pulse[i] - high[i];
        return low;
    };
    const auto direct = lowResponse(0, 0);
    const auto delayed = lowResponse(40, 24);
    for (size_t i = 64; i < direct.size(); ++i)
        ASSERT_NEAR(delayed[i], direct[i - 64], 1e-6f) << i;
    for (size_t i = 0; i < 64; ++i)
        ASSERT_EQ(delayed[i], 0.0f) << i;
}

// The bass amp's link: the low band follows the amp's voice (+5.5 dB at the centre of `bxLow`) and
// takes the amp's output gain, measured on a 30 Hz tone that lives in the low band.
TEST(BassModeSplit, BassLinkScalesTheRecombinedLowBand)
{
    static float linkGain = 0.5f;
    static bool linkOn = true;
    const auto levelDb = [](bool withLink, float knob) {
        RoundTrip rig;
        linkOn = withLink;
        rig.split.setBassLinkSource([](const void*, float& gain) noexcept {
            gain = linkGain;
            return linkOn;
        });
        rig.params.set("bassOn", 1.0f);
        rig.params.set("bxComp", 0.0f);
        rig.params.set("bxLow", knob);
        rig.params.set("bxDi", 0.0f);
        auto x = sine(30.0, 96000);
        auto y = x;
        rig.run(y);
        return 20.0 * std::log10(rms(y, 48000) / rms(x, 48000));
    };
    EXPECT_NEAR(levelDb(false, 30.0f / 36.0f), 0.0, 0.2);
    EXPECT_NEAR(levelDb(true, 0.5f), 5.5 + 20.0 * std::log10(0.5), 0.2);
    EXPECT_NEAR(levelDb(true, 0.75f), 6.0 + 5.5 + 20.0 * std::log10(0.5), 0.2);
    EXPECT_LT(levelDb(true, 0.0f), -30.0);
}

// The amount pair the time effects read: the first block after prepare gives both members the
// current amount; later blocks give this block's and the previous one's; off, 0 at rest.
TEST(BassModeSplit, AmountPairForTheTimeEffects)
{
    RoundTrip rig;
    rig.params.set("bassOn", 1.0f);
    auto x = sine(200.0, block * 20);
    rig.run(x);
    ASSERT_GE(rig.pairs.size(), 3u);
    EXPECT_EQ(rig.pairs[0].first, rig.pairs[0].second);
    EXPECT_GT(rig.pairs[0].first, 0.0f);
    EXPECT_EQ(rig.pairs[1].second, rig.pairs[0].first);
    EXPECT_EQ(rig.pairs.back().first, 1.0f);
    rig.params.set("bassOn", 0.0f);
    rig.pairs.clear();
    auto y = sine(200.0, block * 20);
    rig.run(y);
    EXPECT_EQ(rig.pairs.back().first, 0.0f);
    EXPECT_EQ(rig.pairs.back().second, 0.0f);
}

// In BASS MODE the octave plays in front of the crossover, once per block; without BASS MODE, or
// in the KEYS pedal pass, it does not.
TEST(BassModeSplit, OctavePlaysInFrontOfTheCrossoverInBassMode)
{
    struct Octave : BassModeSplit::Octave
    {
        int runs = 0;
        void runBassModeOctave(ChainBlock&) noexcept override { ++runs; }
    } octave;
    SplitRig rig;
    rig.split.setOctave(&octave);
    auto x = sine(200.0, block * 4);
    std::vector<float> sum;
    rig.run(x, sum);
    EXPECT_EQ(octave.runs, 0);
    rig.params.set("bassOn", 1.0f);
    rig.run(x, sum);
    EXPECT_EQ(octave.runs, 4);
    ChainBlock keys { rig.renderer, rig.host };
    keys.numSamples = block;
    keys.mono = x.data();
    keys.keysPedalPass = true;
    rig.split.process(keys);
    EXPECT_EQ(octave.runs, 4);
    EXPECT_TRUE(keys.notInBassMode);
}
