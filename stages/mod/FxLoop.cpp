#include "stages/mod/FxLoop.h"

#include "chain/ChainRenderer.h"
#include "chain/StageCrossfade.h"
#include "stages/mod/ChorusPedal.h"
#include "stages/mod/OctavePedal.h"
#include "stages/mod/PhaserPedal.h"
#include "stages/mod/VibePedal.h"
#include "stages/pedals/PedalBoard.h"

#include <algorithm>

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

void FxLoop::prepare(double, int maxSubBlock)
{
    for (auto& d : dry)
        d.assign(static_cast<size_t>(std::max(1, maxSubBlock)), 0.0f);
}

void FxLoop::process(ChainBlock& block)
{
    const int n = std::min(block.numSamples, static_cast<int>(dry[0].size()));
    if (n <= 0 || block.mono == nullptr)
        return;
    const bool loopOn = p.fxLoop.on();
    bool fading = false;
    for (int k = 0; k < 4; ++k)
        fading = fading || renderer.stageFade[static_cast<size_t>(firstFade + k)] > 0.0f;
    if (!loopOn && !fading)
        return;

    const int C = block.stereo && block.second != nullptr ? 2 : 1;
    float* ch[] = { block.mono, block.second };
    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            ch[c][i] *= 0.25f;

    const std::uint64_t order = board.activeOrder();
    for (int pos = 0; pos < pedalOrderWord::positions; ++pos)
    {
        const int code = pedalOrderWord::codeAt(order, pos);
        if (code >= pedalOrderWord::virivu && code <= pedalOrderWord::cepheid)
            runSlot(block, code, ch, C, n);
    }

    for (int c = 0; c < C; ++c)
        for (int i = 0; i < n; ++i)
            ch[c][i] *= 4.0f;
}

void FxLoop::runSlot(ChainBlock& block, int code, float* const* ch, int C, int n) noexcept
{
    const bool loopOn = p.fxLoop.on();
    bool on = false;
    int slot = 0;
    switch (code)
    {
    case pedalOrderWord::virivu:
        on = loopOn && p.quOn.on() && !p.bassOn.on();
        slot = 0;
        break;
    case pedalOrderWord::crescent:
        on = loopOn && p.ecOn.on();
        slot = 1;
        break;
    case pedalOrderWord::orbit:
        on = loopOn && p.orOn.on();
        slot = 2;
        break;
    default:
        on = loopOn && p.cpOn.on();
        slot = 3;
        break;
    }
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
