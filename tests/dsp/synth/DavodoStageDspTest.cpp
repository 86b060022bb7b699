/*
 * Runs steady sines and silence through the loudness matcher and the ensemble chorus and compares
 * the results with figures worked out beforehand. For the matcher, a helper feeds reference and
 * synth block by block, then the tests read the gain it has reached. For the chorus, they check
 * both the output samples and the internal sweep width and rate. Each case prepares a new object,
 * so no smoothing or delay state carries over.
 */
#include "dsp/modulation/EnsembleChorus.h"
#include "dsp/synth/LevelMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

std::vector<float> sine(double hz, float level, int n)
{
    std::vector<float> x((size_t)n);
    for (int i = 0; i < n; ++i)
        x[(size_t)i] = level * float(std::sin(2.0 * pi * hz * i / rate));
    return x;
}

// Blocks of 256 through the matcher; the reference is one channel.
void measure(LevelMatcher& m, const std::vector<float>& ref, const std::vector<float>& synth, int patch, double seconds)
{
    const int block = 256;
    for (int done = 0; done < int(seconds * rate); done += block)
    {
        // Jumps back to the start before a block could run past the end: with 48000 samples the
        // start stays below 47744. The reference sets the wrap, so the synth signal must be at
        // least as long.
        const size_t at = size_t(done) % (ref.size() - block);
        const float* r[1] = { ref.data() + at };
        m.process(r, 1, synth.data() + at, synth.data() + at, block, patch, rate, 0.0f);
    }
}

TEST(LevelMatcher, SettlesOnTheLoudnessDifferencePlusTrimAndOffsets)
{
    const auto guitar = sine(440.0, 0.2f, 48000);
    struct Case
    {
        const char* what;
        float synthLevel;
        int patch;
        double expectedGainDb;
    };
    // The expected gain is the loudness difference plus 7.24 dB (the constructor's offset with its
    // sign turned) plus the trim: patch 3 gives -3.22 dB. The last synth is about 46 dB too quiet
    // and would need some 53 dB, so it meets the limit.
    const Case cases[] = {
        { "as loud as the guitar", 0.2f, 0, 7.24 },                 // applied level exactly 1
        { "6 dB quieter", 0.1f, 0, 7.24 + 20.0 * std::log10(2.0) }, // raised by 6 dB more
        { "trimmed patch", 0.2f, 3, 7.24 - 10.46 },                 // GRANULAR's -10.46 dB trim
        { "far too quiet", 0.001f, 0, 15.0 },                       // held 15 dB from the offsets
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        LevelMatcher m(-7.24f);
        m.prepare(rate);
        measure(m, guitar, sine(440.0, c.synthLevel, 48000), c.patch, 20.0);
        EXPECT_NEAR(m.gainDb, c.expectedGainDb, 0.05);
    }
    LevelMatcher equal(-7.24f);
    equal.prepare(rate);
    measure(equal, guitar, guitar, 0, 20.0);
    EXPECT_NEAR(equal.level(), 1.0f, 0.01f);

    // Silence on either side leaves the gain alone; the first measured block sets the powers.
    const std::vector<float> silence(48000, 0.0f);
    for (const auto* pair : { &guitar, &silence })
    {
        LevelMatcher quiet(-7.24f);
        quiet.prepare(rate);
        measure(quiet, *pair, pair == &guitar ? silence : guitar, 0, 1.0);
        EXPECT_EQ(quiet.gainDb, 0.0f);
        EXPECT_FALSE(quiet.initialised);
    }
    LevelMatcher m(-7.24f);
    m.prepare(rate);
    // This runs exactly one block, as the loop rounds a part block up. The expected step is about
    // 0.026 dB, just over the tolerance, so a gain stuck at 0 still fails.
    measure(m, guitar, guitar, 0, 256.0 / rate);
    EXPECT_TRUE(m.initialised);
    // One block of 256 moves the gain by 256 / (1.5 rate) of the way.
    EXPECT_NEAR(m.gainDb, 7.24f * 256.0f / float(1.5 * rate), 0.02f);
}

TEST(DavodoStageChorus, MixZeroIsDryAndWidthKeepsThePitchExcursion)
{
    const int n = 4800;
    auto in = sine(330.0, 0.5f, n);
    {
        EnsembleChorus c;
        c.prepare(rate);
        auto l = in, r = in;
        float* ch[2] = { l.data(), r.data() };
        c.process(ch, 2, n, 0.25f, 0.45f, 0.0f);
        EXPECT_EQ(l, in);
        EXPECT_EQ(r, in);
    }
    struct Case
    {
        float rate, depth, widthMs;
    };
    // 9.5 / (2 pi f) ms capped at 3.5, times (0.97 depth + 0.03).
    const Case cases[] = {
        { 0.0f, 1.0f, 3.5f },
        { 1.0f, 1.0f, float(9.5 / (2.0 * pi * 6.4)) },
        { 0.0f, 0.0f, 3.5f * 0.03f },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.rate << " " << k.depth);
        EnsembleChorus c;
        c.prepare(rate);
        std::vector<float> x(48000 * 3, 0.1f);
        float* ch[1] = { x.data() };
        c.process(ch, 1, int(x.size()), k.rate, k.depth, 0.5f);
        // At 0.08 Hz the formula gives about 18.9 ms and the cap holds it at 3.5; at 6.4 Hz it
        // gives about 0.236 ms.
        EXPECT_NEAR(c.width, k.widthMs, 0.002f);
        EXPECT_NEAR(c.increment * rate, 0.08 * std::pow(80.0, k.rate), 1e-3);
    }

    // Mono touches channel 0 alone; the wet signal is really there.
    EnsembleChorus c;
    c.prepare(rate);
    auto l = in;
    std::vector<float> untouched(n, 7.0f);
    float* ch[2] = { l.data(), untouched.data() };
    c.process(ch, 1, n, 0.25f, 0.45f, 1.0f);
    EXPECT_EQ(untouched, std::vector<float>(n, 7.0f));
    double diff = 0.0;
    for (int i = 0; i < n; ++i)
        diff += std::abs(l[(size_t)i] - in[(size_t)i]);
    EXPECT_GT(diff / n, 0.01);
}

} // namespace
