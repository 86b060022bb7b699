/*
 * Resynthesises a frozen spectrum for two channels, one overlapping frame at a time. prepare
 * builds the window, twiddle and bit-reversal tables and sizes the work buffer, so rendering only
 * reads tables and overwrites that buffer. For each channel, renderChannel advances the phases of
 * the spectral peaks, rebuilds all bins from them, runs an inverse FFT in place and adds the
 * result to the channel's ring. Both channels share the work buffer and so must be rendered one
 * after the other.
 */
#include "dsp/reverb/SpectralFreeze.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

int SpectralFreeze::frameSizeFor(double sampleRate) noexcept
{
    int size = baseFrameSize;
    // The size doubles at 72 kHz, 144 kHz and so on, which keeps the frame's duration roughly
    // constant: 48 kHz uses the base size, 96 kHz twice and 192 kHz four times that.
    for (double rate = 48000.0 * 1.5; sampleRate >= rate && size < 16 * baseFrameSize; rate *= 2.0)
        size *= 2;
    return size;
}

void SpectralFreeze::prepare(double sampleRate)
{
    freezeRate = static_cast<float>(sampleRate);
    frameSize = frameSizeFor(sampleRate);
    hop = frameSize / 4;
    ringSize = 2 * frameSize;
    const float size = static_cast<float>(frameSize);
    freezeWindow.resize(static_cast<size_t>(frameSize));
    for (int i = 0; i < frameSize; ++i)
        freezeWindow[static_cast<size_t>(i)] = 0.5f - 0.5f * std::cos(static_cast<float>(i) * 6.2831855f / size);
    freezeTwiddles.resize(static_cast<size_t>(frameSize / 2));
    for (int j = 0; j < frameSize / 2; ++j)
    {
        const float t = -6.2831855f * static_cast<float>(j) / size;
        freezeTwiddles[static_cast<size_t>(j)] = { std::cos(t), std::sin(t) };
    }
    int bits = 0;
    while ((1 << bits) < frameSize)
        ++bits;
    bitReverse.resize(static_cast<size_t>(frameSize));
    for (int j = 0; j < frameSize; ++j)
    {
        int r = 0;
        // Mirrors the index bits; with 3 bits, 3 (011) becomes 6 (110). This and the FFT need a
        // frame size that is a power of two.
        for (int bit = 0; bit < bits; ++bit)
            if ((j >> bit) & 1)
                r |= 1 << (bits - 1 - bit);
        bitReverse[static_cast<size_t>(j)] = r;
    }
    freezeWork.assign(static_cast<size_t>(frameSize), {});
    channels[0].prepare(sampleRate, 2654435769u, frameSize, hop);
    channels[1].prepare(sampleRate, 1013904242u, frameSize, hop);
}

void SpectralFreeze::renderFrame() noexcept
{
    renderChannel(channels[0]);
    renderChannel(channels[1]);
}

void SpectralFreeze::renderChannel(FreezeChannel& c) noexcept
{
    constexpr float twoPi = 6.2831855f;
    const int bins = c.bins;
    const int half = frameSize / 2;
    for (size_t k = 0; k < static_cast<size_t>(bins); ++k)
    {
        // Only bins that are their own peak advance. This pass must finish before the next one,
        // since a bin may belong to a peak at a higher index.
        if (c.peakOf[k] != static_cast<int>(k))
            continue;
        const float u = c.draw();
        // The drift is a random walk in radians per frame, and the clamp stops it from slowly
        // detuning the peak without limit.
        c.phaseDrift[k] = std::clamp(c.phaseDrift[k] + (u - 0.5f) * 0.002f, -0.012f, 0.012f);
        c.synthPhase[k] = std::fmod(c.synthPhase[k] + c.frozenAdvance[k] + c.phaseDrift[k], twoPi);
        c.shimmerPhase[k] += c.shimmerStep[k];
    }
    for (size_t k = 0; k < static_cast<size_t>(bins); ++k)
    {
        const size_t p = static_cast<size_t>(c.peakOf[k]);
        // Adding a fixed offset to the peak's phase keeps the bins around a peak locked together.
        // The gain below moves between 0.924 and 1.176 times the frozen magnitude.
        const float theta = c.synthPhase[p] + c.peakOffset[k];
        const float a = c.frozenMagnitude[k] * 1.05f * (1.0f + 0.12f * std::sin(c.shimmerPhase[p]));
        freezeWork[k] = { a * std::cos(theta), a * std::sin(theta) };
    }
    // A real output needs a conjugate-symmetric spectrum, so the first and middle bins must be
    // real and the upper half mirrors the lower.
    freezeWork[0].imag(0.0f);
    freezeWork[static_cast<size_t>(half)].imag(0.0f);
    for (size_t k = 1; k < static_cast<size_t>(half); ++k)
        freezeWork[static_cast<size_t>(frameSize) - k] = std::conj(freezeWork[k]);

    for (size_t j = 0; j < static_cast<size_t>(frameSize); ++j)
    {
        const size_t r = static_cast<size_t>(bitReverse[j]);
        // Each pair is met twice; swapping only when j is below r keeps the second visit from
        // undoing the first.
        if (j < r)
            std::swap(freezeWork[j], freezeWork[r]);
    }
    for (int L = 2; L <= frameSize; L <<= 1)
    {
        const int halfL = L / 2;
        const int stride = frameSize / L;
        for (int start = 0; start < frameSize; start += L)
            for (int j = 0; j < halfL; ++j)
            {
                auto& first = freezeWork[static_cast<size_t>(start + j)];
                auto& second = freezeWork[static_cast<size_t>(start + j + halfL)];
                // The table holds forward twiddles, and their conjugates make this the inverse
                // transform. Its 1/N factor is applied during the overlap-add.
                const std::complex<float> t = second * std::conj(freezeTwiddles[static_cast<size_t>(j * stride)]);
                second = first - t;
                first += t;
            }
    }
    const float scale = 1.0f / static_cast<float>(frameSize);
    for (int n = 0; n < frameSize; ++n)
        c.freezeRing[static_cast<size_t>((c.writePos + n) % ringSize)] +=
            freezeWork[static_cast<size_t>(n)].real() * scale * freezeWindow[static_cast<size_t>(n)] * 0.6666667f;
    // Moving on by a quarter frame lets the next frames add onto the last three quarters of this
    // one.
    c.writePos = (c.writePos + hop) % ringSize;
}

} // namespace virn::dsp
