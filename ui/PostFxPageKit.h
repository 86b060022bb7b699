#pragma once

#include "ui/PageBase.h"

namespace virn::ui
{

// What the POST FX and practice pages draw and own beyond the page base's factories: fixed
// labels and the LEDs of the side columns. Message thread.
namespace pagekit
{

juce::Label* addLabel(PageBase& page, juce::Rectangle<int> bounds, const juce::String& text, float height,
                      float kerning, juce::Colour colour, juce::Justification justification);

// An LED picture stretched into the square of that side around the point.
void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side);

} // namespace pagekit
} // namespace virn::ui
