#pragma once

#include "ui/pages/prefx/PedalFaceTable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// Texts that look screen-printed on a pedal photo: bold, a little letter spacing, a soft dark
// copy one pixel lower, snapped to whole physical pixels, and centred labels centred on their
// ink. Positions are in the face's art units (330 x 471 upright, 660 x 346 wide) of the face
// rectangle. VIRN_NO_PRINT (non-empty) leaves the texts out, VIRN_PRINT_LOG (non-empty) writes
// each printed line to standard error; both are read once per process. Message thread.
void drawPrintedText(juce::Graphics& g, juce::Rectangle<float> faceRect, const juce::String& text, float x, float y,
                     float fontHeight, float kerning, juce::Colour colour, int justification, bool opticalCentre);

// The knob captions under a face's knobs, fitted to the space between two knobs (letter spacing
// goes first, then the height, down to 9.5), and the pedal's title under them.
void drawKnobLabelsAndTitle(juce::Graphics& g, juce::Rectangle<float> faceRect, const PedalFace& face,
                            const juce::StringArray& labels, const juce::String& title);

float widestLabelWidth(const juce::StringArray& labels, float fontHeight, float kerning);

// The height and kerning the captions are printed at for an available width.
struct LabelFit
{
    float height, kerning;
};
LabelFit fitKnobLabels(const juce::StringArray& labels, float availableWidth);

// The amber ring around an engaged mini switch, centred on a page point.
void drawLitRing(juce::Graphics& g, juce::Point<float> centre);

} // namespace virn::ui
