#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// Typed text with no number in it (a stray space, a word) leaves the knob where it is: the
// parameter's own text reading gives the range's start for it, which hosts keep, but in the
// knob's value box a slip of the keyboard would take the input gain to -24 dB or close the gate.
// Call it after the slider's parameter attachment, which sets the reading it wraps.
inline void keepValueOnTextWithoutNumber(juce::Slider& slider)
{
    auto read = slider.valueFromTextFunction;
    slider.valueFromTextFunction = [&slider, read](const juce::String& text) {
        if (!text.containsAnyOf("0123456789"))
            return slider.getValue();
        return read != nullptr ? read(text) : text.getDoubleValue();
    };
}

} // namespace virn::ui
