#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <vector>

namespace virn
{

// One factory rig record (the fields the processor reads).
struct FactoryRig
{
    juce::String name;
    juce::String ampCaptureFile;
    juce::String pedalCaptureFile;
};

// The process-wide list of factory rigs, built once on first use, in their fixed order.
const std::vector<FactoryRig>& factoryRigs();
// "BLUES CRUNCH", else "CHUGS", else 0.
int defaultFactoryRigIndex();
// Resets the tree's parameters and rig-level properties to the base rig.
void applyBaseRig(juce::AudioProcessorValueTreeState& tree, bool keepGlobals);
// Writes a factory rig's parameter targets into the tree.
void applyRigTargets(juce::AudioProcessorValueTreeState& tree, int factoryRigIndex, bool chainB);

} // namespace virn
