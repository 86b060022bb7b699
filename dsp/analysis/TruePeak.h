#pragma once

#include <algorithm>
#include <array>
#include <cmath>

namespace virn::dsp
{

// The true peak of a channel as BS.1770 reads it: the largest absolute value of the signal
// interpolated to four times its rate (a 48-tap windowed-sinc interpolator, 12 taps per phase),
// and of the samples themselves. In dBFS, -100 for silence. Any thread; allocates nothing.
inline float truePeakDb(const float* x, int n)
{
    constexpr int phases = 4, taps = 12;
    static const auto kernel = [] {
        std::array<std::array<float, taps>, phases> k {};
        const double pi = 3.14159265358979323846;
        for (int p = 0; p < phases; ++p)
            for (int t = 0; t < taps; ++t)
            {
                const double pos = double(t - taps / 2 + 1) - double(p) / phases; // in input samples
                const double sinc = std::abs(pos) < 1e-12 ? 1.0 : std::sin(pi * pos) / (pi * pos);
                const double w = 0.5 + 0.5 * std::cos(pi * pos / (taps / 2.0)); // Hann over the span
                k[size_t(p)][size_t(t)] = float(sinc * w);
            }
        return k;
    }();
    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        peak = std::max(peak, std::abs(x[i]));
        for (int p = 1; p < phases; ++p)
        {
            float v = 0.0f;
            for (int t = 0; t < taps; ++t)
            {
                const int j = i + t - taps / 2 + 1;
                if (j >= 0 && j < n)
                    v += x[j] * kernel[size_t(p)][size_t(t)];
            }
            peak = std::max(peak, std::abs(v));
        }
    }
    return peak > 0.0f ? std::max(-100.0f, 20.0f * std::log10(peak)) : -100.0f;
}

} // namespace virn::dsp
