#include "storage/FolderWalk.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace virn
{

FolderEntryKind folderEntryKind(const juce::File& file, FolderEntryId& id)
{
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
    struct stat target = own;
    if (S_ISLNK(own.st_mode) && stat(path, &target) != 0)
        return FolderEntryKind::skipped;
    if (!S_ISREG(target.st_mode))
        return FolderEntryKind::skipped;
    id = { std::uint64_t(target.st_dev), std::uint64_t(target.st_ino) };
    return FolderEntryKind::regularFile;
#endif
}

} // namespace virn
