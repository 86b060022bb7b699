#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Puts the bytes in place of the target, whole or not at all: they go to a temporary file beside
// it, which replaces the target only once every byte is on the disk. The framework's own
// replaceWithText / replaceWithData and XmlElement::writeTo do not look at a short write (a full
// disk, a file size limit), so they move a cut file over a good one and answer true. On false
// the earlier target is untouched and no temporary file is left. Writes no bytes as an empty
// file, never by deleting the target. Any thread.
bool replaceFileWhole(const juce::File& target, const void* data, size_t size);

// The text as UTF-8 with "\r\n" line ends, as replaceFileWhole puts it in place.
bool replaceFileWithText(const juce::File& target, const juce::String& text);

// A copy of the source file in place of the target, as replaceFileWhole puts it: the framework's
// copyFileTo does not look at its writes either, and keeps a cut copy. False, with nothing
// written, when the source is no plain file.
bool copyFileWhole(const juce::File& source, const juce::File& target);

// Whether the file is one of the temporary files the writes above go through: still being
// written, by this process or by another instance of the player that shares the folder, or left
// by a write that a crash cut off. Beside the target and with its extension, it would pass for
// one more rig or preset in a listing of the folder, so listings pass it by.
bool isWholeFileTemporary(const juce::File& file);

} // namespace virn
