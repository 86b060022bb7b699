#pragma once

#include "dsp/dynamics/NoiseFloorTracker.h"
#include "dsp/filters/Biquad.h"

namespace virn
{

// Keeps the amp from amplifying hiss between notes: once the player's input has stayed near its
// learned noise floor for 150 ms, a 1200 Hz low-pass fades into the signal (over about 150 ms);
// it leaves within a millisecond when playing resumes. The floor is learned from the clean
// input, and confirmed by how much of it lies above 1500 Hz; until a floor is known it does
// nothing.
//
// Plain data owned by the board's fixed step; prepare on the message thread, the rest on the
// audio thread.
struct IdleHissFilter
{
    void prepare(double sampleRate) noexcept;

    // BASS MODE or the VIRIVU BX amp: the filter steps aside (amount and hold to 0).
    void standAside() noexcept
    {
        amount = 0.0f;
        idleHold = 0.0f;
    }

    // In place on the work signal, following the clean input of the same samples.
    void process(float* work, const float* clean, int numSamples) noexcept;

    double rate = 48000.0;
    dsp::Biquad lowPass1, lowPass2, highPass1, highPass2;
    dsp::NoiseFloorTracker fullTracker, hissTracker;
    float power1 = 0.0f, power10 = 0.0f;
    float amount = 0.0f;
    float idleHold = 0.0f;
    float hissPower = 0.0f, totalPower = 0.0f;
};

} // namespace virn
