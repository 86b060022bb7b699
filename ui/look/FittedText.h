#pragma once

#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// Draws short text in the context's font and colour. A single line that is too wide shrinks its
// font uniformly (never below 60 %) rather than squeezing the glyphs sideways; the context's font
// is the same afterwards.
void drawFittedTextUniform(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box,
                           juce::Justification justification, int maxLines);

// The factor drawFittedTextUniform applies to a single line of that width in a box of that width.
float uniformFitFactor(float textWidth, int boxWidth);

} // namespace virn::ui
