#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// A pedal's make-up gain: per block it covers the share n / (30 ms) of the way to its target
// (all of it for a block of 30 ms or more), snapped within 1e-5, and is interpolated linearly
// inside the block. A gain that rests at exactly 1 with a target of 1 costs nothing, so rigs
// without the revision keep bit-exact unity. Audio thread.
struct MakeupRamp
{
    float gain = 1.0f;

    void apply(float* const* channels, int numChannels, int n, float target, double sampleRate) noexcept
    {
        if (n <= 0 || (target == 1.0f && gain == 1.0f))
            return;
        float next = gain + (target - gain) * std::min(1.0f, static_cast<float>(n / (0.03 * sampleRate)));
        if (std::abs(target - next) < 1e-5f)
            next = target;
        for (int c = 0; c < numChannels; ++c)
            for (int j = 0; j < n; ++j)
                channels[c][j] *= gain + static_cast<float>(j + 1) * (next - gain) / static_cast<float>(n);
        gain = next;
    }
};

} // namespace virn::dsp
