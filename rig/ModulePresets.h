#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <span>

namespace virn
{

// Writes one parameter as a plain value (dB, ms, Hz, choice index, 0/1). Every operation that
// writes a set of parameters takes one, so the same writes can fill a target map or reach a
// live parameter tree.
using ParameterSetter = std::function<void(const juce::String& id, float plainValue)>;

// One ZADA ZAZ (delay) preset. hiCut and loCut are 0..1 positions on log scales
// (1 kHz..20 kHz and 20 Hz..1 kHz); width is 0..1 and written as percent.
struct TimeLabPreset
{
    const char* name;
    bool sync;
    float timeMs;
    int note; // index of the tlNote choices
    float feedback, mix, mod;
    float hiCut, loCut;
    bool pingPong;
    float width;
};

// One DARUV EDO (reverb) preset. preDelay is 0..1 and written as 0..250 ms.
struct SpaceLabPreset
{
    const char* name;
    int algorithm; // index of the slAlgo choices
    float decay;   // seconds
    float size, preDelay, mix, damping, modulation;
    bool freeze;
};

// The two preset tables, constant data; factory rigs name their rows by index.
std::span<const TimeLabPreset> timeLabPresets() noexcept;
std::span<const SpaceLabPreset> spaceLabPresets() noexcept;

// Write a whole preset through `set` and switch the module on (the last write). The index is
// clamped into the table. An empty setter throws std::bad_function_call at the first write.
void applyTimeLabPreset(const ParameterSetter& set, int index);
void applySpaceLabPreset(const ParameterSetter& set, int index);

// A setter bound to a chain's tree that writes each value as one host gesture; IDs the tree
// lacks are ignored. Message thread.
ParameterSetter applyPresetSetter(juce::AudioProcessorValueTreeState& tree);

} // namespace virn
