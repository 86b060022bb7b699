#pragma once

#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// Preparing a pedal photograph once, when the page is built: pure image functions that read one
// image and return a new one. Message thread (any thread that may use juce::Image).

// Removes the dark backdrop the pedal was photographed on (whatever dark area reaches the
// border) and lays a soft drop shadow under the pedal instead. A null image gives a null image.
juce::Image cutOutPedalPhoto(const juce::Image& photo);

// Paints the photographed knobs out of the enclosure (the page draws live knobs there) and
// repairs the narrow bright streaks a knob's edge leaves. Knob positions are in the face's art
// units, scaled by photo width / artWidth. A radius or art width of 1 or less, or a null photo,
// returns the photo unchanged.
juce::Image removePhotoKnobs(juce::Image photo, const float* knobX, int knobCount, float knobY, float knobRadius,
                             float artWidth);

// CEPHEID's photo carries a bright reflection under its DEEP switch; this repaints it from the
// enclosure 78 px to its left. Works on a copy; only x 272..380, y 486..630 can change.
juce::Image retouchCepheidPhoto(const juce::Image& photo);

} // namespace virn::ui
