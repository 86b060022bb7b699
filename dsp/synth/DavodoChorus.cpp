/*
 * Feeds band-limited input into two delay lines, sums three swept taps per output side, then
 * saturates, filters and mixes them with the dry signal in place. prepare sizes the lines and
 * leaves negative markers in depth1 and width, which make the first process call start at the
 * current settings instead of gliding there. Smoothing, drift and LFO state advance once per
 * sample and carry over between blocks. Until prepare has filled the lines, process leaves the
 * audio untouched.
 */
#include "dsp/synth/DavodoChorus.h"

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

namespace
{
constexpr double twoPi = 6.283185307179586;
}

void DavodoChorus::prepare(double fs)
{
    sampleRate = fs;
    // The power-of-two size lets a mask do the wrapping: at 48 kHz, 1440 + 12 samples round up to
    // 2048. The longest tap at depth 1, 8.8 + 0.2 + 3.5 = 12.5 ms, fits well inside the 30 ms.
    const auto wanted = uint32_t(std::max(0, int(0.03 * fs)) + 12);
    uint32_t size = 1;
    while (size < wanted)
        size <<= 1;
    for (auto& l : line)
    {
        l.data.assign(size, 0.0f);
        l.mask = size - 1;
        l.write = 0;
    }
    for (int c = 0; c < 2; ++c)
    {
        designLowPass(inLp[c], fs, 9000.0, 0.7071);
        designLowPass(wetLp[c], fs, 6800.0, 0.6);
        designHighPass(wetHp[c], fs, 180.0, 0.7071);
        inLp[c].reset();
        wetLp[c].reset();
        wetHp[c].reset();
    }
    designHighPass(sideHp, fs, 250.0, 0.7071);
    sideHp.reset();
    phase[0] = 0.0;
    phase[1] = 1.0 / 3.0;
    phase[2] = 2.0 / 3.0;
    depth1 = -1.0f;
    depth2 = mixSmoothed = increment = 0.0f;
    width = -1.0f;
    for (int j = 0; j < 3; ++j)
        drift1[j] = drift2[j] = driftTarget[j] = 0.0f;
    countdown = 0;
    seed = 0x0C0FFEE1u;
}

// Four-point Catmull-Rom between the two samples around the read point.
float DavodoChorus::Line::read(double d) const noexcept
{
    // write is the slot filled next, so a delay of 1 is the newest sample. A delay of 2.25 gives i
    // = write - 3 and t = 0.75, three quarters of the way towards the younger neighbour. Shorter
    // fractional delays would make p2 read past the newest sample.
    const double whole = std::floor(d);
    const double frac = d - whole;
    const uint32_t i = write - uint32_t(whole) - (frac > 0.0 ? 1u : 0u);
    const float t = frac > 0.0 ? float(1.0 - frac) : 0.0f;
    const float m = data[(i - 1) & mask], p0 = data[i & mask], p1 = data[(i + 1) & mask], p2 = data[(i + 2) & mask];
    const float c1 = 0.5f * (p1 - m), c2 = m - 2.5f * p0 + 2.0f * p1 - 0.5f * p2;
    const float c3 = 0.5f * (p2 - m) + 1.5f * (p0 - p1);
    return ((c3 * t + c2) * t + c1) * t + p0;
}

void DavodoChorus::process(float* const* channels, int numChannels, int n, float rate, float depth, float mix) noexcept
{
    if (n <= 0 || line[0].data.empty())
        return;
    const bool stereo = numChannels >= 2;
    const double fs = sampleRate;
    // Exponential from 0.08 Hz at rate 0 to 6.4 Hz at rate 1; 0.5 gives about 0.72 Hz.
    const float inc = float(0.08 * std::pow(80.0, std::clamp(double(rate), 0.0, 1.0)) / fs);
    const auto pole = [fs](double seconds) { return float(std::exp(-1.0 / (seconds * fs))); };
    const float kDepth = pole(0.04), kMix = pole(0.02), kInc = pole(0.08), kDrift = pole(1.2);
    if (depth1 < 0.0f)
    {
        depth1 = depth2 = depth;
        mixSmoothed = mix;
        increment = inc;
    }
    static constexpr float baseMs[3] = { 7.0f, 5.3f, 8.8f };
    static constexpr float gains[3] = { 0.72f, 0.5f, 0.5f };
    const float slew = float(2.2 / fs);

    for (int i = 0; i < n; ++i)
    {
        depth1 = kDepth * depth1 + (1.0f - kDepth) * depth;
        depth2 = kDepth * depth2 + (1.0f - kDepth) * depth1;
        mixSmoothed = kMix * mixSmoothed + (1.0f - kMix) * mix;
        increment = kInc * increment + (1.0f - kInc) * inc;

        if (countdown-- < 2)
        {
            countdown = int(0.7 * fs);
            for (auto& target : driftTarget)
            {
                seed = seed * 1664525u + 1013904223u;
                target = float(seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
        }
        for (int j = 0; j < 3; ++j)
        {
            drift1[j] = kDrift * drift1[j] + (1.0f - kDrift) * driftTarget[j];
            drift2[j] = kDrift * drift2[j] + (1.0f - kDrift) * drift1[j];
        }

        const float f = float(increment * fs);
        // Pitch excursion follows width times rate, so the width falls as 9.5 / (2 pi f), about
        // 1.5 ms at 1 Hz. Below about 0.43 Hz the 3.5 ms cap takes over, and at depth 0 three
        // percent of the width remains.
        float W = std::min(9.5f / (float(twoPi) * std::max(f, 0.05f)), 3.5f) * (0.97f * std::max(depth2, 0.0f) + 0.03f);
        if (width >= 0.0f)
            W = width + std::clamp(W - width, -slew, slew);
        width = W;

        const float xL = channels[0][i], xR = stereo ? channels[1][i] : xL;
        line[0].push(inLp[0].processFloat(xL));
        line[1].push(inLp[1].processFloat(xR));

        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            phase[j] += (1.0 + 0.05 * drift2[j]) * increment;
            phase[j] -= std::floor(phase[j]);
            const double D = baseMs[j] + 0.2 * drift2[j];
            const double angle = twoPi * phase[j];
            sumL += gains[j] * line[0].read((std::sin(angle) * W + D) * fs * 0.001);
            if (stereo)
                sumR += gains[j] * line[1].read((std::cos(angle) * W + D) * fs * 0.001);
        }

        const float m = mixSmoothed;
        const float gd = 1.0f - 0.5f * m;
        // Mix 0 gives k = 1 and mix 1 gives 1 / sqrt(1.1), about 0.95; the floor of 0.25 limits k
        // to 2.
        const float k = 1.0f / std::sqrt(std::max(gd * gd - 0.1f * gd * m + 0.9f * m * m, 0.25f));
        const float wetL = wetHp[0].processFloat(wetLp[0].processFloat(std::tanh(1.5f * sumL) * (2.0f / 3.0f)));
        if (!stereo)
        {
            channels[0][i] = k * (xL * gd + m * wetL);
            continue;
        }
        const float wetR = wetHp[1].processFloat(wetLp[1].processFloat(std::tanh(1.5f * sumR) * (2.0f / 3.0f)));
        const float mid = 0.5f * (wetL + wetR);
        const float side = sideHp.processFloat(0.5f * (wetL - wetR));
        channels[0][i] = k * (xL * gd + m * (mid + side));
        channels[1][i] = k * (xR * gd + m * (mid - side));
    }
}

} // namespace virn::dsp
