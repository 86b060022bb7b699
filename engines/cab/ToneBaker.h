#pragma once

#include "engines/cab/MicTone.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// Proximity-effect factor of built-in mic model v (-1 is not a model; callers map it first).
double micProximityFactor(int model) noexcept;

// Bakes a mic's tone (cabinet load, speaker swap, distance, EQ, angle) into a copy of an
// IR recorded at sampleRate. A neutral tone returns an exact copy; otherwise the result is
// mono and 40 ms longer (room for the filters' tails). Pure; any thread but the audio thread.
juce::AudioBuffer<float> bakeTone(const juce::AudioBuffer<float>& ir, double sampleRate, const MicTone& tone);

} // namespace virn
