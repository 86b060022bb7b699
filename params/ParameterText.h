#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace virn
{

// How a float parameter reads as text, for value pop-ups and hosts alike: its unit and a
// precision that fits the range and step. Unit-less 0..1 amounts read as percent, 0..10 knobs
// to one decimal, frequencies from 1 kHz up in kHz. The stored value is never rounded; only its
// text is.
juce::String parameterValueText(float value, const juce::NormalisableRange<float>& range, const juce::String& unit);

// The value a typed text names, read the way parameterValueText writes it: the unit may be
// left out or given ("k" or "kHz" for kilohertz), a unit-less 0..1 amount is typed in percent.
// Clamped to the range and snapped to its step; a text without a number gives the range's start.
float parameterTextValue(const juce::String& text, const juce::NormalisableRange<float>& range,
                         const juce::String& unit);

} // namespace virn
