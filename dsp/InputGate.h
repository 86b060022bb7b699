#pragma once

#include "dsp/Biquad.h"
#include "dsp/NoiseFloorTracker.h"

#include <cstdint>

namespace virn::dsp
{

// The guitar input gate, in two modes with separate state: the classic envelope gate with
// hold, and TRACK, which follows the picking (opens on a confirmed pick attack within a
// fraction of a millisecond, shuts fast on a palm mute, lets ringing notes fade to -36 dB
// before closing). Both float their thresholds above learned noise floors.
// Plain data, no heap; audio thread except prepare.
struct InputGate
{
    struct Classic
    {
        double rate = 48000.0;
        float env = 0.0f;
        float gain = 1.0f;
        float hold = 0.0f;
        float aboveCount = 0.0f;
        NoiseFloorTracker tracker;

        void reset(double sampleRate) noexcept;
        // Open level in dB for the given threshold and the tracker's current learning.
        float openLevelDb(float thresholdDb) const noexcept;
        void process(float* samples, int n, float thresholdDb) noexcept;
    };

    struct Track
    {
        static constexpr int maxHistory = 1024;

        double rate = 48000.0;
        Biquad lowCut[2];
        float fastEnv = 0.0f, slowEnv = 0.0f, rawEnv = 0.0f;
        float gain = 0.0f;
        float hold = 0.0f;
        float release = 0.0f;
        float aboveCount = 0.0f;
        float history[maxHistory] = {};
        int historyPos = 0;
        int historyLength = 1;
        bool attackHold = false;
        bool armBody = true, armRaw = true;
        bool measuring = false;
        bool rawOnly = false;
        int measureCount = 0;
        int shortSpan = 1, longSpan = 2;
        float peakRaw = 0.0f, sumRaw = 0.0f, peakBody = 0.0f, sumBody = 0.0f;
        float savedTarget = 0.0f;
        float attackTime = 0.0f;
        bool closing = false;
        float closingTarget = 0.0f;
        float lowCount = 0.0f;
        float rawPeak = 0.0f, rawSlow = 0.0f;
        float sinceOpen = 1e9f, sinceFull = 1e9f;
        NoiseFloorTracker bodyTracker, rawTracker, highTracker;
        Biquad highCut[2];
        float highEnv = 0.0f, inputEnv50 = 0.0f;
        std::int64_t sampleCounter = 0;

        // Prepare: designs the band filters and forgets everything, learned floors included.
        void prepare(double sampleRate) noexcept;
        // Chain reset: running state back to prepared, learned floors kept.
        void resetRunningState(double sampleRate) noexcept;
        void process(float* samples, int n, float thresholdDb) noexcept;

    private:
        void processPiece(float* samples, int n, float thresholdDb) noexcept;
    };

    Classic classic;
    Track track;

    void prepare(double sampleRate) noexcept
    {
        classic.reset(sampleRate);
        track.prepare(sampleRate);
    }

    // The chain's own reset: as prepare, except that TRACK keeps its learned noise floors.
    void resetChain(double sampleRate) noexcept
    {
        classic.reset(sampleRate);
        track.resetRunningState(track.rate);
    }

    // Gates one channel in place with the threshold `gateThresh` (dB) and mode `gateTrack`.
    void process(float* samples, int n, float thresholdDb, bool trackMode) noexcept
    {
        if (n < 1)
            return;
        if (trackMode)
            track.process(samples, n, thresholdDb);
        else
            classic.process(samples, n, thresholdDb);
    }

    float currentGain(bool trackMode) const noexcept { return trackMode ? track.gain : classic.gain; }
};

} // namespace virn::dsp
