#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// The synth's topology-preserving two-pole state-variable filter, giving low-, band- and
// high-pass at once. Plain record; coefficients set off the sample loop, process multiply-add only.
struct StateVariableFilter
{
    float g = 0.0f;
    float k = 1.4142135f; // 1/Q
    float a1 = 0.0f;
    float a2 = 0.0f;
    float a3 = 0.0f;
    float ic1 = 0.0f;
    float ic2 = 0.0f;

    struct Outputs
    {
        float low, band, high;
    };

    // Cutoff clamped to minHz .. 0.48 x rate (the ceiling wins). Real-time safe.
    void set(double fc, double damping, double rate, double minHz = 5.0) noexcept
    {
        const double f = std::min(std::max(fc, minHz), 0.48 * rate);
        g = float(std::tan(3.14159265358979323846 * f / rate));
        k = float(damping);
        a1 = 1.0f / ((g + k) * g + 1.0f);
        a2 = a1 * g;
        a3 = a2 * g;
    }

    void clear() noexcept { ic1 = ic2 = 0.0f; }

    Outputs process(float x) noexcept
    {
        const float w = x - ic2;
        const float band = a1 * ic1 + a2 * w;
        const float low = ic2 + a2 * ic1 + a3 * w;
        ic1 = 2.0f * band - ic1;
        ic2 = 2.0f * low - ic2;
        return { low, band, x - k * band - low };
    }
};

} // namespace virn::dsp
