#include "stages/pedals/BassModeSplit.h"

#include <algorithm>
#include <cmath>

namespace virn
{

BassModeSplit::BassModeSplit(const ParamResolver& resolver)
    : recombination(*this, resolver), bassOn(resolveParam(resolver, "bassOn")),
      bxXover(resolveParam(resolver, "bxXover")), bxComp(resolveParam(resolver, "bxComp"))
{
}

void BassModeSplit::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    mix.reset(sampleRate, 0.03);
    mix.setCurrentAndTargetValue(0.0f);
    split.setSize(2, std::max(1, maxSubBlock), false, true, false);
    compressor.prepare(sampleRate);
    // The crossover starts from rest at the new rate: what it held of the playing before the
    // host re-prepared would ring out into the first notes after it.
    for (auto* s : { &low1, &low2, &high1, &high2 })
        s->reset();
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
    // The KEYS pedal pass never reaches the recombination after the cab, so a split here would
    // take the keyboard's lows away for good. BASS MODE keeps its state for the guitar chain.
    if (block.keysPedalPass)
    {
        isActive = false;
        block.bassModeActive = false;
        block.notInBassMode = true;
        return;
    }
    mix.setTargetValue(bassOn.on() ? 1.0f : 0.0f);
    isActive = mix.getTargetValue() > 0.0f || mix.isSmoothing() || mix.getCurrentValue() > 0.0f;
    block.bassModeActive = isActive;
    block.notInBassMode = mix.getTargetValue() <= 0.0f;
    if (octave != nullptr && (!block.notInBassMode || octave->stillInFrontOfCrossover()))
        octave->runBassModeOctave(block);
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

BassModeSplit::Recombination::Recombination(BassModeSplit& owner, const ParamResolver& resolver)
    : split(owner), bxLow(resolveParam(resolver, "bxLow")), bxDi(resolveParam(resolver, "bxDi"))
{
}

void BassModeSplit::Recombination::prepare(double sampleRate, int)
{
    ring.assign(ringLength, 0.0f);
    write = 0;
    for (auto* g : { &lowGain, &diGain })
    {
        g->reset(static_cast<int>(std::floor(0.03 * sampleRate)));
        g->setCurrentAndTargetValue(0.0f);
    }
    lastAmount = -1.0f;
    lastHz = 120.0f;
    delayNow = -1;
    drainLeft = 0;
    delayFadeLeft = 0;
    delayFadeLength = std::max(1, static_cast<int>(std::floor(0.02 * sampleRate)));
}

void BassModeSplit::Recombination::process(ChainBlock& block)
{
    const int n = std::min(block.numSamples, split.split.getNumSamples());
    const bool active = split.isActive;
    // Once BASS MODE is off, what the ring still owes the output (the end of the fade-out, late by
    // the wait) plays out before the ring stops; a new start then begins from silence, not from
    // whatever the last session left behind the write position.
    const bool draining = !active && delayNow >= 0 && drainLeft > 0;
    if ((active || draining) && n > 0 && !ring.empty())
    {
        // The bands skipped the captures and the amp: they wait as long as the highs took.
        int latency = ampLatency != nullptr ? ampLatency(ampContext) : 0;
        if (pedalLatency != nullptr)
            latency += pedalLatency->load(std::memory_order_relaxed);
        const int d = draining ? delayNow : std::clamp(latency, 0, ringLength - 1);
        // A new latency (a channel or capture that converts its rate, or stops doing so) moves
        // the wait; jumping there would cut the ringing low band, so the two positions fade
        // across, and a further change waits for the fade to end.
        if (delayNow < 0)
        {
            std::fill(ring.begin(), ring.end(), 0.0f);
            delayNow = d;
        }
        else if (d != delayNow && delayFadeLeft == 0)
        {
            delayFrom = delayNow;
            delayNow = d;
            delayFadeLeft = delayFadeLength;
        }
        if (!draining)
        {
            const auto gainOf = [](float knob) {
                return knob > 0.005f ? std::pow(10.0f, (knob * 36.0f - 30.0f) / 20.0f) : 0.0f;
            };
            const float lowKnob = std::clamp(bxLow.get(), 0.0f, 1.0f);
            float low = gainOf(lowKnob);
            float di = gainOf(std::clamp(bxDi.get(), 0.0f, 1.0f));
            // With the bass amp's link on, the low band follows the amp's voice (+5.5 dB at the
            // knob's centre) and both bands take the amp's output level.
            if (float link = 1.0f; bassLink != nullptr && bassLink(ampContext, link))
            {
                low = lowKnob > 0.005f ? std::pow(10.0f, ((lowKnob - 0.5f) * 24.0f + 5.5f) / 20.0f) * link : 0.0f;
                di *= link;
            }
            if (!juce::approximatelyEqual(lowGain.getTargetValue(), low))
                lowGain.setTargetValue(low);
            if (!juce::approximatelyEqual(diGain.getTargetValue(), di))
                diGain.setTargetValue(di);
        }
        const float* L = split.lowBand();
        const float* D = split.fullBand();
        const bool stereo = block.stereo && block.second != nullptr;
        for (int i = 0; i < n; ++i)
        {
            ring[static_cast<size_t>(write)] =
                draining ? 0.0f : L[i] * lowGain.getNextValue() + D[i] * diGain.getNextValue();
            float r = ring[static_cast<size_t>((write + ringLength - delayNow) % ringLength)];
            if (delayFadeLeft > 0)
            {
                const float from = ring[static_cast<size_t>((write + ringLength - delayFrom) % ringLength)];
                r = from
                    + (r - from) * (1.0f - static_cast<float>(--delayFadeLeft) / static_cast<float>(delayFadeLength));
            }
            write = (write + 1) % ringLength;
            block.mono[i] += r;
            if (stereo)
                block.second[i] += r;
        }
        drainLeft = draining ? drainLeft - n : std::max(delayNow, delayFadeLeft > 0 ? delayFrom : 0);
    }

    if (!active && drainLeft <= 0)
        delayNow = -1; // the ring stands still: the next start takes its wait at once

    // The bass amount pair of the time effects, which keep the low band out of their repeats.
    const float current = active ? split.amount() : 0.0f;
    block.lowBandAmount = current;
    block.lowBandAmountPrevious = lastAmount < 0.0f ? current : lastAmount;
    if (active && split.designedHz() > 0.0f)
        lastHz = split.designedHz();
    block.lowBandCrossoverHz = lastHz; // still the last crossover while the amount ramps out
    lastAmount = current;
}

} // namespace virn
