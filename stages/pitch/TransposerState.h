#pragma once

#include <cstddef>
#include <vector>

namespace virn
{

// The global transposer's prepared state: the grain pitch shifter's ring, grains and tables,
// its pitch tracker's weights, the anti-alias interpolation bank and the dry-path compensation
// (its tone-matching bank is an OctaveBandFilterBank). Sized off the audio thread; the
// chain stage runs it.
struct TransposerState
{
    static constexpr int numCutoffSteps = 13;
    static constexpr int numPhases = 129;
    static constexpr int numTaps = 64;

    std::vector<float> ring;
    int ringMask = 0;
    std::vector<float> windowRing;
    std::vector<float> grainWindow;
    int grainLength = 0;
    int hop = 0;
    int numGrains = 0;
    std::vector<float> grainTable;
    double gaussian[17] {};
    // [step][phase][tap], each phase summing to one; built once, it does not depend on the rate.
    std::vector<float> antiAlias;
    int latency = 1;
    std::vector<float> delays[4];
    std::vector<float> window1024;
    std::vector<float> trackerHistory;
    int compensationDelay = 0;
    std::vector<float> compensation[2];

    void prepare(double rate, int blockSize);
    // Clears the running state, allocating nothing.
    void clear();

    const float* antiAliasPhase(int step, int phase) const
    {
        return antiAlias.data() + (std::size_t(step) * numPhases + std::size_t(phase)) * numTaps;
    }
};

} // namespace virn
