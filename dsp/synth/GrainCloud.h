#pragma once

#include "dsp/synth/StateVariableFilter.h"

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The storage of the synth's granular voice: the recorder ring (8 s or more, a power of two), its
// per-256-sample block flags, the grain window and the recorder's filters. prepare allocates on
// the message thread; reset and everything after it run on the audio thread without allocating.
struct GrainCloud
{
    static constexpr int grainCount = 64;
    static constexpr int blockSize = 256;
    static constexpr int windowLength = 2050;

    double rate = 48000.0;
    std::vector<float> ring;
    uint32_t mask = 0;
    std::vector<uint8_t> marks; // one flag per block of the ring
    std::vector<float> window;
    float lowCutHz = 60.0f;     // the recorder's low-cut setting (-1: none)
    float lowCutMemory = -1.0f; // the setting the low-cut filter was designed for
    StateVariableFilter lowCut; // recorder input high-pass
    StateVariableFilter antiAlias[2];
    float smoothingPole = 0.0f;

    // Recorder and playback state, cleared by reset.
    uint32_t writePos = 0, oldestUsable = 0, noUseUntil = 0, blockedSince = 0, marksBlocked = 0;
    double playhead = 0.0;
    double spawnCountdown = 0.0;
    bool grainActive[grainCount] {};
    uint32_t chordMask = 0;
    int note = -1;
    uint32_t rng = 0x3C6EF372u;

    // Sizes the ring to the smallest power of two holding 8 s at rate and designs the filters.
    // Message thread; throws std::bad_alloc when the ring cannot be had.
    void prepare(double sampleRate);

    void reset() noexcept;
};

} // namespace virn::dsp
