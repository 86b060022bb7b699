#pragma once

#include <algorithm>

namespace virn
{

// The common on/off crossfade of a chain stage: 15 ms along the smoothstep (3 - 2f) f^2,
// the fade advanced before each sample's weight is taken. A stage that is on and fully
// faded in just runs; one that is off and faded out does not run at all; while fading it
// runs and is blended with the dry copy in `dry` (one buffer per channel, at least n).
// Returns true when the effect ran. Audio thread.
template <typename Effect>
bool runCrossfaded(float* const* channels, int numChannels, int n, bool on, float& fade, float step, float* const* dry,
                   Effect&& effect)
{
    if (on && fade >= 1.0f)
    {
        fade = 1.0f;
        effect();
        return true;
    }
    if (!on && fade <= 0.0f)
    {
        fade = 0.0f;
        return false;
    }
    if (numChannels <= 0)
    {
        fade = std::clamp(fade + (on ? step : -step) * static_cast<float>(n), 0.0f, 1.0f);
        return false;
    }
    for (int c = 0; c < numChannels; ++c)
        std::copy(channels[c], channels[c] + n, dry[c]);
    effect();
    float f = fade;
    for (int i = 0; i < n; ++i)
    {
        f = std::clamp(on ? f + step : f - step, 0.0f, 1.0f);
        const float w = (3.0f - 2.0f * f) * f * f;
        for (int c = 0; c < numChannels; ++c)
        {
            const float d = dry[c][i];
            channels[c][i] = d + (channels[c][i] - d) * w;
        }
    }
    fade = f;
    return true;
}

} // namespace virn
