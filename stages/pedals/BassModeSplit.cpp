#include "stages/pedals/BassModeSplit.h"

#include <algorithm>
#include <cmath>

namespace virn
{

BassModeSplit::BassModeSplit(const ParamResolver& resolver)
    : bassOn(resolveParam(resolver, "bassOn")), bxXover(resolveParam(resolver, "bxXover")),
      bxComp(resolveParam(resolver, "bxComp"))
{
}

void BassModeSplit::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    mix.reset(sampleRate, 0.03);
    mix.setCurrentAndTargetValue(0.0f);
    split.setSize(2, std::max(1, maxSubBlock), false, true, false);
    compressor.prepare(sampleRate);
    designed = -1.0f;
    isActive = false;
}

void BassModeSplit::design(double f) noexcept
{
    const double g = f < 5.0 ? 5.0 : std::min(f, 0.49 * rate);
    bool matched = false;
    if (f >= rate / 24.0)
    {
        dsp::Biquad lp, hp;
        matched = dsp::designMatchedBiquad(lp, rate, dsp::MatchedKind::lowPass, { 0.0, 0.0, g * g }, g, 0.70710678)
                  && dsp::designMatchedBiquad(hp, rate, dsp::MatchedKind::highPass, { 1.0, 0.0, 0.0 }, g, 0.70710678);
        if (matched)
            for (auto* s : { &low1, &low2 })
            {
                s->b0 = lp.b0, s->b1 = lp.b1, s->b2 = lp.b2, s->a1 = lp.a1, s->a2 = lp.a2;
            }
        if (matched)
            for (auto* s : { &high1, &high2 })
            {
                s->b0 = hp.b0, s->b1 = hp.b1, s->b2 = hp.b2, s->a1 = hp.a1, s->a2 = hp.a2;
            }
    }
    if (!matched)
    {
        for (auto* s : { &low1, &low2 })
            dsp::designBilinearLowPass(*s, rate, g, 0.70710678);
        for (auto* s : { &high1, &high2 })
            dsp::designBilinearHighPass(*s, rate, g, 0.70710678);
    }
    designed = static_cast<float>(f);
}

void BassModeSplit::process(ChainBlock& block)
{
    const int n = std::min(block.numSamples, split.getNumSamples());
    float* w = block.mono;
    mix.setTargetValue(bassOn.on() ? 1.0f : 0.0f);
    isActive =
        (!block.keysPedalPass && mix.getTargetValue() > 0.0f) || mix.isSmoothing() || mix.getCurrentValue() > 0.0f;
    if (!isActive)
    {
        if (designed >= 0.0f)
        {
            for (auto* s : { &low1, &low2, &high1, &high2 })
                s->reset();
            compressor.prepare(rate);
            designed = -1.0f;
            split.clear();
        }
        return;
    }
    if (n <= 0 || w == nullptr)
        return;

    const float target = bxXover.exists ? bxXover.get() : 120.0f;
    smoothedHz = designed < 0.0f ? target : smoothedHz + (target - smoothedHz) * 0.25f;
    if (designed < 0.0f || std::abs(smoothedHz - designed) > 0.2f)
        design(smoothedHz);

    float* low = split.getWritePointer(0);
    float* full = split.getWritePointer(1);
    std::copy(w, w + n, full);
    const float amount = bxComp.get();
    compressor.process(full, n, 0.8f * amount + 0.15f, 0.3f, 0.5f, std::min(1.0f, 4.0f * amount));
    for (int i = 0; i < n; ++i)
    {
        const float b = mix.getNextValue();
        const float x = full[i];
        low[i] = low2.processFloat(low1.processFloat(x)) * b;
        full[i] = x * b;
        w[i] += (high2.processFloat(high1.processFloat(w[i])) - w[i]) * b;
    }
}

} // namespace virn
