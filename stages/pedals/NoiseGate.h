#pragma once

#include "dsp/dynamics/NoiseFloorTracker.h"
#include "stages/pedals/SustainStage.h"

#include <cstdint>

namespace virn
{

// HORIZON: the board's noise gate. An amplitude envelope opens it above the threshold, holds
// it 30 ms and releases it below a close level that also follows the learned noise floor, so
// a quiet rig gates deeper. SUSTAIN levels what passes and is faded in and out over 20 ms
// as its knob leaves or returns to 0.
//
// Plain data owned by the pedal board; prepare on the message thread, the rest audio thread.
struct NoiseGate
{
    void prepare(double sampleRate) noexcept;

    // In place. thresh, release, squash 0..1 (hzThresh, hzRelease, hzSquash).
    void process(float* samples, int numSamples, float thresh, float release, float squash, bool legacy) noexcept;

    static float thresholdDb(float thresh) noexcept { return 52.0f * thresh - 72.0f; }
    static float releaseMs(float release, float squash) noexcept;

    double rate = 48000.0;
    float env = 0.0f;
    float gain = 1.0f;
    float hold = 0.0f;
    float power30 = 0.0f;
    bool open = false;
    dsp::NoiseFloorTracker tracker;
    std::int64_t sampleCounter = 0;
    SustainStage sustain;
    float sustainFade = 0.0f;
    float lastSquash = 0.0f;

private:
    // The levels and coefficients in force, set where a piece of the 64-sample grid starts.
    struct PieceLevels
    {
        float open, close, envAttack, envRelease, gainAttack, gainRelease, power, hold;
    };
    PieceLevels levels {};
    bool levelsReady = false;
    float levelsThreshold = 0.0f, levelsRelease = 0.0f, levelsSquash = 0.0f;

    PieceLevels levelsFor(float thresholdDb, float releaseSeconds, float sq) const noexcept;
    void gatePiece(float* x, int n, float thresholdDb, float releaseSeconds, float sq) noexcept;
    void sustainFadeStep(float* x, int n, float squash, float release, bool legacy) noexcept;
};

} // namespace virn
