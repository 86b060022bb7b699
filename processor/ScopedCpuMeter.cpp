#include "processor/ScopedCpuMeter.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace virn
{

void CpuMeterState::publish(double elapsedMs, double sampleRate, int n) noexcept
{
    if (n < 1 || !(sampleRate > 0.0))
        return;
    const double budgetMs = n * 1000.0 / sampleRate;
    const double load = elapsedMs / budgetMs;
    cpuLoadSmoothed = 0.97 * cpuLoadSmoothed + 0.03 * load;
    cpuLoadRing[cpuLoadRingPos] = static_cast<float>(load);
    cpuLoadRingPos = (cpuLoadRingPos + 1) % 8;
    cpuLoadPeak = std::max(0.0f, *std::max_element(std::begin(cpuLoadRing), std::end(cpuLoadRing)));
    cpuLoad.store(static_cast<float>(cpuLoadSmoothed), std::memory_order_relaxed);
}

ScopedCpuMeter::ScopedCpuMeter(CpuMeterState& s, double sampleRate, int n, bool isChainB) noexcept
    : state(s), rate(sampleRate), numSamples(n), chainB(isChainB), startMs(juce::Time::getMillisecondCounterHiRes())
{
}

ScopedCpuMeter::~ScopedCpuMeter()
{
    if (chainB)
        return;
    state.publish(juce::Time::getMillisecondCounterHiRes() - startMs, rate, numSamples);
}

} // namespace virn
