/*
 * Checks the real transform first against the discrete Fourier sum worked out in double precision,
 * then each vector path against the portable one. A forward transform of n floats gives n / 2 + 1
 * complex bins, and the inverse takes those bins back to n floats. Tolerances grow with the size,
 * since rounding error does too. Both tests draw their signals from fixed seeds derived from n.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ModelTestSupport.h"
#include "model/cpu_features.h"
#include "model/real_fft.h"

namespace
{
TEST(RealFft, MatchesTheDefinitionAndInvertsExactly)
{
    for (int n : { 4, 8, 16, 64, 256, 1024, 4096, 16384 })
    {
        nam::RealFft fft(n);
        const auto x = virn_test::random_signal(static_cast<size_t>(n), static_cast<uint32_t>(n));
        std::vector<std::complex<float>> bins(static_cast<size_t>(n / 2 + 1));
        fft.forward(x.data(), bins.data());
        // The sum below costs n steps for each bin, so sizes above 1024 are checked at 40 bins
        // instead of all of them.
        const int checked_bins = n <= 1024 ? n / 2 + 1 : 40;
        for (int k = 0; k < checked_bins; ++k)
        {
            // The stride of 397 spreads those bins over the spectrum: at n = 4096 there are 2049
            // bins, and k = 6 gives 2382 % 2049 = 333.
            const int kk = n <= 1024 ? k : (k * 397) % (n / 2 + 1);
            // The sum has a negative exponent and no scale factor, which fixes the sign and
            // scaling that forward must use.
            std::complex<double> s = 0.0;
            for (int t = 0; t < n; ++t)
                s += static_cast<double>(x[static_cast<size_t>(t)]) * std::polar(1.0, -2.0 * M_PI * kk * t / n);
            // At n = 1024 this is 1e-5 * 32 * 10 = 0.0032.
            const double tol = 1e-5 * std::sqrt(static_cast<double>(n)) * std::log2(n);
            ASSERT_NEAR(bins[static_cast<size_t>(kk)].real(), s.real(), tol) << "n " << n << " bin " << kk;
            ASSERT_NEAR(bins[static_cast<size_t>(kk)].imag(), s.imag(), tol) << "n " << n << " bin " << kk;
        }
        std::vector<float> back(static_cast<size_t>(n));
        // The result is compared with x directly, so inverse must itself undo the factor n that an
        // unscaled forward and backward pass leaves.
        fft.inverse(bins.data(), back.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(back[static_cast<size_t>(t)], x[static_cast<size_t>(t)], 1e-6 * std::log2(n))
                << "n " << n << " t " << t;
    }
    // 12 is not a power of two and 2 is below the smallest size used here, 4. Both are refused on
    // construction.
    EXPECT_THROW(nam::RealFft(12), std::invalid_argument);
    EXPECT_THROW(nam::RealFft(2), std::invalid_argument);
}

// Every vector path the processor runs gives the portable path's transforms within rounding, at
// the sizes below sixteen points (where the wide path hands over to the narrower one) and above.
TEST(RealFft, EveryKernelPathAgreesWithThePortableOne)
{
    const auto widest = nam::avx512_usable()      ? nam::FftKernels::Avx512
                        : nam::cpu_has_avx2_fma() ? nam::FftKernels::Avx2
                                                  : nam::FftKernels::Portable;
    // A new transform must pick the widest usable path without being asked.
    EXPECT_EQ(nam::RealFft(64).kernels_in_use(), widest);
    const nam::FftKernels wide[] = { nam::FftKernels::Avx2, nam::FftKernels::Avx512 };
    int tried = 0;
    for (const auto kernels : wide)
        for (int n : { 4, 8, 16, 32, 64, 128, 512, 2048, 16384 })
        {
            nam::RealFft reference(n), fast(n);
            ASSERT_TRUE(reference.use_kernels(nam::FftKernels::Portable));
            // A path that use_kernels refuses is passed over and not counted in tried.
            if (!fast.use_kernels(kernels))
                continue;
            ++tried;
            const auto x = virn_test::random_signal(static_cast<size_t>(n), static_cast<uint32_t>(n + 7));
            const size_t bin_count = static_cast<size_t>(n / 2 + 1);
            std::vector<std::complex<float>> expected(bin_count), got(bin_count);
            reference.forward(x.data(), expected.data());
            fast.forward(x.data(), got.data());
            // Five times tighter than the bound against the definition, since both sides are float
            // transforms of the same input.
            const double tol = 2e-6 * std::sqrt(static_cast<double>(n)) * std::log2(n);
            for (size_t k = 0; k < bin_count; ++k)
            {
                ASSERT_NEAR(got[k].real(), expected[k].real(), tol) << "n " << n << " bin " << k;
                ASSERT_NEAR(got[k].imag(), expected[k].imag(), tol) << "n " << n << " bin " << k;
            }
            std::vector<float> back_expected(static_cast<size_t>(n)), back(static_cast<size_t>(n));
            reference.inverse(expected.data(), back_expected.data());
            // Both inverses start from the reference's bins, so a difference in the forward
            // transforms cannot hide or add to one here.
            fast.inverse(expected.data(), back.data());
            for (size_t t = 0; t < static_cast<size_t>(n); ++t)
                ASSERT_NEAR(back[t], back_expected[t], 1e-6 * std::log2(n)) << "n " << n << " t " << t;
        }
    // Without this the test would pass having compared nothing.
    if (tried == 0)
        GTEST_SKIP() << "this processor has no vector path";
}
} // namespace
