/*
 * Moves the spectral peaks of the input up by one or two octaves and overlap-adds the result.
 * prepare must run first, as it sizes the buffers the frames work in. Each frame is measured for
 * magnitude, phase and true frequency per bin, then split into one region per peak, and shiftPeaks
 * copies the regions upwards for each voice that has gain. Phases carry over from frame to frame,
 * in previousPhase for the analysis and in one memory per voice for the synthesis.
 */
#include "dsp/reverb/FftStage.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr float twoPi = 6.2831855f;
constexpr float pi = 3.1415927f;

// Brings a phase into the range from -pi up to pi; 4.0 becomes about -2.28.
float wrapPhase(float d) noexcept { return d - twoPi * std::floor((d + pi) / twoPi); }
} // namespace

FftStage::FftStage() = default;

int FftStage::frameSizeFor(double sampleRate) noexcept
{
    int frame = baseSize;
    // The frame doubles at 72 kHz, 144 kHz and so on, up to 16 times the base: 48 kHz gives 2048,
    // 96 kHz gives 4096 and 192 kHz gives 8192.
    for (double rate = 48000.0 * 1.5; sampleRate >= rate && frame < 16 * baseSize; rate *= 2.0)
        frame *= 2;
    return frame;
}

void FftStage::prepare(double rate)
{
    sampleRate = rate;
    size = frameSizeFor(rate);
    hop = size / 4;
    binCount = size / 2 + 1;
    int order = 0;
    while ((1 << order) < size)
        ++order;
    // The temporary selects FftPlan's move assignment; its copy assignment would keep the plan of
    // the old size.
    if (fft.getSize() != size)
        fft = FftPlan(order);
    inputRing.assign(size, 0.0f);
    outputRing.assign(size, 0.0f);
    work.assign(2 * size, 0.0f);
    analysisWindow.resize(size);
    for (int i = 0; i < size; ++i)
        analysisWindow[static_cast<size_t>(i)] =
            static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * i / size));
    for (auto* v : { &magnitude, &phase, &previousPhase, &binFrequency, &octavePhase, &doubleOctavePhase, &outReal,
                     &outImag, &newPhaseMemory })
        v->assign(binCount, 0.0f);
    // A peak needs a strictly smaller right neighbour, so at most every second bin is one.
    peaks.assign(binCount, 0);
    regionStarts.assign(binCount, 0);
    regionEnds.assign(binCount, 0);
    peakCount = 0;
    writeIndex = hopCount = 0;
}

void FftStage::reset() noexcept
{
    // Only what outlives a frame is cleared; the spectra and peak lists are computed afresh before
    // they are used.
    for (auto* v : { &inputRing, &outputRing, &previousPhase, &octavePhase, &doubleOctavePhase })
        std::fill(v->begin(), v->end(), 0.0f);
    writeIndex = hopCount = 0;
}

void FftStage::processFrame() noexcept
{
    // push has already advanced writeIndex, so it points at the oldest sample and the frame is
    // read in time order.
    for (int i = 0; i < size; ++i)
        work[static_cast<size_t>(i)] =
            inputRing[static_cast<size_t>((writeIndex + i) & (size - 1))] * analysisWindow[static_cast<size_t>(i)];
    std::fill(work.begin() + size, work.end(), 0.0f);
    fft.performRealOnlyForwardTransform(work.data(), true);

    float maximum = 0.0f;
    for (int k = 0; k < binCount; ++k)
    {
        const float re = work[static_cast<size_t>(2 * k)], im = work[static_cast<size_t>(2 * k + 1)];
        const size_t uk = static_cast<size_t>(k);
        magnitude[uk] = std::sqrt(re * re + im * im);
        phase[uk] = std::atan2(im, re);
        maximum = std::max(maximum, magnitude[uk]);
        const float omega = twoPi * static_cast<float>(k) / static_cast<float>(size);
        // The phase change since the last frame, less the advance a tone at the centre of bin k
        // would make in one hop. With a hop of a quarter frame the wrapped rest can tell
        // frequencies up to two bins either side of the centre.
        const float d =
            wrapPhase(phase[uk] - previousPhase[uk]
                      + twoPi * static_cast<float>(k) * -static_cast<float>(hop) / static_cast<float>(size));
        // In radians per sample.
        binFrequency[uk] = d / static_cast<float>(hop) + omega;
        previousPhase[uk] = phase[uk];
    }
    std::fill(outReal.begin(), outReal.end(), 0.0f);
    std::fill(outImag.begin(), outImag.end(), 0.0f);

    peakCount = 0;
    if (maximum > 1e-7f)
    {
        // Peaks more than 80 dB below the loudest bin are ignored.
        const float threshold = maximum * 0.0001f;
        const int top = size / 2 - 1; // the highest bin a voice may write
        for (int k = 2; k <= top - 1; ++k)
        {
            const float m = magnitude[static_cast<size_t>(k)];
            // Of several equal bins in a row only the last can pass, so a flat top counts as one
            // peak.
            if (m > threshold && m >= magnitude[static_cast<size_t>(k - 1)]
                && m > magnitude[static_cast<size_t>(k + 1)])
                peaks[peakCount++] = k;
        }
        for (size_t j = 0; j < peakCount; ++j)
        {
            const int b = peaks[j];
            const int prev = j == 0 ? 1 : peaks[j - 1];
            const int next = j + 1 == peakCount ? top : peaks[j + 1];
            const int lo = prev < 2 ? 1 : prev;
            // Walks downhill from the peak on both sides and stops at the valley or the
            // neighbouring peak. Magnitudes 1 4 2 3 1 in bins 10 to 14 give the regions 10 to 12
            // and 12 to 14, so the valley bin belongs to both.
            int s = b;
            while (s > lo && magnitude[static_cast<size_t>(s)] >= magnitude[static_cast<size_t>(s - 1)])
                --s;
            const int hi = std::min(next, top);
            int e = b;
            while (e < hi && magnitude[static_cast<size_t>(e)] > magnitude[static_cast<size_t>(e + 1)])
                ++e;
            regionStarts[j] = s;
            regionEnds[j] = e;
        }
        if (octaveGain > 0.0f)
            shiftPeaks(2, octaveGain, octaveUpperHz, lowerHz, octavePhase);
        if (doubleOctaveGain > 0.0f)
            shiftPeaks(4, doubleOctaveGain, doubleOctaveUpperHz, lowerHz, doubleOctavePhase);
    }

    for (int k = 0; k < binCount; ++k)
    {
        work[static_cast<size_t>(2 * k)] = outReal[static_cast<size_t>(k)];
        work[static_cast<size_t>(2 * k + 1)] = outImag[static_cast<size_t>(k)];
    }
    fft.performRealOnlyInverseTransform(work.data());
    // The Hann window is applied twice, and its squares add up to 1.5 at four overlapping frames,
    // hence the factor of two thirds.
    for (int j = 0; j < size; ++j)
        outputRing[static_cast<size_t>((writeIndex + j) & (size - 1))] +=
            work[static_cast<size_t>(j)] * analysisWindow[static_cast<size_t>(j)] * 0.6666667f;
}

// Copies each peak's region to factor times its frequency, adding into the output spectrum. memory
// holds the phases this voice wrote in the previous frame and is replaced by those of this one.
void FftStage::shiftPeaks(int factor, float gain, float upperHz, float lowHz, std::vector<float>& memory) noexcept
{
    std::fill(newPhaseMemory.begin(), newPhaseMemory.end(), 0.0f);
    const float F = static_cast<float>(factor);
    const float frame = static_cast<float>(size);
    const int top = size / 2 - 1;
    for (size_t j = 0; j < peakCount; ++j)
    {
        const int b = peaks[j];
        const float fb = binFrequency[static_cast<size_t>(b)] * frame / twoPi;
        // A whole number of bins moves the region: a peak at 10.3 bins shifted by factor 4 moves
        // up 31 bins. The rounding error does not detune it, since phi advances at the exact
        // multiplied frequency.
        const int s = static_cast<int>(std::round(fb * (F - 1.0f)));
        if (b + s < 1 || b + s > top)
            continue;
        const float phi =
            binFrequency[static_cast<size_t>(b)] * F * static_cast<float>(hop) + memory[static_cast<size_t>(b + s)];
        const float fHz = static_cast<float>(sampleRate) * fb * F / frame;
        const float r1 = fHz / std::max(upperHz, 1.0f);
        const float r2 = lowHz / std::max(fHz, 1.0f);
        // Second-order low-pass and high-pass slopes, each 3 dB down at its corner. They are taken
        // at the peak's new frequency, so a region is scaled as a whole and keeps its shape.
        const float a = gain / std::sqrt((1.0f + r1 * r1 * r1 * r1) * (1.0f + r2 * r2 * r2 * r2));
        for (int i = regionStarts[j]; i <= regionEnds[j]; ++i)
        {
            const int t = i + s;
            if (t < 1 || t > top)
                continue;
            // Keeping each bin's phase relative to its peak holds the partial together as one
            // windowed tone.
            const float theta = phase[static_cast<size_t>(i)] - phase[static_cast<size_t>(b)] + phi;
            const float m = magnitude[static_cast<size_t>(i)] * a;
            outReal[static_cast<size_t>(t)] += m * std::cos(theta);
            outImag[static_cast<size_t>(t)] += m * std::sin(theta);
            newPhaseMemory[static_cast<size_t>(t)] = wrapPhase(theta);
        }
    }
    // Swapping only after the last peak lets all peaks read the previous frame's phases, and it
    // allocates nothing.
    memory.swap(newPhaseMemory);
}

} // namespace virn::dsp
