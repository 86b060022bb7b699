#pragma once

#include <array>

namespace virn::ui
{

// Follows the detected pitch from tick to tick (one tick = 1/30 s): which note is shown, its
// smoothed cents, the in-tune state and the strobe phases.
//
//   no note --first pitch--> relock --> note shown
//   note shown: same note -> smooth; another note -> pending, accepted after 0.15 s (relock);
//               reference changed -> relock at once; no pitch for 2.5 s -> no note
// Message thread.
class TunerTracker
{
public:
    static constexpr double tick = 1.0 / 30.0;
    static constexpr double pendingAcceptSeconds = 0.15;
    static constexpr double silenceForgetSeconds = 2.5;
    static constexpr float inTuneEnterCents = 2.0f, inTuneLeaveCents = 3.0f;

    // One tick with the detected frequency (<= 0: no pitch) and the reference for A4.
    void update(double frequencyHz, double referenceHz);

    double displayHz = -1.0;
    float displayCents = 0.0f;
    int note = -1;
    std::array<double, 3> strobePhase {};
    double targetCents = 0.0, shownCents = 0.0, centsVelocity = 0.0;
    int pendingNote = -1;
    double pendingTime = 0.0;
    bool inTune = false;
    double silenceTime = 99.0;
    double lastReference = 440.0;

private:
    void relock(int k, double cents);
    void smooth(double cents, double referenceHz);
};

// "C" .. "B" for a MIDI note (any integer).
const char* noteName(int midiNote);

} // namespace virn::ui
