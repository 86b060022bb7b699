/*
 * Runs two switchable filter branches in series over each channel of a block, adding each by its
 * own amount. The amounts loNow and hiNow glide sample by sample towards targets set by the
 * switches, the amp in force and the output meter. prepare has to come before process, since it
 * designs the sections and sets the glide step. resetChain clears the filter memories but leaves
 * the amounts where they are.
 */
#include "stages/amp/VirivuBxUltra.h"

#include "chain/ChainRenderer.h"
#include "dsp/filters/ShelfDesign.h"
#include "stages/amp/AmpStage.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// Output-meter window over which the switches come in: closed at and below the floor, fully
// open a little above it.
constexpr float meterFloor = 0.0005f;
// A meter reading of 0.00125 is halfway: (0.00125 - 0.0005) / 0.0015 = 0.5; from 0.002 upwards the
// gate is fully open.
constexpr float meterSpan = 0.0015f;

float towards(float now, float target, float step) noexcept
{
    // Clamping to the target makes the glide land on it exactly; process relies on that when it
    // compares the amounts with 0.0f.
    return target > now ? std::min(target, now + step) : std::max(target, now - step);
}
} // namespace

VirivuBxUltra::VirivuBxUltra(ChainRenderer& renderer, const AmpStage& ampStage, const ParamResolver& r)
    : chain(renderer), amp(ampStage)
{
    ultraLo = resolveParam(r, "qbUltraLo");
    ultraHi = resolveParam(r, "qbUltraHi");
}

void VirivuBxUltra::prepare(double sampleRate, int)
{
    rate = sampleRate > 0.0 ? sampleRate : 48000.0;
    // At 48 kHz a full fade takes 960 samples, so the step is 1/960.
    step = static_cast<float>(1.0 / (0.02 * rate));
    loNow = hiNow = 0.0f;
    // Keeps the design frequencies below half the sample rate, whatever the rate.
    const double top = 0.49 * rate;
    for (auto& s : sections)
    {
        dsp::designHighPass(s[lowCut1], rate, std::min(30.0, top), 0.7071);
        dsp::designHighPass(s[lowCut2], rate, std::min(30.0, top), 0.7071);
        dsp::designPeakingBiquad(s[lowBoost], rate, std::min(50.0, top), 0.9, 12.0);
        dsp::designPeakingBiquad(s[lowMidCut], rate, std::min(450.0, top), 0.8, -2.0);
        // Square root of the linear gain for 8 dB: 10^0.2 is about 1.585, and its square about
        // 2.512.
        const double amplitude = std::pow(10.0, 8.0 / 40.0);
        dsp::designHighShelf(s[trebleShelf], rate, std::min({ 4500.0, 0.4 * rate, top }), amplitude,
                             dsp::shelfInvQ(amplitude, 0.9), true);
        dsp::designPeakingBiquad(s[midCut], rate, std::min(650.0, top), 0.7, -2.0);
    }
    resetChain();
}

void VirivuBxUltra::resetChain()
{
    for (auto& channel : sections)
        for (auto& s : channel)
            s.reset();
}

float VirivuBxUltra::filter(int c, float x, float lo, float hi) noexcept
{
    // The six sections run on every call whatever the amounts, so their memories stay current at
    // lo = hi = 0, where x comes back unchanged.
    auto& s = sections[c];
    const float l =
        s[lowMidCut].processFloat(s[lowBoost].processFloat(s[lowCut2].processFloat(s[lowCut1].processFloat(x))));
    const float v = x + (ultraLoBandGain * l - x) * lo;
    // The second branch is fed v, the signal already blended by lo, so with both switches on the
    // treble shelf works on the boosted lows' output.
    const float h = s[midCut].processFloat(s[trebleShelf].processFloat(v));
    return v + (h - v) * hi;
}

// audio thread
void VirivuBxUltra::process(ChainBlock& block)
{
    const bool bx = amp.virivuBxInForce();
    // After a change of amp the filters run on until both amounts have faded to exactly zero; only
    // then is the block skipped.
    if (!bx && loNow == 0.0f && hiNow == 0.0f)
        return;
    float lo = bx && ultraLo.on() ? 1.0f : 0.0f;
    float hi = bx && ultraHi.on() ? 1.0f : 0.0f;
    const float meter = outputMeter != nullptr ? outputMeter->load(std::memory_order_relaxed) : 1.0f;
    const float m = std::clamp((meter - meterFloor) / meterSpan, 0.0f, 1.0f);
    // The gate scales the targets, not the amounts, so its movements glide too: a half-open gate
    // holds an engaged switch at 0.5.
    lo *= m;
    hi *= m;

    const int n = block.numSamples;
    float* channels[2] { block.mono, block.stereo ? block.second : nullptr };
    const int numChannels = channels[1] != nullptr ? 2 : 1;
    if (lo == 0.0f && hi == 0.0f && loNow == 0.0f && hiNow == 0.0f)
    {
        // Nothing engaged: the sections follow the signal so that a switch starts warm.
        for (int c = 0; c < numChannels; ++c)
            for (int i = 0; i < n; ++i)
                filter(c, channels[c][i], 0.0f, 0.0f);
        return;
    }
    // A silent chain A (faded for a hand-over, not on its way out) takes the switches at once.
    if (!chain.isChainB() && chain.fade.gain() <= 0.0f && !chain.fade.fadingOut())
    {
        // With the amounts already on target, the glide in the loop below leaves them alone.
        loNow = lo;
        hiNow = hi;
    }
    for (int i = 0; i < n; ++i)
    {
        // Advanced once per sample, outside the channel loop, so left and right get the same
        // amounts and the fade lasts equally long in mono and stereo.
        loNow = towards(loNow, lo, step);
        hiNow = towards(hiNow, hi, step);
        for (int c = 0; c < numChannels; ++c)
            channels[c][i] = filter(c, channels[c][i], loNow, hiNow);
    }
}

} // namespace virn
