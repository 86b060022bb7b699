// What the pages read of the engines that belongs to no service: folder listings, IR and
// speaker names, the prepared rate. Message thread.
#include "engines/cab/CabIrService.h"
#include "engines/cab/SpeakerRecognition.h"
#include "engines/capture/CaptureFiles.h"
#include "processor/PageViews.h"
#include "processor/VirnProcessor.h"

namespace virn
{

juce::Array<juce::File> listCapturesIn(const juce::File& folder, int maxFiles, bool& truncated)
{
    // Deeper and wider than a session's search, still answering within a second.
    FolderWalkLimits limits;
    limits.levels = 12;
    limits.maxEntries = 50000;
    limits.maxMilliseconds = 800.0;
    const auto paths = listNamFiles(folder, limits);
    truncated = paths.size() > maxFiles;
    juce::Array<juce::File> files;
    for (int i = 0; i < juce::jmin(maxFiles, paths.size()); ++i)
        files.add(juce::File(paths[i]));
    return files;
}

bool isBuiltinCabIrPath(const juce::String& path) { return isBuiltinCabIr(path); }

juce::String speakerCodeLabel(int code) { return speakerLabel(code); }

double VirnProcessor::preparedSampleRate() const noexcept { return currentSampleRate; }

} // namespace virn
