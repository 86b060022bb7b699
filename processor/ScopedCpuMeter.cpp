/*
 * Measures how much of a block's real-time length its processing took, keeping a slow average
 * beside the peak of recent blocks.
 */
#include "processor/ScopedCpuMeter.h"

#include "processor/VirnProcessor.h"

namespace virn
{

ScopedCpuMeter::~ScopedCpuMeter() { publish(owner, juce::Time::getMillisecondCounterHiRes() - start, samples); }

void ScopedCpuMeter::publish(VirnProcessor& owner, double elapsedMs, int numSamples) noexcept
{
    if (owner.isChainBProcessor() || numSamples <= 0 || !(owner.currentSampleRate > 0.0))
        return;
    // At 48000 Hz, 128 samples last 2.667 ms, so 1.333 ms of work gives 0.5; above 1 the block
    // overran.
    const float load = float(elapsedMs / (double(numSamples) * 1000.0 / owner.currentSampleRate));
    auto& stats = owner.blockStats;
    stats.cpuLoad.store(0.97f * stats.cpuLoad.load(std::memory_order_relaxed) + 0.03f * load,
                        std::memory_order_relaxed);
    owner.cpuLoadRing[owner.cpuLoadRingPos] = load;
    // The mask wraps 7 back to 0.
    owner.cpuLoadRingPos = (owner.cpuLoadRingPos + 1) & 7;
    float peak = 0.0f;
    for (float l : owner.cpuLoadRing)
        peak = juce::jmax(peak, l);
    stats.cpuLoadMax.store(peak, std::memory_order_relaxed);
}

} // namespace virn
