// Work that the audio thread (or a flood of parameter changes) hands to the message thread:
// the safety reset, queued MIDI control events, latency reports and the parameter push.
#include "processor/VirnProcessor.h"

namespace virn
{

// any thread (host automation may call it on the audio thread): atomics and at most one post
void VirnProcessor::parameterChanged(const juce::String&, float)
{
    cabToneChanged.exchange(true);
    cabIrChanged.exchange(true);
    triggerAsyncUpdate();
}

void VirnProcessor::handleAsyncUpdate()
{
    // Chain B never re-prepares itself: a non-finite burst there is left flagged for chain A,
    // which re-prepares both chains. Clearing it here would lose the reset.
    if (isChainB)
    {
        if (safetyResetPending.load() && chainA != nullptr)
            chainA->triggerAsyncUpdate();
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
            safetyResets.fetch_add(1);
            logEvent("safety reset: non-finite audio -> chain re-prepared (" + juce::String(juce::roundToInt(rate)) + " Hz / "
                     + juce::String(hostMaxBlock) + ")");
        }
    }

    controlEvents.consumeAll([this](const ControlEvent& event) { handleControlEvent(event); });

    const int latency = processorLatency.load();
    if (latency != getLatencySamples())
        setLatencySamples(latency);

    applyParamsToDsp();
}

} // namespace virn
