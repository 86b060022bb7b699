#pragma once

#include "chain/ChainFade.h"
#include "chain/ChainHost.h"
#include "chain/ChainRigState.h"
#include "chain/ChainStage.h"
#include "chain/InputSection.h"
#include "chain/OctaveBandMeter.h"
#include "chain/OutputSection.h"
#include "chain/SwapWatch.h"
#include "params/ParamRef.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <vector>

namespace virn
{

// Renders one chain, one sub-block at a time, from the host input to the host output:
// the KEYS path, the chain stage (input section and gate, then every stage at its place
// in signal order), the global post stages under their crossfades with the two safety
// checks, the output section and, on chain A, the chain fade.
//
// Stages plug in with setStage(); a place without a stage passes its signal through.
// Chain A links its chain B with linkChainB(); chain B's render is reached from chain
// A's dual-rig stage through chain B's processor.
//
// Threads: construction, bindParameters, setStage, link and prepare on the message
// thread (or the host's prepare thread, never while rendering); render and everything
// it calls on the audio thread; the atomics named below from any thread.
class ChainRenderer
{
public:
    // Fade-table entries of the chain's crossfaded stages.
    enum FadeIndex : int
    {
        fadeInputGate = 0,
        fadeFirstPedal = 1, // 1..11: the pedals and pedal capture slots the KEYS route watches
        fadeLastPedal = 11,
        fadeGraphicEq = 13,
        fadeDelay = 14,
        fadeReverb = 15,
        fadeVoiceLab = 16,
        fadeKeysRotor = 18,
        fadeDoubler = 19,
        fadePeakEq = 29,
        fadeTenEq = 30,
        numFades = 31
    };

    explicit ChainRenderer(bool isChainB = false);

    void bindParameters(const ParamResolver& resolver);
    void setHost(ChainHost* host) noexcept { chainHost = host != nullptr ? host : &noHost; }
    void setStage(ChainPlace place, ChainStage* stage) noexcept;
    ChainStage* stage(ChainPlace place) const noexcept { return stages[static_cast<size_t>(place)]; }
    void linkChainB(ChainRenderer* b) noexcept;

    // prepareToPlay: sizes every buffer for the sub-block, resets the stages, requests the
    // start-up fade. `maxSubBlock` is the processor's subBlockSize.
    void prepare(double sampleRate, int maxSubBlock);

    // Audio thread: one sub-block of at most the prepared sub-block size (longer calls are
    // rendered in pieces). Reads the host input at startSample and leaves the result there.
    void render(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputs,
                int numOutputs) noexcept;

    // Audio thread: level-dependent running state back to prepared (gates, flanger, amp
    // filter memories), designs and learned noise floors kept.
    void resetChain() noexcept;
    // The chain reset as the host's transport asks for it (ChainStage::transportReset).
    void transportReset() noexcept;

    // Audio thread: processBlock's emergency reset (bad input): reset, long fade, request.
    void emergencyReset() noexcept;

    // Any thread: ask chain A (and its chain B) for a fade-out / fade-in cycle.
    void requestFade() noexcept;

    // Audio thread: a stage found non-finite samples and zeroed them. Resets the chain,
    // flags and counts the safety reset (chain A's processor logs it) and fades both chains.
    void stageSafetyReset() noexcept;

    bool isChainB() const noexcept { return chainBSide; }
    double sampleRate() const noexcept { return rate; }
    int subBlockSize() const noexcept { return maxBlock; }

    // Message thread (event log): true once per safety reset / stuck fade.
    bool takeSafetyReset() noexcept { return safetyResetFlag.exchange(false, std::memory_order_acq_rel); }
    bool takeStuckFade() noexcept { return fade.takeStuckReport(); }

    // Rig values, published whole by the owner (frozen with its parameter table while a
    // fade-out runs, so that a rig change is heard only from the fade-in on).
    ChainRigState rig;
    InputSection input;
    OutputSection output;
    ChainFade fade;
    CabMatchLink cabMatch;
    dsp::SwapWatch swapWatch;

    std::atomic<int> safetyResetCount { 0 };
    std::atomic<bool> safetyResetFlag { false };

    // State that stages and chain B's owner read or write on the audio thread.
    std::array<float, numFades> stageFade {};
    float stageFadeStep = 0.0f;
    bool fadesSettled = false;
    bool runawayTailPending = false; // the runaway guard tripped; the chain restarts once it passes
    bool swapAllowed = true;
    bool swapAllowedForB = true;  // chain B: written by chain A's dual-rig stage before it runs B
    bool dualSubordinate = false; // chain B: playing in a dual rig (gate and global post stages skipped)
    int ampActiveRovavurad = -1;  // ROVAVURAD channel in force in the amp stage (-1 none yet)
    struct DualMix
    {
        float current = 0.0f;
        float target = 0.0f;
        bool ramping = false;
    } dualMix;                       // chain A: the A/B mix, kept by the dual-rig stage
    std::vector<float> orbitHistory; // the chorus input-history ring, fed on the KEYS route
    int orbitHistoryWrite = 0;
    float* keysPedalOutData() noexcept { return keysPedalOut.getWritePointer(0); }

private:
    class FadeHooks;

    // How the KEYS path runs in a sub-block: whether it takes the pedal board's output (and
    // the mix it heads for), and whether KEYS is fully on, so that the guitar chain is not heard.
    struct KeysRoute
    {
        bool runPedals = false;
        float pedalTarget = 0.0f;
        bool fullyOn = false;
    };

    // Audio thread: one sub-block, and its parts in the order it calls them.
    void renderPiece(juce::AudioBuffer<float>& buffer, int startSample, int n, int numInputs, int numOutputs) noexcept;
    bool followKeysTarget() noexcept; // true while KEYS is on or its mix still moves
    void copyKeysInput(const juce::AudioBuffer<float>& buffer, int startSample, int n, int numInputs,
                       bool keysActive) noexcept;
    void setUpBlock(ChainBlock& block, int startSample, int n, int numInputs, int numOutputs) noexcept;
    KeysRoute chooseKeysRoute(bool keysActive, int n) noexcept;
    void feedOrbitHistory(int n) noexcept;
    void runKeysOnlyChain(ChainBlock& block) noexcept;
    void runGuitarChain(ChainBlock& block) noexcept;
    void restGuitarChain(const ChainBlock& block) noexcept;
    void processChainStage(ChainBlock& block) noexcept;
    void runPlace(ChainPlace place, ChainBlock& block) noexcept;
    void postStages(ChainBlock& block) noexcept;
    void nonFiniteCheck(ChainBlock& block) noexcept;
    void outputSafetyCheck(ChainBlock& block) noexcept;
    void keysPath(ChainBlock& block, bool runKeysPedals, float pedalTarget) noexcept;
    void outputSection(ChainBlock& block, int numOutputs) noexcept;
    bool captureSwapPending() const noexcept;
    void settleAll(ChainStage::Settle step) noexcept;
    void clearStage(ChainPlace place) noexcept;
    void raiseFadeRequests() noexcept;
    bool pedalsActive() const noexcept;

    struct Params
    {
        ParamRef keysOn, inGain, rtOn;
        ParamRef hzOn, ncOn, puOn, quOn, ecOn, orOn, cpOn;
        ParamRef pcapOn[4];
        ParamRef eqOn, pkOn, teqOn, dbOn, tlOn, slOn, vlOn;
        ParamRef stereo, transpose, ampOn, outGain, tunerOn, tunerMute;
        ParamRef gateOn, gateTrack, gateThresh, anOn;
    } p;

    const bool chainBSide;
    ChainHost noHost;
    ChainHost* chainHost = &noHost;
    std::array<ChainStage*, static_cast<size_t>(ChainPlace::count)> stages {};
    ChainRenderer* chainB = nullptr;
    ChainRenderer* chainA = nullptr;
    OctaveBandMeter outputBands; // the output section's cab-match band powers

    double rate = 48000.0;
    int maxBlock = 32;
    bool legacyFxApplied = false;

    juce::LinearSmoothedValue<float> keysMix { 0.0f }; // the crossfade from the guitar path to the KEYS route
    juce::LinearSmoothedValue<float> keysInputGain { 1.0f };
    float keysPedalMix = 0.0f;
    bool keysResetPending = false;
    int keysRestLeft = 0;       // samples of silence the guitar chain still plays, unheard, under KEYS
    int keysRestLongest = 0;    // and at most, however long it goes on sounding
    bool keysWasActive = false; // the KEYS path ran in the last sub-block

    juce::AudioBuffer<float> monoChain, secondChain, stereoScratch, dryCopy, keysInput, keysPedalOut;
};

} // namespace virn
