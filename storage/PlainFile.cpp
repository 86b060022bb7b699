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

} // namespace virn
