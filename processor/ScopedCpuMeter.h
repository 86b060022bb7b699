#pragma once

namespace virn
{

class VirnProcessor;

// Opened at the top of processBlock; on every way out it turns the block's elapsed time into a
// load figure (elapsed / real time of the block) and updates the processor's smoothed load, its
// ring of recent loads and their maximum. Does nothing on chain B, for empty blocks or before the
// rate is known. Audio thread.
class ScopedCpuMeter
{
public:
    ScopedCpuMeter(VirnProcessor& processor, double startMs, int numSamples) noexcept
        : owner(processor), start(startMs), samples(numSamples)
    {
    }
    ~ScopedCpuMeter();

    ScopedCpuMeter(const ScopedCpuMeter&) = delete;
    ScopedCpuMeter& operator=(const ScopedCpuMeter&) = delete;

    // What the destructor does with the time it measured: a block of numSamples that took
    // elapsedMs. Audio thread (tests give it chosen times).
    static void publish(VirnProcessor& processor, double elapsedMs, int numSamples) noexcept;

private:
    VirnProcessor& owner;
    const double start;
    const int samples;
};

} // namespace virn
