#pragma once

#include <cstddef>

namespace virn::dsp
{

// The synth's nine morphable single-cycle wavetables, each in eleven band-limited levels: level m
// keeps the harmonics 1 .. 1024 >> m. One process-wide set, shared by every engine.
struct DavodoWavetables
{
    static constexpr int tableCount = 9;
    static constexpr int levelCount = 11;
    static constexpr int cycleLength = 2048;
    static constexpr int stride = cycleLength + 1; // the extra sample repeats sample 0
    static constexpr size_t floatCount = size_t(tableCount) * levelCount * stride;

    // Amplitude of harmonic h (1-based) in table t, before the taper and the normalisation.
    static float harmonicAmplitude(int t, int h) noexcept;

    // Highest harmonic a level keeps.
    static constexpr int harmonicsOfLevel(int level) noexcept { return 1024 >> level; }

    // Fills one table level (stride floats) by additive synthesis. Any thread.
    static void buildLevel(int t, int level, float* out) noexcept;

    // The shared set, built on the first call (thread-safe; concurrent first calls wait for the
    // one build) and kept until exit. Message thread or a preparing thread, never the audio
    // thread on its first call; afterwards any thread. Throws std::bad_alloc if it cannot be made.
    static const float* shared();

    // Start of table t at level m inside a set.
    static const float* level(const float* set, int t, int m) noexcept
    {
        return set + size_t(t * levelCount + m) * stride;
    }
};

} // namespace virn::dsp
