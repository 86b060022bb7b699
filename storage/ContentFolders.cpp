/*
 * Decides where factory captures and IRs are found, and matches, lists and sorts content files.
 * The installed folder comes before the copy the program carries, both when one file is resolved
 * and when a folder is chosen for listing. Factory files are listed from one folder and sorted by
 * full path, while the player's IR folder is walked in depth, sorted by relative path and cut to a
 * maximum. Nothing is cached here, so each call looks at the disk again.
 */
#include "storage/ContentFolders.h"

#include "storage/FactoryContentStore.h"
#include "storage/FolderWalk.h"
#include "storage/PlainFile.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace virn
{

juce::File getFactoryContentDir(Library::Kind kind)
{
    const bool irs = kind == Library::Kind::irs;
    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                            .getChildFile("VIRN")
                            .getChildFile(irs ? "IRs" : "Captures");
    // An existing common folder wins over the environment variable. A relative path in the
    // variable is ignored, and the common folder is then returned even though it does not exist,
    // so callers have to test for it.
    if (common.isDirectory())
        return common;
    const auto env = juce::SystemStats::getEnvironmentVariable("VIRN_CONTENT_DIR", {});
    if (env.isNotEmpty() && juce::File::isAbsolutePath(env))
        return juce::File(env).getChildFile(irs ? "irs" : "captures");
    return common;
}

juce::File resolveFactoryContent(Library::Kind kind, const juce::String& relativePath)
{
    const auto installed = getFactoryContentDir(kind).getChildFile(relativePath);
    if (installed.existsAsFile())
        return installed;
    // The content the program carries itself, when it holds this file.
    const auto second = embeddedFactoryContentRoot();
    if (second.isDirectory())
    {
        // The carried copy uses lower-case folder names, unlike the installed "IRs" and
        // "Captures"; the difference matters on file systems that heed letter case.
        const auto folder = second.getChildFile(kind == Library::Kind::irs ? "irs" : "captures");
        const auto carried = folder.getChildFile(relativePath);
        // getChildFile resolves ".." parts and takes an absolute path as it stands, so the result
        // can leave the folder. The carried file counts only while it still lies inside.
        if (carried.existsAsFile() && liesWithin(carried, folder))
            return carried;
    }
    // Neither copy exists, so the installed path is returned to give the caller a name for what is
    // missing.
    return installed;
}

namespace
{
// Gives an empty File when the program carries no content; that is not a directory, so
// getBrowsableFactoryContentDir falls back to the installed folder.
juce::File carriedContentDir(Library::Kind kind)
{
    const auto root = embeddedFactoryContentRoot();
    return root.isDirectory() ? root.getChildFile(kind == Library::Kind::irs ? "irs" : "captures") : juce::File();
}
} // namespace

juce::File getBrowsableFactoryContentDir(Library::Kind kind)
{
    const auto installed = getFactoryContentDir(kind);
    if (installed.isDirectory())
        return installed;
    const auto carried = carriedContentDir(kind);
    return carried.isDirectory() ? carried : installed;
}

bool isFactoryContentFile(Library::Kind kind, const juce::File& file)
{
    // Without carried content, carriedContentDir returns an empty File as well, so an empty
    // argument is turned away before any folder is compared.
    if (file == juce::File())
        return false;
    const auto installed = getFactoryContentDir(kind);
    if (liesWithin(file, installed))
        return true;
    const auto carried = carriedContentDir(kind);
    return liesWithin(file, carried);
}

juce::String contentPatterns(Library::Kind kind)
{
    return kind == Library::Kind::irs ? "*.wav;*.aif;*.aiff;*.flac" : "*.nam";
}

bool matchesContentPattern(Library::Kind kind, const juce::File& file)
{
    for (const auto& pattern : juce::StringArray::fromTokens(contentPatterns(kind), ";", {}))
        if (file.getFileName().matchesWildcard(pattern, true))
            return true;
    return false;
}

juce::Array<juce::File> listFactoryContent(Library::Kind kind)
{
    juce::Array<juce::File> files;
    const auto folder = getBrowsableFactoryContentDir(kind);
    if (!folder.isDirectory())
        return files;
    // Matched here, letter case ignored: the file system's own wildcards heed case on Linux.
    FolderListing listing(folder, juce::File::findFiles);
    // The name is tested first, so folderEntryKind is asked only about files whose extension fits.
    for (juce::File file; listing.next(file);)
        if (FolderEntryId id;
            matchesContentPattern(kind, file) && folderEntryKind(file, id) == FolderEntryKind::regularFile)
            files.add(file);
    sortFilesInFactoryOrder(files);
    return files;
}

void sortFilesInFactoryOrder(juce::Array<juce::File>& files)
{
    struct ByPath
    {
        static int compareElements(const juce::File& a, const juce::File& b)
        {
            return a.getFullPathName().compareIgnoreCase(b.getFullPathName());
        }
    } order;
    // The second argument keeps equal items in their existing order, so paths that differ only in
    // letter case stay as they were listed.
    files.sort(order, true);
}

juce::File getUserIrFolder()
{
    const auto path = readUiSetting("userIrFolder").toString();
    // Tested before the File is built, since a relative path would depend on the current working
    // directory.
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return {};
    const juce::File folder(path);
    return folder.isDirectory() ? folder : juce::File();
}

juce::Array<juce::File> listIrFilesIn(const juce::File& folder)
{
    juce::Array<juce::File> files;
    if (!folder.isDirectory())
        return files;
    // The walk's budget leaves room for the sort, which is bounded by the entries the walk may
    // return: the whole listing keeps to a second.
    walkBelow(folder, FolderWalkLimits { 16, 50000, 750.0 }, [&](const juce::File& file) {
        if (matchesContentPattern(Library::Kind::irs, file))
            files.add(file);
        return false;
    });
    // The walk may gather far more than maxUserIrFiles; the cut comes here, after ordering, so the
    // files kept are the first by path and not the first found.
    sortFilesByRelativePath(files, folder, maxUserIrFiles);
    return files;
}

void sortFilesByRelativePath(juce::Array<juce::File>& files, const juce::File& base, int keep)
{
    // Each key is made once: a comparison that made both relative paths afresh costs seconds
    // for a folder of tens of thousands of files.
    std::vector<std::pair<juce::String, int>> keyed;
    keyed.reserve(size_t(files.size()));
    for (int i = 0; i < files.size(); ++i)
        keyed.emplace_back(files.getReference(i).getRelativePathFrom(base), i);
    const auto before = [](const std::pair<juce::String, int>& a, const std::pair<juce::String, int>& b) {
        const int order = a.first.compareNatural(b.first, false);
        // Equal paths fall back to their original position. std::partial_sort does not keep the
        // order of equal items, so without this their order could vary.
        return order != 0 ? order < 0 : a.second < b.second;
    };
    // Brings `keep` into range: of 50000 files a keep of 2000 gives 2000, INT_MAX gives all 50000,
    // and a negative value gives 0.
    const auto kept = size_t(juce::jlimit(0, files.size(), keep));
    std::partial_sort(keyed.begin(), keyed.begin() + std::ptrdiff_t(kept), keyed.end(), before);
    juce::Array<juce::File> sorted;
    sorted.ensureStorageAllocated(int(kept));
    // Built in a separate array because the indices in `keyed` refer to the old order of `files`,
    // which must stay unchanged until the swap.
    for (size_t i = 0; i < kept; ++i)
        sorted.add(files.getReference(keyed[i].second));
    files.swapWith(sorted);
}

} // namespace virn
