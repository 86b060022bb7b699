/*
 * Sums three slowly drifting taps per channel, saturates and filters the sum, and mixes it with
 * the dry signal in place. All taps share one sweep width and one smoothed rate, while each has
 * its own phase, base delay and drift. The lines hold the signal before saturation, so prime only
 * low-passes the history it writes. prepare must come first and also arms the start values that
 * process picks up on its next call.
 */
#include "dsp/modulation/EnsembleChorus.h"

#include "dsp/delay/CubicDelayRead.h"
#include "dsp/modulation/ChorusVoiceParts.h"

namespace virn::dsp
{

void EnsembleChorus::prepare(double newSampleRate)
{
    using namespace chorus;
    sampleRate = newSampleRate;
    for (int c = 0; c < 2; ++c)
    {
        sizeOrClearLine(line[c], static_cast<int>(0.03 * sampleRate) + 12);
        lowPass(inLp[c], sampleRate, 9000.0, 0.7071);
        lowPass(wetLp[c], sampleRate, 6800.0, 0.6);
        highPass(wetHp[c], sampleRate, 180.0, 0.7071);
    }
    highPass(sideHp, sampleRate, 250.0, 0.7071);
    phase[0] = 0.0;
    phase[1] = 1.0 / 3.0;
    phase[2] = 2.0 / 3.0;
    // Negative values mark a fresh start: process then sets the smoothed controls directly and
    // takes the first width without the slew limit.
    depth1 = -1.0f;
    width = -1.0f;
    for (int j = 0; j < 3; ++j)
        drift1[j] = drift2[j] = driftTarget[j] = 0.0f;
    countdown = 0;
    seed = 0x0C0FFEE1u;
}

void EnsembleChorus::prime(const float* history, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        writeLine(line[0], inLp[0].processFloat(history[i]));
        writeLine(line[1], inLp[1].processFloat(history[i]));
    }
}

void EnsembleChorus::process(float* const* channels, int numChannels, int n, float rate, float depth,
                             float mixArg) noexcept
{
    using namespace chorus;
    if (n <= 0 || line[0].data.empty())
        return;
    const double fs = sampleRate;
    const bool stereo = numChannels >= 2;
    const float inc = static_cast<float>(0.08 * std::pow(80.0, std::clamp(rate, 0.0f, 1.0f)) / fs);
    const float kDepth = smoothing(0.04, fs), kMix = smoothing(0.02, fs), kInc = smoothing(0.08, fs);
    const float kDrift = smoothing(1.2, fs);
    if (depth1 < 0.0f)
    {
        depth1 = depth2 = depth;
        mix = mixArg;
        increment = inc;
    }
    static const float baseMs[3] = { 7.0f, 5.3f, 8.8f };
    static const float gains[3] = { 0.72f, 0.5f, 0.5f };
    const float msToSamples = static_cast<float>(fs / 1000.0);
    const float maxSlew = static_cast<float>(2.2 / fs);
    constexpr double twoPi = 6.283185307179586;

    for (int i = 0; i < n; ++i)
    {
        depth1 = depth + (depth1 - depth) * kDepth;
        // Two equal one-pole stages in a row, so a depth step starts and ends its glide softly.
        depth2 = depth1 + (depth2 - depth1) * kDepth;
        mix = mixArg + (mix - mixArg) * kMix;
        increment = inc + (increment - inc) * kInc;

        // New targets are drawn on the first sample and then every 0.7 s: at 48 kHz the counter is
        // set to 33600, and testing for 1 before the decrement makes the period exactly 33600
        // samples.
        if (countdown-- < 2)
        {
            countdown = static_cast<int>(0.7 * fs);
            std::uint32_t v = seed;
            for (int j = 0; j < 3; ++j)
            {
                v = v * 1664525u + 1013904223u;
                // The top 24 bits fit a float exactly and map to [-1, 1); the low bits of such a
                // generator repeat too soon to be useful.
                driftTarget[j] = static_cast<float>(v >> 8) * (1.0f / 8388608.0f) - 1.0f;
            }
            seed = v;
        }
        for (int j = 0; j < 3; ++j)
        {
            // The second stage follows the first, which turns the stepped targets into a curve
            // without corners.
            drift1[j] = driftTarget[j] + (drift1[j] - driftTarget[j]) * kDrift;
            drift2[j] = drift1[j] + (drift2[j] - drift1[j]) * kDrift;
        }

        const float f = increment * static_cast<float>(fs);
        // The width is in ms. A sine of width W moves at up to 2 pi f W, so 9.5 / (2 pi f) holds
        // the peak at 9.5 ms per second; below about 0.43 Hz the 3.5 ms cap takes over. Even at
        // depth 0, 3% of the width remains.
        float W = std::min(9.5f / (6.2831853f * std::max(f, 0.05f)), 3.5f) * (0.97f * std::max(depth2, 0.0f) + 0.03f);
        if (width >= 0.0f)
            W = width + std::clamp(W - width, -maxSlew, maxSlew);
        width = W;

        const float xL = channels[0][i];
        const float xR = stereo ? channels[1][i] : xL;
        writeLine(line[0], inLp[0].processFloat(xL));
        writeLine(line[1], inLp[1].processFloat(xR));

        float sumL = 0.0f, sumR = 0.0f;
        for (int j = 0; j < 3; ++j)
        {
            phase[j] += (1.0f + 0.05f * drift2[j]) * increment;
            phase[j] -= std::floor(phase[j]);
            // With the widest sweep the taps stay between 5.3 - 0.2 - 3.5 = 1.6 ms and 8.8 + 0.2 +
            // 3.5 = 12.5 ms, inside the 30 ms line.
            const float D = baseMs[j] + 0.2f * drift2[j];
            const double a = twoPi * phase[j];
            sumL += gains[j] * readCubic(line[0], (static_cast<float>(std::sin(a)) * W + D) * msToSamples);
            // The right taps run a quarter turn ahead of the left ones, which gives the stereo
            // spread.
            if (stereo)
                sumR += gains[j] * readCubic(line[1], (static_cast<float>(std::cos(a)) * W + D) * msToSamples);
        }
        const MixLaw law(mix);
        // The factors cancel for small signals, giving unit slope, and bound the sum to 2/3 before
        // the filters.
        const float wetL = wetHp[0].processFloat(wetLp[0].processFloat(std::tanh(1.5f * sumL) * (2.0f / 3.0f)));
        if (!stereo)
        {
            channels[0][i] = law.norm * (xL * law.dry + mix * wetL);
            continue;
        }
        const float wetR = wetHp[1].processFloat(wetLp[1].processFloat(std::tanh(1.5f * sumR) * (2.0f / 3.0f)));
        const float mid = 0.5f * (wetL + wetR);
        const float side = sideHp.processFloat(0.5f * (wetL - wetR));
        channels[0][i] = law.norm * (xL * law.dry + mix * (mid + side));
        channels[1][i] = law.norm * (xR * law.dry + mix * (mid - side));
    }
}

} // namespace virn::dsp
