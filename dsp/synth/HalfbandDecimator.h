#pragma once

#include <array>
#include <cstddef>

namespace virn::dsp
{

// A 63-tap linear-phase low-pass at a quarter of its input rate that brings the synth's 2x voice
// signals down to the host rate. The taps are a Blackman-Harris windowed sinc scaled to unity at
// DC; design on the message thread, the history is used on the audio thread.
struct HalfbandDecimator
{
    static constexpr int tapCount = 63;

    std::array<float, tapCount> taps {};
    std::array<float, 2 * tapCount> history {}; // doubled, so a window is always contiguous
    int position = 0;

    // The shared tap set (computed in double, stored as float).
    static std::array<float, tapCount> designTaps() noexcept;

    // Two input samples in, one output sample out. Only the centre and the even taps are non-zero
    // in a half-band design, so only they are summed. Audio thread.
    float process(float x0, float x1) noexcept
    {
        history[(size_t)position] = history[(size_t)position + tapCount] = x0;
        position = position + 1 == tapCount ? 0 : position + 1;
        history[(size_t)position] = history[(size_t)position + tapCount] = x1;
        position = position + 1 == tapCount ? 0 : position + 1;
        const float* s = history.data() + position;
        float y = taps[31] * s[31];
        for (int k = 0; k <= 30; k += 2)
            y += taps[(size_t)k] * (s[k] + s[62 - k]);
        return y;
    }

    void clear() noexcept
    {
        history.fill(0.0f);
        position = 0;
    }
};

} // namespace virn::dsp
