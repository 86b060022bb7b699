#include "engines/capture/MagnitudeFft.h"

#include <gtest/gtest.h>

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
            EXPECT_NEAR(mags[static_cast<size_t>(k)], std::abs(sum), 1e-4 * n) << order << " bin " << k;
        }
    }
}
} // namespace
