#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The speaker an IR or cabinet name suggests, as a speaker code: 0..14, a pair
// 1000 + 32a + b, -1 unknown or -2 for a bass cabinet. Case does not matter.
int stockSpeakerForName(const juce::String& name);

// The text the cabinet page shows for a speaker code.
juce::String speakerLabel(int code);

} // namespace virn
