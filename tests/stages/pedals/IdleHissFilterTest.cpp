#include "stages/pedals/IdleHissFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// Deterministic white noise (a linear congruential generator) at an RMS level in dB.
struct Noise
{
    std::uint32_t state = 12345u;
    float next(float rmsDb)
    {
        state = state * 1664525u + 1013904223u;
        const float u = (float)(state >> 8) / 16777216.0f * 2.0f - 1.0f; // uniform, RMS 1/sqrt(3)
        return u * std::sqrt(3.0f) * std::pow(10.0f, rmsDb / 20.0f);
    }
};

struct HissRig
{
    IdleHissFilter filter;
    Noise noise;
    double phase = 0.0;
    HissRig() { filter.prepare(rate); }

    // Plays `seconds` of hiss at -70 dB, plus a 220 Hz note at `noteAmplitude`; returns the
    // filter's amount after each block.
    std::vector<float> play(double seconds, float noteAmplitude = 0.0f, std::vector<float>* out = nullptr)
    {
        std::vector<float> amounts;
        const int blocks = (int)(seconds * rate) / block;
        std::vector<float> clean(block), work(block);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                clean[(size_t)i] = noise.next(-70.0f) + noteAmplitude * (float)std::sin(phase);
                phase += 2.0 * M_PI * 220.0 / rate;
            }
            work = clean;
            filter.process(work.data(), clean.data(), block);
            amounts.push_back(filter.amount);
            if (out != nullptr)
                out->insert(out->end(), work.begin(), work.end());
        }
        return amounts;
    }
};

// Power above 3 kHz, by a crude first difference (a high-pass of slope 6 dB/oct).
double highBandPower(const std::vector<float>& x)
{
    double e = 0.0;
    for (size_t i = 1; i < x.size(); ++i)
        e += (double)(x[i] - x[i - 1]) * (x[i] - x[i - 1]);
    return e / (double)x.size();
}
} // namespace

// It does nothing until a floor is learnt, then on steady idle hiss it fades the low-pass in
// over about 150 ms (not sooner than 150 ms after playing stopped) and cuts the highs of the
// hiss; the first milliseconds of a new note throw it out again.
TEST(IdleHissFilter, LearnsTheFloorEngagesOnIdleAndLeavesOnPlaying)
{
    HissRig rig;
    const auto early = rig.play(0.5);
    for (float a : early)
        ASSERT_EQ(a, 0.0f);
    rig.play(3.0);
    ASSERT_TRUE(dsp::NoiseFloorTracker::known(rig.filter.fullTracker.floor));
    EXPECT_NEAR(rig.filter.fullTracker.floor, -70.0f, 2.0f);
    EXPECT_GT(rig.filter.amount, 0.99f);

    std::vector<float> filtered;
    rig.play(0.5, 0.0f, &filtered);

    // A note: within about a millisecond the filter is gone.
    const auto note = rig.play(0.1, 0.3f);
    EXPECT_LT(note[1], 0.05f) << "after " << 2 * block << " samples";
    for (size_t b = 1; b < note.size(); ++b)
        ASSERT_LT(note[b], 0.05f);

    // Idle again: held off for 150 ms, then in with about 150 ms.
    const auto idle = rig.play(1.0);
    const size_t holdBlocks = (size_t)(0.14 * rate) / block;
    for (size_t b = 0; b < holdBlocks; ++b)
        ASSERT_EQ(idle[b], 0.0f) << b;
    const size_t oneTau = (size_t)((0.15 + 0.15) * rate) / block;
    EXPECT_NEAR(idle[oneTau], 1.0f - std::exp(-1.0f), 0.12f);
    EXPECT_GT(idle.back(), 0.99f);

    // The hiss it leaves through is darker than what comes in.
    std::vector<float> in;
    Noise n;
    for (size_t i = 0; i < filtered.size(); ++i)
        in.push_back(n.next(-70.0f));
    EXPECT_LT(highBandPower(filtered), 0.1 * highBandPower(in));
}

// Standing aside (BASS MODE, VIRIVU BX) drops it at once.
TEST(IdleHissFilter, StandsAside)
{
    HissRig rig;
    rig.play(3.5);
    ASSERT_GT(rig.filter.amount, 0.9f);
    rig.filter.standAside();
    EXPECT_EQ(rig.filter.amount, 0.0f);
    EXPECT_EQ(rig.filter.idleHold, 0.0f);
}
