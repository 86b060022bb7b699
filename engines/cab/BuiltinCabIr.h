#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace virn
{

// Built-in cabinet IRs, synthesised rather than stored: a direct impulse with three early
// reflections spaced by the cab size, voiced by a filter cascade per built-in mic model.

inline constexpr int builtinCabTypes = 3;  // 0 "4x12", 1 "2x12", 2 "1x12"
inline constexpr int builtinMicModels = 9; // 0 .. 8

// Labels of the built-in mic models as the cabinet page shows them.
const juce::StringArray& micModelLabels();

// Factor on the reflection amplitudes of mic model v (models above 8 use model 8).
double micReflectionFactor(int model) noexcept;

struct CabReflection
{
    int index;        // sample position
    double amplitude; // including the mic model's factor
};

// The three early reflections of a cab type and mic model at a rate.
std::array<CabReflection, 3> builtinCabReflections(double sampleRate, int cabType, int micModel);

// The raw 46 ms IR of a cab type (clamped to 0..2) and mic model (0..8), before it is
// conditioned like a user IR. Pure; any thread but the audio thread.
juce::AudioBuffer<float> synthesiseBuiltinCabIr(double sampleRate, int cabType, int micModel);

} // namespace virn
