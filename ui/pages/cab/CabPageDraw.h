#pragma once

#include <juce_graphics/juce_graphics.h>

// The CABINET page's mic identity: its colour and its name.
namespace virn::ui
{

// The identity colour of a mic (and of a cab): Mic 1 / CAB A green, Mic 2 / CAB B amber.
juce::Colour micColour(int mic);

// The nine built-in microphones in the order of the "Voice" parameter; empty outside 0..8.
juce::String micVoiceName(int voice);

} // namespace virn::ui
