// What the capture browser and the CABINET page read of the engines, copied out for the
// message thread.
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

CabIrView VirnProcessor::cabIrView(int cab) const
{
    const CabSim& sim = cab == 1 ? cabSimB : cabSimA;
    CabIrView view;
    for (int mic = 0; mic < 2; ++mic)
    {
        view.userIr[mic] = sim.hasUserIr[mic].load();
        const auto info = sim.getIrInfo(mic); // copied under the cab's IR lock
        if (view.userIr[mic])
        {
            view.irPath[mic] = info.path;
            view.irChannels[mic] = info.numChannels;
            view.irLength[mic] = info.length;
            view.irRate[mic] = info.sampleRate;
        }
    }
    view.micAlignMs = sim.alignMs.load();
    return view;
}

DualCabAnalysis VirnProcessor::dualCabAnalysis() const
{
    const auto v = cabMatch.snapshot();
    DualCabAnalysis a;
    if (!v.valid)
        return a;
    a.valid = true;
    a.lagSamples = v.lag;
    a.levelRatio = juce::jlimit(0.125f, 8.0f, v.levelGain);
    a.correlation = v.correlation;
    a.worstCombDb = juce::jmin(0.0f, v.notchDb);
    a.worstCombHz = a.worstCombDb < 0.0f ? v.notchHz : 0.0f;
    return a;
}

double VirnProcessor::preparedSampleRate() const noexcept { return currentSampleRate; }

bool VirnProcessor::cabAPlaysBuiltinIrs() const
{
    const juce::ScopedLock lock(pathLock);
    return isBuiltinCabIr(cabAIrPath[0]) && isBuiltinCabIr(cabAIrPath[1]);
}

bool VirnProcessor::hasRememberedGuitarCab() const
{
    const juce::ScopedLock lock(pathLock);
    return savedGuitarCabPath[0].isNotEmpty() || savedGuitarCabPath[1].isNotEmpty();
}

} // namespace virn
