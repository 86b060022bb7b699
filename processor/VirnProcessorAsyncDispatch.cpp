// Work that the audio thread (or a flood of parameter changes) hands to the message thread:
// the safety reset, queued MIDI control events, latency reports and the parameter push. The
// message thread triggers the update itself; the audio thread raises a flag and wakes chain A's
// waiting thread, which has the message thread deliver it at once (the guard timer delivers too).
#include "processor/VirnProcessor.h"

namespace virn
{

// any thread (host automation calls it on the audio thread): atomics, and at most one post
// from any thread but the audio thread. A processor that plays on the thread that built it
// (an offline render) has no separate audio thread and posts as the message thread does.
void VirnProcessor::parameterChanged(const juce::String&, float)
{
    cabToneChanged.exchange(true);
    // Chain B plays inside chain A's block, so chain A's audio thread is chain B's too.
    const auto& host = chainA != nullptr ? *chainA : *this;
    const auto thread = juce::Thread::getCurrentThreadId();
    // A headless processor is served by the thread that renders it, never by the message loop.
    if (headless || (thread == host.audioThread.load(std::memory_order_relaxed) && thread != host.constructionThread))
        postUpdateFromAudioThread();
    else
    {
        updatesRequested.fetch_add(1);
        triggerAsyncUpdate();
    }
}

// audio thread: a compare-and-swap and the wake (an exchange and at most one futex wake),
// nothing that locks, waits or allocates
void VirnProcessor::postUpdateFromAudioThread() noexcept
{
    updatesRequested.fetch_add(1);
    bool expected = false;
    audioUpdatePending.compare_exchange_strong(expected, true);
    auto& host = chainA != nullptr ? *chainA : *this;
    if (host.messageWake != nullptr)
        host.messageWake->wake();
}

// The amp and transpose stages raise the flag themselves when their latency moves; the end of
// chain A's block wakes the delivery for them.
void VirnProcessor::wakeForFlaggedUpdates() noexcept
{
    if (messageWake == nullptr)
        return;
    if (audioUpdatePending.load(std::memory_order_relaxed)
        || (chainB != nullptr && chainB->audioUpdatePending.load(std::memory_order_relaxed)))
        messageWake->wake();
}

// message thread
void VirnProcessor::deliverAudioThreadUpdates()
{
    // A message-thread trigger still waiting is covered by the update run here, so it is
    // cancelled rather than run a second time.
    auto deliver = [](VirnProcessor& p) {
        p.cancelPendingUpdate();
        p.handleAsyncUpdate();
    };
    bool deliverOwn = false;
    if (chainB != nullptr && chainB->audioUpdatePending.exchange(false))
    {
        deliver(*chainB);
        // Chain B hands a flagged reset on to this chain as a message-thread trigger.
        deliverOwn = isUpdatePending();
    }
    if (audioUpdatePending.exchange(false) || deliverOwn)
        deliver(*this);
}

void VirnProcessor::handleAsyncUpdate()
{
    const auto requested = updatesRequested.load();
    // Chain B never re-prepares itself: a non-finite burst there is left flagged for chain A,
    // which re-prepares both chains. Clearing it here would lose the reset.
    if (isChainB)
    {
        if (safetyResetPending.load() && chainA != nullptr)
        {
            if (headless)
                chainA->postUpdateFromAudioThread();
            else
                chainA->triggerAsyncUpdate();
        }
    }
    else
    {
        if (renderer.takeStuckFade())
            logEvent("chain fade: a capture swap did not complete within 1.5 s; playing on with the current capture");

        bool pending = safetyResetPending.exchange(false);
        if (chainB != nullptr && chainB->safetyResetPending.exchange(false))
            pending = true;
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : (isPrepared ? currentSampleRate : 0.0);
        if (pending && rate > 0.0)
        {
            suspendProcessing(true);
            prepareToPlay(rate, hostMaxBlock);
            suspendProcessing(false);
            preparation.safetyResets.fetch_add(1);
            logEvent("safety reset: non-finite audio -> chain re-prepared (" + juce::String(juce::roundToInt(rate))
                     + " Hz / " + juce::String(hostMaxBlock) + ")");
        }
    }

    midiService.handleQueuedControlEvents();

    // The capture pedals that are on and loaded add their own resampling latency, and a running
    // transpose its read delay. Chain B is fed after the transpose, so the dual rig's alignment
    // of the two chains is the same with it as without it.
    const int dual = dualLatency.load();
    const int chains =
        dual >= 0 ? dual : processorLatency.load() + (pedalBoard != nullptr ? pedalBoard->pedalLatency.load() : 0);
    const int latency = chains + (transposeStage != nullptr ? transposeStage->latencyInForce.load() : 0);
    if (latency != getLatencySamples())
        reportLatency(latency);

    applyParamsToDsp();
    updatesDone.store(requested);
}

} // namespace virn
