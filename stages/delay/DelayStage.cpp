/*
 * Gathers the delay settings for a block and runs the engine with them. process turns tempo, note
 * and time into milliseconds, then hands one lambda to the low-band bypass or calls it directly.
 * The settings are read before the lambda runs, so its calls within a block agree.
 */
#include "stages/delay/DelayStage.h"

#include <algorithm>

namespace virn
{

DelayStage::DelayStage(const ParamResolver& r, const std::atomic<double>* tempoBpm) : tempo(tempoBpm)
{
    sync = resolveParam(r, "tlSync");
    time = resolveParam(r, "tlTime");
    note = resolveParam(r, "tlNote");
    fb = resolveParam(r, "tlFb");
    mix = resolveParam(r, "tlMix");
    mod = resolveParam(r, "tlMod");
    hiCut = resolveParam(r, "tlHiCut");
    loCut = resolveParam(r, "tlLoCut");
    pingPong = resolveParam(r, "tlPingPong");
    width = resolveParam(r, "tlWidth");
}

void DelayStage::prepare(double sampleRate, int maxSubBlock)
{
    engine.prepare(sampleRate);
    crossover.reset();
    // The length set here is the longest block that can take the low-band bypass path.
    for (auto& s : scratch)
        s.assign(static_cast<size_t>(std::max(1, maxSubBlock)), 0.0f);
}

float DelayStage::delayTimeMs(bool syncOn, int noteIndex, float timeMs, double tempoBpm) noexcept
{
    // A tempo the host never gave (0 or less) counts as the default 120 BPM rather than dividing by it.
    const double bpm = tempoBpm > 0.0 ? tempoBpm : 120.0;
    // Index 7 is one beat: 1 * 60000 / 120 = 500 ms. Four beats at 60 BPM make 4000 ms and are cut
    // to 2400, below the engine's own 2.5 s limit.
    const double ms = syncOn ? noteBeats[std::clamp(noteIndex, 0, 11)] * 60000.0 / bpm : timeMs;
    return static_cast<float>(std::clamp(ms, 1.0, 2400.0));
}

void DelayStage::process(ChainBlock& block)
{
    const int n = block.numSamples;
    if (n <= 0 || block.numWork <= 0)
        return;
    const double bpm = tempo != nullptr ? tempo->load(std::memory_order_relaxed) : 120.0;
    const float ms = delayTimeMs(sync.on(), note.index(), time.exists ? time.get() : 375.0f, bpm);
    engine.balanceTarget = balanceWanted.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    const float fbv = fb.get(), mixv = mix.get(), modv = mod.get();
    const float hi = hiCut.exists ? hiCut.get() : 9500.0f, lo = loCut.exists ? loCut.get() : 36.0f;
    const bool ping = pingPong.on();
    // A percentage: 100 gives width 1, which is also the value when the setting does not exist.
    const float w = width.exists ? width.get() * 0.01f : 1.0f;
    const auto run = [&](float* const* ch, int channels, int samples) {
        engine.process(ch, channels, samples, ms, fbv, mixv, modv, hi, lo, ping, w);
    };
    if (n > static_cast<int>(scratch[0].size()))
    {
        // This path skips the crossover, so the low band is delayed too.
        run(block.work, block.numWork, n); // never longer than prepared; kept safe anyway
        return;
    }
    float* s[] = { scratch[0].data(), scratch[1].data() };
    dsp::runWithLowBandBypass(crossover, engine.sampleRate, block.lowBandCrossoverHz, block.lowBandAmount,
                              block.lowBandAmountPrevious, block.work, block.numWork, n, s, run);
}

} // namespace virn
