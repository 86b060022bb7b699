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
    olderVoice = -1;
    for (auto* set : { scratch, olderScratch })
        for (int c = 0; c < 2; ++c)
            set[c].assign(static_cast<size_t>(std::max(1, maxBlock)), 0.0f);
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
        changeVoice(v);
    if (fade >= 1.0f || static_cast<int>(scratch[0].size()) < n)
    {
        fade = 1.0f;
        olderVoice = -1;
        runVoice(voice, channels, chans, n, rate, depth, mix);
        return;
    }
    float* old[2] = { scratch[0].data(), scratch[1].data() };
    for (int c = 0; c < chans; ++c)
        std::copy(channels[c], channels[c] + n, old[c]);
    if (olderVoice >= 0)
    {
        float* older[2] = { olderScratch[0].data(), olderScratch[1].data() };
        for (int c = 0; c < chans; ++c)
            std::copy(channels[c], channels[c] + n, older[c]);
        runVoice(olderVoice, older, chans, n, rate, depth, mix);
        runVoice(previousVoice, old, chans, n, rate, depth, mix);
        for (int c = 0; c < chans; ++c)
            for (int j = 0; j < n; ++j)
                old[c][j] = older[c][j] + olderWeight * (old[c][j] - older[c][j]);
    }
    else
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
    if (fade >= 1.0f)
        olderVoice = -1;
}

// Cut into a fade (a selector swept across its voices), the sound fades out from where it stood
// rather than jumping to the voice that had only begun to come in, and a voice still sounding in
// the fade is not emptied: going back to it turns the fade round. A third change inside one fade
// keeps the larger part of the blend.
void Chorus::changeVoice(int v) noexcept
{
    if (fade >= 1.0f || static_cast<int>(olderScratch[0].size()) < static_cast<int>(scratch[0].size()))
    {
        previousVoice = voice;
        voice = v;
        fade = 0.0f;
        olderVoice = -1;
        prepareVoice(v);
        return;
    }
    if (olderVoice >= 0 && olderWeight < 0.5f)
        previousVoice = olderVoice;
    olderVoice = -1;
    if (v == previousVoice)
    {
        previousVoice = voice;
        voice = v;
        fade = 1.0f - fade;
        return;
    }
    olderVoice = previousVoice;
    olderWeight = fade * fade * (3.0f - 2.0f * fade);
    previousVoice = voice;
    voice = v;
    fade = 0.0f;
    prepareVoice(v);
}

void Chorus::warmStart(int voiceArg, const float* history, int n) noexcept
{
    const int v = clampVoice(voiceArg);
    if (v != voice)
    {
        voice = previousVoice = v;
        fade = 1.0f;
        olderVoice = -1;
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
