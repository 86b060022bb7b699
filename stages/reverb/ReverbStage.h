#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/CrossoverFilterSet.h"
#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"
#include "params/ParamRef.h"
#include "stages/post/Doubler.h"

#include <atomic>

namespace virn
{

class ChainRenderer;

// The DARUV EDO stage: gathers the reverb parameters and the rig's reverb values into one
// settings record per sub-block and runs the current engine, or the legacy engine while the
// rig's effects version asks for it, with the bass-mode low band kept dry. The renderer owns
// the stage's on/off crossfade and calls clear() when it restarts the reverb.
//
// Threads: construction and prepare on the message thread (audio stopped); process, clear
// and legacyEffectsChanged on the audio thread; the rig values are published from the
// message thread.
class ReverbStage : public ChainStage
{
public:
    ReverbStage(ChainRenderer& renderer, dsp::ReverbEngine& current, dsp::LegacyReverbEngine& legacy,
                const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void clear() override;
    void legacyEffectsChanged(bool legacy) override;

    // Off the audio thread, after every parameter push, with the shimmer switch's value and
    // whether the rig plays the legacy effects: hands the engine the rig plays the sections the
    // shimmer as set now plays, built here, so that switching it on never allocates on the audio
    // thread. The engines hold only what the rig has asked for so far.
    void provideSections(bool shimmerOn, bool legacyEffects);

    // Message thread, before rendering: the doubler whose output gain the reverb's input makes
    // up for while the doubler is (fading) on.
    void setDoubler(const Doubler* d) noexcept { doubler = d; }
    // The reverb's input compensation for a doubler of output gain g at fade position f (0..1):
    // 1 + (1/g - 1) (3 - 2f) f^2, and 1 when the doubler is silent or plays at unity.
    static float doublerCompensation(float g, float f) noexcept;
    float inputCompensation() const noexcept { return current.inputTrim; }

    // Any thread: the settings the next block hands its engine (the legacy engine gets style
    // 6 as it is and every other style as 0).
    dsp::ReverbSettings settingsNow(bool forLegacy) const noexcept;

    // Rig values, published by the parameter push (message thread).
    std::atomic<float> wetHighPassHz { 0.0f };
    std::atomic<float> wetLowPassHz { 0.0f };
    std::atomic<float> wetLowGainDb { 0.0f };
    std::atomic<int> shimmerStyle { 0 }; // stored as 6 or 9 when the rig holds them, else 0
    std::atomic<float> referenceDecay { 0.0f };
    std::atomic<float> referenceSize { 0.0f };

private:
    ChainRenderer& renderer;
    const Doubler* doubler = nullptr;
    dsp::ReverbEngine& current;
    dsp::LegacyReverbEngine& legacyEngine;
    ParamRef algo, decay, size, pre, mix, damp, mod, shimmer, shimOn, freeze, bloom, tlPingPong;
    bool legacyActive = false;
    double rate = 48000.0;
    dsp::CrossoverFilterSet crossover;
    juce::AudioBuffer<float> lowBandScratch;
};

} // namespace virn
