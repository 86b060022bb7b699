#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace virn
{

// Questions about one factory rig, answered from the table and a few fixed lists beside it.
// Names compare exactly (case-sensitive, whole text). Read-only; any thread.

// Menu categories of factory rigs.
enum FactoryRigCategory
{
    categoryClean = 0,
    categoryCrunchLead = 1,
    categoryHighGain = 2,
    categoryBass = 3
};

// Table index of the rig with that name, also under an older name; -1 for none.
int findFactoryRigIndex(const juce::String& name);

// The current name of an older factory rig name; empty for any other name.
juce::String currentNameForLegacyRig(const juce::String& name);

// The rig loaded at start: "BLUES CRUNCH", else "CHUGS", else 0.
int defaultFactoryRigIndex();

// The rig whose sound a rig takes as its reference (for level, gate and voicing keys); the
// name itself for almost every rig.
juce::String currentRigName(const juce::String& name);

// Index of the reference rig of rig `index`; -1 when out of range, when the rig is its own
// reference, or when the reference is not in the table.
int currentRigIndex(int index);

// The output trim in dB that levels the rig against the others; the index is clamped.
float factoryRigTrimDb(int index);

// A rig on the VIRIVU BX bass amp (its own ampModel is 4); false out of range.
bool isBassFactoryRig(int index);

// Table indexes of the guitar or the bass group in menu order: table order, with the rigs that
// were appended later moved behind their companions.
void factoryRigMenuOrder(std::vector<int>& out, bool bass);

// The rig's menu category; out of range gives high gain.
int factoryRigCategory(int index);

} // namespace virn
