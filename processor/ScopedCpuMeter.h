#pragma once

#include <atomic>

namespace virn
{

// The processor's CPU-load figures: a smoothed load for the editor and the peak of the
// last eight blocks for the audio thread's own load decisions.
struct CpuMeterState
{
    std::atomic<float> cpuLoad { 0.0f }; // read by the editor (message thread)
    double cpuLoadSmoothed = 0.0;
    float cpuLoadRing[8] = {};
    int cpuLoadRingPos = 0;
    float cpuLoadPeak = 0.0f; // audio thread only

    // Audio thread: one block took `elapsedMs` for `numSamples` at `sampleRate`.
    void publish(double elapsedMs, double sampleRate, int numSamples) noexcept;
};

// Made at the top of processBlock; measures the block against the real time it
// represents and publishes on destruction. Audio thread; nothing on chain B.
class ScopedCpuMeter
{
public:
    ScopedCpuMeter(CpuMeterState& state, double sampleRate, int numSamples, bool isChainB) noexcept;
    ~ScopedCpuMeter();

    ScopedCpuMeter(const ScopedCpuMeter&) = delete;
    ScopedCpuMeter& operator=(const ScopedCpuMeter&) = delete;

private:
    CpuMeterState& state;
    double rate;
    int numSamples;
    bool chainB;
    double startMs;
};

} // namespace virn
