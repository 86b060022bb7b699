#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <set>
#include <utility>

namespace virn
{

// Bounds of every walk below a folder that a rig or session named: how deep, how many
// entries and how long, per starting folder.
struct FolderWalkLimits
{
    int levels = 4;        // the folder itself and three levels below it
    int maxEntries = 5000; // files and folders together
    double maxMilliseconds = 250.0;
};

// What a walk does with a folder entry. A link to a folder is not followed (a link to a parent
// would list every file again and again); a link to a regular file is that file. Devices, FIFOs
// and sockets are nothing to load: opening a FIFO blocks until someone writes to it.
enum class FolderEntryKind
{
    regularFile,
    folder,
    skipped
};

// The entry's kind and the identity of what it names (device and inode, or zeros where the
// system has none), so that a walk enters each folder once whatever leads to it twice.
using FolderEntryId = std::pair<std::uint64_t, std::uint64_t>;
FolderEntryKind folderEntryKind(const juce::File& file, FolderEntryId& id);

// Walks below root breadth first within the limits; visit returns true to stop. Only regular
// files are visited, each path once: links to folders are not followed and no folder is entered
// twice.
template <typename Visit> void walkBelow(const juce::File& root, const FolderWalkLimits& limits, Visit&& visit)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    int examined = 0;
    std::set<FolderEntryId> seen;
    if (FolderEntryId id; folderEntryKind(root, id) == FolderEntryKind::folder && id != FolderEntryId {})
        seen.insert(id);
    juce::Array<juce::File> level { root };
    for (int depth = 0; depth < limits.levels && !level.isEmpty(); ++depth)
    {
        juce::Array<juce::File> next;
        for (const auto& folder : level)
        {
            for (const auto& entry :
                 juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFilesAndDirectories))
            {
                if (examined >= limits.maxEntries
                    || juce::Time::getMillisecondCounterHiRes() - start > limits.maxMilliseconds)
                    return;
                ++examined;
                const auto& file = entry.getFile();
                FolderEntryId id;
                const auto kind = folderEntryKind(file, id);
                if (kind == FolderEntryKind::skipped)
                    continue;
                if (kind == FolderEntryKind::folder)
                {
                    if (!entry.isHidden() && !file.getFileName().startsWithChar('.')
                        && (id == FolderEntryId {} || seen.insert(id).second))
                        next.add(file);
                }
                else if (visit(file))
                    return;
            }
        }
        level.swapWith(next);
    }
}

} // namespace virn
