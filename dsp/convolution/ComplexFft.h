#pragma once

#include <complex>
#include <cstddef>
#include <utility>
#include <vector>

namespace virn
{

// In-place iterative radix-2 transform in double precision, for filter and response design
// (any thread but the audio thread). The size must be a power of two; the inverse divides by N.
inline void complexFft(std::vector<std::complex<double>>& a, bool inverse)
{
    using Complex = std::complex<double>;
    constexpr double pi = 3.14159265358979323846;
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i)
    {
        size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1)
    {
        const double angle = (inverse ? 2.0 : -2.0) * pi / static_cast<double>(len);
        const Complex step(std::cos(angle), std::sin(angle));
        for (size_t start = 0; start < n; start += len)
        {
            Complex w(1.0, 0.0);
            for (size_t k = 0; k < len / 2; ++k)
            {
                const Complex u = a[start + k];
                const Complex v = a[start + k + len / 2] * w;
                a[start + k] = u + v;
                a[start + k + len / 2] = u - v;
                w *= step;
            }
        }
    }
    if (inverse)
        for (auto& v : a)
            v /= static_cast<double>(n);
}

} // namespace virn
