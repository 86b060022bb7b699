#pragma once

#include <juce_data_structures/juce_data_structures.h>

// The user's VIRN TEN presets on disk: ".virnpreset" files in <user data>/Presets/VirnTen. Every
// function touches the disk: call them from a worker, never the message thread.
namespace virn::ui::tenfiles
{

inline constexpr const char* extension = ".virnpreset";

juce::File presetsFolder();

// The file stem a typed preset name is stored under: the name made a legal file name, with no
// separator and no leading dot, so that "../x" or "a/b" can only ever name a file directly
// inside the folder. Empty when nothing of the name is left.
juce::String fileStemFor(const juce::String& name);

// The shown names (the root's "name", else the file name), natural order, not recursive.
juce::StringArray list(const juce::File& folder);
// The preset's tree (found by its file name, else by its "name"); invalid when none is readable.
juce::ValueTree read(const juce::File& folder, const juce::String& name);
// Each returns empty on success, else the message to show. A file is written whole to a
// temporary sibling and then moved over its place, so a failed write never leaves half a file.
juce::String save(const juce::File& folder, const juce::String& name, const juce::ValueTree& tree, bool replace);
juce::String rename(const juce::File& folder, const juce::String& oldName, const juce::String& newName);
juce::String remove(const juce::File& folder, const juce::String& name);

} // namespace virn::ui::tenfiles
