// What the capture browser and the CABINET page read of the engines, copied out for the
// message thread, and the audition's prepare and install of a capture.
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
    // With 600 paths found and a maxFiles of 500, the flag is set and the first 500 are returned.
    truncated = paths.size() > maxFiles;
    juce::Array<juce::File> files;
    for (int i = 0; i < juce::jmin(maxFiles, paths.size()); ++i)
        files.add(juce::File(paths[i]));
    return files;
}

bool isBuiltinCabIrPath(const juce::String& path) { return isBuiltinCabIr(path); }

juce::String speakerCodeLabel(int code) { return speakerLabel(code); }

AmpCaptureView VirnProcessor::ampCaptureView() const
{
    AmpCaptureView view;
    view.loaded = ampSlot.hasCapture.load();
    view.fullRigChoice = fullRigChoice.load();
    {
        // One lock covers all three folder fields, so index, count and name describe the same
        // folder.
        const juce::ScopedLock lock(pathLock);
        view.folderCount = captureFolderFiles.size();
        view.folderIndex = captureFolderIndex;
        view.folderName = captureFolder.getFileName();
    }
    // Without a capture the folder fields and the full-rig choice are still filled; the rest keeps
    // its defaults.
    if (!view.loaded)
        return view;
    CaptureInfo info;
    ampSlot.copyCaptureInfo(info);
    view.includesCab = ampSlot.fullRig.load();
    view.mayIncludeCab = ampSlot.cabInName.load();
    view.slimmable = info.slimmable;
    view.path = info.path;
    view.name = info.name;
    return view;
}

CabIrView VirnProcessor::cabIrView(int cab) const
{
    // A cab number other than 1 means cab A.
    const CabSim& sim = cab == 1 ? cabSimB : cabSimA;
    CabIrView view;
    for (int mic = 0; mic < 2; ++mic)
    {
        view.userIr[mic] = sim.hasUserIr[mic].load();
        const auto info = sim.getIrInfo(mic); // copied under the cab's IR lock
        // The path and format are passed on only for a user IR; otherwise those fields keep their
        // defaults.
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
    // Without a valid match the caller gets a default analysis and must check valid before using
    // the numbers.
    if (!v.valid)
        return a;
    a.valid = true;
    a.lagSamples = v.lag;
    // As an amplitude ratio, 0.125 to 8 is about 18 dB either way.
    a.levelRatio = juce::jlimit(0.125f, 8.0f, v.levelGain);
    a.correlation = v.correlation;
    // Only a dip counts as a comb: a notch of +1.5 dB becomes 0 dB at 0 Hz, while -6 dB at 800 Hz
    // passes unchanged.
    a.worstCombDb = juce::jmin(0.0f, v.notchDb);
    a.worstCombHz = a.worstCombDb < 0.0f ? v.notchHz : 0.0f;
    return a;
}

double VirnProcessor::preparedSampleRate() const noexcept { return currentSampleRate; }

// Loads into a separate Prepared object, which installAmpCapture later puts into the slot. Failure
// is reported in its error text; an exception other than bad_alloc reaches the caller.
std::shared_ptr<NamSlot::Prepared> VirnProcessor::prepareAmpCapture(const juce::File& file) const
{
    auto prepared = std::make_shared<NamSlot::Prepared>();
    try
    {
        ampSlot.prepareCapture(*prepared, file);
    }
    catch (const std::bad_alloc&)
    {
        // Drops whatever was built before memory ran out, so no partial model travels with the
        // error.
        prepared->model.reset();
        prepared->error = "Not enough memory to load this capture.";
    }
    return prepared;
}

juce::String VirnProcessor::installAmpCapture(const juce::File& file, NamSlot::Prepared& prepared)
{
    useCurrentCaptureTaper();
    // Both fades are raised before the slot receives the new capture; keep this order, since the
    // install replaces what is playing.
    rigs().raiseBothFades();
    juce::String error, result;
    ampSlot.installPrepared(error, prepared);
    // Success and failure both pass through here: error goes in, and the text for the caller comes
    // back in result.
    onAmpCaptureLoaded(result, file, error, true);
    return result;
}

bool VirnProcessor::cabAPlaysBuiltinIrs() const
{
    const juce::ScopedLock lock(pathLock);
    // Both microphones must use built-in IRs; a single file of the player's own makes this false.
    // The lock keeps the two paths from changing between the tests.
    return isBuiltinCabIr(cabAIrPath[0]) && isBuiltinCabIr(cabAIrPath[1]);
}

bool VirnProcessor::hasRememberedGuitarCab() const
{
    const juce::ScopedLock lock(pathLock);
    // One remembered microphone path is enough.
    return savedGuitarCabPath[0].isNotEmpty() || savedGuitarCabPath[1].isNotEmpty();
}

} // namespace virn
