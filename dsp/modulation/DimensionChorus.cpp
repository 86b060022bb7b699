/*
 * Feeds one mono signal into two saturated delay lines, sweeps their taps in opposite directions
 * and blends the filtered taps with each channel's own dry signal, in place. prepare must run
 * before process, which otherwise returns without touching the audio; prime repeats the write half
 * of process so the lines can start from past input.
 */
#include "dsp/modulation/DimensionChorus.h"

#include "dsp/delay/CubicDelayRead.h"
#include "dsp/modulation/ChorusVoiceParts.h"

namespace virn::dsp
{

void DimensionChorus::prepare(double newSampleRate)
{
    using namespace chorus;
    sampleRate = newSampleRate;
    for (int c = 0; c < 2; ++c)
    {
        sizeOrClearLine(line[c], static_cast<int>(0.02 * sampleRate) + 12);
        lowPass(inLp[c], sampleRate, 9000.0, 0.7071);
        lowPass(outLpA[c], sampleRate, 8000.0, 0.541);
        lowPass(outLpB[c], sampleRate, 8000.0, 1.307);
        highPass(outHp[c], sampleRate, 150.0, 0.7071);
    }
    phase = 0.0;
    lfo = 0.0f;
    // A negative depth makes the next process call adopt its depth and mix at once instead of
    // gliding.
    depth = -1.0f;
}

void DimensionChorus::prime(const float* history, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < 2; ++k)
            writeLine(line[k], chorus::saturate(inLp[k].processFloat(history[i])));
}

void DimensionChorus::process(float* const* channels, int numChannels, int n, float rate, float depthArg,
                              float mixArg) noexcept
{
    using namespace chorus;
    if (n <= 0 || line[0].data.empty())
        return;
    const double fs = sampleRate;
    const bool stereo = numChannels >= 2;
    // From 0.1 Hz to 2 Hz over the knob. The step needs no smoothing, because a new rate bends the
    // phase without making it jump.
    const double inc = 0.1 * std::pow(20.0, std::clamp(rate, 0.0f, 1.0f)) / fs;
    const float kDepth = smoothing(0.04, fs), kMix = smoothing(0.02, fs);
    const float kLfo = static_cast<float>(std::exp(-188.49556 / fs));
    if (depth < 0.0f)
    {
        depth = depthArg;
        mix = mixArg;
    }
    const float msToSamples = static_cast<float>(fs / 1000.0);
    for (int i = 0; i < n; ++i)
    {
        mix = mixArg + (mix - mixArg) * kMix;
        phase += inc;
        phase -= std::floor(phase);
        const float p = static_cast<float>(phase);
        const float tri = p < 0.5f ? 4.0f * p - 1.0f : 3.0f - 4.0f * p;
        lfo += (tri - lfo) * (1.0f - kLfo);
        depth = depthArg + (depth - depthArg) * kDepth;

        const float xL = channels[0][i];
        const float xR = stereo ? channels[1][i] : xL;
        const float x = stereo ? 0.5f * (xL + xR) : xL;
        float w[2];
        for (int k = 0; k < 2; ++k)
        {
            writeLine(line[k], saturate(inLp[k].processFloat(x)));
            // In ms: the swing is 1 ms either way at depth 1 and still 0.15 ms at depth 0, so the
            // delay stays between 2.5 and 4.5 ms.
            const float sweep = (k == 0 ? lfo : -lfo) * (0.85f * depth + 0.15f);
            const float tap = readCubic(line[k], (sweep + 3.5f) * msToSamples);
            w[k] = outHp[k].processFloat(cascade(outLpA[k], outLpB[k], tap));
        }
        const MixLaw law(mix);
        if (!stereo)
        {
            channels[0][i] = law.norm * (x * law.dry + mix * 0.5f * (w[0] + w[1]));
            continue;
        }
        // Subtracting part of the opposite tap widens the image; where both taps agree, 0.85 * 0.6
        // = 0.51 of them remains in each channel.
        channels[0][i] = law.norm * (xL * law.dry + 0.85f * mix * (w[0] - 0.4f * w[1]));
        channels[1][i] = law.norm * (xR * law.dry + 0.85f * mix * (w[1] - 0.4f * w[0]));
    }
}

} // namespace virn::dsp
