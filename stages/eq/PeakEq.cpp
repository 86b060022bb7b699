/*
 * Runs two peaking filters in series, in place, on up to two channels. For each block, targets are
 * read from the parameters; the held frequency, gain and Q then move towards them once per chunk
 * and are turned into coefficients before that chunk is filtered. prepare has to come first, since
 * both the glide and the designs depend on the sample rate. clear goes through snapTo, which skips
 * the glide.
 */
#include "stages/eq/PeakEq.h"

#include <algorithm>
#include <cmath>

namespace virn
{

PeakEq::PeakEq(const ParamResolver& resolver)
{
    const char* ids[2][3] = { { "pk1Freq", "pk1Gain", "pk1Q" }, { "pk2Freq", "pk2Gain", "pk2Q" } };
    for (int b = 0; b < 2; ++b)
    {
        freqRef[b] = resolveParam(resolver, ids[b][0]);
        gainRef[b] = resolveParam(resolver, ids[b][1]);
        qRef[b] = resolveParam(resolver, ids[b][2]);
    }
}

void PeakEq::prepare(double rate, int)
{
    sampleRate = rate;
    // Decay per chunk, not per sample: at 48 kHz, exp(-16 / 960) is about 0.983.
    smoothing = static_cast<float>(std::exp(-static_cast<double>(chunk) / (0.02 * rate)));
    for (auto& b : state)
        for (auto& c : b)
            c[0] = c[1] = 0.0f;
}

void PeakEq::targets(float (&f)[2], float (&g)[2], float (&qs)[2]) const noexcept
{
    const float defaults[2] = { 1600.0f, 3000.0f };
    for (int b = 0; b < 2; ++b)
    {
        f[b] = freqRef[b].exists ? freqRef[b].get() : defaults[b];
        g[b] = gainRef[b].get();
        qs[b] = qRef[b].exists ? qRef[b].get() : 2.0f;
    }
}

void PeakEq::clear()
{
    float f[2], g[2], qs[2];
    targets(f, g, qs);
    snapTo(f, g, qs);
}

void PeakEq::process(ChainBlock& block)
{
    float f[2], g[2], qs[2];
    targets(f, g, qs);
    processWith(block.work, block.numWork, block.numSamples, f, g, qs);
}

void PeakEq::snapTo(const float (&freqHz)[2], const float (&gainDb)[2], const float (&qs)[2]) noexcept
{
    for (int b = 0; b < 2; ++b)
    {
        frequency[b] = freqHz[b];
        gain[b] = gainDb[b];
        q[b] = qs[b];
        design(b);
    }
    for (auto& b : state)
        for (auto& c : b)
            c[0] = c[1] = 0.0f;
}

void PeakEq::design(int b) noexcept
{
    // Dividing by 40 gives the square root of the linear gain, because A acts in both numerator
    // and denominator: +6 dB gives A = 1.41 and a centre gain of A * A = 2.
    const double A = std::pow(10.0, gain[b] / 40.0);
    // Staying below half the sample rate keeps sin(w), and so alpha, positive, which the filter
    // needs to be stable.
    const double f = std::min(0.45 * sampleRate, std::max(20.0, static_cast<double>(frequency[b])));
    const double w = 2.0 * 3.14159265358979323846 * f / sampleRate;
    const double alpha = std::sin(w) / (2.0 * std::max(static_cast<double>(q[b]), 0.1));
    const double norm = 1.0 + alpha / A;
    auto& c = band[b];
    c.b0 = static_cast<float>((1.0 + alpha * A) / norm);
    c.b1 = c.a1 = static_cast<float>(-2.0 * std::cos(w) / norm);
    c.b2 = static_cast<float>((1.0 - alpha * A) / norm);
    c.a2 = static_cast<float>((1.0 - alpha / A) / norm);
}

void PeakEq::processWith(float* const* channels, int numChannels, int numSamples, const float (&freqHz)[2],
                         const float (&gainDb)[2], const float (&qs)[2]) noexcept
{
    const int C = std::min(numChannels, 2);
    for (int start = 0; start < numSamples; start += chunk)
    {
        const int n = std::min(chunk, numSamples - start);
        for (int b = 0; b < 2; ++b)
        {
            // The remaining distance shrinks by the same factor each chunk: from 0 to 6 dB at 48
            // kHz, the first step reaches about 0.1 dB.
            frequency[b] = freqHz[b] + (frequency[b] - freqHz[b]) * smoothing;
            gain[b] = gainDb[b] + (gain[b] - gainDb[b]) * smoothing;
            q[b] = qs[b] + (q[b] - qs[b]) * smoothing;
            design(b);
        }
        for (int b = 0; b < 2; ++b)
        {
            // Negated so that a not-a-number gain is skipped too.
            if (!(std::fabs(gain[b]) >= 1e-4f))
                continue; // a flat band leaves the buffer and its state untouched
            const auto k = band[b];
            for (int c = 0; c < C; ++c)
            {
                float s1 = state[b][c][0], s2 = state[b][c][1];
                float* x = channels[c] + start;
                for (int i = 0; i < n; ++i)
                {
                    const float in = x[i];
                    const float y = k.b0 * in + s1;
                    // s1 takes the old s2, so it must be updated first.
                    s1 = k.b1 * in - k.a1 * y + s2;
                    s2 = k.b2 * in - k.a2 * y;
                    x[i] = y;
                }
                state[b][c][0] = s1;
                state[b][c][1] = s2;
            }
        }
    }
}

} // namespace virn
