#pragma once

#include "rig/RigKind.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <utility>
#include <vector>

namespace virn
{

// One rig of the setlist: a factory rig (its table index) or a user rig (index -1), named
// exactly. A user rig's file is where it was found (a list of rigs keeps each file, and the
// stored setlist the file its name finds); a null file is the one the name finds. It is no part
// of what makes two entries equal.
struct SetlistEntry
{
    SetlistEntry() = default;
    SetlistEntry(RigKind k, int i, juce::String n, juce::File f = {})
        : kind(k), index(i), name(std::move(n)), file(std::move(f))
    {
    }
    RigKind kind = RigKind::none;
    int index = -1;
    juce::String name;
    juce::File file;
    bool operator==(const SetlistEntry& other) const
    {
        return kind == other.kind && index == other.index && name == other.name;
    }
};

// The most rigs a setlist holds.
constexpr int kMaxSetlistEntries = 6;

// The entries of a stored setlist text ("<kind>|<name>" per line), kept only where the rig
// exists now (a user rig among userRigNames, a factory rig in the table), at most six. Pure.
std::vector<SetlistEntry> parseSetlist(const juce::String& text, const juce::StringArray& userRigNames);
// The same with the question whether a user rig's name is listed put to `userRigListed`.
std::vector<SetlistEntry> parseSetlist(const juce::String& text,
                                       const std::function<bool(const juce::String&)>& userRigListed);
// The stored text of the first six entries, lines joined with "\n".
juce::String setlistText(const std::vector<SetlistEntry>& entries);

// The setlist in ui-settings.json ("setlist"), checked against the rigs there are now (each user
// entry with the file its name finds), and its
// write (false, with nothing written, when a name holds a line break, which the text can not
// keep, or when the settings file could not be written). Message thread.
std::vector<SetlistEntry> readSetlist();
bool storeSetlist(const std::vector<SetlistEntry>& entries);

// The stored setlist text with every user entry named exactly oldName naming newName instead;
// every other line, and each line's kind and line end, as they were. Pure.
juce::String setlistTextWithUserRigRenamed(const juce::String& text, const juce::String& oldName,
                                           const juce::String& newName);
// A user rig renamed keeps its places in the stored setlist. False when the changed setlist
// could not be written (the stored one then stays as it was); true when nothing needed writing.
// Message thread.
bool renameUserRigInSetlist(const juce::String& oldName, const juce::String& newName);

} // namespace virn
