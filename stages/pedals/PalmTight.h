#pragma once

#include "dsp/filters/Biquad.h"

#include <vector>

namespace virn
{

// PALM TIGHT: a two-band decay expander that shortens the tails of picked, palm-muted notes.
// After each pick attack it follows how far the note has fallen below its attack level; once
// it falls fast, the band below 300 Hz is pulled down from 3 dB of decay and the full band from
// 12 dB. A sustained note (falling slowly) keeps its reference close, so it is left alone.
//
// Plain data owned by the board's fixed step; prepare on the message thread (sizes the
// history), process on the audio thread.
struct PalmTight
{
    void prepare(double sampleRate);

    // In place; amount in dB of reduction per dB beyond the thresholds (0 means the default 4).
    void process(float* samples, int numSamples, float amount) noexcept;

    // The footswitch: fades the pedal's gains in and out over 15 ms, as the board's other
    // switches fade, and leaves the samples untouched once faded out. Switched on from fully out
    // it starts following afresh: what it held from the last notes it heard is stale by then.
    void play(float* samples, int numSamples, float amount, bool on) noexcept;

    // 0 = out, 1 = in; out after prepare.
    float mix = 0.0f;

    double rate = 48000.0;
    dsp::Biquad lowPass;
    float power8 = 0.0f, reference = 0.0f, minimum = 0.0f, heldPeak = 0.0f;
    float fullGain = 1.0f, lowGain = 1.0f;
    float slowPower = 0.0f, fastPower = 0.0f;
    int holdCount = 0, onsetCount = 0;
    std::vector<float> history;
    int historyPos = 0;

private:
    void restartFollowers() noexcept;
    void run(float* samples, int numSamples, float amount, float mixTarget) noexcept;
};

} // namespace virn
