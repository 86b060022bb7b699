/*
 * Runs the three tools one after another on the same work channels, in place, reading parameters
 * and transport anew for each block.
 */
#include "stages/practice/PracticeTools.h"

#include <juce_core/juce_core.h>

namespace virn
{

PracticeTools::PracticeTools(Looper& l, dsp::PracticePlayer& p, Metronome& m, Transport t, const ParamResolver& r)
    : looper(l), player(p), metronome(m), transport(t), lpLevel(resolveParam(r, "lpLevel")),
      ppSpeed(resolveParam(r, "ppSpeed")), ppVol(resolveParam(r, "ppVol")), mtOn(resolveParam(r, "mtOn")),
      mtGroove(resolveParam(r, "mtGroove")), mtSub(resolveParam(r, "mtSub")), mtVol(resolveParam(r, "mtVol"))
{
}

void PracticeTools::process(ChainBlock& block)
{
    const int n = block.numSamples;
    const int c = block.numWork;
    looper.process(block.work, c, n, lpLevel.get(), juce::Time::getMillisecondCounter());
    // Where ppSpeed did not resolve, the player gets 100 instead of the reference's own fallback
    // value.
    player.process(block.work, c, n, ppSpeed.exists ? ppSpeed.get() : 100.0f, ppVol.get());

    Metronome::Settings s;
    s.on = mtOn.on();
    s.groove = mtGroove.index();
    s.subdivision = mtSub.index();
    s.volumeDb = mtVol.get();
    // Each transport pointer may be null: the tempo is then 120 BPM, or the metronome runs free of
    // the host.
    s.tempoBpm = transport.tempoBpm != nullptr ? transport.tempoBpm->load(std::memory_order_relaxed) : 120.0;
    s.hostPlaying = transport.playing != nullptr && transport.playing->load(std::memory_order_relaxed);
    s.hostBeat = transport.ppq != nullptr ? transport.ppq->load(std::memory_order_relaxed) : 0.0;
    // The metronome adds this offset to hostBeat: at 120 BPM and 48 kHz, sample 480 lies 0.02
    // beats on.
    s.startSample = block.startSample;
    metronome.process(block.work, c, n, s);
}

} // namespace virn
