#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Pedal-board parameters that the dual link copies between the chains.
bool isPedalParamId(const juce::String& id);

// Amp knobs that the dual link moves by the same amount on both chains.
bool isAmpKnobParamId(const juce::String& id);

} // namespace virn
