#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

namespace virn
{

// Lookups that answer "none" for an ID the layout does not hold: a stale ID from a rig
// file or a MIDI map, or an ID built from an index outside its family (eqParamId(9)).

// Every ID of the layout, in layout order. Built once on first use (allocates: call it
// off the audio thread first); read-only afterwards, any thread.
const juce::StringArray& layoutParameterIds();

// The ID's index in the processor (its layout position minus 1), or none.
std::optional<int> parameterIndex(const juce::String& id);
bool isLayoutParameterId(const juce::String& id);

// A chain's parameter by ID, or none. Message thread (or any thread that owns the tree).
std::optional<std::reference_wrapper<juce::RangedAudioParameter>>
findParameter(const juce::AudioProcessorValueTreeState& tree, const juce::String& id);

// The plain value (in the parameter's unit, a choice's index, 0/1 for a switch), or none.
std::optional<float> plainParameterValue(const juce::AudioProcessorValueTreeState& tree, const juce::String& id);

// Sets a plain value through the host notification path; false (nothing changed) when
// the ID names no parameter. Message thread.
bool setPlainParameterValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plainValue);

} // namespace virn
