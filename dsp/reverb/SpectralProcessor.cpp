/*
 * Carries the pitch transposer from samples to frames and back. process copies its 64-sample block
 * into an input ring, starts a frame whenever a hop has elapsed, and reads the result one sample
 * at a time. A frame runs from the ring through window and forward transform into binState, then
 * through transposeFrame, then through the inverse transform into an output ring. A second ring of
 * summed window products runs in step with it, and each output sample is divided by it. prepare
 * must run first because it sizes the buffers and designs the windows; reset only clears state.
 */
#include "dsp/reverb/SpectralProcessor.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double pi = 3.14159265358979323846;

// Sums the power series of the modified Bessel function I0, deriving each term from the last by
// x^2 / (4 k^2). For large x the terms grow before they shrink, so the 0.0001 cutoff is met only
// on the falling side.
double besselI0(double x) noexcept
{
    double sum = 0.0, term = 1.0;
    int k = 0;
    do
    {
        sum += term;
        ++k;
        term *= x * x / (4.0 * k * k);
    } while (term > 0.0001);
    return sum;
}
} // namespace

SpectralProcessor::SpectralProcessor()
{
    std::random_device source;
    random.seed(source());
    fft.setSize(0);
}

std::size_t SpectralProcessor::transformSizeFor(std::size_t L) noexcept
{
    // m is a quarter of L rounded up, so the returned 4 * p * k is at least L, which the zero
    // padding in analyseChannel relies on. For L = 1100, m = 275, p grows to 64 and k = 5, giving
    // 1280. For L = 1600, k would be 7 and becomes 8, giving 2048.
    const std::size_t m = ((L + 1) / 2 + 1) / 2;
    std::size_t p = 1;
    while (p < std::min<std::size_t>(m, 16))
        p *= 2;
    while (8 * p < m)
        p *= 2;
    std::size_t k = (m + p - 1) / p;
    if (k == 7)
        k = 8;
    return 4 * p * k;
}

void SpectralProcessor::prepare(int windowLength, int hopLength)
{
    window = static_cast<std::size_t>(std::max(windowLength, 1));
    hop = static_cast<std::size_t>(std::clamp(hopLength, 1, static_cast<int>(window)));
    n = transformSizeFor(window);
    fft.setSize(n);
    bins = n / 2;
    binCountInt = static_cast<int>(bins);

    // Room for a window that ends a full hop before the newest sample, as analyseChannel(hop)
    // reads, plus one spare slot.
    ringSize = window + hop + 1;
    inputRing.resize(ringSize);
    output.ring.resize(window);
    output.windowSum.resize(window);
    spectrum.resize(bins);
    frame.resize(std::max(window, n));
    analysisWin.resize(window);
    synthesisWin.resize(window);
    copyBuffer.resize(window + hop);
    binState.assign(bins, SpectralBin {});
    anchors.clear();
    // Anchors come from runs of bins with at least one bin between them, and bins is even because
    // n is a multiple of 4, so bins / 2 entries hold the worst case without allocating during
    // process.
    anchors.reserve(bins / 2);
    energy.resize(bins);
    smoothedEnergy.resize(bins);
    binSources.resize(bins);
    targets.resize(bins);

    designWindows(hop);
    clearTransform(0.1f);
    // The largest value is past any hop, so the first sample processed starts a frame.
    samplesSinceFrame = ~std::uint64_t(0);
    freshAnalysis = refreshPrevious = false;
    hopRatio = 0.0f;
}

void SpectralProcessor::setPitchFactor(float factor, float threshold) noexcept
{
    pitchFactor = factor;
    shiftThreshold = threshold;
}

void SpectralProcessor::designWindows(std::size_t hopLength)
{
    hop = hopLength;
    const double L = static_cast<double>(window);
    const double ratio = L / static_cast<double>(hop);
    // The Kaiser bandwidth follows the overlap: for window / hop = 4 it is 4 + 8/49 = 4.163,
    // giving a beta of about 5.74. The floor of 2 on the next line keeps the square root's
    // argument from going negative.
    double bandwidth = ratio + 8.0 / ((ratio + 3.0) * (ratio + 3.0)) + 0.25 * std::max(3.0 - ratio, 0.0);
    bandwidth = std::max(bandwidth, 2.0);
    const double beta = pi * std::sqrt(bandwidth * bandwidth * 0.25 - 1.0);
    const double norm = besselI0(beta);
    std::vector<double> w(window);
    for (std::size_t i = 0; i < window; ++i)
    {
        const double r = (2.0 * static_cast<double>(i) + static_cast<double>(window % 2)) / L - 1.0;
        w[i] = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - r * r))) / norm;
    }
    analysisPeak = synthesisPeak = window / 2;
    // Samples one hop apart land on the same output sample in successive frames. Scaling each such
    // group to a sum of squares of 1 makes analysis window times synthesis window overlap to 1
    // everywhere.
    for (std::size_t j = 0; j < hop && j < window; ++j)
    {
        double s = 0.0;
        for (std::size_t i = j; i < window; i += hop)
            s += w[i] * w[i];
        const double scale = 1.0 / std::sqrt(s);
        for (std::size_t i = j; i < window; i += hop)
            w[i] *= scale;
    }
    for (std::size_t i = 0; i < window; ++i)
        synthesisWin[i] = static_cast<float>(w[i]);
    analysisWin = synthesisWin;
    // The scaling above can move the maximum off the middle, so the peak is searched again; on a
    // tie the earlier choice stays.
    for (std::size_t i = 0; i < window; ++i)
    {
        if (analysisWin[i] > analysisWin[analysisPeak])
            analysisPeak = i;
        if (synthesisWin[i] > synthesisWin[synthesisPeak])
            synthesisPeak = i;
    }
}

// Retires slots that have been read so that later frames can add into them from zero. The tiny
// window sum keeps the division in process away from zero.
void SpectralProcessor::OverlapAddBuffer::advance(std::size_t count) noexcept
{
    const std::size_t L = ring.size();
    for (std::size_t i = 0; i < count; ++i)
    {
        const std::size_t k = (position + i) % L;
        ring[k] = 0.0f;
        windowSum[k] = 1e-30f;
    }
    position = (position + count) % L;
}

void SpectralProcessor::accumulateWindowSum() noexcept
{
    const long long L = static_cast<long long>(window);
    const long long shift = static_cast<long long>(synthesisPeak) - static_cast<long long>(analysisPeak);
    // The sum carries the factor n, so dividing by it in process also takes out a gain of n.
    const float scale = static_cast<float>(n);
    for (long long s = std::max(0LL, shift); s < std::min(L, L + shift); ++s)
        output.windowSum[static_cast<std::size_t>((static_cast<long long>(output.position) + s) % L)] +=
            analysisWin[static_cast<std::size_t>(s - shift)] * synthesisWin[static_cast<std::size_t>(s)] * scale;
}

void SpectralProcessor::clearTransform(float sumScale) noexcept
{
    inputPosition = window;
    output.position = 0;
    std::fill(inputRing.begin(), inputRing.end(), 0.0f);
    std::fill(output.ring.begin(), output.ring.end(), 0.0f);
    std::fill(spectrum.begin(), spectrum.end(), std::complex<float>());
    std::fill(output.windowSum.begin(), output.windowSum.end(), 0.0f);
    accumulateWindowSum();
    // Running downwards, each slot adds an already completed one a hop later, which leaves the
    // window sum that an endless row of earlier frames would have built up. Scaled by sumScale, it
    // keeps the first frame's faint window edge from being divided by almost nothing.
    for (long long i = static_cast<long long>(window) - static_cast<long long>(hop) - 1; i >= 0; --i)
        output.windowSum[static_cast<std::size_t>(i)] += output.windowSum[static_cast<std::size_t>(i) + hop];
    for (float& v : output.windowSum)
        v = v * sumScale + 1e-30f;
    output.advance(hop);
}

void SpectralProcessor::clearBins() noexcept { std::fill(binState.begin(), binState.end(), SpectralBin {}); }

void SpectralProcessor::reset() noexcept
{
    clearTransform(0.1f);
    previousFrameIndex = -1;
    clearBins();
    samplesSinceFrame = ~std::uint64_t(0);
    freshAnalysis = refreshPrevious = false;
    hopRatio = 0.0f;
    quietCount = 0;
}

// Brings the ring up to, but not including, uptoIndex. copied remembers how far the block has been
// taken, so calls within a block must come with rising indices. If more than window + hop samples
// are due, just the newest are kept.
void SpectralProcessor::feedInput(int uptoIndex) noexcept
{
    const int count = std::min(static_cast<int>(window + hop), uptoIndex - copied);
    if (count > 0)
    {
        const float* from = blockInput + (uptoIndex - count);
        std::copy(from, from + count, copyBuffer.begin());
        for (int i = 0; i < count; ++i)
            inputRing[(inputPosition + static_cast<std::size_t>(i)) % ringSize] =
                copyBuffer[static_cast<std::size_t>(i)];
        inputPosition = (inputPosition + static_cast<std::size_t>(count)) % ringSize;
    }
    copied = uptoIndex;
}

void SpectralProcessor::analyseChannel(std::size_t lookback) noexcept
{
    // Adding 2 * ringSize keeps the unsigned subtraction from wrapping below zero.
    const std::size_t start = (2 * ringSize + inputPosition - window - lookback) % ringSize;
    const std::size_t D = analysisPeak;
    for (std::size_t s = 0; s < window; ++s)
    {
        const float v = analysisWin[s] * inputRing[(start + s) % ringSize];
        // The window's peak is rotated to frame[0], so phases are measured from the window's
        // centre. Samples before the peak wrap to the end with their sign flipped, because at
        // half-odd bin frequencies a shift by n samples negates the signal. synthesiseChannel
        // undoes both.
        if (s < D)
            frame[n - D + s] = -v;
        else
            frame[s - D] = v;
    }
    for (std::size_t q = window - D; q < n - D; ++q)
        frame[q] = 0.0f;
    fft.forward(frame.data(), spectrum.data());
}

void SpectralProcessor::synthesiseChannel() noexcept
{
    accumulateWindowSum();
    fft.inverse(spectrum.data(), frame.data());
    const std::size_t D = synthesisPeak;
    for (std::size_t s = 0; s < window; ++s)
    {
        const std::size_t k = (output.position + s) % window;
        if (s < D)
            output.ring[k] -= frame[n - D + s] * synthesisWin[s];
        else
            output.ring[k] += frame[s - D] * synthesisWin[s];
    }
}

void SpectralProcessor::process(const float* const* input, float* const* outputs) noexcept
{
    const float* in = input[0];
    float* out = outputs[0];
    blockInput = in;
    copied = 0;

    float e = 0.0f;
    for (int i = 0; i < blockSize; ++i)
        e += in[i] * in[i];
    if (e < 1e-15f)
    {
        // The count is tested before it grows: with a window of 1024, 32 quiet blocks are still
        // transformed and the 33rd is passed through. By then the delayed tail of the last sound
        // has been read out.
        if (quietCount >= 2 * static_cast<std::uint64_t>(window))
        {
            // State is cleared once on entering the bypass, so that returning sound starts a frame
            // at once and takes no phases from before the silence.
            if (bypassPending)
            {
                bypassPending = false;
                samplesSinceFrame = ~std::uint64_t(0);
                freshAnalysis = refreshPrevious = false;
                hopRatio = 0.0f;
                clearBins();
            }
            std::copy(in, in + blockSize, out);
            // The ring is still fed, so the first frame after the bypass sees the true recent
            // input.
            feedInput(blockSize);
            return;
        }
        quietCount += blockSize;
    }
    else
    {
        quietCount = 0;
        bypassPending = true;
    }

    for (int j = 0; j < blockSize; ++j)
    {
        if (samplesSinceFrame >= hop)
        {
            // The two factors multiply to 1, so frameIndex equals j.
            const int frameIndex = static_cast<int>(std::lround(j * 64.0 * 0.015625));
            const int inputStep = frameIndex - previousFrameIndex;
            previousFrameIndex = frameIndex;
            samplesSinceFrame = 0;
            feedInput(frameIndex);
            freshAnalysis = inputStep > 0;
            if (freshAnalysis)
                refreshPrevious = std::abs(inputStep - static_cast<int>(hop)) >= 2;
            hopRatio = static_cast<float>(hop) / static_cast<float>(std::max(1, inputStep));

            // The phase comparison needs a spectrum exactly one hop old. When the last frame lay
            // two or more samples off that distance, it is analysed afresh from the ring instead
            // of using the one transposeFrame kept.
            if (freshAnalysis && refreshPrevious)
            {
                analyseChannel(hop);
                for (std::size_t b = 0; b < bins; ++b)
                    binState[b].previousInput = spectrum[b];
            }
            if (freshAnalysis)
            {
                analyseChannel(0);
                for (std::size_t b = 0; b < bins; ++b)
                    binState[b].input = spectrum[b];
            }
            transposeFrame();
            for (std::size_t b = 0; b < bins; ++b)
                spectrum[b] = binState[b].output;
            synthesiseChannel();
        }
        ++samplesSinceFrame;
        out[j] = output.ring[output.position] / output.windowSum[output.position];
        output.advance(1);
    }
    feedInput(blockSize);
    // Rebased to the next block's start, so inputStep stays right across blocks: with a hop of
    // 256, a frame at index 0 stands at -256 four blocks later.
    previousFrameIndex -= blockSize;
}

} // namespace virn::dsp
