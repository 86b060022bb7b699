#pragma once

#include "dsp/filters/Biquad.h"

namespace virn
{

// The fixed tone filters of the built-in amps, designed at preparation for the chain rate; the
// chain stage runs them. Off the audio thread to prepare; the audio thread only runs them.
struct AmpToneFilters
{
    dsp::Biquad inputHighPass[2];    // 70 Hz, for every built-in amp index but 0 (per channel)
    dsp::Biquad inputHighPassLow[2]; // 35 Hz, for index 0
    dsp::Biquad brightShelf[2];      // high shelf 1800 Hz, +12 dB
    dsp::Biquad presencePeak[2];     // 2600 Hz, +3.5 dB
    dsp::Biquad darkShelf[2];        // high shelf 6500 Hz, -3.5 dB (chosen instead of the peak)
    bool enabled = true;
    float gainMemory[2] { -1.0f, -1.0f };
    float levelMemory = -1.0f;

    void prepare(double rate);
};

} // namespace virn
