#pragma once

#include <cmath>
#include <vector>

namespace virn::test
{

// Frequency of the strongest partial of x[start .. start + length) between lo and hi Hz: a
// Hann-windowed DFT magnitude scanned on a fine grid, then refined by golden-section search.
// Independent of the code under test; slow but exact enough for cents.
inline double windowedDftMagnitude(const std::vector<float>& x, size_t start, size_t length, double f, double rate)
{
    constexpr double pi = 3.14159265358979323846;
    double re = 0.0, im = 0.0;
    const double w = 2.0 * pi * f / rate;
    for (size_t i = 0; i < length; ++i)
    {
        const double win = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(length));
        const double v = x[start + i] * win;
        re += v * std::cos(w * double(i));
        im -= v * std::sin(w * double(i));
    }
    return std::sqrt(re * re + im * im);
}

inline double strongestFrequency(const std::vector<float>& x, size_t start, size_t length, double lo, double hi,
                                 double rate)
{
    const double step = rate / double(length) / 4.0;
    double best = lo, bestMag = -1.0;
    for (double f = lo; f <= hi; f += step)
    {
        const double m = windowedDftMagnitude(x, start, length, f, rate);
        if (m > bestMag)
        {
            bestMag = m;
            best = f;
        }
    }
    double a = best - step, b = best + step;
    const double g = 0.6180339887498949;
    for (int it = 0; it < 40; ++it)
    {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (windowedDftMagnitude(x, start, length, c, rate) > windowedDftMagnitude(x, start, length, d, rate))
            b = d;
        else
            a = c;
    }
    return 0.5 * (a + b);
}

inline double cents(double f, double reference) { return 1200.0 * std::log2(f / reference); }

} // namespace virn::test
