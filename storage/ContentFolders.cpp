#include "storage/ContentFolders.h"

#include "storage/FactoryContentStore.h"
#include "storage/FolderWalk.h"

namespace virn
{

juce::File getFactoryContentDir(Library::Kind kind)
{
    const bool irs = kind == Library::Kind::irs;
    const auto common = juce::File::getSpecialLocation(juce::File::commonApplicationDataDirectory)
                            .getChildFile("VIRN")
                            .getChildFile(irs ? "IRs" : "Captures");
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
        const auto folder = second.getChildFile(kind == Library::Kind::irs ? "irs" : "captures");
        const auto carried = folder.getChildFile(relativePath);
        if (carried.existsAsFile() && carried.isAChildOf(folder))
            return carried;
    }
    return installed;
}

namespace
{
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
    if (file == juce::File())
        return false;
    const auto installed = getFactoryContentDir(kind);
    if (installed != juce::File() && file.isAChildOf(installed))
        return true;
    const auto carried = carriedContentDir(kind);
    return carried != juce::File() && file.isAChildOf(carried);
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
    for (const auto& entry : juce::RangedDirectoryIterator(folder, false, "*", juce::File::findFiles))
        if (matchesContentPattern(kind, entry.getFile()))
            files.add(entry.getFile());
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
    files.sort(order, true);
}

juce::File getUserIrFolder()
{
    const auto path = readUiSetting("userIrFolder").toString();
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
    walkBelow(folder, FolderWalkLimits { 16, 50000, 1000.0 }, [&](const juce::File& file) {
        if (matchesContentPattern(Library::Kind::irs, file))
            files.add(file);
        return false;
    });
    sortFilesByRelativePath(files, folder);
    if (files.size() > maxUserIrFiles)
        files.removeRange(maxUserIrFiles, files.size() - maxUserIrFiles);
    return files;
}

void sortFilesByRelativePath(juce::Array<juce::File>& files, const juce::File& base)
{
    struct ByRelativePath
    {
        juce::File base;
        int compareElements(const juce::File& a, const juce::File& b) const
        {
            return a.getRelativePathFrom(base).compareNatural(b.getRelativePathFrom(base), false);
        }
    } order { base };
    files.sort(order, true);
}

} // namespace virn
