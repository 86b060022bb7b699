#pragma once

#include <juce_core/juce_core.h>

namespace virn::update
{

// The running program's version without its leading "v" ("1.76.51").
juce::String currentVersion();
// Dotted decimal, one optional leading "v"/"V", at most 20 characters, no empty part.
bool isValidVersion(const juce::String& text);
// -1, 0 or 1 by the numeric parts left to right, a missing part counting as 0 (1.76 == 1.76.0).
int compareVersions(const juce::String& a, const juce::String& b);

} // namespace virn::update
