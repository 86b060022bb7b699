/*
 * Plays four pedals in series over the chain's one or two channels: scales the signal down, runs
 * each slot in the played order, then scales it back up. process compares the board's wanted order
 * with the one it last played, and either takes the new order at once or lets orderDip fade the
 * loop out first. runSlot hands the pedal to runCrossfaded with a fade level kept in the
 * renderer's stageFade, so a switched slot fades instead of cutting. prepare must run first,
 * because the size of the dry buffers limits the work per block.
 */
#include "stages/mod/FxLoop.h"

#include "chain/ChainRenderer.h"
#include "chain/StageCrossfade.h"
#include "stages/mod/ChorusPedal.h"
#include "stages/mod/OctavePedal.h"
#include "stages/mod/PhaserPedal.h"
#include "stages/mod/VibePedal.h"
#include "stages/pedals/PedalBoard.h"

#include <algorithm>
#include <cmath>

namespace virn
{

FxLoop::FxLoop(ChainRenderer& r, const PedalBoard& b, OctavePedal& o, PhaserPedal& ph, ChorusPedal& c, VibePedal& v,
               const ParamResolver& resolver)
    : renderer(r), board(b), octave(o), phaser(ph), chorus(c), vibe(v)
{
    p.fxLoop = resolveParam(resolver, "fxLoop");
    p.quOn = resolveParam(resolver, "quOn");
    p.ecOn = resolveParam(resolver, "ecOn");
    p.orOn = resolveParam(resolver, "orOn");
    p.cpOn = resolveParam(resolver, "cpOn");
    p.bassOn = resolveParam(resolver, "bassOn");
}

void FxLoop::prepare(double sampleRate, int maxSubBlock)
{
    for (auto& d : dry)
        d.assign(static_cast<size_t>(std::max(1, maxSubBlock)), 0.0f);
    orderDip.prepare(sampleRate);
    // The next block then takes the board's order as it stands, with no dip.
    playedOrderValid = false;
}

bool FxLoop::slotOn(int slot) const noexcept
{
    if (!p.fxLoop.on())
        return false;
    switch (slot)
    {
    // Bass mode keeps this slot out of the loop even when its own switch is on.
    case 0:
        return p.quOn.on() && !p.bassOn.on();
    case 1:
        return p.ecOn.on();
    case 2:
        return p.orOn.on();
    default:
        return p.cpOn.on();
    }
}

bool FxLoop::slotSounds(int slot) const noexcept
{
    // A slot that was switched off still counts until its fade reaches 0, so its tail can still
    // make a new order wait for the dip.
    return slotOn(slot) || renderer.stageFade[static_cast<size_t>(firstFade + slot)] > 0.0f;
}

// The loop codes of `order` whose slots sound, in order, one nibble each.
std::uint64_t FxLoop::soundingSequence(std::uint64_t order) const noexcept
{
    std::uint64_t sequence = 0;
    for (int pos = 0; pos < pedalOrderWord::positions; ++pos)
    {
        // Sounding codes a then b give 16a + b. Other codes leave no gap, so moving a pedal that
        // does not sound here leaves the result unchanged.
        const int code = pedalOrderWord::codeAt(order, pos);
        if (code >= pedalOrderWord::virivu && code <= pedalOrderWord::cepheid
            && slotSounds(code - pedalOrderWord::virivu))
            sequence = (sequence << 4) | static_cast<std::uint64_t>(code);
    }
    return sequence;
}

void FxLoop::process(ChainBlock& block)
{
    // The dry buffers passed to runCrossfaded hold this many samples, so n may not exceed their
    // size.
    const int n = std::min(block.numSamples, static_cast<int>(dry[0].size()));
    if (n <= 0 || block.mono == nullptr)
        return;
    const bool loopOn = p.fxLoop.on();
    bool fading = false;
    // A loop that was switched off goes on running until all four fades have reached 0.
    for (int k = 0; k < 4; ++k)
        fading = fading || renderer.stageFade[static_cast<size_t>(firstFade + k)] > 0.0f;
    const std::uint64_t wanted = board.activeOrder();
    if (!loopOn && !fading)
    {
        // No slot sounds here, so the order can follow the board without a dip, and the loop later
        // starts with the current one.
        playedOrder = wanted;
        playedOrderValid = true;
        orderDip.rest();
        return;
    }
    if (!playedOrderValid)
    {
        playedOrder = wanted;
        playedOrderValid = true;
    }
    // A new order that keeps the sounding pedals' sequence is taken at once.
    const bool waiting = wanted != playedOrder && soundingSequence(wanted) != soundingSequence(playedOrder);
    // If A then B sounds and B then A is wanted, the old order plays on until the dip is silent,
    // and only then do they swap.
    if (wanted != playedOrder && (!waiting || orderDip.silent()))
    {
        playedOrder = wanted;
        if (waiting)
            orderDip.newOrderIn();
    }
    // This is already false in the block that takes the new order, which turns the dip from
    // falling to recovering.
    const bool dipping = wanted != playedOrder;

    const int C = block.stereo && block.second != nullptr ? 2 : 1;
    float* ch[] = { block.mono, block.second };
    // A factor of 0.25 is about -12 dB, and the 4 applied at the end cancels it exactly.
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            ch[c][i] *= 0.25f;

    for (int pos = 0; pos < pedalOrderWord::positions; ++pos)
    {
        const int code = pedalOrderWord::codeAt(playedOrder, pos);
        if (code >= pedalOrderWord::virivu && code <= pedalOrderWord::cepheid)
            runSlot(block, code, ch, C, n);
    }

    if (!dipping && orderDip.idle())
    {
        for (int c = 0; c < C; ++c)
            for (int i = 0; i < n; ++i)
                ch[c][i] *= 4.0f;
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        // The dip advances once per sample, not once per channel, so both channels get the same
        // gain.
        const float g = 4.0f * orderDip.next(dipping);
        for (int c = 0; c < C; ++c)
            ch[c][i] *= g;
    }
}

void FxLoop::runSlot(ChainBlock& block, int code, float* const* ch, int C, int n) noexcept
{
    const int slot = code - pedalOrderWord::virivu;
    const bool on = slotOn(slot);
    auto& fade = renderer.stageFade[static_cast<size_t>(firstFade + slot)];
    // Not run while out of the loop: it comes back from silence, not with what it played last.
    if (on && fade <= 0.0f)
    {
        if (slot == 0)
            octave.clearLoop();
        else if (slot == 1)
            phaser.clearLoop();
        else if (slot == 2)
            chorus.clearLoop();
        else
            vibe.clearLoop();
    }
    // With 0.3 of the step, a 15 ms fade lasts 15 / 0.3 = 50 ms.
    const float step = renderer.fadesSettled ? 0.3f * renderer.stageFadeStep : renderer.stageFadeStep;
    float* d[] = { dry[0].data(), dry[1].data() };
    const bool ran = runCrossfaded(ch, C, n, on, fade, step, d, [&] {
        switch (slot)
        {
        case 0:
            octave.renderLoop(ch, C, n);
            break;
        case 1:
            phaser.renderLoop(block, ch, C, n);
            break;
        case 2:
            chorus.renderLoop(block, ch, C, n);
            break;
        default:
            vibe.renderLoop(ch, C, n);
            break;
        }
    });
    if (ran && slot == 1)
        phaser.showLoopDisplay();
    if (ran && slot == 3)
        vibe.showLoopDisplay();
}

} // namespace virn
