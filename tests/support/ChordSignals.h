#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn::test
{

// A held chord at time t (seconds): A2, E3 and A3 with four harmonics each, falling as 1/h,
// never decaying. Peaks near 4.3 at scale 1.
inline double heldChord(double t)
{
    double v = 0.0;
    for (const double hz : { 110.0, 164.81, 220.0 })
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * M_PI * hz * h * t) / h;
    return v;
}

// An open E chord strummed hard (six strings 12 ms apart, eight harmonics each, the upper ones
// dying faster), ringing for `seconds`; `scale` 0.12 puts its peaks near -6 dBFS.
inline std::vector<float> strummedChord(double rate, double seconds, double scale)
{
    std::vector<float> x(size_t(seconds * rate), 0.0f);
    const double strings[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    for (int s = 0; s < 6; ++s)
    {
        const int start = int(s * 0.012 * rate);
        for (int i = start; i < int(x.size()); ++i)
        {
            const double t = double(i - start) / rate;
            double v = 0.0;
            for (int h = 1; h <= 8; ++h)
                v += std::pow(0.6, h - 1) / h * std::sin(2.0 * juce::MathConstants<double>::pi * strings[s] * h * t)
                     * std::exp(-0.35 * std::sqrt(double(h)) * t);
            x[size_t(i)] += float(scale * v * std::min(1.0, t / 0.002));
        }
    }
    return x;
}

} // namespace virn::test
