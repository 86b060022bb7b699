#pragma once

// Measurements the reverb section tests make on rendered output, computed apart from the code
// under test: a naive double-precision DFT, the frequency of the strongest component and the
// decay time of an energy envelope.

#include <cmath>
#include <complex>
#include <vector>

namespace virn::test
{

constexpr double pi = 3.14159265358979323846;

// Strongest frequency of x (Hann window, naive DFT over a 1 Hz grid around a coarse search).
inline double peakFrequency(const std::vector<float>& x, double rate, double lowHz, double highHz)
{
    const size_t n = x.size();
    const auto power = [&](double hz) {
        std::complex<double> s;
        for (size_t i = 0; i < n; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(n));
            s += double(x[i]) * w * std::polar(1.0, -2.0 * pi * hz * double(i) / rate);
        }
        return std::norm(s);
    };
    double best = lowHz, bestPower = -1.0;
    for (double hz = lowHz; hz <= highHz; hz += 5.0)
        if (const double p = power(hz); p > bestPower)
            bestPower = p, best = hz;
    for (double hz = best - 5.0; hz <= best + 5.0; hz += 0.25)
        if (const double p = power(hz); p > bestPower)
            bestPower = p, best = hz;
    return best;
}

inline double rms(const std::vector<float>& x, size_t from, size_t count)
{
    double e = 0.0;
    for (size_t i = from; i < from + count && i < x.size(); ++i)
        e += double(x[i]) * double(x[i]);
    return std::sqrt(e / double(count));
}

// Four one-pole low-pass stages at `hz`: keeps the band where a fractional delay read loses
// nothing, so a measured decay is the network's own.
inline std::vector<float> lowPassed(std::vector<float> x, double rate, double hz)
{
    const double a = 1.0 - std::exp(-2.0 * pi * hz / rate);
    for (int stage = 0; stage < 4; ++stage)
    {
        double y = 0.0;
        for (auto& v : x)
            v = float(y += (double(v) - y) * a);
    }
    return x;
}

// T60 from the slope of a least-squares line through the envelope in dB (50 ms windows) between
// `fromSeconds` and `toSeconds`.
inline double measuredT60(const std::vector<float>& x, double rate, double fromSeconds, double toSeconds)
{
    const size_t window = size_t(0.05 * rate);
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int count = 0;
    for (size_t start = size_t(fromSeconds * rate);
         start + window <= size_t(toSeconds * rate) && start + window <= x.size(); start += window)
    {
        double e = 0.0;
        for (size_t i = start; i < start + window; ++i)
            e += double(x[i]) * double(x[i]);
        const double t = (double(start) + 0.5 * double(window)) / rate;
        const double db = 10.0 * std::log10(e / double(window) + 1e-300);
        sx += t, sy += db, sxx += t * t, sxy += t * db;
        ++count;
    }
    const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);
    return -60.0 / slope;
}

} // namespace virn::test
