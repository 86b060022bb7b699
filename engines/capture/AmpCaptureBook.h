#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The "ampModel" choice a missing capture falls back to, from its file name.
int fallbackAmpForCaptureName(const juce::String& name);

// A capture's key in fullrig-choices.json: file name, "|", size in bytes.
juce::String fullRigChoiceKey(const juce::File& capture);

// The stored full-rig answer of a capture: 1 amp and cab, 0 amp only, -1 none. Reads
// fullrig-choices.json in the user data folder under the process-wide choices lock.
int readFullRigChoice(const juce::File& capture);

// Stores the answer for a capture, rewriting the whole file under the same lock.
void writeFullRigChoice(const juce::File& capture, bool fullRig);

} // namespace virn
