#include "stages/dual/DualRigMix.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr float sqrt2 = 1.41421356f;
constexpr double splitHz = 120.0;
} // namespace

void DualRigMix::Ring::prepare(int length)
{
    int n = 1;
    while (n < length)
        n <<= 1;
    data.calloc(static_cast<size_t>(n));
    mask = n - 1;
    newest = 0;
}

void DualRigMix::Ring::push(float x) noexcept
{
    newest = (newest + 1) & mask;
    data[newest] = x;
}

// Four-point Catmull-Rom read `delay` samples behind the newest sample. Integer delays give
// the stored sample exactly; below one sample the taps beyond the newest one repeat it.
float DualRigMix::Ring::read(double delay) const noexcept
{
    delay = std::clamp(delay, 0.0, static_cast<double>(mask + 1 - 3));
    const double p = -delay;
    const double j = std::floor(p);
    const double t = p - j;
    const int base = static_cast<int>(j);
    const auto at = [&](int rel) { return data[(newest + std::min(rel, 0)) & mask]; };
    const double x0 = at(base - 1), x1 = at(base), x2 = at(base + 1), x3 = at(base + 2);
    const double c1 = (x2 - x0) / 2.0;
    const double c2 = x0 - 2.5 * x1 + 2.0 * x2 - 0.5 * x3;
    const double c3 = (x3 - x0) / 2.0 + 1.5 * (x1 - x2);
    return static_cast<float>(x1 + t * (c1 + t * (c2 + t * c3)));
}

DualRigMix::DualRigMix(const ParamResolver& r, DualRigLink* l, ChainRenderer* b) : link(l), chainB(b)
{
    dualOn = resolveParam(r, "dualOn");
    aLevel = resolveParam(r, "aLevel");
    aPan = resolveParam(r, "aPan");
    bLevel = resolveParam(r, "bLevel");
    bPan = resolveParam(r, "bPan");
    bPhase = resolveParam(r, "bPhase");
    bDelay = resolveParam(r, "bDelay");
}

void DualRigMix::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    chainBInput.setSize(2, std::max(1, maxSubBlock));
    chainBInput.clear();
    // Chain A waits in its ring for chain B's latency, which a few captures made at rates far
    // below the host's take past a thousand samples: its ring is as long as chain B's.
    const int ringLength = static_cast<int>(0.025 * sampleRate) + 516;
    for (auto& ring : aRing)
        ring.prepare(std::max(1024, ringLength));
    for (auto& ring : bRing)
        ring.prepare(ringLength);

    const auto snap = [&](auto& ramp, double seconds, auto value) {
        ramp.reset(sampleRate, seconds);
        ramp.setCurrentAndTargetValue(value);
    };
    snap(dualMix, 0.03, dualOn.on() ? 1.0f : 0.0f);
    snap(aLevelRamp, 0.03, std::pow(10.0f, aLevel.get() / 20.0f));
    snap(bLevelRamp, 0.03, std::pow(10.0f, bLevel.get() / 20.0f));
    snap(aPanRamp, 0.03, aPan.exists ? aPan.get() : -1.0f);
    snap(bPanRamp, 0.03, bPan.exists ? bPan.get() : 1.0f);
    snap(bPolarityRamp, 0.03, bPhase.on() ? -1.0f : 1.0f);
    snap(aDelayRamp, 0.8, 0.0);
    snap(bDelayRamp, 0.8, rate * bDelay.get() * 0.001);
    snap(bInputFade, 0.03, 1.0f);

    for (int s = 0; s < 2; ++s)
    {
        dsp::designLowPass(splitLow[s], rate, splitHz, dsp::butterworthQ);
        dsp::designHighPass(splitHighL[s], rate, splitHz, dsp::butterworthQ);
        dsp::designHighPass(splitHighR[s], rate, splitHz, dsp::butterworthQ);
        splitLow[s].reset();
        splitHighL[s].reset();
        splitHighR[s].reset();
    }
    fed = false;
    fedBefore = false;
    restarting = false;
    settleLeft = 0;
    lastPublished = -1;
}

void DualRigMix::feed(ChainBlock& block) noexcept
{
    dualMix.setTargetValue(dualOn.on() ? 1.0f : 0.0f);
    auto& shared = block.renderer.dualMix;
    shared.target = dualMix.getTargetValue();
    shared.current = dualMix.getCurrentValue();
    shared.ramping = dualMix.isSmoothing();

    const int n = block.numSamples;
    // Chain A's alignment delay glides out before the feed stops, or chain A would jump back in
    // time by it (a click) the moment the rigs stop playing together.
    fed = !block.keysPedalPass && link != nullptr && chainB != nullptr && n <= chainBInput.getNumSamples()
          && (dualMix.getTargetValue() >= 1.0f || dualMix.isSmoothing() || dualMix.getCurrentValue() > 0.0f
              || aDelayRamp.getCurrentValue() > 0.001);
    if (!block.keysPedalPass)
    {
        restarting = fed && !fedBefore;
        if (fedBefore && !fed)
            settleLeft = static_cast<int>(rate);
        if (fed)
            settleLeft = 0;
        fedBefore = fed;
    }
    if (restarting)
    {
        // The rings hold what played when the rigs last played together: nothing of it is heard.
        for (auto* ring : { &aRing[0], &aRing[1], &bRing[0], &bRing[1] })
            std::fill(ring->data.get(), ring->data.get() + ring->mask + 1, 0.0f);
        // So do the bass split's filters, stopped with the mix in the middle of the last chord.
        for (int s = 0; s < 2; ++s)
        {
            splitLow[s].reset();
            splitHighL[s].reset();
            splitHighR[s].reset();
        }
        // Chain B meets the note where it stands. Its step would come out after chain B's latency
        // and B DELAY, when the mix's own fade-in is well on or over: a click.
        bInputFade.setCurrentAndTargetValue(0.0f);
        bInputFade.setTargetValue(1.0f);
    }
    if (link != nullptr)
        link->shareHissCutoff(fed);
    if (fed)
    {
        auto* in = chainBInput.getWritePointer(0);
        if (bInputFade.isSmoothing())
            for (int i = 0; i < n; ++i)
                in[i] = block.mono[i] * bInputFade.getNextValue();
        else
            std::copy(block.mono, block.mono + n, in);
        std::fill(chainBInput.getWritePointer(1), chainBInput.getWritePointer(1) + n, 0.0f);
    }
    else if (chainB != nullptr && !block.keysPedalPass)
    {
        chainB->dualSubordinate = false;
        // Back to one rig: the host hears of chain A's own latency again.
        if (lastPublished >= 0 && link != nullptr)
        {
            link->publishLatency(-1);
            lastPublished = -1;
        }
    }
}

void DualRigMix::process(ChainBlock& block)
{
    if (!fed)
    {
        if (settleLeft > 0)
            settleChainB(block.numSamples);
        return;
    }
    const int n = block.numSamples;

    // Chain B plays without its gate and global post stages (they run on the mix here).
    chainB->dualSubordinate = true;
    float* io[] = { chainBInput.getWritePointer(0), chainBInput.getWritePointer(1) };
    juce::AudioBuffer<float> view(io, 2, n);
    const bool swapAllowed = block.renderer.fade.gain() <= 0.0f || dualMix.getCurrentValue() <= 0.0f;
    if (!link->renderChainB(view, swapAllowed))
        std::fill(io[0], io[0] + n, 0.0f), std::fill(io[1], io[1] + n, 0.0f);

    // Targets of the block.
    aLevelRamp.setTargetValue(std::pow(10.0f, aLevel.get() / 20.0f));
    bLevelRamp.setTargetValue(std::pow(10.0f, bLevel.get() / 20.0f));
    aPanRamp.setTargetValue(aPan.exists ? aPan.get() : -1.0f);
    bPanRamp.setTargetValue(bPan.exists ? bPan.get() : 1.0f);
    bPolarityRamp.setTargetValue(bPhase.on() ? -1.0f : 1.0f);
    const int latA = link->chainLatency(false), latB = link->chainLatency(true);
    const int reported = std::max(latA, latB);
    if (reported != lastPublished)
    {
        link->publishLatency(reported);
        lastPublished = reported;
    }
    bDelayRamp.setTargetValue(std::max(0, latA - latB) + rate * bDelay.get() * 0.001);
    if (restarting)
    {
        // Chain A goes on from where it played alone, undelayed, and glides to the alignment;
        // chain B starts late by its whole delay.
        bDelayRamp.setCurrentAndTargetValue(bDelayRamp.getTargetValue());
        aDelayRamp.setCurrentAndTargetValue(0.0);
        restarting = false;
    }
    const bool playing = dualMix.getTargetValue() > 0.0f;
    aDelayRamp.setTargetValue(playing ? static_cast<double>(std::max(0, latB - latA)) : 0.0);

    mix(block, io[0], io[1]);

    auto& shared = block.renderer.dualMix;
    shared.current = dualMix.getCurrentValue();
    shared.ramping = dualMix.isSmoothing();
}

// Chain B on silence, on its own again; nobody hears it.
void DualRigMix::settleChainB(int n) noexcept
{
    if (link == nullptr || chainB == nullptr || n > chainBInput.getNumSamples())
    {
        settleLeft = 0;
        return;
    }
    float* io[] = { chainBInput.getWritePointer(0), chainBInput.getWritePointer(1) };
    std::fill(io[0], io[0] + n, 0.0f);
    std::fill(io[1], io[1] + n, 0.0f);
    juce::AudioBuffer<float> view(io, 2, n);
    link->renderChainB(view, true);
    settleLeft -= n;
}

void DualRigMix::mix(ChainBlock& block, const float* bl, const float* br) noexcept
{
    const int n = block.numSamples;
    const int C = block.numWork;
    if (C <= 0)
        return;
    float* w0 = block.work[0];
    float* w1 = C > 1 ? block.work[1] : block.work[0];
    const bool hardSplit = (aPan.exists ? aPan.get() : -1.0f) <= -0.99f && (bPan.exists ? bPan.get() : 1.0f) >= 0.99f;
    // Bass mode keeps its own low band; the split would fight it, so it steps aside while bass
    // mode plays. It glides out and back in at its own pace rather than being cut, and its
    // filters keep running meanwhile: a cut, or filters coming back with what they held when
    // bass mode started, would click.
    const bool bassMode = block.lowBandAmount > 0.0f || block.lowBandAmountPrevious > 0.0f;
    const bool splitAllowed = C == 2;

    for (int i = 0; i < n; ++i)
    {
        const float d = dualMix.getNextValue();
        const float gA = aLevelRamp.getNextValue(), gB = bLevelRamp.getNextValue();
        const float ph = bPolarityRamp.getNextValue();
        const float pA = aPanRamp.getNextValue(), pB = bPanRamp.getNextValue();
        const double DB = bDelayRamp.getNextValue();

        bRing[0].push(bl[i]);
        bRing[1].push(br[i]);
        const float BL = DB > 0.001 ? bRing[0].read(DB) : bl[i];
        const float BR = DB > 0.001 ? bRing[1].read(DB) : br[i];

        const double DA = aDelayRamp.getNextValue();
        const float a0 = w0[i], a1 = w1[i];
        aRing[0].push(a0);
        aRing[1].push(a1);
        const float AL = DA > 0.001 ? aRing[0].read(DA) : a0;
        const float AR = DA > 0.001 ? aRing[1].read(DA) : a1;

        // Pan law: a rig folds to mono as it is panned out, and is mono at a hard pan.
        // The pans hold still between moves: their sines and cosines are worked out only when one moves.
        if (pA != panTrig.a || pB != panTrig.b)
        {
            const float thA = (pA + 1.0f) * static_cast<float>(pi / 4.0);
            const float thB = (pB + 1.0f) * static_cast<float>(pi / 4.0);
            panTrig = { pA, pB, std::cos(thA), std::sin(thA), std::cos(thB), std::sin(thB) };
        }
        const float wA = std::min(1.0f, std::fabs(pA)), wB = std::min(1.0f, std::fabs(pB));
        const float mA = (AL + AR) * 0.5f, mB = (BL + BR) * 0.5f;
        const float aL = AL + wA * (mA - AL), aR = AR + wA * (mA - AR);
        const float bL2 = BL + wB * (mB - BL), bR2 = BR + wB * (mB - BR);
        float L = sqrt2 * (gA * panTrig.cosA * aL + gB * ph * panTrig.cosB * bL2);
        float R = sqrt2 * (gA * panTrig.sinA * aR + gB * ph * panTrig.sinB * bR2);

        if (splitAllowed)
        {
            const float tW =
                !bassMode && hardSplit && std::fabs(gA) > 0.01f && std::fabs(gB * ph) > 0.01f ? 1.0f : 0.0f;
            const float tS = std::fabs(gA) >= std::fabs(gB * ph) ? 1.0f : 0.0f;
            splitWeight += (tW - splitWeight) * 0.0005f;
            splitSelect += (tS - splitSelect) * 0.0005f;
            const float s = bL2 + splitSelect * (aL - bL2);
            const float low = splitLow[1].processFloat(splitLow[0].processFloat(s));
            const float hL = splitHighL[1].processFloat(splitHighL[0].processFloat(L));
            const float hR = splitHighR[1].processFloat(splitHighR[0].processFloat(R));
            if (splitWeight > 1e-4f)
            {
                // The shared bass keeps the polarity of the rig it comes from on both sides:
                // PHASE B turning over chain A's bass on the right would cancel it in a mono sum.
                const float polarity = splitSelect + (1.0f - splitSelect) * ph;
                L += splitWeight * (hL + sqrt2 * gA * polarity * low - L);
                R += splitWeight * (hR + sqrt2 * gB * polarity * low - R);
            }
        }

        if (C == 2)
        {
            w0[i] = AL + d * (L - AL);
            w1[i] = AR + d * (R - AR);
        }
        else
            w0[i] = AL + d * ((L + R) * 0.5f - AL);
    }
}

} // namespace virn
