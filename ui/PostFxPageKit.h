#pragma once

#include "ui/PageBase.h"

namespace virn::ui
{

// What the POST FX and practice pages draw and own beyond the page base's factories: fixed
// labels and the side columns' plates and LEDs. Message thread.
namespace pagekit
{

juce::Label* addLabel(PageBase& page, juce::Rectangle<int> bounds, const juce::String& text, float height,
                      float kerning, juce::Colour colour, juce::Justification justification);

// The "plate" picture as a nine-slice panel with an optional engraved title.
void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffsetY);
// An LED picture stretched into the square of that side around the point.
void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side);

} // namespace pagekit
} // namespace virn::ui
