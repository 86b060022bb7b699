#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "ModelTestSupport.h"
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
        const int checked_bins = n <= 1024 ? n / 2 + 1 : 40;
        for (int k = 0; k < checked_bins; ++k)
        {
            const int kk = n <= 1024 ? k : (k * 397) % (n / 2 + 1);
            std::complex<double> s = 0.0;
            for (int t = 0; t < n; ++t)
                s += static_cast<double>(x[static_cast<size_t>(t)]) * std::polar(1.0, -2.0 * M_PI * kk * t / n);
            const double tol = 1e-5 * std::sqrt(static_cast<double>(n)) * std::log2(n);
            ASSERT_NEAR(bins[static_cast<size_t>(kk)].real(), s.real(), tol) << "n " << n << " bin " << kk;
            ASSERT_NEAR(bins[static_cast<size_t>(kk)].imag(), s.imag(), tol) << "n " << n << " bin " << kk;
        }
        std::vector<float> back(static_cast<size_t>(n));
        fft.inverse(bins.data(), back.data());
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(back[static_cast<size_t>(t)], x[static_cast<size_t>(t)], 1e-6 * std::log2(n))
                << "n " << n << " t " << t;
    }
    EXPECT_THROW(nam::RealFft(12), std::invalid_argument);
    EXPECT_THROW(nam::RealFft(2), std::invalid_argument);
}
} // namespace
