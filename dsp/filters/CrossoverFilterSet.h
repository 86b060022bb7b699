#pragma once

#include "dsp/filters/Biquad.h"

#include <algorithm>

namespace virn::dsp
{

// Two-channel fourth-order Linkwitz-Riley split (two Butterworth sections per side and
// channel): low plus high sums to an all-pass. Bass mode uses it to keep the low band
// out of the time and modulation effects.
struct CrossoverFilterSet
{
    Biquad lowPass[2][2];
    Biquad highPass[2][2];
    float lastFrequency = -1.0f;

    // Owner's prepare: clears every state and forces the next setFrequency to design.
    void reset() noexcept;

    // Audio thread or prepare: re-designs the eight sections when the frequency moved by
    // more than 0.2 Hz since the last design. Section states are kept.
    void setFrequency(double sampleRate, float frequency) noexcept;

    double low(int channel, double x) noexcept { return lowPass[channel][1].process(lowPass[channel][0].process(x)); }
    double high(int channel, double x) noexcept
    {
        return highPass[channel][1].process(highPass[channel][0].process(x));
    }
};

// Runs `effect(channels, numChannels, n)` with the band below the crossover passed dry,
// by an amount `amount` (this sub-block) ramped from `previousAmount` (the last one).
// `scratch` holds at least n samples for each of the (at most two) channels. Audio thread.
template <typename Effect>
void runWithLowBandBypass(CrossoverFilterSet& crossover, double sampleRate, float crossoverHz, float amount,
                          float previousAmount, float* const* channels, int numChannels, int n, float* const* scratch,
                          Effect&& effect)
{
    if (amount <= 0.0f && previousAmount <= 0.0f)
    {
        effect(channels, numChannels, n);
        return;
    }
    crossover.setFrequency(sampleRate, crossoverHz);
    const int chans = std::min(numChannels, 2);
    const auto rampAt = [&](int j) {
        return amount == previousAmount
                   ? amount
                   : previousAmount + static_cast<float>(j + 1) * (amount - previousAmount) / static_cast<float>(n);
    };
    for (int c = 0; c < chans; ++c)
    {
        std::copy(channels[c], channels[c] + n, scratch[c]);
        for (int j = 0; j < n; ++j)
        {
            const float d = scratch[c][j];
            const float hp = static_cast<float>(crossover.high(c, d));
            channels[c][j] = d + rampAt(j) * (hp - d);
        }
    }
    effect(channels, numChannels, n);
    for (int c = 0; c < chans; ++c)
        for (int j = 0; j < n; ++j)
            channels[c][j] += rampAt(j) * static_cast<float>(crossover.low(c, scratch[c][j]));
}

} // namespace virn::dsp
