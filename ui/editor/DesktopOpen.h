#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// Opens an https address in the default browser, or a local file with its default
// application, through xdg-open with the target as a single argument: no shell ever reads it
// (the framework's own opener hands the text to /bin/sh, where "$(...)" in an address from the
// update feed would run). False for anything else, or when nothing could be started.
bool openHttpsInBrowser(const juce::String& url);
bool openFileWithDefaultApp(const juce::File& file);
// The address is https and free of blanks and control characters.
bool isSafeHttpsAddress(const juce::String& url);

} // namespace virn::ui
