#pragma once

#include "dsp/filters/Biquad.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn::dsp
{

// The VIRIVU BX CLEAN channel: a subsonic high-pass, a gain stage gliding over 50 ms, a soft
// limiter from 1 dB below full scale and the channel's fixed output gain. Prepare on the
// message thread; process on the audio thread, in place.
class VirivuBxCleanChannel
{
public:
    void prepare(double sampleRate) noexcept;
    // Starts the channel from silence: filter cleared, the gain at the knob's value at once.
    void restart(float gainKnob) noexcept;
    void process(float* samples, int numSamples, float gainKnob) noexcept;

    static float gainForKnob(float gainKnob) noexcept;
    static float limit(float h) noexcept;

    static constexpr float knee = 0.891251f;
    static constexpr float headroom = 0.10874897f;
    static constexpr float outputGain = 3.775722f;

    double rate = 48000.0;
    Biquad highPass;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> gain { 1.0f };
};

} // namespace virn::dsp
