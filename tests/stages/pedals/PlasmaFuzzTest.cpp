#include "stages/pedals/PlasmaFuzz.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;

double rmsDb(const std::vector<float>& x, size_t from)
{
    double e = 0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double)x[i] * x[i];
    return 10.0 * std::log10(e / (double)(x.size() - from) + 1e-30);
}

std::vector<float> sine(double hz, float amplitude, size_t n)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float)std::sin(2.0 * M_PI * hz * (double)i / rate);
    return v;
}

double playDb(bool legacy, PlasmaFuzz::Knobs k, float amplitude, double hz = 196.0)
{
    PlasmaFuzz fuzz;
    fuzz.prepare(rate);
    auto x = sine(hz, amplitude, 48000);
    fuzz.process(x.data(), (int)x.size(), k, legacy);
    return rmsDb(x, 24000);
}
} // namespace

TEST(PlasmaFuzz, SilenceInSilenceOutInBothVoicings)
{
    for (const bool legacy : { true, false })
        for (const float starve : { 0.0f, 1.0f })
        {
            PlasmaFuzz fuzz;
            fuzz.prepare(rate);
            std::vector<float> x(24000, 0.0f);
            fuzz.process(x.data(), (int)x.size(), { 1.0f, 0.5f, 1.0f, starve, true }, legacy);
            for (float v : x)
                ASSERT_EQ(v, 0.0f) << legacy << " " << starve;
        }
}

// A fuzz: once the stages saturate the output barely follows the input level, at a few fuzz
// settings, in both voicings; and it stays bounded.
TEST(PlasmaFuzz, TransferCurveSaturates)
{
    for (const bool legacy : { true, false })
        for (const float f : { 0.3f, 0.65f, 1.0f })
        {
            const PlasmaFuzz::Knobs k { f, 0.6f, 0.5f, 0.0f, false };
            const double quiet = playDb(legacy, k, 0.05f), loud = playDb(legacy, k, 0.4f);
            EXPECT_LT(loud - quiet, 6.0) << legacy << " fuzz " << f; // 18 dB more input
            EXPECT_GT(loud, -40.0) << legacy << " fuzz " << f;
            EXPECT_LT(loud, 6.0) << legacy << " fuzz " << f;
        }
}

// Each 0.1 of level is 3 dB.
TEST(PlasmaFuzz, LevelKnobIsThreeDecibelsPerTenth)
{
    for (const bool legacy : { true, false })
    {
        const double a = playDb(legacy, { 0.65f, 0.6f, 0.4f, 0.0f, false }, 0.2f);
        const double b = playDb(legacy, { 0.65f, 0.6f, 0.6f, 0.0f, false }, 0.2f);
        EXPECT_NEAR(b - a, 6.0, 0.05) << legacy;
    }
}

// fzBass adds twice the 110 Hz fourth-order low-pass of the dry input: at 30 Hz, below the
// fuzz's own high-passes, the difference is the dry signal doubled times the output gain.
TEST(PlasmaFuzz, BassKeepAddsTheCleanLowEnd)
{
    const float amp = 0.001f;
    PlasmaFuzz with, without;
    with.prepare(rate);
    without.prepare(rate);
    auto a = sine(30.0, amp, 96000), b = a;
    with.process(a.data(), (int)a.size(), { 0.65f, 0.6f, 0.5f, 0.0f, true }, false);
    without.process(b.data(), (int)b.size(), { 0.65f, 0.6f, 0.5f, 0.0f, false }, false);
    std::vector<float> diff(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        diff[i] = a[i] - b[i];
    const double gainDb = 20.0 * std::log10(0.0901) + (30.0 * 0.5 - 22.0);
    const double lp = 1.0 / std::sqrt(1.0 + std::pow(30.0 / 110.0, 8.0)); // 4th-order Butterworth
    const double expected = 20.0 * std::log10(2.0 * amp * lp / std::sqrt(2.0)) + gainDb;
    EXPECT_NEAR(rmsDb(diff, 48000), expected, 0.3);
}
