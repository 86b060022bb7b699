#pragma once

#include "dsp/reverb/RealFft.h"
#include "dsp/reverb/SpectralBins.h"

#include <cstdint>
#include <random>
#include <vector>

namespace virn::dsp
{

// Short-time Fourier pitch transposer on 64-sample blocks: a Kaiser window made exactly
// power-complementary for its hop, an odd-frequency real transform, and a peak-anchored phase
// vocoder that multiplies every frequency by the pitch factor. The output lags the input by one
// window length. Near-silent input is passed through after two windows of it.
// prepare, setPitchFactor, reset: the preparing thread or the owner's reset, never during
// process; process: audio thread, no allocation.
class SpectralProcessor
{
public:
    static constexpr int blockSize = 64;

    SpectralProcessor();

    void prepare(int windowLength, int hopLength);
    void setPitchFactor(float factor, float threshold) noexcept;
    void reset() noexcept;
    // input[0] and output[0] each hold exactly 64 samples; the blocks are distinct. Mono.
    void process(const float* const* input, float* const* output) noexcept;

    // Transform size for a window of L samples: 4 x (a power of two times 1..8, never 7).
    static std::size_t transformSizeFor(std::size_t windowLength) noexcept;

    std::size_t windowLength() const noexcept { return window; }
    std::size_t transformSize() const noexcept { return n; }
    std::size_t binCount() const noexcept { return bins; }
    std::size_t ringLength() const noexcept { return ringSize; }
    std::size_t copyBufferLength() const noexcept { return copyBuffer.size(); }
    std::size_t analysisCentre() const noexcept { return analysisPeak; }
    std::size_t synthesisCentre() const noexcept { return synthesisPeak; }
    const std::vector<float>& synthesisWindow() const noexcept { return synthesisWin; }
    std::size_t hopLength() const noexcept { return hop; }
    std::size_t anchorCount() const noexcept { return anchors.size(); }
    std::size_t anchorCapacity() const noexcept { return anchors.capacity(); }
    std::size_t randomDrawsSoFar() const noexcept { return randomDraws; }

private:
    struct OverlapAddBuffer
    {
        std::size_t position = 0;
        std::vector<float> ring;
        std::vector<float> windowSum;
        void advance(std::size_t count) noexcept;
    };

    void designWindows(std::size_t hopLength);
    void clearTransform(float sumScale) noexcept;
    void accumulateWindowSum() noexcept;
    void feedInput(int uptoIndex) noexcept;
    void analyseChannel(std::size_t lookback) noexcept;
    void synthesiseChannel() noexcept;
    void transposeFrame() noexcept;
    void clearBins() noexcept;
    float draw(float low, float high) noexcept;

    std::uint64_t samplesSinceFrame = ~std::uint64_t(0);
    bool freshAnalysis = false;
    bool refreshPrevious = false;
    float hopRatio = 0.0f;
    std::uint64_t quietCount = 0;
    bool bypassPending = true;
    float pitchFactor = 1.0f;
    float shiftThreshold = 0.5f;
    RealFft fft;
    std::size_t inputPosition = 0;
    std::vector<float> inputRing;
    OverlapAddBuffer output;
    std::size_t ringSize = 0;
    std::size_t window = 0;
    std::size_t n = 0;
    std::size_t bins = 0;
    std::size_t hop = 0;
    std::vector<float> analysisWin, synthesisWin;
    std::size_t analysisPeak = 0, synthesisPeak = 0;
    std::vector<std::complex<float>> spectrum;
    std::vector<float> frame;
    std::vector<float> copyBuffer;
    int binCountInt = 0;
    int previousFrameIndex = -1;
    std::vector<SpectralBin> binState;
    std::vector<PeakAnchor> anchors;
    std::vector<float> energy, smoothedEnergy;
    std::vector<BinSource> binSources;
    std::vector<BinTarget> targets;
    std::mt19937 random;
    float smoothingCarry = 0.0f;
    const float* blockInput = nullptr;
    int copied = 0;
    std::size_t randomDraws = 0;
};

} // namespace virn::dsp
