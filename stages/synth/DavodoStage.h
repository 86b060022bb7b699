#pragma once

#include "chain/ChainStage.h"
#include "dsp/LevelMatcher.h"
#include "dsp/synth/DavodoEngine.h"
#include "params/ParamRef.h"

#include <vector>

namespace virn
{

// The chain's DAVODO synth: renders the chain's engine from the clean input, loads patches with
// a 12 ms fade out and in, and blends the synth with the guitar, either in front of the amp
// (auPre) or, through its companion blend stage, after the cabinet. Chain B never plays it.
// The synth is levelled against the guitar by a loudness matcher for each blend; the chorus is
// not built yet and is skipped. It plays at the pedal board's fixed step, which runs it.
//
// Threads: construction and prepare on the message thread; process and clear on the audio thread
// (no allocation: the synth buffers are sized by prepare).
class DavodoStage : public ChainStage
{
public:
    DavodoStage(dsp::DavodoEngine& engine, bool isChainB, const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void resetChain() override;

    // The blend after the cabinet (ChainPlace::davodoBlend): the synth joins the chain's main
    // and second channels with the gains this stage chose for the sub-block.
    class PostBlend : public ChainStage
    {
    public:
        explicit PostBlend(DavodoStage& owner) : stage(owner) {}
        void process(ChainBlock& block) override;
        void resetChain() override;
        float dryGain = 1.0f, synthGain = 0.0f;

    private:
        DavodoStage& stage;
    };
    PostBlend postBlend { *this };

    // Audio thread, read by tests: the driver's state.
    int currentPatch = -1;
    float patchFade = 1.0f;
    float blendDry = 1.0f, blendWet = 0.0f;
    float postDryTarget = 1.0f, postWetTarget = 0.0f;
    bool wasOn = false, wasActive = false;
    const float* synthLeft() const noexcept { return left.data(); }
    const float* synthRight() const noexcept { return right.data(); }

    // The loudness matchers: the pre-amp blend's, measured by this stage, and the blend after
    // the cabinet's, measured there and read here one sub-block later.
    dsp::LevelMatcher preMatcher { -7.24f }, postMatcher { -7.24f };

    // The blend pair (dry, wet) of auLevel (0..100) for a patch, before loudness matching.
    static void blendGains(float level, int patch, float& dry, float& wet) noexcept;

private:
    struct Params
    {
        ParamRef on, voice, level, glide, tune, sustain, pre, outGain;
    } p;

    dsp::DavodoEngine& engine;
    const bool chainB;
    double rate = 48000.0;
    float fadeStep = 1.0f;
    bool glideState = true, tuneState = true;
    std::vector<float> left, right;
    int renderedSamples = 0;
};

} // namespace virn
