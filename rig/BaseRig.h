#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace virn
{

// Resets a chain's parameters and rig-level properties to the base rig (every rig parameter
// at its default, then the base rig's own values). With keepRigIndependent the settings that
// chain B shares with chain A keep their values unless the base rig names them. Parameters
// already at their value send no gesture. Message thread, or the processor's constructor.
void applyBaseRig(juce::AudioProcessorValueTreeState& tree, bool keepRigIndependent);

} // namespace virn
