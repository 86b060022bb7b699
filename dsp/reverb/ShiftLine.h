#pragma once

#include "dsp/reverb/ReverbRing.h"

#include <array>

namespace virn::dsp
{

// Delay-line pitch shifter of a reverb tank: read heads (grains) sweep through one grain length
// while their windows cross-fade. Two grains with a triangular or a sine/cosine cross-fade, or
// four sin^2 grains whose restarts are aligned to the signal by cross-correlation.
// Audio thread for process; the owning tank sizes, configures and resets it.
struct ShiftLine
{
    ReverbRing ring;
    float grainSamples = 2400.0f;
    float ratio = 2.0f;
    double phase = 0.0;
    bool sineWindows = false;
    bool alignedGrains = false;
    int searchRange = 0;
    int corrLength = 720;
    std::array<float, 4> grainOffset {};
    std::array<double, 4> lastPhase { 0.0, 0.25, 0.5, 0.75 };

    // Owner's reset: silent history, grains back at their starting phases.
    void reset() noexcept;
    // Audio thread: one sample in, one shifted sample out; allocates nothing.
    float process(float x) noexcept;

private:
    float read(float delay) const noexcept;
    void realign(int grain, const std::array<double, 4>& phases) noexcept;
};

} // namespace virn::dsp
