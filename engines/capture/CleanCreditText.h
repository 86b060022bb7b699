#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Rewrites credit and title texts of content before they are shown, through a fixed,
// ordered substitution list. The list belongs to the editor shell and is still empty here:
// every text comes back unchanged until it lands.
juce::String cleanCreditText(const juce::String& text);

} // namespace virn
