#pragma once

#include "chain/ChainStage.h"
#include "dsp/filters/Biquad.h"
#include "params/ParamRef.h"
#include "stages/dual/DualRigLink.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <limits>

namespace virn
{

// The dual rig on chain A: feeds chain B the conditioned guitar signal (at the dual-feed
// place), runs it in step with chain A, aligns the two chains' latencies and mixes them
// into the work channels with their own levels, pans (a rig folds to mono as it is panned
// out), B's polarity and delay. With the rigs panned hard apart the bass below 120 Hz comes
// from the louder rig on both sides.
//
// Chain B is played without touching its stored parameters: chain B's renderer is told
// to skip its gate and the global post stages (chain A runs those on the mix), so a rig
// saved from chain B keeps its own switches.
//
// Threads: construction and prepare on the message thread; everything else on chain A's
// audio thread.
class DualRigMix : public ChainStage
{
public:
    DualRigMix(const ParamResolver& resolver, DualRigLink* link, ChainRenderer* chainBRenderer);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;                 // the A/B mix (dual-rig place)
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override {}

    // The dual-feed place: copies the mono chain signal for chain B while the mix is wanted
    // or still audible. Audio thread.
    void feed(ChainBlock& block) noexcept;
    ChainStage& feedStage() noexcept { return feedPlace; }

    bool fedThisBlock() const noexcept { return fed; }
    float mixAmount() const noexcept { return dualMix.getCurrentValue(); }

    // Ring of one channel with the four-point read used for every delayed tap.
    struct Ring
    {
        juce::HeapBlock<float> data;
        int mask = 0;
        int newest = 0;
        void prepare(int length);
        void push(float x) noexcept;
        float read(double delay) const noexcept;
    };

    Ring aRing[2], bRing[2];
    float splitWeight = 0.0f, splitSelect = 0.0f;
    // The pan law's factors for the pans they were worked out for (none yet: NaN matches no pan).
    struct PanTrig
    {
        float a = std::numeric_limits<float>::quiet_NaN(), b = std::numeric_limits<float>::quiet_NaN();
        float cosA = 0.0f, sinA = 0.0f, cosB = 0.0f, sinB = 0.0f;
    } panTrig;
    dsp::Biquad splitLow[2], splitHighL[2], splitHighR[2];

private:
    struct Feed : ChainStage
    {
        DualRigMix& owner;
        explicit Feed(DualRigMix& o) : owner(o) {}
        void process(ChainBlock& block) override { owner.feed(block); }
        void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    } feedPlace { *this };

    void mix(ChainBlock& block, const float* bl, const float* br) noexcept;

    DualRigLink* link;
    ChainRenderer* chainB;
    ParamRef dualOn, aLevel, aPan, bLevel, bPan, bPhase, bDelay, bassOn;
    double rate = 48000.0;
    bool fed = false;
    bool fedBefore = false;  // the last normal pass was fed
    bool restarting = false; // this block starts the rigs again after a rest
    // Samples of silence chain B is still to be fed after the rigs stopped playing together,
    // so that what rang through it then dies away unheard instead of waiting for its return.
    int settleLeft = 0;
    void settleChainB(int n) noexcept;
    int lastPublished = -1;
    juce::AudioBuffer<float> chainBInput;
    juce::LinearSmoothedValue<float> dualMix, aLevelRamp, bLevelRamp, aPanRamp, bPanRamp, bPolarityRamp;
    juce::LinearSmoothedValue<double> aDelayRamp, bDelayRamp;
    // Chain B's input swells in when the rigs start playing together again: it rested on
    // silence, and a note already ringing would reach it as a step.
    juce::LinearSmoothedValue<float> bInputFade;
};

} // namespace virn
