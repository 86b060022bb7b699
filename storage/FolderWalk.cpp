/*
 * Lists single folders and classifies their entries. A listing hands out one entry per call from a
 * private reader that differs by platform, and folderEntries drains it into an array. The listing
 * follows links when it filters by type, while folderEntryKind looks at the link itself, so a
 * linked folder can be listed and still be classed as skipped.
 */
#include "storage/FolderWalk.h"

#include "storage/BoundedXml.h"

#include <cstring>

#if !JUCE_WINDOWS
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>
#endif

namespace virn
{

FolderEntryKind folderEntryKind(const juce::File& file, FolderEntryId& id)
{
    // Stays zero for skipped entries and on Windows, where callers can't use it to spot
    // duplicates.
    id = {};
#if JUCE_WINDOWS
    if (file.isSymbolicLink() && file.isDirectory())
        return FolderEntryKind::skipped;
    return file.isDirectory()    ? FolderEntryKind::folder
           : file.existsAsFile() ? FolderEntryKind::regularFile
                                 : FolderEntryKind::skipped;
#else
    const auto path = file.getFullPathName().toRawUTF8();
    struct stat own
    {
    };
    if (lstat(path, &own) != 0)
        return FolderEntryKind::skipped;
    if (S_ISDIR(own.st_mode))
    {
        id = { std::uint64_t(own.st_dev), std::uint64_t(own.st_ino) };
        return FolderEntryKind::folder;
    }
    // For a link, the checks below judge its target: a dangling link fails here, and a link to a
    // folder fails the regular-file test.
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && stat(path, &target) != 0)
        return FolderEntryKind::skipped;
    if (!S_ISREG(target.st_mode))
        return FolderEntryKind::skipped;
    // The target's identity, so a file and a link to it give the same id.
    id = { std::uint64_t(target.st_dev), std::uint64_t(target.st_ino) };
    return FolderEntryKind::regularFile;
#endif
}

#if JUCE_WINDOWS
// Names there come as UTF-16, which the framework decodes character by character.
struct FolderListing::Reader
{
    juce::RangedDirectoryIterator entries;
    bool started = false;
};

FolderListing::FolderListing(const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
    : reader(new Reader { juce::RangedDirectoryIterator(folder, false, wildcard, whatToLookFor) })
{
}

bool FolderListing::next(juce::File& file)
{
    auto& r = *reader;
    // The iterator already stands on the first entry when built, so the first call must not
    // advance it; at the end it is left alone, and further calls keep returning false.
    if (r.started && r.entries != juce::RangedDirectoryIterator())
        ++r.entries;
    r.started = true;
    if (r.entries == juce::RangedDirectoryIterator())
        return false;
    file = r.entries->getFile();
    return true;
}
#else
struct FolderListing::Reader
{
    DIR* dir = nullptr;
    juce::String prefix;
    std::string pattern;
    int what = 0;
    ~Reader()
    {
        if (dir != nullptr)
            closedir(dir);
    }
};

FolderListing::FolderListing(const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
    : reader(std::make_unique<Reader>())
{
    const auto path = folder.getFullPathName();
    // The directory handle stays null, as when opendir fails, and next reports the end at once.
    if (path.isEmpty())
        return;
    reader->dir = opendir(path.toRawUTF8());
    // The root "/" already ends in the separator; "/a" becomes "/a/".
    reader->prefix = path.endsWithChar('/') ? path : path + "/";
    reader->pattern = wildcard.toStdString();
    reader->what = whatToLookFor;
}

bool FolderListing::next(juce::File& file)
{
    auto& r = *reader;
    if (r.dir == nullptr)
        return false;
    while (const auto* entry = readdir(r.dir))
    {
        const char* name = entry->d_name;
        // Names of dots alone are passed over, as the framework passes them over.
        const auto length = std::strlen(name);
        // ".." is two dots of length two and is dropped; "..a" has two of three and stays. The
        // UTF-8 test must come before the name is decoded below.
        if (std::strspn(name, ".") == length || fnmatch(r.pattern.c_str(), name, FNM_CASEFOLD) != 0
            || !isStrictUtf8(name, length))
            continue;
        if ((r.what & juce::File::ignoreHiddenFiles) != 0 && name[0] == '.')
            continue;
        auto found = juce::File::createFileWithoutCheckingPath(r.prefix + juce::String::fromUTF8(name));
        // As the framework's listing: a link counts as what it leads to, a link to nothing as a file.
        struct stat info
        {
        };
        const bool isFolder = stat(found.getFullPathName().toRawUTF8(), &info) == 0 && S_ISDIR(info.st_mode);
        if ((r.what & (isFolder ? juce::File::findDirectories : juce::File::findFiles)) == 0)
            continue;
        file = std::move(found);
        return true;
    }
    return false;
}
#endif

// Defined here because deleting the reader needs its complete type.
FolderListing::~FolderListing() = default;

juce::Array<juce::File> folderEntries(const juce::File& folder, int whatToLookFor, const juce::String& wildcard)
{
    juce::Array<juce::File> files;
    FolderListing listing(folder, whatToLookFor, wildcard);
    for (juce::File file; listing.next(file);)
        files.add(file);
    return files;
}

} // namespace virn
