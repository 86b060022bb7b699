#pragma once

#include "params/ParameterLookup.h"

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

// One "midiMap" token list ("<cc>=<id>;", "<cc>=B:<id>;" for chain B) parsed into controller
// entries: an invalid target where unmapped. find names the parameter of an ID on a side, or
// gives an invalid target for an unknown ID (or a missing chain B).
void parseMidiMap(const juce::String& text, ParameterTarget (&entries)[128],
                  const std::function<ParameterTarget(const juce::String& id, ChainSide side)>& find);

} // namespace virn::session
