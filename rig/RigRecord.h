#pragma once

#include "rig/FactoryRig.h"
#include "rig/ModulePresets.h"
#include "rig/ParameterTargets.h"

namespace virn
{

// Turns one factory rig record into the writes a rig load makes: plain parameter values
// handed to `set`, in order (a later write of an ID is meant to replace an earlier one), and
// rig-level properties appended to `props`. Writes nothing itself; the tree is only read for
// parameter ranges and defaults.
//
// A record with a base list is a complete snapshot: the base list, fixed corrections, then
// the variant's own corrections. Any other record holds only what differs from a neutral rig:
// a reset set, its own list, derived values, then its delay and reverb presets.
//
// rigTrimDb and pmTight go to the property list; pmTight above 0 also switches ptOn on.
// An empty setter throws std::bad_function_call at the first write.
void applyRigRecord(const juce::AudioProcessorValueTreeState& tree, const ParameterSetter& set, PropertyList& props,
                    const FactoryRig& rig, float rigTrimDb, float pmTight);

} // namespace virn
