/*
 * Compares a fast real transform with direct sums written from the definition. The transform has
 * its bins at half-integer frequencies, so n real samples give n/2 complex bins and no separate
 * bin for zero or half the rate. The tests cover the factoring of the size, accuracy both ways,
 * the plan for one large size and the scale of a single tone.
 */
#include "dsp/reverb/RealFft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

namespace
{
using virn::dsp::RealFft;
constexpr double pi = 3.14159265358979323846;

std::vector<std::complex<double>> naiveForward(const std::vector<float>& x)
{
    const size_t n = x.size();
    std::vector<std::complex<double>> X(n / 2);
    for (size_t k = 0; k < n / 2; ++k)
        for (size_t p = 0; p < n; ++p)
            X[k] += double(x[p]) * std::polar(1.0, -2.0 * pi * (double(k) + 0.5) * double(p) / double(n));
    return X;
}

// n x the signal whose odd-frequency spectrum is X (the signal is real).
std::vector<double> naiveInverseTimesN(const std::vector<std::complex<float>>& X, size_t n)
{
    std::vector<double> x(n);
    for (size_t p = 0; p < n; ++p)
    {
        double s = 0.0;
        // For a real signal the bins in the upper half mirror these as conjugates, so twice the
        // real part accounts for both. There is no division by n, hence the factor n in the
        // result.
        for (size_t k = 0; k < n / 2; ++k)
            s += 2.0
                 * (std::complex<double>(X[k]) * std::polar(1.0, 2.0 * pi * (double(k) + 0.5) * double(p) / double(n)))
                       .real();
        x[p] = s;
    }
    return x;
}

std::vector<float> noise(size_t n, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (auto& v : x)
        v = d(g);
    return x;
}
} // namespace

// Sizes across every branch of the plan: a single power-of-two transform (radix-2 first pass or
// pure radix-4), odd rows of one point, radix-3, radix-5 and direct-DFT columns.
TEST(RealFft, ForwardAndInverseMatchTheNaiveTransformForATableOfSizes)
{
    struct Case
    {
        size_t n, n1, n2;
    };
    // n1 is the power of two and n2 the odd part of the n/2 bins: 120 samples give 60 bins, which
    // is 4 times 15.
    const Case cases[] = { { 2, 1, 1 },    { 8, 4, 1 },     { 16, 8, 1 },    { 64, 32, 1 },    { 30, 1, 15 },
                           { 28, 2, 7 },   { 24, 4, 3 },    { 40, 4, 5 },    { 96, 16, 3 },    { 160, 16, 5 },
                           { 120, 4, 15 }, { 512, 256, 1 }, { 768, 128, 3 }, { 1280, 128, 5 }, { 6144, 1024, 3 } };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.n);
        RealFft fft;
        fft.setSize(c.n);
        EXPECT_EQ(fft.powerOfTwoFactor(), c.n1);
        EXPECT_EQ(fft.oddFactorOfBins(), c.n2);

        const auto x = noise(c.n, unsigned(c.n));
        std::vector<std::complex<float>> X(c.n / 2);
        fft.forward(x.data(), X.data());
        const auto reference = naiveForward(x);
        // Errors are measured against the largest bin, so a bin that happens to be small does not
        // fail on ordinary float rounding.
        double scale = 0.0;
        for (auto& v : reference)
            scale = std::max(scale, std::abs(v));
        for (size_t k = 0; k < c.n / 2; ++k)
            ASSERT_NEAR(std::abs(std::complex<double>(X[k]) - reference[k]) / scale, 0.0, 2e-5) << "bin " << k;

        std::vector<float> back(c.n);
        fft.inverse(X.data(), back.data());
        // Both inverses start from the same computed spectrum, so errors of the forward transform
        // do not count against the inverse.
        const auto referenceBack = naiveInverseTimesN(X, c.n);
        for (size_t p = 0; p < c.n; ++p)
        {
            // The output is n times the signal, so the tolerance grows with n. The next check
            // divides by n to confirm the round trip.
            ASSERT_NEAR(back[p], referenceBack[p], 2e-5 * double(c.n) * 2.0) << "sample " << p;
            ASSERT_NEAR(back[p] / double(c.n), x[p], 2e-4) << "sample " << p;
        }
    }
}

TEST(RealFft, PlansTheSpectralProcessorSizeInRowsAndRadixThreeColumns)
{
    RealFft fft;
    fft.setSize(6144);
    const auto& plan = fft.plan();
    // Stops the test here if the count differs, because the checks below index into the plan.
    ASSERT_EQ(plan.size(), 6u);
    const int kinds[] = { 2, 6, 7, 7, 8, 10 };
    for (size_t i = 0; i < plan.size(); ++i)
        EXPECT_EQ(plan[i].kind, kinds[i]);
    // The 3072 bins are worked as three rows of 1024 points, so the second and third rows begin at
    // 1024 and 2048.
    EXPECT_EQ(plan[2].offset, 1024u);
    EXPECT_EQ(plan[3].offset, 2048u);
}

TEST(RealFft, AHalfBinCosineLandsInItsOwnBinAtHalfTheFrameLength)
{
    const size_t n = 6144, k0 = 100;
    std::vector<float> x(n);
    for (size_t p = 0; p < n; ++p)
        x[p] = float(std::cos(2.0 * pi * (double(k0) + 0.5) * double(p) / double(n)));
    RealFft fft;
    fft.setSize(n);
    std::vector<std::complex<float>> X(n / 2);
    fft.forward(x.data(), X.data());
    // A cosine is two exponentials of half its amplitude. One falls in bin 100 and sums to n/2 =
    // 3072; its mirror image lies in the upper half, which is not stored.
    EXPECT_NEAR(X[k0].real(), n / 2.0, 0.05);
    EXPECT_NEAR(X[k0].imag(), 0.0, 0.05);
    for (size_t k = 0; k < n / 2; ++k)
    {
        if (k == k0)
            continue;
        // 100.5 cycles per frame match bin 100 exactly, so the other bins cancel and only rounding
        // remains.
        ASSERT_LT(std::abs(X[k]), 0.05) << k;
    }
}
