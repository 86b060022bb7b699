#pragma once

#include "dsp/dynamics/NoiseFloorTracker.h"
#include "dsp/filters/Biquad.h"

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
        std::int64_t sampleCounter = 0; // samples processed, for the 64-sample grid

        void reset(double sampleRate) noexcept;
        // Open level in dB for the given threshold and the tracker's current learning.
        float openLevelDb(float thresholdDb) const noexcept;
        void process(float* samples, int n, float thresholdDb) noexcept;

    private:
        // The powers, spans and coefficients in force, set where a piece of the grid starts.
        struct Levels
        {
            float open, close, instant, env, attack, release, hold, countLimit;
        };
        Levels levels {};
        bool levelsReady = false;
        float levelsThreshold = 0.0f;

        Levels levelsFor(float thresholdDb) const noexcept;
        void processPiece(float* samples, int n, float thresholdDb) noexcept;
    };

    // TRACK: the gate is in one of four phases; beside them runs the attack detector, which
    // arms itself once the signal falls back below its re-arm levels, measures a candidate
    // onset for 0.5 ms and then confirms it or re-arms.
    //
    //   from              to            when (each sample takes the first that applies)
    //   any phase      -> open          hard open: the body band's 1 ms power is above the hard
    //                                   level (open level + 24 dB), or has stayed above the
    //                                   counting level for the count limit (2 ms; 4 ms when the
    //                                   open level sits 12 dB or more above the threshold).
    //                                   The 150 ms hold starts again.
    //   closed,        -> attackHold    confirmed attack: an onset (the body band above the
    //   closing                         onset level or at four times its power of 3 ms ago, or
    //   (open below                     a raw sample above the raw onset level) whose second
    //   half gain)                      0.25 ms keeps 0.126 of the first 0.25 ms's peak power
    //                                   in the raw input, and in the body band too unless the
    //                                   raw detector alone fired or the body band's mean stays
    //                                   above its re-arm level. The target in force before is
    //                                   saved (the closing target, else 0).
    //   attackHold     -> closing       attack hold ends: the input is quiet, or at least 8 ms
    //                                   have passed and the body band is below the counting
    //                                   level. Heads for the saved target, 6 ms release.
    //   open           -> closing       quiet, and the hold has run out or the strings choke
    //   closed         -> closing       (a palm mute); from closed, quiet. A choke heads for 0
    //                                   with a 6 ms release; a note ringing out heads for
    //                                   -36 dB with a 200 ms release (300 ms while the body
    //                                   band's slow envelope is 6 dB above the close level),
    //                                   for 0 when the gate was last fully open more than 4 s
    //                                   ago.
    //   closing        -> closing       fading note ends (checked after the rest): the target
    //   (-36 dB)          (0)           was -36 dB and the raw input has stayed below the raw
    //                                   low level for 0.3 s, or the gate was last fully open
    //                                   4 s ago; 200 ms release.
    //
    // Otherwise the phase stays: open refreshes its hold while the input is not quiet and runs
    // it down while it is (and nothing chokes); attackHold holds the gate open; closing heads
    // for its target, and a gate that has been open rests there at gain 0; closed keeps the
    // gain at 0. Closed is only ever the phase after a reset.
    //
    // Quiet: the body band below the close level (open level - 6 dB) and the raw input below
    // the raw open level, or the body band 24 dB under its slow envelope while the raw input
    // is below the raw quiet level and 12 dB under its recent peak. Choke: the body band 12 dB
    // under its slow envelope with the same two raw conditions. The levels float above the
    // learned noise floors of the body band (above 150 Hz) and of the raw input and are set
    // once per 64-sample piece, the counting level by the phase at the start of the piece.
    struct Track
    {
        static constexpr int maxHistory = 1024;

        enum class Phase : std::uint8_t
        {
            closed,     // after a reset, until the first quiet sample, hard open or attack
            open,       // target 1, held 150 ms beyond the signal
            attackHold, // target 1 after a confirmed pick, at least 8 ms
            closing     // releasing toward closingTarget with the release in force
        };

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
        bool armBody = true, armRaw = true;
        bool measuring = false;
        bool rawOnly = false;
        int measureCount = 0;
        int shortSpan = 1, longSpan = 2;
        float peakRaw = 0.0f, sumRaw = 0.0f, peakBody = 0.0f, sumBody = 0.0f;
        float savedTarget = 0.0f;
        float attackTime = 0.0f;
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

        // Audio thread (tests, meters): the phase the last sample left the gate in.
        Phase phase() const noexcept { return current; }

    private:
        // The levels, spans and coefficients of one 64-sample piece.
        struct Piece
        {
            // Powers.
            float open, close, hard, rearmBody, onsetBody, count, rawOnset, rearmRaw, rawQuiet, rawLow, rawOpen;
            // Spans in samples.
            float hold, countLimit, lowLimit, longLimit, attackMinimum;
            // Coefficients c(t) = e^(-1 / (t rate)).
            float openSlow, openFast, fastEnv, rawSlow, slowRise, choke, rawEnv, bandEnv, slowFall, release,
                ringingRelease;
        };

        Phase current = Phase::closed;
        // The piece in force: a piece that two calls share keeps the levels it started with.
        Piece currentPiece {};
        bool pieceReady = false;
        float pieceThreshold = 0.0f;

        // Audio thread: one piece, then one sample, in the order processPiece calls them.
        void processPiece(float* samples, int n, float thresholdDb) noexcept;
        void adoptFloorsAsReferences() noexcept;
        Piece pieceFor(float thresholdDb) const noexcept;
        float bodyOpenLevelDb(float thresholdDb, bool recent, bool hissy) const noexcept;
        float rawOpenLevelDb(float thresholdDb, bool recent, bool hissy) const noexcept;
        float processSample(float x, const Piece& piece) noexcept;
        void followEnvelopes(float rawPower, float bodyPower, const Piece& piece) noexcept;
        float pushHistory() noexcept; // returns the body power of 3 ms ago
        void rearmDetectors(const Piece& piece) noexcept;
        bool confirmedAttack(float rawPower, float bodyPower, float bodyPowerBefore, const Piece& piece) noexcept;
        void startCandidate(bool fromRawOnly, float rawPower, float bodyPower) noexcept;
        bool measureCandidate(float rawPower, float bodyPower, const Piece& piece) noexcept; // true: confirmed
        float nextTarget(bool attack, const Piece& piece) noexcept;
        float openHard(const Piece& piece) noexcept;
        float holdAttack(const Piece& piece) noexcept;
        float duringAttackHold(bool quiet, const Piece& piece) noexcept;
        float duringOpen(bool quiet, bool choke, const Piece& piece) noexcept;
        float duringClosed(bool quiet, bool choke, const Piece& piece) noexcept;
        float startClosing(bool choke, const Piece& piece) noexcept;
        float endFadingNote(float target, const Piece& piece) noexcept;
        void moveGain(float target, const Piece& piece) noexcept;
        void feedTrackers(float x, float rawPower, float body, const Piece& piece) noexcept;
    };

    // A change of mode while a note rings: the mode taking over keeps the state it was left in,
    // often shut, so the gain applied glides from the one it had to the new mode's over this
    // long instead of jumping (a click, and a note cut for the few milliseconds the new mode
    // takes to open).
    static constexpr double modeSwitchSeconds = 0.015;
    static constexpr int modeSwitchChunk = 64; // samples blended per pass, from a copy on the stack

    Classic classic;
    Track track;

    void prepare(double sampleRate) noexcept
    {
        classic.reset(sampleRate);
        track.prepare(sampleRate);
        forgetModeSwitch(sampleRate);
    }

    // The chain's own reset: as prepare, except that TRACK keeps its learned noise floors.
    void resetChain(double sampleRate) noexcept
    {
        classic.reset(sampleRate);
        track.resetRunningState(track.rate);
        forgetModeSwitch(sampleRate);
    }

    // Gates one channel in place with the threshold `gateThresh` (dB) and mode `gateTrack`.
    void process(float* samples, int n, float thresholdDb, bool trackMode) noexcept;

    float currentGain(bool trackMode) const noexcept { return trackMode ? track.gain : classic.gain; }

private:
    bool modeKnown = false; // a mode has run since the last reset
    bool lastTrackMode = false;
    float switchPosition = 1.0f; // 0 .. 1 through a change of mode; 1 when none runs
    float switchStep = 1.0f;
    float heldGain = 1.0f;    // the gain in force when the mode changed
    float appliedGain = 1.0f; // the gain the last sample of a change received

    void forgetModeSwitch(double sampleRate) noexcept;
    void runMode(float* samples, int n, float thresholdDb, bool trackMode) noexcept;
    void blendModeSwitch(float* samples, int n, float thresholdDb, bool trackMode) noexcept;
};

} // namespace virn::dsp
