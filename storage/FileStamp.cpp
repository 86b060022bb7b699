/*
 * Packs a file's metadata into six numbers to be compared as a whole; the last is 1 on success, so
 * no real file matches the all-zero failure stamp.
 */
#include "storage/FileStamp.h"

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace virn
{

FileStamp fileStampOf(const juce::File& file)
{
#if JUCE_WINDOWS
    if (!file.exists())
        return {};
    return { file.getSize(),
             file.getLastModificationTime().toMilliseconds(),
             file.getCreationTime().toMilliseconds(),
             0,
             0,
             1 };
#else
    struct stat info
    {
    };
    if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        return {};
    // Times are in nanoseconds: 2 s and 5 ns give 2000000005.
    return { juce::int64(info.st_dev),
             juce::int64(info.st_ino),
             juce::int64(info.st_size),
             juce::int64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
             juce::int64(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec,
             1 };
#endif
}

} // namespace virn
