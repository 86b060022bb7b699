/*
 * Each output sample is the sum of a direct filter over the first P taps and a tail computed one
 * frame ahead by FFT. build() splits the response between the two and sizes the buffers; process()
 * gathers input in the second half of line and calls completeFrame() whenever P samples are in.
 * The partitions begin at tap P, so the tail of a frame depends only on frames already finished,
 * which is why it adds no delay. build() replaces the buffers the other methods use, so it must
 * not run alongside them.
 */
#include "dsp/convolution/PartitionedConvolver.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// Head cost is P multiply-adds a sample, the partitions' about 4 N / P: equal near P = 2 sqrt(N).
int choosePartition(int length)
{
    // The loop ends on the power of two nearest to best by ratio (1.41 is about sqrt(2)), held
    // within 32 to 512. For 1000 taps best is 63.2: 32 * 1.41 = 45.1 is below it and 64 * 1.41 =
    // 90.2 is not, so P is 64.
    const double best = 2.0 * std::sqrt(static_cast<double>(std::max(length, 1)));
    int p = 32;
    while (p < 512 && p * 1.41 < best)
        p *= 2;
    return p;
}
} // namespace

void PartitionedConvolver::build(const float* ir, int irLength, const convolver::Kernels& kernels)
{
    // Only the address is kept, so the kernels must outlive their use here.
    loops = &kernels;
    length = std::max(irLength, 0);
    partition = choosePartition(length);
    const int p = partition;
    bins = p + 1;
    // Rounds up: 1000 taps with P = 64 give 999 / 64 = 15 partitions, the last padded with zeros.
    partitionCount = length > p ? (length - p + p - 1) / p : 0;
    fft = std::make_unique<nam::RealFft>(2 * p);

    headReversed.assign(static_cast<std::size_t>(p), 0.0f);
    // Tap 0 goes last because the window in line runs from oldest to newest, and the newest sample
    // must meet tap 0.
    for (int m = 0; m < std::min(p, length); ++m)
        headReversed[static_cast<std::size_t>(p - 1 - m)] = ir[m];

    const std::size_t spectrumFloats = static_cast<std::size_t>(partitionCount) * static_cast<std::size_t>(bins);
    responseRe.assign(spectrumFloats, 0.0f);
    responseIm.assign(spectrumFloats, 0.0f);
    spectraRe.assign(spectrumFloats, 0.0f);
    spectraIm.assign(spectrumFloats, 0.0f);
    timeScratch.assign(static_cast<std::size_t>(2 * p), 0.0f);
    bins0.assign(static_cast<std::size_t>(bins), {});
    for (int k = 0; k < partitionCount; ++k)
    {
        // The second half stays zero, so the last P values of each 2P circular convolution are
        // free of wrap-around.
        std::fill(timeScratch.begin(), timeScratch.end(), 0.0f);
        const int first = p + k * p;
        for (int m = 0; m < p && first + m < length; ++m)
            timeScratch[static_cast<std::size_t>(m)] = ir[first + m];
        fft->forward(timeScratch.data(), bins0.data());
        for (int b = 0; b < bins; ++b)
        {
            responseRe[static_cast<std::size_t>(k * bins + b)] = bins0[static_cast<std::size_t>(b)].real();
            responseIm[static_cast<std::size_t>(k * bins + b)] = bins0[static_cast<std::size_t>(b)].imag();
        }
    }
    line.assign(static_cast<std::size_t>(2 * p), 0.0f);
    tailOut.assign(static_cast<std::size_t>(p), 0.0f);
    accRe.assign(static_cast<std::size_t>(bins), 0.0f);
    accIm.assign(static_cast<std::size_t>(bins), 0.0f);
    headOut.assign(static_cast<std::size_t>(p), 0.0f);
    reset();
}

void PartitionedConvolver::reset() noexcept
{
    std::fill(line.begin(), line.end(), 0.0f);
    std::fill(tailOut.begin(), tailOut.end(), 0.0f);
    std::fill(spectraRe.begin(), spectraRe.end(), 0.0f);
    std::fill(spectraIm.begin(), spectraIm.end(), 0.0f);
    fill = 0;
    newestSlot = 0;
}

void PartitionedConvolver::process(const float* input, float* output, int n) noexcept
{
    // This also covers an object not yet built: its partition is 0, and the loop below would never
    // advance.
    if (length == 0)
    {
        std::fill(output, output + std::max(n, 0), 0.0f);
        return;
    }
    const int p = partition;
    float* samples = line.data() + p;
    int i = 0;
    // tailOut is valid for one frame only, so no run crosses a frame end. With P = 64, fill = 50
    // and n = 40, the runs are 14 and 26 samples, with completeFrame() between them.
    while (i < n)
    {
        // A run up to the end of the frame being filled: its samples join the line first, then the
        // head's outputs for the whole run come from one kernel call.
        const int run = std::min(n - i, p - fill);
        std::copy(input + i, input + i + run, samples + fill);
        // The sample at frame position f has its window of the newest p inputs at line + f + 1.
        loops->headRun(headReversed.data(), line.data() + fill + 1, p, run, headOut.data());
        for (int j = 0; j < run; ++j)
            output[i + j] = headOut[static_cast<std::size_t>(j)] + tailOut[static_cast<std::size_t>(fill + j)];
        fill += run;
        i += run;
        if (fill == p)
            completeFrame();
    }
}

void PartitionedConvolver::completeFrame() noexcept
{
    const int p = partition;
    fill = 0;
    // The transform needs the previous and the new frame together, so it comes before the shift
    // that overwrites the older one.
    if (partitionCount > 0)
        fft->forward(line.data(), bins0.data());
    // The frame just filled becomes the previous one.
    std::copy(line.begin() + p, line.end(), line.begin());
    // Without partitions tailOut stays at the zeros set by reset(), but the head still needed the
    // shift above.
    if (partitionCount == 0)
        return;
    // The ring fills downwards, so slot + 1 is one frame older. With 3 partitions and newestSlot =
    // 2, partitions 0, 1 and 2 meet slots 2, 0 and 1.
    newestSlot = newestSlot == 0 ? partitionCount - 1 : newestSlot - 1;
    float* sRe = spectraRe.data() + static_cast<std::size_t>(newestSlot) * bins;
    float* sIm = spectraIm.data() + static_cast<std::size_t>(newestSlot) * bins;
    for (int b = 0; b < bins; ++b)
    {
        sRe[b] = bins0[static_cast<std::size_t>(b)].real();
        sIm[b] = bins0[static_cast<std::size_t>(b)].imag();
    }
    // The newest spectrum meets the first partition after the head, the one before it the second...
    std::fill(accRe.begin(), accRe.end(), 0.0f);
    std::fill(accIm.begin(), accIm.end(), 0.0f);
    float* aRe = accRe.data();
    float* aIm = accIm.data();
    int slot = newestSlot;
    for (int k = 0; k < partitionCount; ++k)
    {
        const float* xr = spectraRe.data() + static_cast<std::size_t>(slot) * bins;
        const float* xi = spectraIm.data() + static_cast<std::size_t>(slot) * bins;
        const float* hr = responseRe.data() + static_cast<std::size_t>(k) * bins;
        const float* hi = responseIm.data() + static_cast<std::size_t>(k) * bins;
        loops->spectralMac(xr, xi, hr, hi, aRe, aIm, bins);
        slot = slot + 1 == partitionCount ? 0 : slot + 1;
    }
    for (int b = 0; b < bins; ++b)
        bins0[static_cast<std::size_t>(b)] = { aRe[b], aIm[b] };
    fft->inverse(bins0.data(), timeScratch.data());
    // The first half is spoilt by wrap-around; the second is the tail for the P samples that come
    // next.
    std::copy(timeScratch.begin() + p, timeScratch.end(), tailOut.begin());
}

} // namespace virn
