#pragma once

// Test signals and measurements for the modulation effects: sines, a plucked-string phrase,
// windowed envelopes and the period of a signal by normalised autocorrelation. Deterministic.

#include <algorithm>
#include <cmath>
#include <vector>

namespace virn::test
{

inline std::vector<float> sine(double hz, double rate, int n, float amplitude = 0.5f)
{
    std::vector<float> x(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] = amplitude * static_cast<float>(std::sin(2.0 * 3.14159265358979 * hz * i / rate));
    return x;
}

// Karplus-Strong strings excited by a triangular pluck shape (no noise): each note rings for
// `noteSeconds` and decays through a two-point average with loss `decay`.
inline std::vector<float> pluckedPhrase(const std::vector<double>& notesHz, double rate, double noteSeconds,
                                        float decay = 0.996f)
{
    std::vector<float> out;
    for (double hz : notesHz)
    {
        const int period = std::max(2, static_cast<int>(std::lround(rate / hz)));
        std::vector<float> line(static_cast<size_t>(period));
        const int pick = period / 5;
        for (int k = 0; k < period; ++k)
            line[static_cast<size_t>(k)] =
                0.6f * (k < pick ? float(k) / pick : float(period - k) / (period - pick)) - 0.3f;
        const int n = static_cast<int>(noteSeconds * rate);
        int idx = 0;
        for (int i = 0; i < n; ++i)
        {
            const int next = (idx + 1) % period;
            const float y = line[static_cast<size_t>(idx)];
            line[static_cast<size_t>(idx)] = decay * 0.5f * (y + line[static_cast<size_t>(next)]);
            idx = next;
            out.push_back(y);
        }
    }
    return out;
}

// RMS of consecutive windows.
inline std::vector<float> envelope(const std::vector<float>& x, int window, int from = 0)
{
    std::vector<float> e;
    for (int s = from; s + window <= static_cast<int>(x.size()); s += window)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += double(x[static_cast<size_t>(s + i)]) * x[static_cast<size_t>(s + i)];
        e.push_back(static_cast<float>(std::sqrt(sum / window)));
    }
    return e;
}

// The lag in [minLag, maxLag] with the highest normalised autocorrelation of x (mean removed),
// refined by a parabola.
inline double periodOf(const std::vector<float>& xIn, int minLag, int maxLag)
{
    std::vector<double> x(xIn.begin(), xIn.end());
    double mean = 0.0;
    for (double v : x)
        mean += v;
    mean /= double(x.size());
    for (double& v : x)
        v -= mean;
    const int n = static_cast<int>(x.size());
    const auto corr = [&](int lag) {
        double ab = 0.0, aa = 0.0, bb = 0.0;
        for (int i = 0; i + lag < n; ++i)
        {
            ab += x[size_t(i)] * x[size_t(i + lag)];
            aa += x[size_t(i)] * x[size_t(i)];
            bb += x[size_t(i + lag)] * x[size_t(i + lag)];
        }
        return ab / std::sqrt(aa * bb + 1e-30);
    };
    int best = minLag;
    double bestValue = -2.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
        if (const double c = corr(lag); c > bestValue)
        {
            bestValue = c;
            best = lag;
        }
    if (best > minLag && best < maxLag)
    {
        const double a = corr(best - 1), c = corr(best + 1);
        const double den = a - 2.0 * bestValue + c;
        if (den < 0.0)
            return best + 0.5 * (a - c) / den;
    }
    return best;
}

inline float peakAbs(const std::vector<float>& x, int from = 0)
{
    float m = 0.0f;
    for (int i = from; i < static_cast<int>(x.size()); ++i)
        m = std::max(m, std::abs(x[static_cast<size_t>(i)]));
    return m;
}

} // namespace virn::test
