#pragma once

#include <juce_core/juce_core.h>

#include <array>

namespace virn
{

// What tells that a file still holds what was read from it: its identity, size and times, to the
// finest step the system keeps. A file written again, in place or through a temporary file,
// differs in one of them, also within the second that the framework's modification time ends at
// here and when a copy kept the earlier file's times. All zero when the file cannot be looked at.
using FileStamp = std::array<juce::int64, 6>;

// Any thread.
FileStamp fileStampOf(const juce::File& file);

} // namespace virn
