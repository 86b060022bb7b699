#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace virn::dsp
{

// One channel of the spectral freeze: the recent power spectra the render path analyses into
// it, and the frozen magnitudes, partial frequencies and peak-locked phases built at capture.
// prepare: the preparing thread; capture: audio thread, no allocation.
class FreezeChannel
{
public:
    static constexpr int historyLength = 12;

    // frameSize: the transform length (a power of two); hop: the samples between frames.
    void prepare(double sampleRate, std::uint32_t seed, int frameSize, int hop);
    // Builds the frozen state from the history; the generator keeps running across captures.
    void capture() noexcept;
    float draw() noexcept
    {
        lcgState = lcgState * 1664525u + 1013904223u;
        return static_cast<float>(lcgState >> 8) * (1.0f / 16777216.0f);
    }

    std::vector<float> analysisRing;
    std::vector<float> latestPhase, phaseAdvance;
    std::vector<float> frozenMagnitude, frozenAdvance;
    std::vector<float> synthPhase, phaseDrift, shimmerPhase, shimmerStep;
    std::vector<float> freezeRing;
    std::vector<float> peakOffset;
    std::vector<std::int32_t> peakOf;
    std::array<std::vector<float>, historyLength> history;
    std::int32_t historyIndex = 0;
    std::int32_t readIndex = 0;
    std::int32_t writePos = 0;
    std::uint32_t lcgState = 0;
    float channelRate = 48000.0f;
    int bins = 2049; // frameSize / 2 + 1
    int hopSamples = 1024;

private:
    std::vector<std::int32_t> peakList; // sized in prepare
};

} // namespace virn::dsp
