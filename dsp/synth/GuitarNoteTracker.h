#pragma once

#include "dsp/synth/NoteTrackerSetup.h"

#include <cstdint>
#include <vector>

namespace virn::dsp
{

// Listens to the guitar for the synth: a level follower and gate, a pick-attack detector, an
// FFT note search every 96 decimated samples (up to five notes of MIDI 38..88 at once) that
// picks one lead note, and a quick time-domain pitch reading for glides and tuning between the
// analyses. prepare sizes everything on the message thread; step, reset and quickPitchDetect run
// on the audio thread and never allocate.
struct GuitarNoteTracker
{
    static constexpr int notes = NoteTrackerSetup::candidateNotes;
    static constexpr int firstNote = 38;
    static constexpr int hannTableSize = 8192; // one Hann period, read with linear interpolation

    // Tuning constants.
    static constexpr float onsetRatio = 2.0f;
    static constexpr float strongRatio = 0.2f;
    static constexpr float reattackRatio = 1.6f;
    static constexpr float gateRelativeDb = -34.0f;
    static constexpr float gateFloor = 0.0005f;
    static constexpr int lowNoteLimit = 45;
    static constexpr int lowNoteFrames = 5;
    static constexpr float reattackWindowMs = 160.0f;
    static constexpr float analysisDelayMs = 35.0f;
    static constexpr int highNoteLimit = 74;
    static constexpr int leadHoldFrames = 5;
    static constexpr float octaveKeepRatio = 0.4f;
    static constexpr float harmonicKeepRatio = 0.6f;
    static constexpr float minScoreRatio = 0.06f;
    static constexpr float subharmonicRatio = 0.8f;
    static constexpr float reattackSpan = 7.0f;
    static constexpr float quickDetectDelayMs = 10.0f;
    static constexpr int counterLimit = 1 << 28;

    NoteTrackerSetup setup;
    double hostRate = 48000.0;
    std::vector<float> hannTable; // hannTableSize + 1 entries

    // Level, gate and onsets.
    float fastEnv = 0.0f, peakEnv = 0.0f, noiseFloor = 1.0f;
    bool gateOpen = false;
    int samplesSinceGate = counterLimit;
    bool sounding = false;
    float hfEnv = 0.0f, hfAvg = 0.0f;
    int samplesSinceOnset = counterLimit;
    float onsetStrength = 0.0f;
    bool onsetForAnalysis = false, onsetForVoices = false;

    // Analysis.
    int ringPos = 0, decimationCounter = 0, hopCounter = 0;
    int hopsSinceOnset = 1 << 20;
    bool reattackWindowOpen = false;
    float score[notes] {}, scoreAtOnset[notes] {};
    int onFrames[notes] {}, offFrames[notes] {};
    bool active[notes] {}, reattacked[notes] {};
    int leadNote = -1;
    int pendingLead = -1, pendingFrames = 0;
    int onsetCount = 0; // onsets registered since reset (for tests and meters)

    // Quick pitch reading.
    bool quickValid = false, quickClean = false, quickFundamental = false, quickNoSub = false;
    float quickNote = 0.0f, quickConfidence = 0.0f;
    int quickCount = 0;

    // Derived values for a host rate, then a reset. Message thread; may throw std::bad_alloc.
    void prepare(double rate);

    // Back to silence: followers, ring, notes and readings cleared. Audio thread.
    void reset() noexcept;

    // One input sample. pitchFollow schedules the quick reading (glide or tune-follow on).
    // Audio thread.
    void step(float x, bool pitchFollow) noexcept;

    // One quick reading over the decimated ring. Audio thread.
    void quickPitchDetect() noexcept;

    bool isActive(int midi) const noexcept
    {
        return midi >= firstNote && midi < firstNote + notes && active[midi - firstNote];
    }

private:
    void hop(bool pitchFollow) noexcept;
    void runQuick() noexcept;
    void clearNotes() noexcept;
    void spectrum() noexcept;
    bool peakList() noexcept;
    void noteSearch(float* strong, float& ref) noexcept;
    void prune(float* strong, float ref) noexcept;
    float probe(float f, const float* from, float* w, int* idx, int& harmonics) const noexcept;
    float probeMagnitude(float frequency, int n) const noexcept;
};

} // namespace virn::dsp
