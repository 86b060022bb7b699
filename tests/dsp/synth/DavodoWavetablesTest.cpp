/*
 * Transforms each stored wavetable cycle back into harmonics and compares them with the recipe it
 * was built from, at every band-limited level. The first test takes its expected amplitudes from
 * the recipe function itself, so it would not notice a wrong recipe. The second test closes that
 * gap by pinning single amplitudes to fixed numbers.
 */
#include "dsp/synth/DavodoWavetables.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

namespace
{

// The magnitudes of the 1024 harmonics of one stored cycle, by the framework's FFT.
std::vector<double> harmonicMagnitudes(const float* cycle)
{
    // Order 11 means 2048 points, one whole cycle, so bin h is exactly harmonic h and no window is
    // needed. The transform works in place and needs twice that many floats; real and imaginary
    // parts come back interleaved.
    juce::dsp::FFT fft(11);
    std::vector<float> work(2 * 2048, 0.0f);
    std::copy(cycle, cycle + 2048, work.begin());
    fft.performRealOnlyForwardTransform(work.data(), true);
    std::vector<double> mag(1025);
    for (int h = 0; h <= 1024; ++h)
        mag[(size_t)h] = std::hypot(work[(size_t)(2 * h)], work[(size_t)(2 * h + 1)]);
    return mag;
}

TEST(DavodoWavetables, EveryLevelStaysBelowItsBandLimitAndFollowsItsRecipe)
{
    const float* set = DavodoWavetables::shared();
    constexpr double pi = 3.14159265358979323846;
    for (int t = 0; t < DavodoWavetables::tableCount; ++t)
        for (int m = 0; m < DavodoWavetables::levelCount; ++m)
        {
            SCOPED_TRACE("table " + std::to_string(t) + " level " + std::to_string(m));
            const float* cycle = DavodoWavetables::level(set, t, m);
            // The extra sample repeats the first, so interpolation after sample 2047 needs no
            // wrap.
            EXPECT_EQ(cycle[2048], cycle[0]);
            float peak = 0.0f;
            for (int k = 0; k < 2048; ++k)
                peak = std::max(peak, std::abs(cycle[k]));
            EXPECT_NEAR(peak, 1.0f, 1e-6f) << "normalised, and never silent";

            const int n = DavodoWavetables::harmonicsOfLevel(m);
            const auto mag = harmonicMagnitudes(cycle);
            double inBand = 0.0, above = 0.0;
            for (int h = 1; h <= 1024; ++h)
                (h <= n ? inBand : above) += mag[(size_t)h] * mag[(size_t)h];
            EXPECT_LT(above, 1e-10 * inBand) << "energy above harmonic " << n;
            EXPECT_LT(mag[0], 1e-3 * std::sqrt(inBand)) << "no offset";

            // Relative harmonic levels: the recipe's amplitude times the taper near the limit.
            auto expected = [&](int h) {
                const double r = double(h) / n;
                const double w = (r < 0.7 || h == 1) ? 1.0 : 0.5 + 0.5 * std::cos((r - 0.7) * pi / 0.3);
                return double(DavodoWavetables::harmonicAmplitude(t, h)) * w;
            };
            // Peak normalising hides the absolute scale, so harmonics are compared relative to the
            // first. That is why the taper leaves harmonic 1 alone: with n = 1 its weight would be
            // 0 and this would divide by zero. With n = 10, harmonic 8 is weighted 0.75 and
            // harmonic 10 is weighted 0.
            const double scale = mag[1] / expected(1);
            for (int h = 1; h <= std::min(n, 40); ++h)
                EXPECT_NEAR(mag[(size_t)h] / scale, expected(h), 2e-5 + 1e-4 * expected(h)) << "harmonic " << h;
        }
}

TEST(DavodoWavetables, RecipesGiveTheirCharacteristicSpectra)
{
    EXPECT_FLOAT_EQ(DavodoWavetables::harmonicAmplitude(0, 4), 0.25f);
    EXPECT_EQ(DavodoWavetables::harmonicAmplitude(1, 2), 0.0f);
    EXPECT_NEAR(DavodoWavetables::harmonicAmplitude(3, 4), 0.0f, 1e-6f) << "every fourth harmonic missing";
    EXPECT_EQ(DavodoWavetables::harmonicAmplitude(5, 3), 0.0f);
    EXPECT_NEAR(DavodoWavetables::harmonicAmplitude(5, 9), 0.15f, 1e-6f);
    EXPECT_EQ(DavodoWavetables::harmonicAmplitude(6, 7), 0.0f);
    EXPECT_NEAR(DavodoWavetables::harmonicAmplitude(6, 3), 0.32f * 0.45f, 1e-6f);
    EXPECT_NEAR(DavodoWavetables::harmonicAmplitude(7, 4), 0.0125f, 1e-7f);
}

} // namespace
