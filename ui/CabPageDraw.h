#pragma once

#include <juce_graphics/juce_graphics.h>

// Drawing pieces of the CABINET page that other pages may share.
namespace virn::ui
{

// A one-line label fitted into its box: shrunk, then squeezed sideways, when too wide.
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, float height, juce::Colour colour,
               juce::Justification justification, bool bold);

// The nine-slice "plate" panel with an engraved title (corner min(0.3 x height, 22)).
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffset);

// The identity colour of a mic (and of a cab): Mic 1 / CAB A green, Mic 2 / CAB B amber.
juce::Colour micColour(int mic);

// The nine built-in microphones in the order of the "Voice" parameter; empty outside 0..8.
juce::String micVoiceName(int voice);

} // namespace virn::ui
