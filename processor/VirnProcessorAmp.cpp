// The amp stage's hook-up into this chain: its slots, its place in the renderer and its answers
// to the cab stage.
#include "processor/VirnProcessor.h"

namespace virn
{

// Constructor, after connectRenderer (the cab stage exists by then).
void VirnProcessor::connectAmpStage()
{
    const auto resolver = paramSlotResolver(paramSlots);
    ampStage = std::make_unique<AmpStage>(renderer, ampSlot, builtinAmpSlots, fullRigChoice, resolver);
    ampStage->setLatencyTarget(&processorLatency, &audioUpdatePending);
    ampStage->setLoadChoices(parameters.getRawParameterValue("ampTap"), parameters.getRawParameterValue("cabOhms"));
    renderer.setStage(ChainPlace::amp, ampStage.get());
    if (cabStage != nullptr)
        cabStage->setContext(ampStage.get());
    if (pedalBoard != nullptr)
    {
        pedalBoard->davodo().setAmp(ampStage.get());
        pedalBoard->bassMode().setLatencySource(
            [](const void* amp) noexcept { return static_cast<const AmpStage*>(amp)->ampLatency(); }, ampStage.get(),
            &pedalBoard->pedalLatency);
    }
}

} // namespace virn
