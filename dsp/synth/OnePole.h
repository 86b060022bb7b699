#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// A topology-preserving one-pole low-pass (G = g / (1 + g), g = tan(pi fc / rate)); the
// high-pass is the input minus it. Plain record, multiply-add per sample.
struct OnePole
{
    float G = 0.0f;
    float s = 0.0f;

    // Cutoff clamped to 1 Hz .. 0.48 x rate.
    void set(double fc, double rate) noexcept
    {
        const double f = std::clamp(fc, 1.0, 0.48 * rate);
        const double g = std::tan(3.14159265358979323846 * f / rate);
        G = float(g / (1.0 + g));
    }

    void clear() noexcept { s = 0.0f; }

    float process(float x) noexcept
    {
        const float v = (x - s) * G;
        const float y = s + v;
        s = y + v;
        return y;
    }
};

} // namespace virn::dsp
