#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// Turns a board knob into the photo-real knob the look and feel draws from the knob layer art,
// seen from where it sits on its pedal (knobX against the face's centre and half width, in art
// units), and grows its bounds to the knob picture around the same centre. A cap radius above 0
// (board pixels) fixes the cap's size; otherwise it follows the knob's skirt. Message thread.
void makeSpriteKnob(juce::Slider& knob, float knobX, float faceCentreX, float faceHalfWidth, float capRadius);

// The DAVODO panel's small mount look: a thin value ring with a faint glow; the bounds only grow
// to hold the ring. Message thread.
void makeDavodoMountKnob(juce::Slider& knob);

// The viewpoint row (-2..2) of a knob at knobX on a face.
int spriteKnobViewpoint(float knobX, float faceCentreX, float faceHalfWidth);

} // namespace virn::ui
