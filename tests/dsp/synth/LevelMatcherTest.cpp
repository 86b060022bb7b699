#include "dsp/synth/LevelMatcher.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// A deterministic broadband test signal (two tones and a sweep) at an amplitude.
std::vector<float> guitarLike(size_t n, float amplitude)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double)i / rate;
        v[i] = amplitude
               * (float)(0.5 * std::sin(2 * M_PI * 196.0 * t) + 0.3 * std::sin(2 * M_PI * 1250.0 * t)
                         + 0.2 * std::sin(2 * M_PI * (300.0 + 2000.0 * std::fmod(t, 1.0)) * t));
    }
    return v;
}

// Runs the matcher over the whole signals block by block.
void measure(LevelMatcher& m, const std::vector<float>& guitar, const std::vector<float>& synth, int patch,
             float offset = 0.0f)
{
    for (size_t at = 0; at + block <= guitar.size(); at += block)
    {
        const float* ref[] = { guitar.data() + at };
        m.process(ref, 1, synth.data() + at, synth.data() + at, block, patch, rate, offset);
    }
}
} // namespace

// The K-weighting at 48 kHz is the one ITU-R BS.1770 publishes.
TEST(LevelMatcher, KWeightingMatchesThePublishedCoefficients)
{
    LevelMatcher m { -7.24f };
    m.prepare(rate);
    EXPECT_NEAR(m.refShelf[0].b0, 1.53512485958697, 1e-5);
    EXPECT_NEAR(m.refShelf[0].b1, -2.69169618940638, 1e-5);
    EXPECT_NEAR(m.refShelf[0].b2, 1.19839281085285, 1e-5);
    EXPECT_NEAR(m.refShelf[0].a1, -1.69065929318241, 1e-5);
    EXPECT_NEAR(m.refShelf[0].a2, 0.73248077421585, 1e-5);
    EXPECT_NEAR(m.procHighPassR.a1, -1.99004745483398, 1e-5);
    EXPECT_NEAR(m.procHighPassR.a2, 0.99007225036621, 1e-5);
}

// A synth as loud as the guitar: the gain settles where the applied level is 1, for the
// after-cab matcher (offset -7.24) and the pre-amp one (-20); patch 3's trim lowers the gain by
// its 10.46 dB; a level difference is matched dB for dB.
TEST(LevelMatcher, SettlesOnTheLoudnessDifferenceAndThePatchTrim)
{
    const auto guitar = guitarLike(48000 * 20, 0.2f);
    struct Case
    {
        float target;
        int patch;
        float synthGain;
        float expectedGainDb;
    };
    const Case cases[] = {
        { -7.24f, 0, 1.0f, 7.24f },
        { -20.0f, 0, 1.0f, 15.0f }, // held at the 15 dB limit
        { -7.24f, 3, 1.0f, 7.24f - 10.46f },
        { -7.24f, 0, 0.5f, 7.24f + 6.0206f },
    };
    for (const auto& c : cases)
    {
        LevelMatcher m(c.target);
        m.prepare(rate);
        std::vector<float> synth(guitar);
        for (auto& s : synth)
            s *= c.synthGain;
        measure(m, guitar, synth, c.patch);
        EXPECT_NEAR(m.gainDb, c.expectedGainDb, 0.05) << c.target << " " << c.patch << " " << c.synthGain;
    }
    LevelMatcher same { -7.24f };
    same.prepare(rate);
    measure(same, guitar, guitar, 0);
    EXPECT_NEAR(same.level(), 1.0f, 0.01f);
}

// Silence on either side leaves everything as it was; the offset of the last call is kept.
TEST(LevelMatcher, SilenceUpdatesNothing)
{
    const auto guitar = guitarLike(48000 * 2, 0.2f);
    const std::vector<float> silence(guitar.size(), 0.0f);
    for (const bool silentSynth : { true, false })
    {
        LevelMatcher m { -7.24f };
        m.prepare(rate);
        measure(m, guitar, guitar, 0);
        measure(m, silence, silence, 0); // the filters ring out
        const float before = m.gainDb;
        const double ref = m.refPower, proc = m.procPower;
        if (silentSynth)
            measure(m, guitar, silence, 0, 3.0f);
        else
            measure(m, silence, guitar, 0, 3.0f);
        EXPECT_EQ(m.gainDb, before) << silentSynth;
        EXPECT_EQ(m.refPower, ref) << silentSynth;
        EXPECT_EQ(m.procPower, proc) << silentSynth;
        EXPECT_EQ(m.offsetDb, 3.0f);
    }
}

// The first measured block sets the powers at once; afterwards they follow a level step with a
// time constant of about 3 s, and the gain follows them with about 1.5 s.
TEST(LevelMatcher, FirstBlockJumpsLaterBlocksGlide)
{
    const auto guitar = guitarLike(48000 * 30, 0.2f);
    LevelMatcher m { -7.24f };
    m.prepare(rate);
    const float* ref[] = { guitar.data() };
    m.process(ref, 1, guitar.data(), guitar.data(), block, 0, rate, 0.0f);
    EXPECT_TRUE(m.initialised);
    EXPECT_GT(m.refPower, 0.0);
    EXPECT_NEAR(m.procPower / m.refPower, 1.0, 1e-6);

    LevelMatcher settled { -7.24f };
    settled.prepare(rate);
    measure(settled, std::vector<float>(guitar.begin(), guitar.begin() + 48000 * 15),
            std::vector<float>(guitar.begin(), guitar.begin() + 48000 * 15), 0);
    const float start = settled.gainDb; // 7.24
    std::vector<float> louder(guitar);
    for (auto& s : louder)
        s *= 2.0f; // 6 dB
    measure(settled, std::vector<float>(guitar.begin(), guitar.begin() + 48000 * 3),
            std::vector<float>(louder.begin(), louder.begin() + 48000 * 3), 0);
    const float moved = start - settled.gainDb;
    // Two cascaded first-order followers, the powers' (3 s) and the gain's (1.5 s), stepped per
    // 256-sample block: after 3 s the gain has moved 3.18 of the 6.02 dB.
    EXPECT_NEAR(moved, 3.18f, 0.25f);
}

// The host's block size must not move the match. A phrase of picked notes against a synth that
// swells in over 40 ms behind each pick: the first block after prepare is a sliver of the loudest
// part of the first attack, where the synth has barely begun. At every block size the gain 7.5 s
// in, and the powers behind it, are those of 32-sample blocks within 0.05 dB.
TEST(LevelMatcher, TheMatchDoesNotDependOnTheBlockSize)
{
    const size_t length = size_t(rate * 7.5);
    std::vector<float> guitar(length), synth(length);
    for (size_t i = 0; i < length; ++i)
    {
        const double t = double(i) / rate;
        const double age = std::fmod(t, 0.5);
        const double f = 196.0 * std::pow(2.0, double(int(t / 0.5) % 5) / 12.0);
        // A pick: a bright 3 ms transient over a decaying string.
        guitar[i] = float(0.4 * std::exp(-age / 0.3) * std::sin(2 * M_PI * f * age)
                          + 0.6 * std::exp(-age / 0.003) * std::sin(2 * M_PI * 3100.0 * age));
        synth[i] = float(0.3 * (1.0 - std::exp(-age / 0.04)) * std::exp(-age / 0.6) * std::sin(2 * M_PI * f * age));
    }
    const auto run = [&](int blockSize) {
        LevelMatcher m { -7.24f };
        m.prepare(rate);
        for (size_t at = 0; at < length; at += size_t(blockSize))
        {
            const int n = int(std::min(size_t(blockSize), length - at));
            const float* ref[] = { guitar.data() + at };
            m.process(ref, 1, synth.data() + at, synth.data() + at, n, 0, rate, 0.0f);
        }
        return m;
    };
    const auto small = run(32);
    for (const int blockSize : { 64, 97, 128, 512, 2048 })
    {
        const auto m = run(blockSize);
        EXPECT_NEAR(m.gainDb, small.gainDb, 0.05f) << blockSize;
        EXPECT_NEAR(10.0 * std::log10(m.refPower / m.procPower), 10.0 * std::log10(small.refPower / small.procPower),
                    0.05)
            << blockSize;
    }
}
