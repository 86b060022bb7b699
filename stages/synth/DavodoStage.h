#pragma once

#include "chain/ChainStage.h"
#include "dsp/modulation/EnsembleChorus.h"
#include "dsp/synth/DavodoEngine.h"
#include "dsp/synth/LevelMatcher.h"
#include "params/ParamRef.h"

#include <atomic>
#include <vector>

namespace virn
{

class TransposeStage;

// The chain's DAVODO synth: renders the chain's engine from the clean input, loads patches with
// a 12 ms fade out and in, adds its chorus, and blends the synth with the guitar at a level
// matched to the guitar's loudness, either in front of the amp (auPre) or, through its
// companion blend stage, after the cabinet. On a mono chain the synth's side signal is handed
// to the renderer, which spreads it over two output channels. Chain B never plays it.
//
// Threads: construction and prepare on the message thread; process and clear on the audio thread
// (no allocation: the synth buffers are sized by prepare).
class DavodoStage : public ChainStage
{
public:
    // tempoBpm: the processor's published host tempo (null: 120 BPM), read once per block.
    DavodoStage(dsp::DavodoEngine& engine, bool isChainB, const ParamResolver& resolver,
                const std::atomic<double>* tempoBpm = nullptr);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;

    // Chain A's transpose, which the synth follows (none: the synth plays the fingered notes).
    // Message thread, before audio starts.
    void setTranspose(const TransposeStage* stage) noexcept { transposeSource = stage; }

    // The blend after the cabinet (ChainPlace::davodoBlend): measures the synth's loudness
    // against the guitar, then the synth joins the chain's main and second channels with the
    // gains this stage chose for the sub-block; on a mono chain its side signal goes to
    // block.davodoSide.
    class PostBlend : public ChainStage
    {
    public:
        explicit PostBlend(DavodoStage& owner) : stage(owner) {}
        void process(ChainBlock& block) override;
        void rest(ChainBlock& block) override { process(block); } // it holds what it heard
        void resetChain() override;
        void transportReset() override {} // the blend of a note held now stays
        float dryGain = 1.0f, synthGain = 0.0f;

    private:
        DavodoStage& stage;
        std::vector<float> side;
        friend class DavodoStage;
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

    // The blend pair (dry, wet) of auLevel (0..100) for a patch, before loudness matching.
    static void blendGains(float level, int patch, float& dry, float& wet) noexcept;

    // The loudness matchers: after the cabinet (measured by the post blend) and in front of
    // the amp (measured here). Audio thread; read by tests.
    dsp::LevelMatcher matcher { -7.24f };
    dsp::LevelMatcher preMatcher { -20.0f };
    dsp::EnsembleChorus chorus; // the ORBIT pedal's ensemble voice
    float tempoApplied = 120.0f;

private:
    struct Params
    {
        ParamRef on, voice, level, glide, tune, sustain, pre, chorus, outGain;
    } p;

    dsp::DavodoEngine& engine;
    const bool chainB;
    const TransposeStage* transposeSource = nullptr;
    double rate = 48000.0;
    float fadeStep = 1.0f;
    bool glideState = true, tuneState = true;
    const std::atomic<double>* tempo = nullptr;
    std::vector<float> left, right;
    int renderedSamples = 0;
    bool measureAfterCab = false; // DAVODO on and blended after the cabinet in this sub-block
};

} // namespace virn
