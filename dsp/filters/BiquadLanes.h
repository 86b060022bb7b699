#pragma once

#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// Sixteen independent second-order sections side by side, each with its own input per step:
// a bank of band filters over both channels costs one pass of vector arithmetic per sample
// instead of sixteen dependent chains. Each lane computes what Biquad::process computes.
// set() and reset() at prepare time or on the audio thread; process() on the audio thread.
struct BiquadLanes
{
    static constexpr int lanes = 16;

    alignas(64) double b0[lanes] {}, b1[lanes] {}, b2[lanes] {}, a1[lanes] {}, a2[lanes] {};
    alignas(64) double s1[lanes] {}, s2[lanes] {};

    // Takes the section's coefficients and memories into `lane`.
    void set(int lane, const Biquad& section) noexcept;
    void reset() noexcept;

    // y[l] = section l applied to x[l]; the widest loop the processor runs.
    void process(const double x[lanes], double y[lanes]) noexcept;
};

namespace lanes
{
void processPortable(BiquadLanes& bank, const double* x, double* y) noexcept;
// Only where the processor has AVX2 and FMA.
void processAvx2(BiquadLanes& bank, const double* x, double* y) noexcept;
} // namespace lanes

} // namespace virn::dsp
