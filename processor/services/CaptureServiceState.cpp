// What the pages do to the captures besides loading them: the audition's snapshot and restore,
// the taper of a newly picked capture, and the captures beside a capture pedal's.
#include "processor/services/CaptureService.h"

#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"
#include "storage/FolderWalk.h"

namespace virn
{

void CaptureService::saveCaptureState(CaptureState& out) const
{
    out = {};
    out.valid = true;
    {
        const juce::ScopedLock lock(chain.pathLock);
        if (chain.ampSlot.hasCapture.load())
            out.capturePath = ampCaptureFile.getFullPathName();
        out.captureFolder = captureFolder.getFullPathName();
        out.captureFolderIndex = captureFolderIndex;
    }
    if (auto* raw = chain.parameters.getRawParameterValue("ampModel"))
        out.ampModel = raw->load();
    const auto& state = chain.parameters.state;
    out.hasCapTaper = state.hasProperty("capTaper");
    out.capTaper = state.getProperty("capTaper");
    out.hasRigEdited = state.hasProperty("rigEdited");
    out.rigEdited = state.getProperty("rigEdited");
    out.fullRigChoice = chain.fullRigChoice.load();
}

juce::String CaptureService::restoreCaptureState(const CaptureState& saved, PreparedAmpCapture* rigCapture)
{
    if (rigCapture != nullptr)
        return restoreCaptureState(saved, rigCapture->capture);
    NamSlot::Prepared none;
    none.preparedRate = 48000.0;
    return restoreCaptureState(saved, none);
}

juce::String CaptureService::restoreCaptureState(const CaptureState& saved, NamSlot::Prepared& rigCapture)
{
    juce::String result;
    if (!saved.valid)
        return result;

    auto emptyAmpSlot = [this] {
        chain.ampSlot.clear();
        const juce::ScopedLock lock(chain.pathLock);
        ampCaptureFile = juce::File();
    };
    chain.rigs().raiseBothFades();
    if (saved.capturePath.isNotEmpty())
    {
        const bool keptFolder = keepCaptureFolder;
        keepCaptureFolder = true;
        juce::String error;
        chain.ampSlot.installPrepared(error, rigCapture);
        onAmpCaptureLoaded(result, juce::File(saved.capturePath), error, false);
        if (result.isNotEmpty())
            emptyAmpSlot();
        keepCaptureFolder = keptFolder;
    }
    else
    {
        emptyAmpSlot();
    }

    if (auto* amp = chain.parameters.getParameter("ampModel"))
        amp->setValueNotifyingHost(amp->convertTo0to1(saved.ampModel));

    auto& state = chain.parameters.state;
    if (saved.hasCapTaper)
        state.setProperty("capTaper", saved.capTaper, nullptr);
    else
        state.removeProperty("capTaper", nullptr);
    // Read as the rig push reads it: a rig file's or a session's number beyond a float's range
    // (or not a number) would reach the capture's drive gains.
    const float taper = float(juce::jlimit(-1.0e6, 1.0e6, finiteRigNumber(state, "capTaper", 0.0)));
    for (auto* side : { &chain, chain.chainB.get() })
        if (side != nullptr && side->ampStage != nullptr)
            side->ampStage->capTaper.store(taper);

    if (saved.hasRigEdited)
        state.setProperty("rigEdited", saved.rigEdited, nullptr);
    else
        state.removeProperty("rigEdited", nullptr);

    {
        const juce::ScopedLock lock(chain.pathLock);
        captureFolder = juce::File();
        captureFolderFiles.clear();
        captureFolderIndex = -1;
    }
    if (saved.captureFolder.isNotEmpty())
        setCaptureFolder(saved.captureFolder);
    chain.fullRigChoice.store(saved.fullRigChoice);
    chain.sendChangeMessage();
    return result;
}

void CaptureService::useCurrentCaptureTaper()
{
    auto* a = chain.isChainB && chain.chainA != nullptr ? chain.chainA : &chain;
    a->parameters.state.setProperty("capTaper", 2.0, nullptr);
    for (auto* side : { a, a->chainB.get() })
        if (side != nullptr && side->ampStage != nullptr)
            side->ampStage->capTaper.store(2.0f);
}

juce::Array<juce::File> CaptureService::pedalCaptureSiblings(int slot) const
{
    juce::Array<juce::File> files;
    if (slot < 0 || slot > 3)
        return files;
    juce::String path;
    {
        const juce::ScopedLock lock(chain.pathLock);
        path = pedalCapturePaths[slot];
    }
    if (path.isEmpty() || !juce::File::isAbsolutePath(path))
        return files;
    const auto folder = juce::File(path).getParentDirectory();
    if (!folder.isDirectory())
        return files;
    // One folder, no recursion; the count is bounded so that a folder of millions of files
    // cannot hold the message thread.
    constexpr int maxSiblings = 2000;
    FolderListing listing(folder, juce::File::findFiles, "*.nam");
    for (juce::File file; listing.next(file);)
    {
        // Only regular files: a FIFO named like a capture would block the loader that opens it.
        if (FolderEntryId id; folderEntryKind(file, id) != FolderEntryKind::regularFile)
            continue;
        files.add(file);
        if (files.size() >= maxSiblings)
            break;
    }
    struct ByName
    {
        static int compareElements(const juce::File& a, const juce::File& b)
        {
            return a.getFileName().compareNatural(b.getFileName(), false);
        }
    } order;
    files.sort(order, true);
    return files;
}

} // namespace virn
