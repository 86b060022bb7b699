// The hook-up of the chain renderer into the processor: parameter binding, the capture
// slots the swap watch looks at, and the two audio-thread entry points.
#include "processor/ProcessorChainHost.h"

#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{
// The slot's own audio-thread hand-over (a try-lock that never waits). A slot type without
// one (the processor core's stand-in) has nothing to hand over.
template <typename Slot> void takeOver(Slot& slot) noexcept
{
    if constexpr (requires { slot.tryTakeOver(); })
        slot.tryTakeOver();
}
} // namespace

void ProcessorChainHost::adoptPendingCaptures(HandOver which) noexcept
{
    auto& p = processor;
    if (which == HandOver::allSlots)
    {
        takeOver(p.ampSlot);
        for (auto& s : p.pedalSlots)
            takeOver(s);
        for (auto& s : p.builtinAmpSlots)
            takeOver(s);
        swapPendingRovavuradModels(p.rovavuradModels, true);
        return;
    }
    for (auto& s : p.builtinAmpSlots)
        takeOver(s);
    takeOver(p.ampSlot);
}

bool ProcessorChainHost::pedalCaptureLoaded(int slot) const noexcept
{
    return slot >= 0 && slot < 4 && processor.pedalSlots[slot].modelLoaded.load(std::memory_order_relaxed);
}

// audio thread
void ProcessorChainHost::postSafetyReset() noexcept
{
    if (!processor.safetyResetPending.exchange(true))
        processor.postUpdateFromAudioThread();
}

// audio thread
void ProcessorChainHost::postStuckFade() noexcept { processor.postUpdateFromAudioThread(); }

//==============================================================================
void VirnProcessor::connectRenderer()
{
    rendererServices = std::make_unique<ProcessorChainHost>(*this);
    renderer.setHost(rendererServices.get());
    const auto resolver = paramSlotResolver(paramSlots);
    renderer.bindParameters(resolver);

    cabStage = std::make_unique<CabStage>(renderer, cabSimA, cabSimB, resolver);
    postCabVoicing = std::make_unique<PostCabVoicing>(renderer, *cabStage, isChainB);
    cabControl = std::make_unique<CabControl>(parameters, cabSimA, cabSimB, *cabStage, *postCabVoicing);
    renderer.setStage(ChainPlace::cab, cabStage.get());
    renderer.setStage(ChainPlace::postCabVoicing, postCabVoicing.get());
    reverbStage = std::make_unique<ReverbStage>(renderer, reverbEngine, legacyReverbEngine, resolver);
    renderer.setStage(ChainPlace::reverb, reverbStage.get());
    davodoStage = std::make_unique<DavodoStage>(davodo, isChainB, resolver, &transport.tempoBpm);
    renderer.setStage(ChainPlace::davodoBlend, &davodoStage->postBlend);
    pedalBoard = std::make_unique<PedalBoard>(renderer, pedalSlots, resolver);
    pedalBoard->setLatencyChangedFlag(&audioUpdatePending);
    pedalBoard->davodo().setDriver(davodoStage.get());
    renderer.setStage(ChainPlace::bassMode, &pedalBoard->bassMode());
    renderer.setStage(ChainPlace::bassRecombine, &pedalBoard->bassMode().recombination);
    renderer.setStage(ChainPlace::pedalBoard, pedalBoard.get());

    auto watch = [this](int index, NamSlot& s) {
        renderer.swapWatch.setSlot(index, &s.swapPending, &s.liteApplyPending);
    };
    watch(0, ampSlot);
    for (int i = 0; i < 4; ++i)
        watch(1 + i, pedalSlots[i]);
    for (int i = 0; i < 4; ++i)
        watch(5 + i, builtinAmpSlots[i]);
    renderer.swapWatch.setRovavuradQuery(
        [](const void* models) noexcept { return rovavuradSwapPending(*static_cast<const RovavuradModels*>(models)); },
        &rovavuradModels);
}

// audio thread
void VirnProcessor::renderChain(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputChannels,
                                int numOutputChannels)
{
    // Rig values the output and input sections read, frozen with the parameter table.
    auto& rig = renderer.rig;
    const auto& live = publishedRig;
    rig.rigTrimDb.store(paramsFrozen ? frozenRigTrimDb : live.rigTrimDb.load(std::memory_order_relaxed),
                        std::memory_order_relaxed);
    rig.matchDb.store(paramsFrozen ? frozenMatchDb : live.matchDb.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
    rig.matchOn.store(paramsFrozen ? frozenMatchOn : live.matchOn.load(std::memory_order_relaxed),
                      std::memory_order_relaxed);
    rig.inputTrimDb.store(isChainB ? 0.0f : live.inputTrimDb.load(std::memory_order_relaxed),
                          std::memory_order_relaxed);

    if (pedalBoard != nullptr)
        pedalBoard->followRigValues(paramsFrozen);

    renderer.render(buffer, startSample, numSamples, numInputChannels, numOutputChannels);
    if (!isChainB)
        holdSilentForRigFiles(buffer, startSample, numSamples, numOutputChannels);
}

// audio thread. The hold fades out with the chain fade and lets go once the install's fade has
// brought the chain to silence, so the chain fade's own fade-in brings the new rig in. Should
// the chain be playing with no fade on its way (an install that swapped nothing), it fades in.
void VirnProcessor::holdSilentForRigFiles(juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                                          int numOutputChannels) noexcept
{
    const bool preparing = rigFilesPreparing.load(std::memory_order_acquire);
    if (!preparing && rigFilesGain >= 1.0f)
        return;
    const int channels = std::min(numOutputChannels, buffer.getNumChannels());
    if (!preparing && chainFadeGain <= 0.0f)
    {
        // The chain fade reached silence somewhere in this sub-block; what it played before that
        // is still the sound the hold keeps back, so the hold's gain goes on to the end of it.
        const float g = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * rigFilesGain);
        for (int c = 0; c < channels; ++c)
            juce::FloatVectorOperations::multiply(buffer.getWritePointer(c, startSample), g, numSamples);
        rigFilesGain = 1.0f;
        return;
    }
    const bool fadeOnItsWay = renderer.fade.fadingOut() || renderer.fade.requested();
    const double rate = currentSampleRate > 0.0 ? currentSampleRate : 48000.0;
    const float step = preparing ? -float(1.0 / (0.015 * rate)) : (fadeOnItsWay ? 0.0f : float(1.0 / (0.05 * rate)));
    for (int i = 0; i < numSamples; ++i)
    {
        rigFilesGain = juce::jlimit(0.0f, 1.0f, rigFilesGain + step);
        const float g = 0.5f - 0.5f * std::cos(juce::MathConstants<float>::pi * rigFilesGain);
        for (int c = 0; c < channels; ++c)
            buffer.getWritePointer(c)[startSample + i] *= g;
    }
}

void VirnProcessor::resetChain() { renderer.resetChain(); }

} // namespace virn
