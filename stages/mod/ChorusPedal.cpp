/*
 * Runs two independent chorus instances from one set of parameters, one for the mono board
 * position and one for the FX loop. On the board, reached feeds the renderer's history ring,
 * beginBlock may prime the chorus from it, and process plays the block. In the loop, renderLoop
 * wraps the other instance in the low-band bypass. Both paths share the gain state in trim, and
 * prepare must size the buffers before either runs.
 */
#include "stages/mod/ChorusPedal.h"

#include "chain/ChainRenderer.h"

#include <algorithm>
#include <cmath>

namespace virn
{

ChorusPedal::ChorusPedal(ChainRenderer& r, const ParamResolver& resolver) : renderer(r)
{
    p.orOn = resolveParam(resolver, "orOn");
    p.orRate = resolveParam(resolver, "orRate");
    p.orDepth = resolveParam(resolver, "orDepth");
    p.orMix = resolveParam(resolver, "orMix");
    p.orVoice = resolveParam(resolver, "orVoice");
    p.fxLoop = resolveParam(resolver, "fxLoop");
}

void ChorusPedal::prepare(double sampleRate, int maxBlock)
{
    rate = sampleRate;
    board.prepare(sampleRate, maxBlock);
    loop.prepare(sampleRate, maxBlock);
    crossover.reset();
    trim.gain = 1.0f;
    // Sized here so that beginBlock can unroll the ring without allocating; a ring longer than
    // this gets no warm start.
    unrolled.assign(static_cast<size_t>(std::max(64, static_cast<int>(0.021 * sampleRate))), 0.0f);
    for (auto& s : scratch)
        s.assign(static_cast<size_t>(std::max(1, maxBlock)), 0.0f);
}

// The warm start, from the signal that reached the chorus in the blocks before this one.
void ChorusPedal::beginBlock(const ChainBlock& block, bool fadedOut) noexcept
{
    const auto& ring = renderer.orbitHistory;
    const int len = static_cast<int>(ring.size());
    const bool excluded = p.fxLoop.on() && !block.keysPedalPass;
    if (p.orOn.on() && !excluded && fadedOut && len > 0 && len <= static_cast<int>(unrolled.size()))
    {
        // The write index points at the oldest sample, so this yields oldest first: with length 4
        // and index 1 the order is 1, 2, 3, 0.
        for (int k = 0; k < len; ++k)
            unrolled[static_cast<size_t>(k)] = ring[static_cast<size_t>((renderer.orbitHistoryWrite + k) % len)];
        board.warmStart(static_cast<int>(p.orVoice.get()), unrolled.data(), len);
    }
}

// Behind a drive the history holds the driven signal the chorus will play, not the board's input.
void ChorusPedal::reached(const float* samples, int n) noexcept
{
    auto& ring = renderer.orbitHistory;
    const int len = static_cast<int>(ring.size());
    // An empty ring would make the modulo below divide by zero.
    if (len <= 0)
        return;
    for (int i = 0; i < n; ++i)
    {
        ring[static_cast<size_t>(renderer.orbitHistoryWrite)] = samples[i];
        renderer.orbitHistoryWrite = (renderer.orbitHistoryWrite + 1) % len;
    }
}

float ChorusPedal::trimTarget() const noexcept
{
    // With bit 8 set, voice 0 is turned down by 0.2 dB (a factor of about 0.977); the other voices
    // stay at unity.
    const bool revised = (renderer.rig.pedU.load(std::memory_order_relaxed) & 8) != 0;
    return revised && static_cast<int>(p.orVoice.get()) == 0 ? std::pow(10.0f, -0.01f) : 1.0f;
}

void ChorusPedal::process(float* samples, int n) noexcept
{
    board.process(static_cast<int>(p.orVoice.get()), &samples, 1, n, p.orRate.get(), p.orDepth.get(), p.orMix.get());
    trim.apply(&samples, 1, n, trimTarget(), rate);
}

void ChorusPedal::clearLoop() noexcept { loop.clearVoices(); }

void ChorusPedal::renderLoop(const ChainBlock& block, float* const* channels, int numChannels, int n) noexcept
{
    float* s[] = { scratch[0].data(), scratch[1].data() };
    n = std::min(n, static_cast<int>(scratch[0].size()));
    const int voice = static_cast<int>(p.orVoice.get());
    const float r = p.orRate.get(), d = p.orDepth.get(), m = p.orMix.get();
    dsp::runWithLowBandBypass(crossover, rate, block.lowBandCrossoverHz, block.lowBandAmount,
                              block.lowBandAmountPrevious, channels, numChannels, n, s,
                              [&](float* const* ch, int c, int len) {
                                  // The trim sits inside the callback, so it scales just the
                                  // signal handed to the chorus here.
                                  loop.process(voice, ch, c, len, r, d, m);
                                  trim.apply(ch, std::min(c, 2), len, trimTarget(), rate);
                              });
}

} // namespace virn
