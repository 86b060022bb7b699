#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// The text itself when it has at most n characters (code points), else its first n and "…".
inline juce::String ellipsizeText(const juce::String& text, int n)
{
    return text.length() <= n ? text : text.substring(0, n) + juce::String::fromUTF8("\xe2\x80\xa6");
}

} // namespace virn::ui
