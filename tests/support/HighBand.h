#pragma once

// What a click leaves above a chord: the band above 5 kHz and its loudest moment, worked out
// apart from the program's own filters.

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn::test
{

// The band above 5 kHz: two second-order high-passes (Q 0.7071) in series.
inline std::vector<float> highs(const std::vector<float>& x, double rate)
{
    const double w = 2.0 * M_PI * 5000.0 / rate, alpha = std::sin(w) / (2.0 * 0.7071), cw = std::cos(w);
    const double a0 = 1.0 + alpha;
    const double b0 = (1.0 + cw) / 2.0 / a0, b1 = -(1.0 + cw) / a0, b2 = b0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    std::vector<float> y(x);
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (auto& v : y)
        {
            const double in = v, out = b0 * in + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = in;
            y2 = y1;
            y1 = out;
            v = float(out);
        }
    }
    return y;
}

// The loudest 5 ms RMS of `x` over [from, to) seconds, in dBFS.
inline double loudestDb(const std::vector<float>& x, double rate, double from, double to)
{
    const auto window = size_t(0.005 * rate);
    double loudest = 1e-12;
    for (auto at = size_t(from * rate); at + window <= std::min(x.size(), size_t(to * rate)); at += window / 2)
    {
        double sum = 0.0;
        for (size_t i = at; i < at + window; ++i)
            sum += double(x[i]) * x[i];
        loudest = std::max(loudest, sum / double(window));
    }
    return 10.0 * std::log10(loudest);
}

} // namespace virn::test
