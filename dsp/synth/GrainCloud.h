#pragma once

#include "dsp/synth/StateVariableFilter.h"

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// The synth's granular voice: a recorder ring (8 s or more, a power of two) of the guitar and
// the synth, one usable flag per 256 recorded samples, and up to 64 windowed grains read back
// from it, transposed by octaves and the intervals the harmony allows, forwards or backwards,
// panned at random. The engine's control tick decides which recorded stretches are usable and
// copies the patch's settings in; the effects chain records, spawns on its timer and plays.
//
// prepare allocates on the message thread; everything else runs on the audio thread without
// allocating.
struct GrainCloud
{
    static constexpr int grainCount = 64;
    static constexpr int blockSize = 256;
    static constexpr int windowLength = 2050;

    struct Grain
    {
        bool active = false;
        bool releasing = false;
        double readPos = 0.0;
        float step = 1.0f; // negative for a backwards grain
        float windowStep = 0.0f;
        float gainLeft = 0.0f, gainRight = 0.0f;
        float releaseGain = 1.0f;
        int age = 0, length = 2;
        int64_t origin = 0; // the lowest recording position the grain reads
    };

    // Settings, copied from the patch every control tick.
    float grainLengthMs = 120.0f;
    float grainLengthJitter = 0.5f;
    float density = 20.0f;
    float spawnJitter = 0.5f;
    float grainPositionSpreadMs = 150.0f;
    float playheadSpeed = 1.0f;
    float grainReverseChance = 0.3f;
    float weights[6] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // 0, +12, +24, -12, +7, +19 semitones
    float grainStereoSpread = 1.0f;
    float grainDetuneCents = 0.0f;
    float grainNoteLow = 40.0f, grainNoteHigh = 100.0f;
    float grainMinLengthMs = 15.0f;
    float lowCutHz = 60.0f;     // the recorder's low-cut at construction (-1: none)
    float lowCutMemory = -1.0f; // the cutoff the recorder high-pass was designed for
    bool spawnAllowed = false;

    static constexpr int intervals[6] = { 0, 12, 24, -12, 7, 19 };

    double rate = 48000.0;
    std::vector<float> ring;
    uint32_t mask = 0;
    std::vector<uint8_t> marks; // one usable flag per block of the ring (a power-of-two count)
    std::vector<float> window;
    StateVariableFilter recordHighpass, recordLow1, recordLow2;
    float releaseFactor = 0.0f;

    // Recorder and playback state, cleared by reset.
    int64_t writePos = 0, oldestUsable = 0, noUseUntil = 0, blockedSince = 0;
    bool marksBlocked = false;
    double playhead = 0.0;
    double spawnCountdown = 0.0;
    float outputNorm = 1.0f;
    uint32_t chordMask = 0; // the accepted harmony, bit c for pitch class c
    int note = -1;          // the played note the grains are transposed from
    uint32_t rng = 0x3C6EF372u;
    Grain grains[grainCount];

    // Recorder input conditioning and the output envelope, cleared by the engine's reset.
    float inputPeak = 0.0f, inputNorm = 1.0f, peakPole = 0.0f, normCoef = 0.0f;
    float feedbackSample = 0.0f, level = 0.0f;

    // Sizes the ring to the smallest power of two holding 8 s at rate and designs the filters.
    // Message thread; throws std::bad_alloc when the ring cannot be had.
    void prepare(double sampleRate);

    void reset() noexcept;

    // Starts at most one grain (no free slot, no room or no usable stretch: nothing). Callers
    // test spawnAllowed first. Audio thread.
    void spawnGrain() noexcept;

    // Whether a grain shifted by a non-octave interval fits the accepted harmony. Audio thread.
    bool intervalAllowed(int interval) const noexcept;

    // One recorded sample r (already mixed): filters it, writes it, marks a starting block,
    // moves the playhead and runs the spawn timer. Audio thread.
    void record(float r) noexcept;

    // The sum of the active grains for one output sample, scaled by outputNorm; updates the
    // fed-back sample. Audio thread.
    void play(float& left, float& right) noexcept;

    // Block flags: b is a recording position; the loops visit every block from lo to hi.
    void markBlock(int64_t position, bool usable) noexcept;
    void markRange(int64_t from, int64_t to, bool usable) noexcept;
    bool rangeUsable(int64_t from, int64_t to) const noexcept;

    // Releases every grain reading before oldestUsable. Audio thread.
    void releaseStaleGrains() noexcept;
};

} // namespace virn::dsp
