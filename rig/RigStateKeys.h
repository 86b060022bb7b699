#pragma once

#include "rig/ParameterTargets.h"

namespace virn
{

// The rig-level state keys a factory rig load sets beside its parameters: trims, voicing
// switches of the cab, capture, octave, delay and reverb stages, the pedal order and the
// doubler version. They are appended to a property list; the caller applies it in order.

// High-gain voicing of a rig name; 0 for rigs without one.
int hgVoiceForRig(const juce::String& name);

// Keys of a rig with a base list (a complete snapshot). `ownName` is the record's name and
// `referenceName` what currentRigName gives for it. The PULSAR tight switch is a parameter
// (ptOn) written between the pedal order and the rest, so the list is appended in two halves
// around it.
void appendSnapshotRigKeysHead(PropertyList& props, float rigTrimDb, float pmTight);
void appendSnapshotRigKeysTail(PropertyList& props, const juce::String& ownName, const juce::String& referenceName);

// Keys of every other rig.
void appendRecordRigKeysHead(PropertyList& props, float rigTrimDb, float pmTight);
void appendRecordRigKeysTail(PropertyList& props, const juce::String& ownName, const juce::String& referenceName);

} // namespace virn
