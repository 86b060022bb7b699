#pragma once

#include "rig/ParameterTargets.h"

namespace virn
{

// The complete plain values a chain ends with for one factory rig.
using RigTargets = TargetMap;

// Targets of factory rig `index` (clamped into the table) for one chain: every rig parameter's
// default, the base rig under records without a base list, then the record itself. Appends
// the rig's properties, with the reverb reference of the rig it stands for, to `props`. For
// chain B the rig-independent parameters are left out of the defaults.
RigTargets rigTargets(const juce::AudioProcessorValueTreeState& tree, int index, bool chainB, PropertyList& props);

// Chain A's targets of a rig, writing nothing: what a rig is compared with to call it edited.
RigTargets factoryRigTargets(const juce::AudioProcessorValueTreeState& tree, int index);

// Writes a rig's targets and properties into the chain's trees; on chain A it also stamps the
// current sound versions. Message thread, or the processor's constructor.
void applyRigTargets(juce::AudioProcessorValueTreeState& tree, int index, bool chainB);

} // namespace virn
