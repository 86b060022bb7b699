#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The dual view's colour of each amp face (ampModel clamped to 0..4).
juce::Colour ampFaceColour(int ampModel);

// The amp name the dual view shows for an ampModel value (truncated, clamped to 0..4).
juce::String dualAmpName(float ampModel);

// A knob's value as the dual view's hover tip shows it: a plain decimal number becomes a
// percentage on a 0..1 range, else 1 decimal from 10 up and 2 below; other texts stay.
juce::String tidyHoverValue(const juce::String& valueText, juce::Range<double> range);

// The whole hover tip of a knob of one half.
juce::String dualHoverTip(bool chainB, const juce::String& ownTip, const juce::String& componentName,
                          const juce::String& valueText);

} // namespace virn::ui
