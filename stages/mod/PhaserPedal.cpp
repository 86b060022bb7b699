/*
 * Feeds the pedal's parameters to the mono board record or the two loop records, then applies the
 * shared make-up gain. On the loop path renderLoop hands renderChannels to the low-band bypass as
 * a callback. The light has one source, the board's display value, which beginBlock darkens and
 * showLoopDisplay overwrites, so the latter belongs after both beginBlock and renderLoop.
 */
#include "stages/mod/PhaserPedal.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{

PhaserPedal::PhaserPedal(ChainRenderer& r, const ParamResolver& resolver) : renderer(r)
{
    p.ecOn = resolveParam(resolver, "ecOn");
    p.ecSpeed = resolveParam(resolver, "ecSpeed");
    p.ecBlock = resolveParam(resolver, "ecBlock");
    p.ecScoop = resolveParam(resolver, "ecScoop");
    p.ecStereo = resolveParam(resolver, "ecStereo");
}

void PhaserPedal::prepare(double sampleRate, int maxBlock)
{
    rate = sampleRate;
    board.prepare(sampleRate);
    for (auto& l : loop)
        l.prepare(sampleRate);
    crossover.reset();
    makeup.gain = 1.0f;
    // Sized here so that renderLoop needs no allocation; at least one sample even for a zero
    // maxBlock.
    for (auto& s : scratch)
        s.assign(static_cast<size_t>(std::max(1, maxBlock)), 0.0f);
}

void PhaserPedal::beginBlock(const ChainBlock&, bool fadedOut) noexcept
{
    // The value keeps its last reading while no record runs, so it is set dark here once the fade
    // is over.
    if (fadedOut && !p.ecOn.on())
        board.display.store(0.0f, std::memory_order_relaxed);
}

void PhaserPedal::process(float* samples, int n) noexcept
{
    board.scoopTarget = p.ecScoop.on() ? 1.0f : 0.0f;
    board.process(samples, n, p.ecSpeed.get(), p.ecBlock.on());
    makeup.apply(&samples, 1, n, makeupTarget(), rate);
}

// SCRIPT's make-up of the revised pedal; one value for both places, so that moving the pedal
// between the board and the loop keeps its level where it was.
float PhaserPedal::makeupTarget() const noexcept
{
    const bool revised = (renderer.rig.pedU.load(std::memory_order_relaxed) & 16) != 0;
    // A gain of 10^0.055 is about 1.1 dB, given only while BLOCK is off.
    return revised && !p.ecBlock.on() ? std::pow(10.0f, 0.055f) : 1.0f;
}

void PhaserPedal::renderChannels(float* const* channels, int numChannels, int n) noexcept
{
    const int chans = std::min(numChannels, 2);
    if (chans >= 2)
    {
        const double offset = p.ecStereo.on() ? 0.25 : 0.0;
        const double d = loop[1].phase - loop[0].phase - offset;
        // Wraps the error to the shorter way round the cycle. Left 0.9, right 0.1 and offset 0.25
        // give d = -1.05 and e = -0.05, so right moves up to 0.15, a quarter cycle ahead of left.
        const double e = d - std::floor(d + 0.5);
        // With STEREO off the last rounding error is removed by copying, so both channels sweep
        // identically.
        if (offset == 0.0 && std::abs(e) < 1e-9)
            loop[1].phase = loop[0].phase;
        else if (e != 0.0)
        {
            // At most a quarter cycle per second, so toggling STEREO bends the sweep instead of
            // making it jump.
            const double m = 0.25 * n / rate;
            double ph = loop[1].phase - std::clamp(e, -m, m);
            ph -= std::floor(ph);
            loop[1].phase = ph;
        }
    }
    const float speed = p.ecSpeed.get();
    const bool block = p.ecBlock.on();
    for (int c = 0; c < chans; ++c)
    {
        loop[c].scoopTarget = p.ecScoop.on() ? 1.0f : 0.0f;
        loop[c].process(channels[c], n, speed, block);
    }
    makeup.apply(channels, chans, n, makeupTarget(), rate);
}

void PhaserPedal::clearLoop() noexcept
{
    // Both phases restart at zero, so with STEREO on the quarter-cycle offset builds up again over
    // about a second.
    for (auto& phaser : loop)
        phaser.clear();
}

void PhaserPedal::renderLoop(const ChainBlock& block, float* const* channels, int numChannels, int n) noexcept
{
    float* s[] = { scratch[0].data(), scratch[1].data() };
    // The scratch buffers hold only the block length given to prepare.
    n = std::min(n, static_cast<int>(scratch[0].size()));
    dsp::runWithLowBandBypass(crossover, rate, block.lowBandCrossoverHz, block.lowBandAmount,
                              block.lowBandAmountPrevious, channels, numChannels, n, s,
                              [this](float* const* ch, int c, int m) { renderChannels(ch, c, m); });
}

void PhaserPedal::showLoopDisplay() noexcept
{
    board.display.store(loop[0].display.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

} // namespace virn
