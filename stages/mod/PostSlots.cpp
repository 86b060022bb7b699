/*
 * Runs four modulation effects in series on the block's work channels, in an order that may change
 * while audio plays. prepare sizes the scratch and must come before process, which leaves a block
 * alone if it is longer than that scratch. process cuts a block into parts where a new order may
 * start; runPart narrows the block to one part and takes it through the slots. runSlot wraps
 * runEffect in the slot's on/off crossfade, whose state lives in the renderer and also tells
 * soundingSequence which slots can still be heard.
 */
#include "stages/mod/PostSlots.h"

#include "chain/ChainRenderer.h"
#include "chain/StageCrossfade.h"

#include <algorithm>
#include <cmath>

namespace virn
{
namespace
{
// These values are the two-bit codes packed into the post order, and they index the tables in
// fadeIndexFor and slotOn, so renumbering one means changing all of these together.
enum Code : int
{
    flangerSlot = 0,
    tremoloSlot = 1,
    rotarySlot = 2,
    crusherSlot = 3
};
} // namespace

PostSlots::PostSlots(ChainRenderer& r, const ParamResolver& resolver, Transport t) : renderer(r), transport(t)
{
    // Ids are looked up by string once, here; the audio path then reads only the stored
    // references.
    auto get = [&resolver](const char* id) { return resolveParam(resolver, id); };
    p.mgOn = get("mgOn");
    p.mgRate = get("mgRate");
    p.mgSync = get("mgSync");
    p.mgDepth = get("mgDepth");
    p.mgManual = get("mgManual");
    p.mgRegen = get("mgRegen");
    p.mgRegenNeg = get("mgRegenNeg");
    p.mgMix = get("mgMix");
    p.mgWidth = get("mgWidth");
    p.mgMode = get("mgMode");
    p.mgShape = get("mgShape");
    p.miOn = get("miOn");
    p.miMode = get("miMode");
    p.miRate = get("miRate");
    p.miDepth = get("miDepth");
    p.miShape = get("miShape");
    p.miSync = get("miSync");
    p.miDiv = get("miDiv");
    p.miStereo = get("miStereo");
    p.sgOn = get("sgOn");
    p.sgFast = get("sgFast");
    p.sgDrive = get("sgDrive");
    p.sgBal = get("sgBal");
    p.sgWidth = get("sgWidth");
    p.sgMix = get("sgMix");
    p.sdOn = get("sdOn");
    p.sdBits = get("sdBits");
    p.sdRate = get("sdRate");
    p.sdAA = get("sdAA");
    p.sdMix = get("sdMix");
}

int PostSlots::fadeIndexFor(int code) noexcept
{
    static const int index[4] = { 17, 24, 25, 26 };
    // The mask keeps the lookup inside the table for any code.
    return index[code & 3];
}

void PostSlots::prepare(double sampleRate, int maxSubBlock)
{
    rate = sampleRate;
    // process checks blocks against this length, so no buffer has to grow on the audio thread.
    const auto size = static_cast<size_t>(std::max(1, maxSubBlock));
    for (int c = 0; c < 2; ++c)
    {
        dry[c].assign(size, 0.0f);
        bypass[c].assign(size, 0.0f);
        rotaryDry[c].assign(rotaryChunk, 0.0f);
    }
    rotaryRight.assign(rotaryChunk, 0.0f);
    flanger.prepare(sampleRate);
    tremolo.prepare(sampleRate);
    rotor.prepare(sampleRate);
    crusher.prepare(sampleRate);
    flangerCrossover.reset();
    // Negative marks both glides as unset, so runRotary starts them at the current settings rather
    // than sweeping towards them.
    rotaryWidth = rotaryMix = -1.0f;
    rotaryRate = sampleRate;
    orderDip.prepare(sampleRate);
    // The next block then adopts the requested order as it stands, without a dip.
    playedOrderValid = false;
}

bool PostSlots::slotOn(int code) const noexcept
{
    static const ParamRef Params::*const onRef[4] = { &Params::mgOn, &Params::miOn, &Params::sgOn, &Params::sdOn };
    return (p.*onRef[code & 3]).on();
}

// The codes of `order` whose slots sound, in order, each one plus one in its own 3 bits.
std::uint32_t PostSlots::soundingSequence(std::uint16_t order) const noexcept
{
    std::uint32_t sequence = 0;
    for (int slot = 0; slot < 4; ++slot)
    {
        const int code = (order >> (2 * slot)) & 3;
        // A slot switched off still counts until its fade ends, because its tail is audible. The
        // plus one keeps the flanger's code 0 from vanishing: flanger then rotary gives (1 << 3) |
        // 3 = 11, rotary then flanger (3 << 3) | 1 = 25.
        if (slotOn(code) || renderer.stageFade[static_cast<size_t>(fadeIndexFor(code))] > 0.0f)
            sequence = (sequence << 3) | static_cast<std::uint32_t>(code + 1);
    }
    return sequence;
}

void PostSlots::process(ChainBlock& block)
{
    // The size of dry stands for bypass too, as prepare gives both the same length.
    if (block.numSamples <= 0 || block.numWork <= 0 || block.numSamples > static_cast<int>(dry[0].size()))
        return;
    // Loaded once, so an order published midway cannot change the target between two parts of this
    // block.
    const std::uint16_t wanted = requestedPostOrder.load(std::memory_order_acquire);
    if (!playedOrderValid)
    {
        playedOrder = wanted;
        playedOrderValid = true;
    }
    const int n = block.numSamples;
    for (int done = 0; done < n;)
    {
        if (wanted != playedOrder)
        {
            // If only silent slots have moved, the sequences match and the swap needs no dip. The
            // test runs again for each part, which is how a block picks up the new order right
            // after the part that reached silence.
            const bool sameSequence = soundingSequence(wanted) == soundingSequence(playedOrder);
            if (sameSequence || orderDip.silent())
            {
                playedOrder = wanted;
                if (!sameSequence)
                    orderDip.newOrderIn();
            }
        }
        // If the request returns to the played order during a dip, this turns false: no swap is
        // made, and runPart goes on applying the dip's gain until it is idle.
        const bool dipping = wanted != playedOrder;
        int length = n - done;
        // While dipping, the part ends where the dip reaches silence, so the new order starts there.
        if (dipping)
            length = std::min(orderDip.samplesToSilence(), length);
        runPart(block, done, length, dipping);
        // The loop moves on only if samplesToSilence is at least 1 whenever silent is false.
        done += length;
    }
}

// The slots in the played order on `length` samples of the block from `offset`, then the order
// dip's gain. The block is narrowed to the part for the slots and restored after.
void PostSlots::runPart(ChainBlock& block, int offset, int length, bool dipping) noexcept
{
    const int n = block.numSamples, start = block.startSample;
    // Kept because each part takes its offset from the whole block's pointers and start, so they
    // must be put back before the next one.
    float* const work[] = { block.work[0], block.work[1] };
    const float amount = block.lowBandAmount, previous = block.lowBandAmountPrevious;
    const bool whole = offset == 0 && length == n;
    if (!whole)
    {
        for (int c = 0; c < 2; ++c)
            block.work[c] = work[c] != nullptr ? work[c] + offset : nullptr;
        block.numSamples = length;
        block.startSample = start + offset;
        // The bass amount ramps across the whole block; each part takes its own stretch of it.
        const float step = (amount - previous) / static_cast<float>(n);
        // With the amount going from 0 to 1 over 100 samples, a part of 50 samples at offset 25
        // runs from 0.25 to 0.75, so neighbouring parts meet without a step.
        block.lowBandAmountPrevious = previous + step * static_cast<float>(offset);
        block.lowBandAmount = previous + step * static_cast<float>(offset + length);
    }
    for (int slot = 0; slot < 4; ++slot)
        runSlot(block, (playedOrder >> (2 * slot)) & 3);
    // The second test covers the way back up, when the new order is already playing and dipping is
    // false.
    if (dipping || !orderDip.idle())
    {
        const int C = std::min(block.numWork, 2);
        for (int i = 0; i < length; ++i)
        {
            // Drawn once per sample and shared by the channels, so the dip takes the same time in
            // mono and stereo.
            const float g = orderDip.next(dipping);
            for (int c = 0; c < C; ++c)
                block.work[c][i] *= g;
        }
    }
    if (!whole)
    {
        block.work[0] = work[0];
        block.work[1] = work[1];
        block.numSamples = n;
        block.startSample = start;
        block.lowBandAmount = amount;
        block.lowBandAmountPrevious = previous;
    }
}

void PostSlots::resetSlot(int code) noexcept
{
    switch (code)
    {
    case flangerSlot:
        flanger.reset();
        break;
    case tremoloSlot:
        tremolo.reset();
        break;
    case rotarySlot:
        rotor.prepare(rate); // sized for this rate in prepareToPlay: this only clears
        rotaryRate = rate;
        rotaryWidth = rotaryMix = -1.0f;
        break;
    default:
        crusher.reset();
        break;
    }
}

void PostSlots::runSlot(ChainBlock& block, int code) noexcept
{
    const bool on = slotOn(code);
    // A reset is due only when the slot starts from a fade of zero. Switched back on at a fade of
    // 0.4, say, it keeps its state, since clearing it under an audible output would click.
    auto& fade = renderer.stageFade[static_cast<size_t>(fadeIndexFor(code))];
    if (on && fade <= 0.0f)
        resetSlot(code);
    const int C = std::min(block.numWork, 2);
    float* d[] = { dry[0].data(), dry[1].data() };
    runCrossfaded(block.work, C, block.numSamples, on, fade, renderer.stageFadeStep, d,
                  [&] { runEffect(block, code); });
}

void PostSlots::runEffect(ChainBlock& block, int code) noexcept
{
    switch (code)
    {
    case flangerSlot:
        runFlanger(block);
        break;
    case tremoloSlot:
        runTremolo(block);
        break;
    case rotarySlot:
        runRotary(block);
        break;
    default:
        crusher.process(block.work, std::min(block.numWork, 2), block.numSamples, p.sdBits.get(), p.sdRate.get(),
                        p.sdAA.on(), p.sdMix.get());
        break;
    }
}

void PostSlots::runFlanger(ChainBlock& block) noexcept
{
    const double tempo = transport.tempoBpm != nullptr ? transport.tempoBpm->load(std::memory_order_relaxed) : 120.0;
    dsp::Flanger::Settings s;
    s.rateHz = dsp::Flanger::rateFor(p.mgRate.get(), p.mgSync.on(), tempo);
    s.depth = p.mgDepth.get();
    s.manual = p.mgManual.get();
    s.regen = p.mgRegen.get();
    s.regenNegative = p.mgRegenNeg.on();
    s.mix = p.mgMix.get();
    s.width = p.mgWidth.get();
    s.mode = static_cast<int>(p.mgMode.get());
    s.shape = static_cast<int>(p.mgShape.get());
    const int C = std::min(block.numWork, 2);
    const auto run = [&](float* const* ch, int c, int n) { flanger.process(ch, c, n, s); };
    // Both ends of the ramp must be zero to skip the split: an amount falling from 0.5 to 0 in
    // this block still needs the bypass. Through-zero mode takes the full band whatever the
    // amount.
    if (s.mode == dsp::Flanger::throughZero || (block.lowBandAmount <= 0.0f && block.lowBandAmountPrevious <= 0.0f))
    {
        run(block.work, C, block.numSamples);
        return;
    }
    float* b[] = { bypass[0].data(), bypass[1].data() };
    dsp::runWithLowBandBypass(flangerCrossover, rate, block.lowBandCrossoverHz, block.lowBandAmount,
                              block.lowBandAmountPrevious, block.work, C, block.numSamples, b, run);
}

void PostSlots::runTremolo(ChainBlock& block) noexcept
{
    float hz;
    // Negative means no lock; Tremolo::process steers its phase only for values from 0 up.
    double lock = -1.0;
    // Unsynced, the rate knob maps exponentially: 0 gives 0.5 Hz, 0.5 about 2.45 Hz and 1 gives 12
    // Hz.
    if (p.miSync.on())
    {
        const double beats = dsp::Tremolo::divisionBeats(static_cast<int>(p.miDiv.get()));
        const double tempo =
            transport.tempoBpm != nullptr ? transport.tempoBpm->load(std::memory_order_relaxed) : 120.0;
        // Beats per second over beats per cycle: 120 BPM with a half-beat division gives 2 / 0.5 =
        // 4 Hz.
        hz = static_cast<float>(tempo / 60.0 / beats);
        if (transport.playing != nullptr && transport.playing->load(std::memory_order_relaxed)
            && transport.ppq != nullptr)
        {
            // startSample includes the offset runPart added, so a later part locks to its own
            // place in the bar instead of repeating the first part's.
            const double position =
                transport.ppq->load(std::memory_order_relaxed) + block.startSample / rate * tempo / 60.0;
            const double cycles = position / beats;
            // floor, unlike truncation, keeps negative positions in range: -0.25 cycles becomes
            // 0.75, which still reads as a lock.
            lock = cycles - std::floor(cycles);
        }
    }
    else
        hz = 0.5f * std::pow(24.0f, std::clamp(p.miRate.get(), 0.0f, 1.0f));
    tremolo.process(block.work, std::min(block.numWork, 2), block.numSamples, static_cast<int>(p.miMode.get()), hz,
                    p.miDepth.get(), p.miShape.get(), p.miStereo.on(), lock);
}

// The whole block in 256-sample chunks, whatever its length and channel count, so the dry
// copies live in fixed scratch.
void PostSlots::runRotary(ChainBlock& block) noexcept
{
    const bool stereo = block.numWork >= 2;
    // One channel has no side signal to widen, so its width goes to 0 and it gets the middle of
    // the rotor's two sides.
    const float widthTarget = stereo ? p.sgWidth.get() : 0.0f;
    const float mixTarget = p.sgMix.get();
    if (rotaryWidth < 0.0f)
    {
        rotaryWidth = widthTarget;
        rotaryMix = mixTarget;
    }
    // One-pole step for a 25 ms glide, about 0.00083 per sample at 48 kHz.
    const float k = static_cast<float>(1.0 - std::exp(-1.0 / (0.025 * rotaryRate)));
    const bool fast = p.sgFast.on();
    const float drive = p.sgDrive.get(), balance = p.sgBal.get();
    const int n = block.numSamples;
    for (int start = 0; start < n; start += rotaryChunk)
    {
        const int len = std::min(rotaryChunk, n - start);
        float* L = block.work[0] + start;
        // Mono borrows scratch for the right side. It gets a copy of the left, so the rotor's mono
        // sum equals the input, and its result is dropped.
        float* R = stereo ? block.work[1] + start : rotaryRight.data();
        if (!stereo)
            std::copy(L, L + len, R);
        // The rotor overwrites both sides, so the dry signal has to be saved first.
        std::copy(L, L + len, rotaryDry[0].data());
        std::copy(R, R + len, rotaryDry[1].data());
        rotor.process(L, R, len, fast, drive, balance);
        for (int i = 0; i < len; ++i)
        {
            rotaryWidth += (widthTarget - rotaryWidth) * k;
            rotaryMix += (mixTarget - rotaryMix) * k;
            const float l = 1.5310875f * L[i], r = 1.5310875f * R[i];
            const float m = 0.5f * (l + r);
            // Width scales only the side: 0 puts m on both channels, 1 gives l and r back, and the
            // sum of the two stays 2m throughout.
            const float s = 0.5f * (l - r) * rotaryWidth;
            L[i] = rotaryDry[0][static_cast<size_t>(i)] + (m + s - rotaryDry[0][static_cast<size_t>(i)]) * rotaryMix;
            R[i] = rotaryDry[1][static_cast<size_t>(i)] + (m - s - rotaryDry[1][static_cast<size_t>(i)]) * rotaryMix;
        }
    }
}

} // namespace virn
