#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/Biquad.h"
#include "params/ParamRef.h"

#include <atomic>

namespace virn
{

class ChainRenderer;
class AmpStage;

// VIRIVU BX's ULTRA LO and ULTRA HI switches, on the chain's signal after the cabinet and the
// rig voicing: ULTRA LO a deep low boost under a 30 Hz high-pass with a slight low-mid cut,
// ULTRA HI a treble shelf with a slight mid cut. Each fades in and out over 20 ms; both stay
// out while the chain is near silence (the output meter below 0.0005), so that a switch on a
// silent chain does not lift its noise. The filters keep running while VIRIVU BX is in force,
// so that a switch fades in on warm states.
//
// Threads: construction, setOutputMeter and prepare on the message thread (never while
// rendering); process and resetChain on the audio thread.
class VirivuBxUltra : public ChainStage
{
public:
    static constexpr float ultraLoBandGain = 0.6918309f; // -3.2 dB

    VirivuBxUltra(ChainRenderer& renderer, const AmpStage& ampStage, const ParamResolver& resolver);

    // The processor's output peak meter (null: the level gate stays open).
    void setOutputMeter(const std::atomic<float>* meter) noexcept { outputMeter = meter; }

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;

    // Audio thread, for tests: the current amounts 0..1.
    float ultraLoAmount() const noexcept { return loNow; }
    float ultraHiAmount() const noexcept { return hiNow; }

private:
    enum Section
    {
        lowCut1,
        lowCut2,
        lowBoost,
        lowMidCut,
        trebleShelf,
        midCut,
        numSections
    };
    // One sample of one channel through the sections, with this sample's amounts.
    float filter(int channel, float x, float lo, float hi) noexcept;

    ChainRenderer& chain;
    const AmpStage& amp;
    const std::atomic<float>* outputMeter = nullptr;
    ParamRef ultraLo, ultraHi;
    double rate = 48000.0;
    float step = 0.0f;
    float loNow = 0.0f, hiNow = 0.0f;
    dsp::Biquad sections[2][numSections];
};

} // namespace virn
