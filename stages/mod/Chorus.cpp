#include "stages/mod/Chorus.h"

#include <algorithm>

namespace virn::dsp
{

void Chorus::prepare(double rate, int maxBlock)
{
    sampleRate = rate;
    modern.prepare(rate);
    classic.prepare(rate);
    dimension.prepare(rate);
    fade = 1.0f;
    for (auto& s : scratch)
        s.assign(static_cast<size_t>(std::max(1, maxBlock)), 0.0f);
}

// The voices were sized for this rate in prepareToPlay, so this only clears.
void Chorus::prepareVoice(int v) noexcept
{
    if (v == 0)
        modern.prepare(sampleRate);
    else if (v == 1)
        classic.prepare(sampleRate);
    else
        dimension.prepare(sampleRate);
}

void Chorus::runVoice(int v, float* const* channels, int numChannels, int n, float rate, float depth,
                      float mix) noexcept
{
    if (v == 0)
        modern.process(channels, numChannels, n, rate, depth, mix);
    else if (v == 1)
        classic.process(channels, numChannels, n, rate, depth, mix);
    else
        dimension.process(channels, numChannels, n, rate, depth, mix);
}

void Chorus::process(int voiceArg, float* const* channels, int numChannels, int n, float rate, float depth,
                     float mix) noexcept
{
    if (n <= 0)
        return;
    const int chans = std::clamp(numChannels, 1, 2);
    const int v = clampVoice(voiceArg);
    if (v != voice)
    {
        previousVoice = voice;
        voice = v;
        fade = 0.0f;
        prepareVoice(v);
    }
    if (fade >= 1.0f || static_cast<int>(scratch[0].size()) < n)
    {
        fade = 1.0f;
        runVoice(voice, channels, chans, n, rate, depth, mix);
        return;
    }
    float* old[2] = { scratch[0].data(), scratch[1].data() };
    for (int c = 0; c < chans; ++c)
        std::copy(channels[c], channels[c] + n, old[c]);
    runVoice(previousVoice, old, chans, n, rate, depth, mix);
    runVoice(voice, channels, chans, n, rate, depth, mix);
    const float span = static_cast<float>(0.025 * sampleRate);
    for (int j = 0; j < n; ++j)
    {
        const float p = std::min(fade + static_cast<float>(j + 1) / span, 1.0f);
        const float w = p * p * (3.0f - 2.0f * p);
        for (int c = 0; c < chans; ++c)
            channels[c][j] = old[c][j] + w * (channels[c][j] - old[c][j]);
    }
    fade = std::min(fade + static_cast<float>(n) / span, 1.0f);
}

void Chorus::warmStart(int voiceArg, const float* history, int n) noexcept
{
    const int v = clampVoice(voiceArg);
    if (v != voice)
    {
        voice = previousVoice = v;
        fade = 1.0f;
        prepareVoice(v);
    }
    if (voice == 0)
        modern.prime(history, n);
    else if (voice == 1)
        classic.prime(history, n);
    else
        dimension.prime(history, n);
}

} // namespace virn::dsp
