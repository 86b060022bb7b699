/*
 * Drives three octave engines from one set of controls: one for the mono board position and one
 * for each of two loop channels. beginBlock copies the atomic settings into the engines' plain
 * mode fields and must run before either render path. process and renderLoop then read the same
 * level parameters and end in the same make-up trim.
 */
#include "stages/mod/OctavePedal.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{

OctavePedal::OctavePedal(ChainRenderer& r, const ParamResolver& resolver) : renderer(r)
{
    p.quOn = resolveParam(resolver, "quOn");
    p.quSub = resolveParam(resolver, "quSub");
    p.quUp = resolveParam(resolver, "quUp");
    p.quDry = resolveParam(resolver, "quDry");
}

void OctavePedal::prepare(double sampleRate) noexcept
{
    rate = sampleRate;
    board.prepare(sampleRate);
    for (auto& e : loop)
        e.prepare(sampleRate);
    trim.gain = 1.0f;
}

// The mode inputs of all three engines, every block: on the board quOc2 and bass mode choose
// the flip-flop, in the loop the classic switch does.
void OctavePedal::beginBlock(const ChainBlock& block, bool) noexcept
{
    const bool isClassic = classic.load(std::memory_order_relaxed);
    const float drive = subDrive.load(std::memory_order_relaxed);
    const float tone = subTone.load(std::memory_order_relaxed);
    const float growl = subGrowl.load(std::memory_order_relaxed);
    const auto common = [&](dsp::OctaveEngine& e) {
        e.classicMode = isClassic;
        e.subDrive = drive;
        e.subTone = tone;
        e.subGrowl = growl;
    };
    common(board);
    board.oc2Mode = oc2.load(std::memory_order_relaxed);
    for (auto& e : loop)
    {
        common(e);
        e.oc2Mode = false;
        e.granularAllowed = isClassic ? 0.0f : 1.0f;
    }
}

// Bit 2 of pedU selects a gain of about 0.76, or -2.4 dB; otherwise the trim rests at unity.
float OctavePedal::trimTarget() const noexcept
{
    return (renderer.rig.pedU.load(std::memory_order_relaxed) & 4) != 0 ? std::pow(10.0f, -0.12f) : 1.0f;
}

void OctavePedal::process(float* samples, int n) noexcept
{
    if (n <= 0)
        return;
    board.runBlock(samples, n, p.quSub.get(), p.quUp.get(), p.quDry.get());
    trim.apply(&samples, 1, n, trimTarget(), rate);
}

// Preparing again at the stored rate serves as a reset, so the pedal does not return with old
// filter or grain content.
void OctavePedal::comingOn() noexcept { board.prepare(rate); }

// In front of the crossover the board engine is held to the flip-flop, because granularAllowed at
// 0 rules out the grains.
void OctavePedal::placed(bool inFrontOfCrossover) noexcept { board.granularAllowed = inFrontOfCrossover ? 0.0f : 1.0f; }

void OctavePedal::clearLoop() noexcept
{
    for (auto& engine : loop)
        engine.prepare(rate);
}

void OctavePedal::renderLoop(float* const* channels, int numChannels, int n) noexcept
{
    if (n <= 0)
        return;
    // There are only two loop engines, so further channels stay untouched.
    const int chans = std::min(numChannels, 2);
    const float sub = p.quSub.get(), up = p.quUp.get(), dry = p.quDry.get();
    for (int c = 0; c < chans; ++c)
        loop[c].runBlock(channels[c], n, sub, up, dry);
    // One call covers both channels, so they share the same gain ramp.
    trim.apply(channels, chans, n, trimTarget(), rate);
}

} // namespace virn
