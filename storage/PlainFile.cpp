#include "storage/PlainFile.h"

#include <sys/stat.h>

namespace virn
{

bool isPlainFile(const juce::File& file)
{
    struct stat info
    {
    };
    return stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
}

bool liesWithin(const juce::File& file, const juce::File& folder)
{
    const auto path = file.getFullPathName();
#if JUCE_WINDOWS
    const bool rooted = (path.length() > 2 && path[1] == ':') || path.startsWith("\\\\");
#else
    const bool rooted = path.startsWithChar('/');
#endif
    return rooted && folder != juce::File() && file.isAChildOf(folder);
}

} // namespace virn
