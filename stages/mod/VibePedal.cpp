/*
 * Connects the phaser to its parameters, for a mono board instance and a pair of loop instances.
 * Both paths read the knobs through settings(), set deepTarget, run the effect in place and finish
 * with the shared trim ramp. The board instance's display value is the one shown for either place.
 */
#include "stages/mod/VibePedal.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{

VibePedal::VibePedal(ChainRenderer& r, const ParamResolver& resolver) : renderer(r)
{
    p.cpOn = resolveParam(resolver, "cpOn");
    p.cpSpeed = resolveParam(resolver, "cpSpeed");
    p.cpIntensity = resolveParam(resolver, "cpIntensity");
    p.cpVolume = resolveParam(resolver, "cpVolume");
    p.cpChorus = resolveParam(resolver, "cpChorus");
    p.cpExprOn = resolveParam(resolver, "cpExprOn");
    p.cpExpr = resolveParam(resolver, "cpExpr");
    p.cpDeep = resolveParam(resolver, "cpDeep");
}

void VibePedal::prepare(double sampleRate) noexcept
{
    rate = sampleRate;
    board.prepare(sampleRate);
    for (auto& l : loop)
        l.prepare(sampleRate);
    trim.gain = 1.0f;
}

void VibePedal::beginBlock(const ChainBlock&, bool fadedOut) noexcept
{
    // Nothing else here darkens the display, which would otherwise hold the last light written to
    // it.
    if (fadedOut && !p.cpOn.on())
        board.display.store(0.0f, std::memory_order_relaxed);
}

dsp::Vibe::Settings VibePedal::settings() const noexcept
{
    dsp::Vibe::Settings s;
    s.speed = p.cpSpeed.get();
    s.intensity = p.cpIntensity.get();
    s.volume = p.cpVolume.get();
    s.vibrato = !p.cpChorus.on();
    s.expressionOn = p.cpExprOn.on();
    s.expression = p.cpExpr.get();
    return s;
}

float VibePedal::trimTarget() const noexcept
{
    // Without this bit the trim is unity; with it CHORUS drops by 6.5 dB and VIBRATO by 2.9 dB.
    if ((renderer.rig.pedU.load(std::memory_order_relaxed) & 2) == 0)
        return 1.0f;
    return p.cpChorus.on() ? std::pow(10.0f, -0.325f) : std::pow(10.0f, -0.145f);
}

void VibePedal::process(float* samples, int n) noexcept
{
    board.deepTarget = p.cpDeep.on() ? 1.0f : 0.0f;
    board.process(samples, n, settings());
    trim.apply(&samples, 1, n, trimTarget(), rate);
}

void VibePedal::clearLoop() noexcept
{
    // Besides silencing the tails, this makes the next render start at the current knob values
    // instead of gliding from old ones.
    for (auto& vibe : loop)
        vibe.reset();
}

void VibePedal::renderLoop(float* const* channels, int numChannels, int n) noexcept
{
    // There are two loop instances, so further channels pass through untouched.
    const int chans = std::min(numChannels, 2);
    const auto s = settings();
    for (int c = 0; c < chans; ++c)
    {
        loop[c].deepTarget = p.cpDeep.on() ? 1.0f : 0.0f;
        loop[c].process(channels[c], n, s);
        // Comes on top of the equal factor at the end of Vibe::process, 4.4 dB in all.
        for (int i = 0; i < n; ++i)
            channels[c][i] *= 0.776247084f;
    }
    trim.apply(channels, chans, n, trimTarget(), rate);
}

void VibePedal::showLoopDisplay() noexcept
{
    // The first channel stands for both.
    board.display.store(loop[0].display.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace virn
