/*
 * Stretches a track in time by re-spacing overlapping spectral frames while keeping its pitch.
 * Each analyseFrame call windows and transforms a frame, moves the phases on by one output hop,
 * and adds the resynthesised frame into the rings, which next then drains pair by pair. Frames are
 * added from readIndex, so a new one belongs after next has emptied the previous hop. The restart
 * flag makes the following frame take its phases straight from the input.
 */
#include "dsp/pitch/PhaseVocoder.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double twoPi = 6.283185307179586476925286766559;
}

void PhaseVocoder::prepare()
{
    fft = std::make_unique<juce::dsp::FFT>(11);
    window.resize(frameSize);
    // Dividing by frameSize, not frameSize - 1, makes the window periodic, so its square
    // overlapped at a quarter frame sums to exactly 1.5.
    for (int i = 0; i < frameSize; ++i)
        window[size_t(i)] = float(0.5 - 0.5 * std::cos(twoPi * double(i) / double(frameSize)));
    fftBuffer.assign(2 * frameSize, 0.0f);
    magnitude.assign(numBins, 0.0f);
    phase.assign(numBins, 0.0f);
    for (int c = 0; c < 2; ++c)
    {
        outRing[c].assign(ringSize, 0.0f);
        prevPhase[c].assign(numBins, 0.0f);
        synthPhase[c].assign(numBins, 0.0f);
    }
    peaks.clear();
    peaks.reserve(frameSize);

    // Whatever scaling the framework's inverse applies, a forward and inverse transform must
    // return the frame unchanged.
    fftBuffer[1] = 1.0f;
    // The round trip of a unit impulse reads back the transform pair's gain, whose reciprocal
    // becomes inverseScale.
    fft->performRealOnlyForwardTransform(fftBuffer.data(), true);
    fft->performRealOnlyInverseTransform(fftBuffer.data());
    inverseScale = std::abs(fftBuffer[1]) > 1e-9f ? 1.0f / fftBuffer[1] : 1.0f;
    std::fill(fftBuffer.begin(), fftBuffer.end(), 0.0f);

    readIndex = 0;
    available = 0;
    restart = true;
}

void PhaseVocoder::clearRings() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        std::fill(outRing[c].begin(), outRing[c].end(), 0.0f);
        // synthPhase needs no clearing, because restart makes the next frame overwrite it.
        std::fill(prevPhase[c].begin(), prevPhase[c].end(), 0.0f);
    }
    readIndex = 0;
    available = 0;
    restart = true;
}

bool PhaseVocoder::next(float& left, float& right) noexcept
{
    if (available <= 0)
        return false;
    left = outRing[0][size_t(readIndex)];
    right = outRing[1][size_t(readIndex)];
    // Later frames are added to these slots, so a value left here would sound again one ring
    // later.
    outRing[0][size_t(readIndex)] = outRing[1][size_t(readIndex)] = 0.0f;
    readIndex = (readIndex + 1) % ringSize;
    --available;
    return true;
}

void PhaseVocoder::analyseFrame(const PlayerTrack& track, double position, double speed) noexcept
{
    if (fft == nullptr)
        return;
    // Input samples between successive frames: 256 at half speed. The caller has to move position
    // by this amount, and speed must not be zero, since ha divides the phase deviation below.
    const float ha = float(double(hop) * speed);
    const int numChannels = track.audio.getNumChannels();
    const int length = track.audio.getNumSamples();
    const int64_t start = int64_t(position);
    for (int c = 0; c < 2; ++c)
    {
        auto& prev = prevPhase[c];
        auto& synth = synthPhase[c];
        const float* src = numChannels > 0 ? track.audio.getReadPointer(std::min(c, numChannels - 1)) : nullptr;
        std::fill(fftBuffer.begin(), fftBuffer.end(), 0.0f);
        for (int i = 0; i < frameSize; ++i)
        {
            const int64_t at = start + i;
            if (src != nullptr && at >= 0 && at < length)
                fftBuffer[size_t(i)] = src[at] * window[size_t(i)];
        }
        fft->performRealOnlyForwardTransform(fftBuffer.data(), true);
        for (int k = 0; k < numBins; ++k)
        {
            const float re = fftBuffer[size_t(2 * k)], im = fftBuffer[size_t(2 * k + 1)];
            magnitude[size_t(k)] = std::sqrt(re * re + im * im);
            phase[size_t(k)] = std::atan2(im, re);
        }
        peaks.clear();
        for (int k = 2; k <= numBins - 4; ++k)
        {
            const float m = magnitude[size_t(k)];
            // Strict on the left and loose on the right, so two equal neighbouring bins give one
            // peak, not two.
            if (m > magnitude[size_t(k - 1)] && m >= magnitude[size_t(k + 1)] && m > magnitude[size_t(k - 2)]
                && m >= magnitude[size_t(k + 2)])
                peaks.push_back(k);
        }

        if (restart)
            std::copy(phase.begin(), phase.end(), synth.begin());
        else
        {
            for (int k : peaks)
            {
                const double omega = twoPi * double(k) / double(frameSize);
                // What is left after the bin's expected advance, wrapped to ±pi, gives the
                // partial's true frequency. At speed 1 that resolves offsets of up to two bins.
                // All peaks advance before the locking loop, which reads synth at peaks above j
                // too.
                double delta = double(phase[size_t(k)]) - double(prev[size_t(k)]) - omega * double(ha);
                delta -= twoPi * std::round(delta / twoPi);
                synth[size_t(k)] += float((omega + delta / double(ha)) * double(hop));
            }
            size_t nearest = 0;
            for (int j = 0; j < numBins; ++j)
            {
                if (peaks.empty())
                {
                    synth[size_t(j)] = phase[size_t(j)];
                    continue;
                }
                while (nearest + 1 < peaks.size() && std::abs(peaks[nearest + 1] - j) < std::abs(peaks[nearest] - j))
                    ++nearest;
                const int p = peaks[nearest];
                // Other bins keep their measured phase relation to the nearest peak, which holds
                // each partial's shape together.
                if (j != p)
                    synth[size_t(j)] = phase[size_t(j)] - phase[size_t(p)] + synth[size_t(p)];
            }
        }
        std::copy(phase.begin(), phase.end(), prev.begin());

        for (int k = 0; k < numBins; ++k)
        {
            fftBuffer[size_t(2 * k)] = magnitude[size_t(k)] * std::cos(synth[size_t(k)]);
            fftBuffer[size_t(2 * k + 1)] = magnitude[size_t(k)] * std::sin(synth[size_t(k)]);
            // Wrapping keeps the accumulated phase small, so float precision does not fade over a
            // long playback.
            synth[size_t(k)] = std::fmod(synth[size_t(k)], float(twoPi));
        }
        fft->performRealOnlyInverseTransform(fftBuffer.data());
        auto& ring = outRing[c];
        const float scale = inverseScale / 1.5f;
        for (int l = 0; l < frameSize; ++l)
            ring[size_t((readIndex + l) % ringSize)] += fftBuffer[size_t(l)] * window[size_t(l)] * scale;
    }
    // Cleared after both channels; inside the loop, the second channel would miss its fresh start.
    // Just one hop is released, as the remaining 1536 samples still await later frames.
    restart = false;
    available += hop;
}

} // namespace virn::dsp
