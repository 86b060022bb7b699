// The freeze pad of the render path: a rolling spectral picture of the wet output, captured a
// few frames after freeze engages and resynthesised as a held pad.
#include "dsp/reverb/ReverbEngine.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

void ReverbEngine::analysisFrame() noexcept
{
    auto& sf = spectralFreeze;
    auto& work = sf.freezeWork;
    const int N = sf.frameSize;
    auto& left = sf.channels[0];
    auto& right = sf.channels[1];
    for (int n = 0; n < N; ++n)
    {
        const size_t p = static_cast<size_t>((freeze.analysisIndex + n) & (N - 1));
        const float w = sf.freezeWindow[static_cast<size_t>(n)];
        work[static_cast<size_t>(n)] = { w * left.analysisRing[p], w * right.analysisRing[p] };
    }
    for (size_t j = 0; j < static_cast<size_t>(N); ++j)
    {
        const size_t r = static_cast<size_t>(sf.bitReverse[j]);
        if (j < r)
            std::swap(work[j], work[r]);
    }
    // Radix-2 butterflies on the interleaved real and imaginary parts: the products of the
    // complex multiply written out, which keeps the library's recovery of infinite products
    // (and its call) out of a loop that only ever sees finite, windowed samples.
    float* x = reinterpret_cast<float*>(work.data());
    const float* twiddles = reinterpret_cast<const float*>(sf.freezeTwiddles.data());
    for (int length = 2; length <= N; length <<= 1)
    {
        const int half = length / 2;
        const int stride = N / length;
        for (int start = 0; start < N; start += length)
            for (int j = 0; j < half; ++j)
            {
                const size_t a = static_cast<size_t>(2 * (start + j));
                const size_t b = a + static_cast<size_t>(2 * half);
                const size_t w = static_cast<size_t>(2 * j * stride);
                const float wr = twiddles[w], wi = twiddles[w + 1];
                const float tr = wr * x[b] - wi * x[b + 1];
                const float ti = wr * x[b + 1] + wi * x[b];
                const float ur = x[a], ui = x[a + 1];
                x[a] = ur + tr;
                x[a + 1] = ui + ti;
                x[b] = ur - tr;
                x[b + 1] = ui - ti;
            }
    }
    const bool measurePhase = freeze.captureCountdown >= 1;
    constexpr float twoPi = 6.2831855f;
    const float hopFraction = static_cast<float>(sf.hop) / static_cast<float>(N);
    for (int k = 0; k <= N / 2; ++k)
    {
        const auto X = work[static_cast<size_t>(k)];
        const auto Y = work[static_cast<size_t>((N - k) & (N - 1))];
        const float spec[2][2] = { { (X.real() + Y.real()) * 0.5f, (X.imag() - Y.imag()) * 0.5f },
                                   { (X.imag() + Y.imag()) * 0.5f, -(X.real() - Y.real()) * 0.5f } };
        for (int c = 0; c < 2; ++c)
        {
            auto& ch = sf.channels[static_cast<size_t>(c)];
            const float re = spec[c][0], im = spec[c][1];
            ch.history[static_cast<size_t>(ch.historyIndex)][static_cast<size_t>(k)] = re * re + im * im;
            if (measurePhase)
            {
                const float expected = twoPi * static_cast<float>(k) * hopFraction;
                const float phase = std::atan2(im, re);
                float dev = phase - ch.latestPhase[static_cast<size_t>(k)] - expected;
                dev -= twoPi * std::round(dev / twoPi);
                ch.phaseAdvance[static_cast<size_t>(k)] = expected + dev;
                ch.latestPhase[static_cast<size_t>(k)] = phase;
            }
        }
    }
    for (auto& ch : sf.channels)
        ch.historyIndex = (ch.historyIndex + 1) % FreezeChannel::historyLength;
}

void ReverbEngine::freezePad(float wetL, float wetR, bool freezeOn, float& padL, float& padR) noexcept
{
    auto& sf = spectralFreeze;
    auto& f = freeze;
    sf.channels[0].analysisRing[static_cast<size_t>(f.analysisIndex)] = wetL;
    sf.channels[1].analysisRing[static_cast<size_t>(f.analysisIndex)] = wetR;
    f.analysisIndex = (f.analysisIndex + 1) & (sf.frameSize - 1);
    if (++f.analysisHop >= sf.hop)
    {
        f.analysisHop = 0;
        if (!f.captured)
            analysisFrame();
        if (f.captureCountdown >= 1)
            --f.captureCountdown;
    }

    if (freezeOn)
    {
        if (f.captureCountdown < 0 && !f.captured)
            f.captureCountdown = 5;
        if (f.captureCountdown == 0)
        {
            f.captureCountdown = -1;
            sf.channels[0].capture();
            sf.channels[1].capture();
            f.padActive = f.captured = true;
            f.padTarget = 1.0f;
            for (auto& ch : sf.channels)
            {
                std::fill(ch.freezeRing.begin(), ch.freezeRing.end(), 0.0f);
                ch.readIndex = 3 * sf.hop;
                ch.writePos = 0;
            }
            f.synthesisHop = 0;
            for (int i = 0; i < 4; ++i)
                sf.renderFrame();
            // The priming frames also land in the slots before the read start. Reading clears
            // only what it reads, so those partial sums would still be there when the reading
            // comes round the ring and would stop at once at the read start: a step in the held
            // pad. The frames written from now on fill those slots in full.
            for (auto& ch : sf.channels)
                std::fill(ch.freezeRing.begin(), ch.freezeRing.begin() + ch.readIndex, 0.0f);
        }
    }
    else
    {
        f.captureCountdown = -1;
        if (f.captured)
        {
            f.captured = false;
            f.padTarget = 0.0f;
        }
        if (f.padActive && f.padTarget > 0.0f)
            f.padTarget = 0.0f;
    }

    padL = padR = 0.0f;
    if (!f.padActive)
        return;
    if (f.padFade < f.padTarget)
        f.padFade = std::min(f.padFade + 1.0f / (0.15f * sf.freezeRate), 1.0f);
    else
    {
        f.padFade *= std::pow(10.0f, -3.0f / (std::clamp(st.smoothedDecay, 1.5f, 8.0f) * sf.freezeRate));
        if (f.padFade < 1e-5f)
        {
            f.padActive = false;
            f.padFade = 0.0f;
            return;
        }
    }
    const float gain = f.padTarget > 0.0f ? std::sin(f.padFade * 1.5707964f) : f.padFade;
    auto& l = sf.channels[0];
    auto& r = sf.channels[1];
    padL = gain * l.freezeRing[static_cast<size_t>(l.readIndex)];
    padR = gain * r.freezeRing[static_cast<size_t>(r.readIndex)];
    l.freezeRing[static_cast<size_t>(l.readIndex)] = 0.0f;
    r.freezeRing[static_cast<size_t>(r.readIndex)] = 0.0f;
    l.readIndex = (l.readIndex + 1) & (sf.ringSize - 1);
    r.readIndex = (r.readIndex + 1) & (sf.ringSize - 1);
    if (++f.synthesisHop >= sf.hop)
    {
        f.synthesisHop = 0;
        sf.renderFrame();
    }
}

} // namespace virn::dsp
