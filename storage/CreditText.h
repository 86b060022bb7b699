#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace virn
{

// The outside names that credit and description texts of the shipped content may hold, and the
// neutral words they become. They are content data: they must match the content that ships.
struct CreditNames
{
    juce::String band;          // an eight-string metal band
    juce::String maker;         // the amp maker of the band's signature model
    juce::String brandInitials; // a signature pedal brand's initials
    juce::String brandModel;    // that brand's amp model number
    juce::String authorFull;    // the captures' author
    juce::String authorFirst;
};

// The names of the content this build ships. No shipped text names anyone yet, so every field
// is empty and cleanCreditText changes nothing until the content brings its names.
const CreditNames& shippedCreditNames();

struct CreditRewrite
{
    juce::String search, replacement;
    bool ignoreCase;
};

// The ordered rewrites for a set of names; rows whose search text would be empty are left out.
std::vector<CreditRewrite> creditRewrites(const CreditNames& names);

// Rewrites the outside names of a capture, IR or rig text before it is shown (any thread).
juce::String cleanCreditText(const juce::String& text, const CreditNames& names);
inline juce::String cleanCreditText(const juce::String& text) { return cleanCreditText(text, shippedCreditNames()); }

} // namespace virn
