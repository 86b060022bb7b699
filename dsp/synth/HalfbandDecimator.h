#pragma once

#include <array>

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

    void clear() noexcept
    {
        history.fill(0.0f);
        position = 0;
    }
};

} // namespace virn::dsp
