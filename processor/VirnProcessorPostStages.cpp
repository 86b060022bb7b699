// The global post stages' hook-up into this chain: built once, registered at their places.
#include "processor/VirnProcessor.h"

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
    renderer.setStage(ChainPlace::graphicEq, graphicEq.get());
    renderer.setStage(ChainPlace::peakEq, peakEq.get());
    renderer.setStage(ChainPlace::tenEq, tenEq.get());
}

} // namespace virn
