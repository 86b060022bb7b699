// Chain A's 66 ms housekeeping on the message thread: the updates both chains' audio threads
// asked for, the cab match refresh, freeing the capture models both chains' audio threads
// retired, the ROVAVURAD start, the pedal mirror and the CPU guard.
#include "processor/VirnProcessor.h"

namespace virn
{
namespace
{

// The guard acts when the smoothed block load stays at or above this for two seconds.
constexpr float cpuGuardLoad = 0.9f;
constexpr int cpuGuardTicks = 30;

} // namespace

void VirnProcessor::timerCallback()
{
    deliverAudioThreadUpdates();
    cabinets().refreshMicIrs(false);

    auto freeAll = [](VirnProcessor& p) {
        p.ampSlot.freeRetired();
        for (auto& s : p.pedalSlots)
            s.freeRetired();
        for (auto& s : p.builtinAmpSlots)
            s.freeRetired();
        for (auto& channel : p.rovavuradModels.slots)
            for (auto& s : channel)
                s.freeRetired();
    };
    freeAll(*this);
    if (chainB != nullptr)
        freeAll(*chainB);

    if (!isChainB)
        rovavuradLoaderService.startPreloadIfDue();
    if (!isChainB && rovavuradLoaderService.loadState() == RovavuradLoader::LoadState::idle)
        if (auto* an = parameters.getRawParameterValue("anOn"); an != nullptr && an->load() > 0.5f)
            rovavuradLoaderService.startRovavuradLoad();

    midiService.mirrorPedalsToChainB();
    checkCpuGuard();
}

void VirnProcessor::checkCpuGuard()
{
    // The block meter publishes a smoothed load (1 = the whole block time); a load that
    // stays high is what the guard is for, and only while it lasts. An offline render (a host's
    // export) may take longer than real time without a glitch, and must sound as the rig is set.
    const bool high = !isNonRealtime() && blockStats.cpuLoad.load() >= cpuGuardLoad;
    cpuHighTicks = high ? cpuHighTicks + 1 : 0;
    cpuOverload = cpuHighTicks >= cpuGuardTicks;
    if (!cpuOverload || cpuGuardFired)
        return;

    // Only the dual rig is given up for headroom: chain B goes to LITE, once, while the single
    // rig keeps the quality the player chose (dual mode switched on later, still overloaded,
    // fires it then).
    auto* dual = parameters.getRawParameterValue("dualOn");
    if (dual == nullptr || dual->load() <= 0.5f || chainB == nullptr)
        return;
    cpuGuardFired = true;
    logEvent("CPU guard: dual mode switched to A2 LITE to stay glitch-free");
    chainB->forceLite.store(true);
    // Chain B's captures change size and oversampling only in a block where chain A is silent:
    // the new settings are pushed now and chain A fades for them, as for a capture load, or the
    // rigs would go on playing the heavy models until the next rig load.
    chainB->applyParamsToDsp();
    raiseChainFade();
    chainB->triggerAsyncUpdate();
    triggerAsyncUpdate();
}

} // namespace virn
