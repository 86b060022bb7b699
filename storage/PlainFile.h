#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// True for a regular file (after links). A FIFO or a device named like a settings or rig file
// would block or never end the read that opens it. Any thread.
bool isPlainFile(const juce::File& file);

// True when `file` lies below `folder`. The framework reads a name that starts with "~" as a
// home-relative path and keeps one of an unknown user as it was, a path rooted nowhere, where its
// own test for a parent never ends (a name read from a stranger's file overflowed the stack):
// such a path lies within no folder. Any thread.
bool liesWithin(const juce::File& file, const juce::File& folder);

// The longest path a rig or a session may name: no file system names a longer one (Windows
// stops at 32,767 characters), and the framework's reading of a path removes its "." and ".."
// pieces one by one, which for a stranger's path of megabytes of "./" held the thread for hours.
constexpr int kMaxStoredPathChars = 32767;

// The stored text of a path, or the empty text when it is longer than any path can be (and so
// names no file here). Any thread.
juce::String storedPathText(const juce::var& stored);

// The file a save chooser's answer names once it carries the extension. A name typed in the
// chooser reaches us as typed, and the part after its last full stop is taken for an extension
// only when it can be one: "Lead v1.2" or "Dr. Crunch" keep every character and get the
// extension put after them, where setting the extension made "Lead v1" and "Dr" of them.
juce::File withExtensionFor(const juce::File& chosen, const juce::String& extension);

// The file a save chooser's answer names for a rig or a preset, whose name is the whole file
// name: the extension goes after it, as the save into the library puts it, unless the name
// already ends in it. A player's "Crunch Mk.II" is not "Crunch Mk" with the extension ".II",
// and "Crunch Mk.I" and "Crunch Mk.II" must never be written into one file.
juce::File withNameExtension(const juce::File& chosen, const juce::String& extension);

} // namespace virn
