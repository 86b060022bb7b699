#pragma once

// Bass notes as an edited DI track holds them.
#include <algorithm>
#include <cmath>
#include <vector>

namespace virn::test
{

// A fingered low E (41.2 Hz) with the tone rolled off, peaking at about -30 dBFS: its harmonics
// fall 24 dB an octave, so little of it reaches the band above 150 Hz a gate listens to.
inline std::vector<float> rolledOffLowE(int samples, double rate)
{
    std::vector<float> x(static_cast<size_t>(std::max(samples, 0)));
    for (size_t i = 0; i < x.size(); ++i)
    {
        const double t = double(i) / rate;
        double v = 0.0;
        for (int k = 1; k <= 12; ++k)
            v += std::exp(-t * (1.0 + 0.3 * (k - 1)) / 1.5) * std::sin(2.0 * 3.14159265358979 * 41.2 * k * t + 0.3 * k)
                 / std::pow(k, 4.0);
        x[i] = static_cast<float>(0.03 * std::min(1.0, t / 0.004) * v);
    }
    return x;
}

} // namespace virn::test
