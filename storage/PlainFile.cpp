#include "storage/PlainFile.h"

#include "dsp/analysis/AudioFileCheck.h"

namespace virn
{

// The audio-file checks below this layer hold the one test.
bool isPlainFile(const juce::File& file) { return isRegularFile(file); }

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
