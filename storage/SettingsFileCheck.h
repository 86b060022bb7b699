#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The standalone program's settings file is read by the framework (its PropertiesFile, XML form)
// as the program starts, by a parser that hangs, recurses off the stack or expands entities on
// hostile text, tries a binary form first whose entries are added one by one with a linear search,
// and parses again every value that looks like XML (the audio set-up, and each value when it saves).
// The file is checked before the framework sees it.

// The largest settings file read: it holds a few dozen values and the last session's state.
constexpr juce::int64 kMaxSettingsFileBytes = juce::int64(128) << 20;
// A settings file holds a few dozen values.
constexpr int kMaxSettingsValues = 4096;
// The largest audio interfaces have a few hundred channels each way.
constexpr int kMaxSettingsChannels = 4096;

// Empty when the framework may read the file (also when there is none); otherwise why not, as a
// clause that follows "The settings file ..." ("holds a processing instruction (<?...?>)"). Any
// thread.
juce::String checkSettingsFile(const juce::File& file);

// Moves a refused file aside, as it was, under a name of its own beside it ("<name>.refused",
// numbered when that is taken). Where it went, or File() when it could not be moved.
juce::File setAsideRefusedFile(const juce::File& file);

} // namespace virn
