// The session state a host stores for the plug-in, and the chain's side of it: its file
// paths and the load and clear steps the restore runs.
#include "processor/MessageLoopHold.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "session/SessionState.h"

namespace virn
{

// A host may call these on a thread of its own while the message thread runs the processor's
// updates and timers on the same state tree, so they hold the message loop. A headless processor
// has no message-thread work of its own, and its builder may be the one the loop waits for.
void VirnProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const MessageLoopHold hold(!headless);
    writeSessionState(*this, destData);
}

void VirnProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const MessageLoopHold hold(!headless);
    restoreSessionState(*this, data, sizeInBytes);
}

SessionPaths VirnProcessor::sessionPaths() const
{
    const juce::ScopedLock lock(pathLock);
    SessionPaths p;
    const auto ampCapture = captureService.loadedAmpCapture();
    p.ampCapture = ampCapture == juce::File() ? juce::String() : ampCapture.getFullPathName();
    for (int i = 0; i < 4; ++i)
        p.pedalCaptures[size_t(i)] = captureService.pedalCapturePath(i);
    cabinets().copyPaths(p);
    const auto folder = captureService.captureFolderPlace();
    p.captureFolder = folder.folder == juce::File() ? juce::String() : folder.folder.getFullPathName();
    p.captureFolderCount = folder.count;
    p.captureFolderIndex = folder.index;
    return p;
}

juce::String VirnProcessor::missingCaptureNotice(const juce::String& storedPath)
{
    juce::String message;
    captureService.fallBackFromMissingCapture(message, storedPath);
    return message;
}

void VirnProcessor::restoreAmpCapture(const juce::File& capture)
{
    juce::String error, result;
    ampSlot.loadCapture(error, capture);
    captureService.onAmpCaptureLoaded(result, capture, error, false);
}

void VirnProcessor::clearPedalCapture(int slot) { captureService.clearPedalCapture(slot); }

void VirnProcessor::restorePedalCapture(int slot, const juce::File& capture)
{
    captureService.loadPedalCapture(slot, capture);
}

void VirnProcessor::restoreCabIr(int mic, const juce::File& ir)
{
    juce::String error;
    cabinets().loadCabIr(error, mic, ir);
}

void VirnProcessor::restoreCabBIr(int mic, const juce::File& ir)
{
    juce::String error;
    cabinets().loadCabBIr(error, ir, mic);
}

void VirnProcessor::dropCabBIr(int mic) { cabinets().clearCabBIr(mic); }

void VirnProcessor::restoreSpaceIr(const juce::File& ir)
{
    juce::String error;
    cabinets().loadSpaceIr(error, ir);
}

void VirnProcessor::clearSpaceIr() { cabinets().removeSpaceIr(); }

void VirnProcessor::setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values)
{
    cabinets().setSavedGuitarCab(paths, values);
}

void VirnProcessor::setPendingStatusNotice(const juce::String& text)
{
    const juce::ScopedLock lock(pathLock);
    pendingStatusNotice = text;
}

juce::String VirnProcessor::getPendingStatusNotice() const
{
    const juce::ScopedLock lock(pathLock);
    return pendingStatusNotice;
}

std::vector<SessionFactoryRig> VirnProcessor::sessionFactoryRigs()
{
    std::vector<SessionFactoryRig> rigs;
    for (const auto& r : factoryRigs())
        rigs.push_back({ r.name, r.captureFile, r.pedalCaptureFile });
    return rigs;
}

} // namespace virn
