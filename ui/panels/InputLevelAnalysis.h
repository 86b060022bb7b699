#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// What the five-second measure concluded from its 20 ms window peaks.
struct InputLevelResult
{
    enum class Outcome
    {
        noSignal, // fewer than ten windows above the floor: nothing applied
        clipping, // a window reached -0.5 dBFS: nothing applied
        levelSet, // the trim puts the loud windows at the target
        limited   // the trim was limited to +-18 dB
    };
    Outcome outcome = Outcome::noSignal;
    float levelDb = 0.0f;  // the 95th-percentile window peak, dBFS
    float neededDb = 0.0f; // gain that would put it at the target
    float trimDb = 0.0f;   // the trim to apply (levelSet and limited)
    juce::String title, body;

    bool applies() const { return outcome == Outcome::levelSet || outcome == Outcome::limited; }
    // The status box's first line.
    juce::String statusText() const;
};

// Windows above this (about -45 dBFS) count as playing.
constexpr float inputActiveFloor = 0.0056f;
constexpr float inputClipDb = -0.5f;
constexpr float inputTargetDb = -6.0f;

// A trim as the panel shows it, with its sign and one decimal ("+3.5 dB", "-18.0 dB"): a full
// stop whatever the C library's locale, like every other number the player shows.
juce::String signedTrimText(float trimDb);

// Judges the measured window peaks (any thread; sorts a copy).
InputLevelResult analyseInputLevel(const float* peaks, int count);

} // namespace virn::ui
