#pragma once

#include "dsp/filters/Biquad.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp::chorus
{

// What the three ORBIT voices share: the mix law, the delay-line saturation and the filter
// designs. Pure, audio thread or prepare.

// Dry gain and normaliser of the mix law at the smoothed mix m: m = 0 is the dry input exactly.
struct MixLaw
{
    float dry, norm;
    explicit MixLaw(float m) noexcept
        : dry(1.0f - 0.5f * m), norm(1.0f / std::sqrt(std::max(dry * dry - 0.1f * dry * m + 0.9f * m * m, 0.25f)))
    {
    }
};

// Slightly asymmetric, s(0) = 0.
inline float saturate(float v) noexcept { return (std::tanh(1.1f * v + 0.08f) - 0.0798297673f) / 1.1f; }

inline float smoothing(double seconds, double rate) noexcept
{
    return static_cast<float>(std::exp(-1.0 / (seconds * rate)));
}

inline void lowPass(Biquad& b, double rate, double f, double q) noexcept
{
    designLowPass(b, rate, std::min(f, 0.49 * rate), q);
    b.reset();
}

inline void highPass(Biquad& b, double rate, double f, double q) noexcept
{
    designHighPass(b, rate, std::min(f, 0.49 * rate), q);
    b.reset();
}

inline float cascade(Biquad& a, Biquad& b, float x) noexcept { return b.processFloat(a.processFloat(x)); }

} // namespace virn::dsp::chorus
