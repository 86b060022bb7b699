/*
 * Compares the magnitude transform with a plain summation, then its stepwise form with the
 * one-call form. A stepwise transform runs from start() through advance() until that returns true,
 * and then readMagnitudes() may fetch the bins.
 */
#include "engines/capture/MagnitudeFft.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

namespace
{
TEST(MagnitudeFft, MatchesADirectTransform)
{
    for (int order : { 3, 6, 10 })
    {
        const int n = 1 << order;
        // Real input needs the bins from 0 to half the rate inclusive: 5 for 8 samples.
        std::vector<float> x(static_cast<size_t>(n)), mags(static_cast<size_t>(n / 2 + 1));
        for (int i = 0; i < n; ++i)
            x[static_cast<size_t>(i)] =
                static_cast<float>(std::sin(0.37 * i) + 0.25 * std::cos(1.9 * i + 0.3) + (i % 7) * 0.01);
        virn::MagnitudeFft fft;
        fft.setOrder(order);
        fft.magnitudes(x.data(), mags.data());
        for (int k = 0; k <= n / 2; ++k)
        {
            std::complex<double> sum = 0.0;
            for (int i = 0; i < n; ++i)
                sum += static_cast<double>(x[static_cast<size_t>(i)]) * std::polar(1.0, -2.0 * M_PI * k * i / n);
            // The reference is summed in double precision. Rounding grows with the length, so the
            // tolerance does too: 0.0008 for 8 samples, about 0.1 for 1024.
            EXPECT_NEAR(mags[static_cast<size_t>(k)], std::abs(sum), 1e-4 * n) << order << " bin " << k;
        }
    }
}

// The transform in steps, whatever their size, gives what the transform at once gives, bit for
// bit; a new start forgets a transform left half done.
TEST(MagnitudeFft, InStepsGivesTheSameMagnitudes)
{
    const int order = 12, n = 1 << order;
    std::vector<float> x(static_cast<size_t>(n)), other(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
    {
        x[static_cast<size_t>(i)] = static_cast<float>(std::sin(0.011 * i * i) + 0.1 * std::cos(2.3 * i));
        other[static_cast<size_t>(i)] = static_cast<float>(std::cos(0.7 * i));
    }
    virn::MagnitudeFft fft;
    fft.setOrder(order);
    std::vector<float> atOnce(static_cast<size_t>(n / 2 + 1)), inSteps(atOnce.size());
    fft.magnitudes(x.data(), atOnce.data());
    for (const long long step : { 1LL, 7LL, 1000LL, 2049LL, fft.steps() - 1 })
    {
        // An unrelated signal is left a third done; remains of it would spoil the exact comparison
        // below.
        fft.start(other.data());
        fft.advance(fft.steps() / 3);
        fft.start(x.data());
        long long taken = 0;
        // The final, successful call is not added, so the sum may not exceed steps().
        while (!fft.advance(step))
            taken += step;
        EXPECT_LE(taken, fft.steps()) << step;
        // No magnitude is negative, so a bin left unwritten shows up.
        std::fill(inSteps.begin(), inSteps.end(), -1.0f);
        fft.readMagnitudes(inSteps.data(), 0, n / 2);
        EXPECT_EQ(inSteps, atOnce) << "steps of " << step;
    }
}
} // namespace
