#pragma once

#include "dsp/delay/PowerOfTwoLine.h"
#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// A rotating-speaker cabinet: a treble horn and a bass drum spinning at their own speeds behind
// an 800 Hz split, Doppler from modulated delays, amplitude and tone following each rotor's
// facing, and speed changes slowed by rotor inertia. Mono in (the two inputs summed), stereo out:
// the two sides listen from half a turn apart. The KEYS rotor and the SPINAR guitar rotor are
// two instances.
//
// Threads: prepare sizes the lines on the message thread; at the rate already prepared it only
// clears them, so the SPINAR switch-on may call it on the audio thread. process: audio thread.
class RotorEngine
{
public:
    void prepare(double newSampleRate);
    // Renders in place; both buffers are overwritten. Nothing happens for numSamples < 1.
    void process(float* left, float* right, int numSamples, bool fast, float drive, float balance) noexcept;

    double sampleRate = 48000.0;
    Biquad lowPass[2], highPass[2];
    PowerOfTwoLine hornLeft, hornRight, drumLeft, drumRight;
    double hornPhase = 0.0, drumPhase = 0.25;
    // Double: a float speed cannot take the glide's last steps (at 96 kHz the drum would stop
    // near 5.82 Hz short of FAST's 5.9 Hz), so the rotors would settle at rate-dependent speeds.
    double hornSpeed = 0.8, drumSpeed = 0.67;
    float drive = 0.0f, balance = 0.0f;
    float hornState[2] {};
};

} // namespace virn::dsp
