#pragma once

#include <cstdint>

namespace virn::dsp
{

// One oscillator of an oscillator patch (used while the patch's layersOn is 0). The member
// initialisers are the values most patches hold. Plain constant data, any thread.
struct DavodoOscSettings
{
    bool on = false;
    int32_t waveform = 0; // 0 saw, 1 pulse, 2 or more wavetable
    int32_t unison = 5;   // unison copies, clamped to 1..7 where it is used
    float detune = 12.0f; // cents
    float drift = 3.0f;   // cents
    float width = 0.8f;   // 0..1
    float pulseWidth = 0.5f;
    float tablePosition = 0.0f; // 0..8
    float semitones = 0.0f;
    float level = 1.0f;
};

} // namespace virn::dsp
