#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn::session
{

// "cabSpk2" choice for an old "cabSpeaker" value (speaker-table record + 1).
int speakerChoiceFromCabSpeaker(double oldValue);

// "cabSpk2" choice for an old "cabSpk" value.
int speakerChoiceFromCabSpk(double oldValue);

// Brings a decoded session tree (root "VIRN") of any earlier format up to the current
// parameter set and sound-version stamps, in place. Every rule sees the changes of the
// rules before it.
void upgradeSessionTree(juce::ValueTree& tree);

// Gives a newly built chain the stamps of the current sound and format versions where it
// has none, as a factory rig load leaves them, so that a session restored from it holds
// exactly what it was written with.
void stampCurrentVersions(juce::ValueTree& tree);

// The "PARAM" child with this "id", or an invalid tree.
juce::ValueTree findParamChild(const juce::ValueTree& tree, const juce::String& id);

// One "midiMap" token list parsed into controller entries: -1 unmapped, a chain A
// parameter index, or 10000 + a chain B index. findA / findB give -1 for unknown IDs.
void parseMidiMap(const juce::String& text, int (&entries)[128], const std::function<int(const juce::String&)>& findA,
                  const std::function<int(const juce::String&)>& findB);

} // namespace virn::session
