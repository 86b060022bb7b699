// The session state a host stores for the plug-in (the session adapter answers what it asks of
// the chain), and the notice a restore leaves for the editor.
#include "processor/MessageLoopHold.h"
#include "processor/VirnProcessor.h"
#include "session/SessionState.h"

namespace virn
{

// A host may call these on a thread of its own while the message thread runs the processor's
// updates and timers on the same state tree, so they hold the message loop. A headless processor
// has no message-thread work of its own, and its builder may be the one the loop waits for.
void VirnProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    const MessageLoopHold hold(!headless);
    // A rig or capture still loading would be written half: its settings with the files of what
    // played before it, which a restore then plays together. A host may ask at any moment (an
    // undo step or an autosave right after a rig change), so the load is finished first, as
    // the player is about to hear it.
    rigService.finishPendingLoads();
    writeSessionState(sessionAdapter, destData);
}

void VirnProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    const MessageLoopHold hold(!headless);
    // A rig load still preparing its files would install them over the restored session.
    rigs().dropPendingRigFiles();
    // The session's captures are built here, after its settings are in place.
    rigs().holdSilentWhile([&] { restoreSessionState(sessionAdapter, data, sizeInBytes); });
    inputPanels().keepRememberedInputSetupOverSession();
}

void VirnProcessor::setPendingStatusNotice(const juce::String& text)
{
    const juce::ScopedLock lock(pathLock);
    pendingStatusNotice = text;
}

void VirnProcessor::addPendingStatusNotice(const juce::String& text)
{
    if (text.isEmpty())
        return;
    const juce::ScopedLock lock(pathLock);
    pendingStatusNotice = pendingStatusNotice.isEmpty() ? text : pendingStatusNotice + " " + text;
}

juce::String VirnProcessor::getPendingStatusNotice() const
{
    const juce::ScopedLock lock(pathLock);
    return pendingStatusNotice;
}

} // namespace virn
