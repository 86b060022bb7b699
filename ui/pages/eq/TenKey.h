#pragma once

#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// The shared TEN colours.
namespace tencolour
{
inline const juce::Colour amber { 0xffffb04a };
inline const juce::Colour red { 0xffff4d3a };
inline const juce::Colour light { 0xffd6d7da };
inline const juce::Colour midGrey { 0xff7c7e84 };
} // namespace tencolour

// A TEN push key: a dark rounded key, sunk 1.2 px while on, with an optional lamp at its left
// (led -1 none, 0 dark, above 0 lit) and one line of text (caption empty) or a caption above the
// label. compact draws a one-line label at 11 px instead of 12. Keeps no state.
void drawTenKey(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& caption, const juce::String& label,
                bool on, int led, bool compact);

// Bold default-typeface text with extra letter spacing, ellipsised when it does not fit. The TEN
// panel's printed captions are spaced out, which drawReadableText cannot do, so they keep their own.
void drawTenText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box, float height, float kerning,
                 juce::Colour colour, juce::Justification justification);

} // namespace virn::ui
