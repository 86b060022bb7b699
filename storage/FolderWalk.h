#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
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

// The entries of one folder, as the framework's listing without recursion gives them (files,
// folders or both by the framework's flags; the wildcard matched ignoring case; no name of dots
// alone). The framework's own listing copies a name whose bytes are not strict UTF-8, such as an
// overlong form a zip from elsewhere may carry, past the buffer it measured for it; this one
// passes such a name by, as no file of the program could be opened by it. Any thread.
class FolderListing
{
public:
    FolderListing(const juce::File& folder, int whatToLookFor, const juce::String& wildcard = "*");
    ~FolderListing();
    FolderListing(const FolderListing&) = delete;
    FolderListing& operator=(const FolderListing&) = delete;

    // The next entry into `file`; false at the end.
    bool next(juce::File& file);

private:
    struct Reader;
    std::unique_ptr<Reader> reader;
};

// Every entry of the listing above, in the order the system gives them.
juce::Array<juce::File> folderEntries(const juce::File& folder, int whatToLookFor, const juce::String& wildcard = "*");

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
            FolderListing listing(folder, juce::File::findFilesAndDirectories);
            for (juce::File file; listing.next(file);)
            {
                if (examined >= limits.maxEntries
                    || juce::Time::getMillisecondCounterHiRes() - start > limits.maxMilliseconds)
                    return;
                ++examined;
                FolderEntryId id;
                const auto kind = folderEntryKind(file, id);
                if (kind == FolderEntryKind::skipped)
                    continue;
                if (kind == FolderEntryKind::folder)
                {
                    if (!file.getFileName().startsWithChar('.') && (id == FolderEntryId {} || seen.insert(id).second))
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
