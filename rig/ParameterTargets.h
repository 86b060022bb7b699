#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>
#include <utility>
#include <vector>

namespace virn
{

// Plain target values of a rig write, keyed by parameter ID. Written in ascending ID order
// (code-point comparison, which juce::String's operator< gives).
using TargetMap = std::map<juce::String, float>;

// Rig-level state properties in the order they are applied; a void value removes the key,
// so a key listed twice ends with its later value.
using PropertyList = std::vector<std::pair<juce::Identifier, juce::var>>;

// Parameters no rig load touches: tuner, looper, metronome and practice player (IDs beginning
// with "tuner", "lp", "mt", "pp"), and inCal, inGain, oversample, wmTrig. Exact and
// case-sensitive. Any thread.
bool isGlobalParam(const juce::String& id);

// Settings chain B takes from chain A rather than from a rig, and that a chain-B reset keeps.
bool isRigIndependentParam(const juce::String& id);

// Every ranged parameter of the tree's processor, in processor order, mapped to its default
// in plain units; without the global parameters, and without the rig-independent ones when
// keepRigIndependent is set.
TargetMap buildDefaultTargets(const juce::AudioProcessorValueTreeState& tree, bool keepRigIndependent);

// Writes each target whose normalised value differs from the parameter's current one by more
// than the float round trip of its range (NaN on either side counts as different) as one host
// gesture; IDs the tree lacks are skipped, so values that are already there send nothing to the
// host. Message thread.
void applyParameterTargets(juce::AudioProcessorValueTreeState& tree, const TargetMap& targets);

// Applies a property list to the tree's state, in order, without undo: void removes the key.
// The tree tells its listeners only about real changes.
void applyPropertyList(juce::ValueTree state, const PropertyList& properties);

} // namespace virn
