#include "dsp/synth/DavodoWavetables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace virn::dsp
{

namespace
{
float bump(float h, float centre, float width) noexcept
{
    const float x = (h - centre) / width;
    return std::exp(-0.5f * x * x);
}
} // namespace

float DavodoWavetables::harmonicAmplitude(int t, int hi) noexcept
{
    const float h = float(hi);
    switch (t)
    {
    case 0:
        return 1.0f / h;
    case 1:
        return (hi & 1) != 0 ? 1.0f / h : 0.0f;
    case 2:
        return (1.0f + 1.6f * bump(h, 7.0f, 1.8f) + 1.1f * bump(h, 15.0f, 3.0f)) / h;
    case 3:
        return std::abs(std::sin(h * 3.14159265f * 0.25f)) / h;
    case 4:
        return (bump(h, 3.0f, 1.2f) + 0.6f * bump(h, 9.0f, 2.0f) + 0.05f) / std::sqrt(h);
    case 5:
        if (hi == 1)
            return 1.0f;
        return (hi == 2 || hi == 5 || hi == 9 || hi == 14) ? 0.45f / std::sqrt(h) : 0.0f;
    case 6:
        if (hi == 1)
            return 1.0f;
        return hi <= 6 ? 0.32f * std::pow(0.45f, h - 2.0f) : 0.0f;
    case 7:
    {
        if (hi == 1)
            return 1.0f;
        if ((hi & 1) == 0)
            return 0.05f / h;
        float a = 0.85f / std::pow(h, 0.9f);
        if (hi >= 14)
            a *= std::exp((h - 13.0f) / -5.0f);
        return a;
    }
    case 8:
    {
        float a = (bump(h, 4.0f, 1.8f) + 0.35f) / std::sqrt(h);
        if (hi >= 13)
            a *= std::exp((h - 12.0f) * -0.25f);
        return a;
    }
    default:
        return 0.0f;
    }
}

void DavodoWavetables::buildLevel(int t, int level, float* out) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    // sin(k h 2 pi / 2048) only ever needs the angle k h modulo 2048, so one cycle of sines
    // serves every harmonic: the build is table look-ups and multiply-adds.
    static const std::array<double, cycleLength> sines = [] {
        std::array<double, cycleLength> s {};
        for (int i = 0; i < cycleLength; ++i)
            s[(size_t)i] = std::sin(i * 2.0 * pi / cycleLength);
        return s;
    }();

    std::array<double, cycleLength> acc {};
    const int n = harmonicsOfLevel(level);
    for (int h = 1; h <= n; ++h)
    {
        const float a = harmonicAmplitude(t, h);
        if (a == 0.0f)
            continue;
        // The taper fades the top 30 % of a level's harmonics out, down to nothing at the
        // highest; it spares the fundamental, which would otherwise leave the one-harmonic level
        // (the one high notes play) silent.
        const double r = double(h) / n;
        const double w = (r < 0.7 || h == 1) ? 1.0 : 0.5 + 0.5 * std::cos((r - 0.7) * pi / 0.3);
        const double gain = double(a) * w;
        for (int k = 0; k < cycleLength; ++k)
            acc[(size_t)k] += gain * sines[(size_t)((k * h) & (cycleLength - 1))];
    }
    double peak = 1e-9;
    for (double v : acc)
        peak = std::max(peak, std::abs(v));
    for (int k = 0; k < cycleLength; ++k)
        out[k] = float(acc[(size_t)k] / peak);
    out[cycleLength] = out[0];
}

const float* DavodoWavetables::shared()
{
    // A function-local static: its initialisation is thread-safe, so two engines prepared on
    // two threads at once build one set, and it is freed at exit.
    static const std::unique_ptr<float[]> set = [] {
        auto s = std::make_unique<float[]>(floatCount);
        for (int t = 0; t < tableCount; ++t)
            for (int m = 0; m < levelCount; ++m)
                buildLevel(t, m, s.get() + size_t(t * levelCount + m) * stride);
        return s;
    }();
    return set.get();
}

} // namespace virn::dsp
