#pragma once

#include <juce_graphics/juce_graphics.h>

namespace virn::ui
{

// The program-wide interface colours. Page painters pick from these so that every page shares
// one set of greys and the two accents.
struct Palette
{
    static inline const juce::Colour background { 0xff0e0e11 };
    static inline const juce::Colour panel { 0xff17171b };
    static inline const juce::Colour surface { 0xff222228 };
    static inline const juce::Colour outline { 0xff2e2e35 };
    static inline const juce::Colour text { 0xffe6e6ea };
    static inline const juce::Colour textDim { 0xff8d8e94 };
    static inline const juce::Colour warmGrey { 0xffc2bdb2 };
    static inline const juce::Colour amber { 0xffffae42 };
    static inline const juce::Colour teal { 0xff3ee0c0 };
};

} // namespace virn::ui
