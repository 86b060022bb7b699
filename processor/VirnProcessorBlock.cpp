// The audio thread's entry for every block, on both chains.
#include "processor/VirnProcessor.h"

#include "processor/ScopedCpuMeter.h"

#include <thread>

namespace virn
{

namespace
{
constexpr float inputLimit = 31.6f;

float blockPeak(const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    if (buffer.hasBeenCleared() || numChannels <= 0 || numSamples <= 0)
        return 0.0f;
    float peak = 0.0f;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const float* data = buffer.getReadPointer(ch);
        for (int i = 0; i < numSamples; ++i)
            peak = juce::jmax(peak, std::abs(data[i]));
    }
    return peak;
}

void decayPeak(std::atomic<float>& meter, float peak) noexcept
{
    meter.store(juce::jmax(meter.load(std::memory_order_relaxed) * 0.9f, peak), std::memory_order_relaxed);
}

// The delay and reverb stages clear their lines when they next run, in this block.
void clearTailsNow(ChainRenderer& chain) noexcept
{
    chain.fade.delayResetRequest = true;
    chain.fade.reverbResetRequest = true;
}
} // namespace

int VirnProcessor::sanitiseInput(juce::AudioBuffer<float>& buffer, int numIns, int n) noexcept
{
    int replaced = 0;
    for (int ch = 0; ch < numIns; ++ch)
    {
        // Reading through the write pointer marks the channel as written (not clear).
        float* data = buffer.getWritePointer(ch);
        for (int i = 0; i < n; ++i)
        {
            const float x = data[i];
            if (!(std::abs(x) <= inputLimit))
            {
                data[i] = std::isfinite(x) ? std::copysign(inputLimit, x) : 0.0f;
                ++replaced;
            }
        }
    }
    return replaced;
}

void VirnProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    playBlock(buffer, midiMessages, false);
}

// audio thread
void VirnProcessor::processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages)
{
    playBlock(buffer, midiMessages, true);
}

void VirnProcessor::playBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed)
{
    const int n = buffer.getNumSamples();
    const ScopedCpuMeter meter(*this, juce::Time::getMillisecondCounterHiRes(), n);
    audioThread.store(juce::Thread::getCurrentThreadId(), std::memory_order_relaxed);

    blockStats.lastBlockSize.store(n, std::memory_order_relaxed);
    blockMaxAccum = juce::jmax(blockMaxAccum, n);
    blockSampleAccum += n;
    if (blockSampleAccum >= int(currentSampleRate)
        || blockStats.maxBlockLastSecond.load(std::memory_order_relaxed) == 0)
    {
        blockStats.maxBlockLastSecond.store(blockMaxAccum, std::memory_order_relaxed);
        blockMaxAccum = 0;
        blockSampleAccum = 0;
    }

    // Flush-to-zero and denormals-are-zero for this call; the caller's mode comes back on every
    // way out, exceptions included.
    const juce::ScopedNoDenormals noDenormals;

    if (!isPrepared)
    {
        if (!buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    if (!isChainB && isNonRealtime())
    {
        awaitModelsForOfflineRender();
        awaitSettingsForOfflineRender();
    }

    // Nothing thrown may leave the audio thread: a failing block goes silent and the chain is
    // faded back in from a reset.
    try
    {
        bool meteredByHost = false;
        const int numIns = juce::jmin(buffer.getNumChannels(), getTotalNumInputChannels());
        const int replaced = sanitiseInput(buffer, numIns, n);
        if (replaced > 0)
            blockStats.sanitisedSamples.fetch_add(replaced, std::memory_order_relaxed);

        // Chain B plays inside chain A's block, which the host bypasses as a whole.
        if (isChainB || bypassPath.begin(buffer, numIns, reportedLatency.load(std::memory_order_relaxed), bypassed))
        {
            if (!isChainB && bypassPath.chainReturns())
            {
                // Echoes and reverb tails left from before a bypass would come back with the rig.
                clearTailsNow(renderer);
                if (chainB != nullptr)
                    clearTailsNow(chainB->renderer);
            }
            playChain(buffer, midiMessages, numIns);
        }
        else
        {
            // The host hears its own input while it bypasses the rig, and the meters show that
            // input and what the host gets, as for any block played.
            meteredByHost = true;
            decayPeak(blockStats.inputPeak, blockPeak(buffer, numIns, n));
            if (bypassPath.chainSettles())
            {
                // Unheard: the captures and cabinets play out what they held of the playing on
                // silence, and the rig comes back from rest rather than with a burst of the chord
                // that rang when the host bypassed it.
                bypassPath.holdInput(buffer);
                juce::MidiBuffer none;
                playChain(buffer, none, numIns, false);
                bypassPath.giveInputBack(buffer);
            }
            else
            {
                // The play head goes on while the rig rests: unfollowed, it would seem to have
                // jumped when the rig comes back, which fades the rig out and in again.
                followPlayHead(buffer.getNumSamples());
                blockStats.processedBlocks.fetch_add(1, std::memory_order_relaxed);
            }
        }
        if (!isChainB)
            bypassPath.finish(buffer);
        if (meteredByHost)
            decayPeak(blockStats.outputPeak,
                      blockPeak(buffer, juce::jmin(buffer.getNumChannels(), getTotalNumOutputChannels()), n));
    }
    catch (...)
    {
        buffer.clear();
        chainFadeGain = 0.0f;
        chainFadeRequest.store(true);
    }
}

// A host's export or bounce runs the blocks as fast as it can, right after the session
// opened, and keeps every one of them: the ROVAVURAD models, still loading on their own thread
// for a second or two, would leave its first seconds on the stand-in amp, which a live player
// hears only while the session opens. Offline nothing waits on the block's deadline, so the
// render waits for the models instead, once; a load that never ends is given up after a minute
// and the render goes on with the amp it has.
void VirnProcessor::awaitModelsForOfflineRender()
{
    if (offlineModelWaitOver || rovavuradLoaderService.loadState() == RovavuradLoader::LoadState::done)
        return;
    const auto* an = paramSlots[size_t(slot::anOn)];
    if (an == nullptr || an->load(std::memory_order_relaxed) <= 0.5f)
        return;
    offlineModelWaitOver = !rovavuradLoaderService.waitForRovavuradModels(60000);
}

// Host automation reaches the cabinets through the message thread's parameter push and the tone
// thread's bake. Played live, both land within a few blocks of the change; in a bounce the
// blocks come as fast as they are made, and a mic move would land wherever the machine's speed
// put it, at another place in every bounce and later than in playback. Offline the block waits
// for both instead. Not on the message thread (it would wait for itself), not while a safety
// reset is due (that suspends the processing under the host's callback lock), and bounded: a
// message thread or a tone thread that does not answer within two seconds is not waited for
// again.
void VirnProcessor::awaitSettingsForOfflineRender()
{
    if (headless || offlineSettingsWaitOver || juce::MessageManager::existsAndIsCurrentThread())
        return;
    if (safetyResetPending.load() || (chainB != nullptr && chainB->safetyResetPending.load()))
        return;
    const auto ownTarget = updatesRequested.load();
    const auto chainBTarget = chainB != nullptr ? chainB->updatesRequested.load() : 0;
    auto pushed = [&] {
        return updatesDone.load() >= ownTarget && (chainB == nullptr || chainB->updatesDone.load() >= chainBTarget);
    };
    auto baking = [this] {
        for (auto* chain : { this, chainB.get() })
            if (chain != nullptr)
                for (auto* cab : { &chain->cabSimA, &chain->cabSimB })
                    if (cab->hasToneWorkAtHand())
                        return true;
        return false;
    };
    if (pushed() && !baking())
        return;
    const auto giveUpAt = juce::Time::getMillisecondCounterHiRes() + 2000.0;
    while (!pushed() || baking())
    {
        if (juce::Time::getMillisecondCounterHiRes() >= giveUpAt)
        {
            offlineSettingsWaitOver = true;
            return;
        }
        juce::Thread::sleep(1);
    }
}

void VirnProcessor::playChain(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numIns,
                              bool metered)
{
    const int n = buffer.getNumSamples();
    if (!isChainB && !midiMessages.isEmpty())
        midiService.readMidi(midiMessages);

    blockStats.processedBlocks.fetch_add(1, std::memory_order_relaxed);

    if (!isChainB && renderer.ampActiveRovavurad < 0 && !(paramSlots[slot::anOn] != nullptr && param(slot::anOn) > 0.5f)
        && rovavuradSwapPending(rovavuradModels))
        swapPendingRovavuradModels(rovavuradModels, true);

    const int numOuts = juce::jmin(buffer.getNumChannels(), getTotalNumOutputChannels());

    followPlayHead(n);
    // Both rigs of a dual rig play to one tempo: the one the player taps or steps, a rig brings or
    // the host gives, which all land on chain A. Without a host nothing else would reach chain B.
    if (chainB != nullptr)
        chainB->transport.tempoBpm.store(transport.tempoBpm.load(std::memory_order_relaxed), std::memory_order_relaxed);

    if (!isChainB)
        radioVoice.level.store(numIns > 0 ? radioVoiceSynth.render(radioVoice.gate.load(std::memory_order_relaxed),
                                                                   radioVoice.position.load(std::memory_order_relaxed),
                                                                   radioVoice.speed.load(std::memory_order_relaxed),
                                                                   buffer.getArrayOfWritePointers(), numIns, n)
                                          : 0.0f,
                               std::memory_order_relaxed);
    if (metered)
        decayPeak(blockStats.inputPeak, blockPeak(buffer, numIns, n));

    const bool runProtocol = !isChainB || chainA != nullptr;
    if (!isChainB)
        lastBlockMs.store(juce::Time::getMillisecondCounterHiRes(), std::memory_order_relaxed);
    if (runProtocol)
        beginBlockParameters();

    forEachSubBlock(n, subBlockSize,
                    [&](int start, int length) { renderChain(buffer, start, length, numIns, numOuts); });

    if (runProtocol)
        endBlockParameters();

    if (metered)
        decayPeak(blockStats.outputPeak, blockPeak(buffer, numOuts, n));
    blockStats.gateGain.store(renderer.input.gateMeterGain, std::memory_order_relaxed);
    if (!isChainB)
        wakeForFlaggedUpdates();
}

void VirnProcessor::followPlayHead(int n)
{
    auto* head = getPlayHead();
    // Chain B is run by chain A, never by the host: it follows the host's play head through
    // chain A (publishing tempo and position, never resetting on its own).
    if (chainB != nullptr)
        chainB->setPlayHead(head);
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (!position.hasValue())
        return;
    const bool starting = !playHeadFollower.wasPlaying;
    if (playHeadFollower.follow(*position, n, currentSampleRate, isChainB,
                                { transport.tempoBpm, transport.ppq, transport.playing }))
    {
        renderer.transportReset();
        if (starting)
        {
            // Nothing of the new timeline has sounded yet: the old position's running state and
            // its delay and reverb tails are cleared before this block's first sample, which
            // then plays as it is (a bounce or export keeps its first note) instead of waiting
            // out a fade cycle.
            clearTailsNow(renderer);
            if (chainB != nullptr)
            {
                chainB->renderer.transportReset();
                clearTailsNow(chainB->renderer);
            }
        }
        else
        {
            // A jump is confirmed blocks after it happened, with the new position already
            // sounding: its state goes through the fade rather than being cut.
            chainFadeRequest.store(true);
            if (chainB != nullptr)
                chainB->chainFadeRequest.store(true);
        }
        transport.resets.fetch_add(1, std::memory_order_relaxed);
    }
}

//==============================================================================
// The parameter snapshot: while a chain change fades the output out, every stage goes on
// hearing the settings from before the change.
void VirnProcessor::beginBlockParameters()
{
    const auto takeSnapshot = [this] {
        for (int i = 0; i < numParamSlots; ++i)
        {
            const auto* live = liveParamSlots[size_t(i)];
            stagedParamValues[size_t(i)] = live != nullptr ? live->load(std::memory_order_acquire) : 0.0f;
        }
        stagedRigTrimDb = publishedRig.rigTrimDb.load(std::memory_order_acquire);
        stagedMatchDb = publishedRig.matchDb.load(std::memory_order_acquire);
        stagedMatchOn = publishedRig.matchOn.load(std::memory_order_acquire);
    };
    const auto keepSnapshot = [this] {
        for (int i = 0; i < numParamSlots; ++i)
            frozenParamValues[size_t(i)].store(stagedParamValues[size_t(i)], std::memory_order_relaxed);
        frozenRigTrimDb = stagedRigTrimDb;
        frozenMatchDb = stagedMatchDb;
        frozenMatchOn = stagedMatchOn;
    };

    if (!paramTablesReady)
    {
        liveParamSlots = paramSlots;
        for (int i = 0; i < numParamSlots; ++i)
            frozenParamSlots[size_t(i)] =
                liveParamSlots[size_t(i)] != nullptr ? &frozenParamValues[size_t(i)] : nullptr;
        takeSnapshot();
        keepSnapshot();
        paramTablesReady = true;
    }

    if (isChainB)
        paramsFrozen = chainA != nullptr && chainA->paramsFrozen;

    if (!paramsFrozen)
    {
        // A change raises the fade request before it sets any of its values, so the request is
        // read after the copy: one that began while the values were being copied (this thread
        // can be pre-empted there for as long as a whole rig takes to apply) may have left part
        // of the new rig in the copy, which the fade-out would then play. Such a copy is
        // dropped and the one from the block before, taken before the change began, stays. The
        // copy reads with acquire, so any new value it read implies that the request is seen.
        takeSnapshot();
        if (!chainFadeRequest.load(std::memory_order_relaxed))
            keepSnapshot();
        else if (!isChainB && chainFadeGain > 0.0f)
            paramsFrozen = true;
    }

    paramSlots = paramsFrozen ? frozenParamSlots : liveParamSlots;
    paramsFrozenShown.store(paramsFrozen, std::memory_order_release);
    blockBegins.fetch_add(1, std::memory_order_release);

    // Chain B in a dual rig calibrates its input like chain A, reading chain A's value; its own
    // stored calibration is left as it is, so a rig saved from chain B keeps it.
    if (isChainB && chainA != nullptr && renderer.dualSubordinate)
        paramSlots[size_t(slot::inCal)] = chainA->paramSlots[size_t(slot::inCal)];
}

void VirnProcessor::endBlockParameters()
{
    if (isChainB)
        return;
    if (paramsFrozen && chainFadeGain <= 0.0f && !chainFadeHold)
    {
        paramsFrozen = false;
        paramSlots = liveParamSlots;
    }
    else if (!paramsFrozen && chainFadeHold && chainFadeGain > 0.0f)
    {
        // A change that arrived while this block rendered has just started the fade-out: the
        // rest of it plays the settings this block began with, not the incoming rig's.
        paramsFrozen = true;
        paramSlots = frozenParamSlots;
    }
    paramsFrozenShown.store(paramsFrozen, std::memory_order_release);
}

void VirnProcessor::awaitParameterFreeze()
{
    if (isChainB || !isPrepared || isNonRealtime()
        || juce::Thread::getCurrentThreadId() == audioThread.load(std::memory_order_relaxed))
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    // A host that has stopped asking for blocks, or bypasses the rig, plays nothing of it the
    // change could be heard in.
    if (now - lastBlockMs.load(std::memory_order_relaxed) > 100.0)
        return;
    // The second block begun from here on began after the request was raised: it froze the
    // settings, or it found the output silent and plays the new rig from its fade-in.
    // Polled without sleeping: a device that asks for blocks faster than it plays them would
    // run the fade-out and its hold past in one sleep, and the rest of the change would then
    // come after the chain had already begun to fade in again. 100 ms is more than a block of
    // 4096 samples at 44.1 kHz.
    const unsigned begun = blockBegins.load(std::memory_order_acquire);
    const double giveUpAt = now + 100.0;
    while (!paramsFrozenShown.load(std::memory_order_acquire)
           && blockBegins.load(std::memory_order_acquire) - begun < 2u
           && juce::Time::getMillisecondCounterHiRes() < giveUpAt)
        std::this_thread::yield();
}

} // namespace virn
