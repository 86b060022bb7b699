#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/CrossoverFilterSet.h"
#include "params/ParamRef.h"
#include "stages/delay/DelayEngine.h"

#include <atomic>
#include <vector>

namespace virn
{

// ZADA ZAZ, the stereo delay of the post section: turns the settings into a delay time
// (free, or synced to the tempo by note value) and runs the engine, inside the bass-mode
// low-band bypass when bass mode keeps the low band dry.
//
// The chain's own reset (after KEYS mode, a transport jump) leaves the delay lines alone: what
// they hold is still heard, and a tail that must go is cleared by the stage's clear or by the
// output fade's settle step, never cut under a live signal.
//
// Threads: construction and prepare on the message thread; process and clear on the audio
// thread. `balanceWanted` (the rig's "tlBalance") from any thread.
class DelayStage : public ChainStage
{
public:
    static constexpr float noteBeats[12] = { 0.125f, 1.0f / 6.0f, 0.25f, 1.0f / 3.0f, 0.5f, 2.0f / 3.0f,
                                             0.75f,  1.0f,        1.5f,  2.0f,        3.0f, 4.0f };

    // `tempoBpm` is the processor's published tempo (null: 120 BPM).
    DelayStage(const ParamResolver& resolver, const std::atomic<double>* tempoBpm);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void clear() override { engine.reset(); }

    // Any thread: the delay time in ms for the settings given (sync, note, free time, tempo).
    static float delayTimeMs(bool sync, int note, float timeMs, double tempoBpm) noexcept;

    std::atomic<bool> balanceWanted { false };
    DelayEngine engine;

private:
    ParamRef sync, time, note, fb, mix, mod, hiCut, loCut, pingPong, width;
    const std::atomic<double>* tempo;
    dsp::CrossoverFilterSet crossover;
    std::vector<float> scratch[2];
};

} // namespace virn
