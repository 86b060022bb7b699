// Makes one chain ready for a rate and block size: every buffer the audio thread touches is sized
// here, every stage is prepared, the latency is reported, and chain A then prepares chain B with
// its own sub-block size. Runs while audio for this chain is stopped (host, or the safety reset
// with processing suspended); never on the audio thread.
#include "processor/MessageLoopHold.h"
#include "processor/VirnProcessor.h"

#include "engines/capture/ResampleLatency.h"

#include <algorithm>

namespace virn
{

void VirnProcessor::prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Every design below divides by the rate: a host that passes no usable rate gets a chain
    // that stays silent (processBlock outputs zeros while unprepared) until a real preparation.
    if (!(sampleRate > 0.0) || !std::isfinite(sampleRate))
    {
        isPrepared = false;
        if (chainB != nullptr)
            chainB->isPrepared = false;
        logEvent("prepare refused: no usable sample rate (" + juce::String(sampleRate) + ")");
        return;
    }

    // A host prepares on a thread of its own (a VST3 host's activation) while the message
    // thread may be running the processor's updates on the same stages and settings.
    const MessageLoopHold hold(!headless);

    startPreparation(sampleRate, maximumExpectedSamplesPerBlock);
    captures().loadBuiltinAmpCapturesOnce(); // the first preparation only, with the slots still as built
    prepareCaptureSlots(sampleRate);
    cabSimA.prepare(sampleRate, subBlockSize);
    cabSimB.prepare(sampleRate, subBlockSize);
    prepareStagesStillToBuild(sampleRate);
    prepareModulationStages(sampleRate);
    pushParametersForRate();
    prepareChainB(sampleRate);

    renderer.rig.inputTrimDb.store(isChainB ? 0.0f : publishedRig.inputTrimDb.load());
    renderer.prepare(sampleRate, subBlockSize);
    radioVoiceSynth.prepare(sampleRate);
    bypassPath.prepare(sampleRate, maximumExpectedSamplesPerBlock);
    publishLatency(sampleRate);
    isPrepared = true;
}

// The fade requests go out before any state is touched.
void VirnProcessor::startPreparation(double sampleRate, int hostBlockSize)
{
    preparation.prepares.fetch_add(1);
    preparation.sampleRate.exchange(sampleRate);
    preparation.maxBlockSize.exchange(hostBlockSize);
    chainFadeRequest.exchange(true);
    if (chainB != nullptr)
        chainB->chainFadeRequest.exchange(true);
    currentSampleRate = sampleRate;
    hostMaxBlock = hostBlockSize;
    subBlockSize = hostBlockSize >= 33 ? hostBlockSize : 32;
    safetyResetPending.exchange(false);
    // The chain starts over: the host's next position is taken as it comes. Measured against
    // where the transport stood before, a host that deactivated the plug-in while playing and
    // activates it again would seem to have jumped, and the rig, just faded in, would fade out
    // and in once more.
    playHeadFollower.expectedPosition = -1;
    playHeadFollower.jumpCandidate = -1;
    playHeadFollower.candidateSamples = 0;
    playHeadFollower.candidateBlocks = 0;
}

void VirnProcessor::prepareCaptureSlots(double sampleRate)
{
    ampSlot.prepare(sampleRate, subBlockSize);
    for (auto& s : builtinAmpSlots)
        s.prepare(sampleRate, subBlockSize);
    for (auto& s : pedalSlots)
        s.prepare(sampleRate, subBlockSize);
    for (auto& channel : rovavuradModels.slots)
        for (auto& s : channel)
            s.prepare(sampleRate, subBlockSize);
}

// A recorded loop survives a re-prepare at the same rate; only chain A has a looper.
void VirnProcessor::prepareStagesStillToBuild(double sampleRate)
{
    metronome.prepare(sampleRate);
    practicePlayer.prepare(sampleRate);
    if (!isChainB)
        looper.prepare(sampleRate);
    reverbEngine.prepare(sampleRate, subBlockSize);
    legacyReverbEngine.prepare(sampleRate, juce::jmax(32, subBlockSize));
    // Only chain A plays the DAVODO synth; unprepared, its note tracker has no storage at all.
    if (!isChainB)
        davodo.prepare(sampleRate);
}

// The push refreshes the cab A/B match for the cabinets at the new rate; the hash is cleared
// after it, so that the next refresh starts over at this rate.
void VirnProcessor::pushParametersForRate()
{
    applyParamsToDsp();
    cabinets().forgetCabMatch();
}

// The latency is derived from the 48 kHz resampling only when the rate changed, so that at an
// unchanged rate the captures' own latencies published by the chain stage survive. Hosts read
// the latency right after preparing, before the first block: it is reported here as that block
// will find it (the amp its selection puts in force, a set transpose, the capture pedals that
// are on), once the stages are prepared.
void VirnProcessor::publishLatency(double sampleRate)
{
    if (sampleRate != latencyRate)
    {
        ownLatency.store(measureResampleLatency(sampleRate, 48000.0));
        processorLatency.store(ownLatency.load());
    }
    latencyRate = sampleRate;
    if (ampStage != nullptr)
        processorLatency.store(ampStage->latencyAtStart());
    const int transpose = transposeStage != nullptr ? transposeStage->latencyAtStart() : 0;
    if (transposeStage != nullptr)
        transposeStage->latencyInForce.store(transpose);
    const int pedals = pedalCaptureLatency();
    if (pedalBoard != nullptr)
        pedalBoard->pedalLatency.store(pedals);
    int chains = processorLatency.load() + pedals;
    // With the rigs playing together from the first block, the host hears of the later chain.
    dualLatency.store(-1);
    if (auto* dual = parameters.getRawParameterValue("dualOn");
        chainB != nullptr && dual != nullptr && dual->load() > 0.5f && chainB->ampStage != nullptr)
    {
        chains = std::max(chains, chainB->ampStage->latencyAtStart() + chainB->pedalCaptureLatency());
        dualLatency.store(chains);
    }
    const int total = chains + transpose;
    if (total != getLatencySamples())
        reportLatency(total);
}

void VirnProcessor::reportLatency(int samples)
{
    setLatencySamples(samples);
    reportedLatency.store(samples, std::memory_order_relaxed);
}

// Chain B runs with chain A's rate, in blocks of chain A's sub-block size.
void VirnProcessor::prepareChainB(double sampleRate)
{
    if (chainB == nullptr)
        return;
    sessionAdapter.syncChainBGlobals();
    chainB->setPlayConfigDetails(2, 2, sampleRate, hostMaxBlock);
    chainB->prepareToPlay(sampleRate, subBlockSize);
}

} // namespace virn
