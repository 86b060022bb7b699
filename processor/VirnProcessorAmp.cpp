// The amp stage's hook-up into this chain: its slots, its place in the renderer and its answers
// to the cab stage.
#include "processor/VirnProcessor.h"

#include "params/ParameterIds.h"

namespace virn
{

// Constructor, after connectRenderer (the cab stage exists by then).
void VirnProcessor::connectAmpStage()
{
    const auto resolver = paramSlotResolver(paramSlots);
    ampStage = std::make_unique<AmpStage>(renderer, ampSlot, builtinAmpSlots, fullRigChoice, resolver);
    ampStage->setLatencyTarget(&processorLatency, &audioUpdatePending);
    // Chain B never plays ROVAVURAD; chain A plays its own model set.
    if (!isChainB)
        ampStage->setRovavurad(&rovavuradModels, &rovavuradModelCount);
    ampStage->setLoadChoices(parameters.getRawParameterValue("ampTap"), parameters.getRawParameterValue("cabOhms"));
    renderer.setStage(ChainPlace::amp, ampStage.get());
    virivuUltra = std::make_unique<VirivuBxUltra>(renderer, *ampStage, resolver);
    virivuUltra->setOutputMeter(&blockStats.outputPeak);
    renderer.setStage(ChainPlace::virivuUltra, virivuUltra.get());
    if (cabStage != nullptr)
        cabStage->setContext(ampStage.get());
    if (pedalBoard != nullptr)
    {
        pedalBoard->davodo().setAmp(ampStage.get());
        pedalBoard->bassMode().setLatencySource(
            [](const void* amp) noexcept { return static_cast<const AmpStage*>(amp)->ampLatency(); }, ampStage.get(),
            &pedalBoard->pedalLatency);
        pedalBoard->bassMode().setBassLinkSource([](const void* amp, float& gain) noexcept {
            const auto* stage = static_cast<const AmpStage*>(amp);
            gain = stage->bassLinkGain();
            return stage->bassLinkOn();
        });
    }
}

// The same sum the pedal board publishes per block, taken from the models waiting to play at
// the prepared rate. Message thread (prepare).
int VirnProcessor::pedalCaptureLatency() const
{
    int latency = 0;
    for (int k = 0; k < 4; ++k)
    {
        const auto* on = parameters.getRawParameterValue(pcapParamId(k, "On"));
        if (on != nullptr && on->load() > 0.5f && pedalSlots[k].hasCapture.load())
            latency += pedalSlots[k].upcomingLatency();
    }
    return latency;
}

} // namespace virn
