#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Which parameters belong to a rig. One place for these rules, so that rig writing,
// rig loading, rig comparison and the undo history agree. Any thread; no allocation.

// The tuner, looper, metronome and practice-player parameters (IDs beginning with
// "tuner", "lp", "mt" or "pp"): not stored in rigs or undo snapshots.
bool isNonRigParameter(const juce::String& id);

// Parameters a rig load leaves as they are: the non-rig parameters, the interface
// settings inCal, inGain and oversample, and the REDSHIFT hold/tap control wmTrig
// (a momentary control: a rig must not leave it held). wmTrig is still stored in rigs.
bool isUntouchedByRigLoad(const juce::String& id);

// Pedal-board parameters that the dual link mirrors between chain A and chain B.
bool isPedalBoardParameter(const juce::String& id);

} // namespace virn
