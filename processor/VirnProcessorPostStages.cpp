// The global post stages' hook-up into this chain: built once, registered at their places.
#include "processor/ProcessorChainHost.h"
#include "processor/VirnProcessor.h"

#include <algorithm>

namespace virn
{

// Constructor, after connectRenderer (message thread).
void VirnProcessor::connectPostStages()
{
    const auto resolver = paramSlotResolver(paramSlots);
    graphicEq = std::make_unique<GraphicEq>(resolver);
    peakEq = std::make_unique<PeakEq>(resolver);
    tenEq = std::make_unique<TenEq>(resolver);
    delayStage = std::make_unique<DelayStage>(resolver, &transport.tempoBpm);
    renderer.setStage(ChainPlace::delay, delayStage.get());
    doubler = std::make_unique<Doubler>(resolver);
    renderer.setStage(ChainPlace::doubler, doubler.get());
    if (reverbStage != nullptr)
        reverbStage->setDoubler(doubler.get());
    renderer.setStage(ChainPlace::graphicEq, graphicEq.get());
    renderer.setStage(ChainPlace::peakEq, peakEq.get());
    renderer.setStage(ChainPlace::tenEq, tenEq.get());
}

// Constructor of chain A, right after chain B is built (message thread).
void VirnProcessor::connectDualRig()
{
    auto* link = static_cast<ProcessorChainHost*>(rendererServices.get());
    dualRig = std::make_unique<DualRigMix>(paramSlotResolver(paramSlots), link, &chainB->renderer);
    renderer.setStage(ChainPlace::dualFeed, &dualRig->feedStage());
    renderer.setStage(ChainPlace::dualRig, dualRig.get());
    // Chain B's PALM TIGHT follows chain A's switch.
    if (chainB->pedalBoard != nullptr && pedalBoard != nullptr)
        chainB->pedalBoard->davodo().readSwitchFrom(pedalBoard->davodo());
}

// chain A's audio thread
bool ProcessorChainHost::renderChainB(juce::AudioBuffer<float>& io, bool swapAllowed) noexcept
{
    auto* b = processor.chainB.get();
    if (b == nullptr)
        return false;
    b->renderer.swapAllowedForB = swapAllowed;
    b->processBlock(io, noMidi);
    return true;
}

// audio thread: what the chain's amp in force and its capture pedals that are on delay it by in
// this sub-block (chain B's were just worked out by its own render), not the resampling alone,
// which would leave one chain late against the other whenever their amps' latencies differ.
int ProcessorChainHost::chainLatency(bool chainB) const noexcept
{
    const VirnProcessor* p = chainB ? processor.chainB.get() : &processor;
    if (p == nullptr)
        return 0;
    return (p->ampStage != nullptr ? p->ampStage->ampLatency() : 0)
           + (p->pedalBoard != nullptr ? p->pedalBoard->pedalLatency.load(std::memory_order_relaxed) : 0);
}

// audio thread: the host hears of a change through the asynchronous update. Kept apart from the
// amp stage's own latency, which it publishes every block and would otherwise overwrite.
void ProcessorChainHost::publishLatency(int samples) noexcept
{
    if (processor.dualLatency.exchange(std::max(-1, samples)) != std::max(-1, samples))
        processor.postUpdateFromAudioThread();
}

namespace
{
// The own hiss-limiter cutoff of the amp slot in force: the three built-in amps and the capture
// amp; VIRIVU BX, or no amp yet, has none. Audio thread.
float ownHissCutoff(const VirnProcessor& p) noexcept
{
    const int model = p.ampStage != nullptr ? p.ampStage->ampModelInForce() : -1;
    if (model >= 0 && model <= 2)
        return p.builtinAmpSlots[model].hissAutoCutoffHz;
    return model == choiceIndex(AmpModel::capture) ? p.ampSlot.hissAutoCutoffHz : 0.0f;
}
} // namespace

// chain A's audio thread; chain B is not running meanwhile
void ProcessorChainHost::shareHissCutoff(bool dualFeed) noexcept
{
    auto* b = processor.chainB.get();
    float shared = -1.0f;
    if (dualFeed && b != nullptr)
    {
        const float a = ownHissCutoff(processor), own = ownHissCutoff(*b);
        if (a > 0.0f && own > 0.0f)
            shared = std::max(a, own);
    }
    for (auto* p : { &processor, b })
        if (p != nullptr)
        {
            for (auto& slot : p->builtinAmpSlots)
                slot.hissCutoffOverrideHz = shared;
            p->ampSlot.hissCutoffOverrideHz = shared;
        }
}

} // namespace virn
