#pragma once

#include "chain/ChainStage.h"
#include "chain/OctaveBandMeter.h"
#include "dsp/filters/Biquad.h"
#include "engines/cab/CabMatch.h"
#include "engines/cab/CabSim.h"
#include "params/ParamRef.h"
#include "params/ParameterChoices.h"
#include "stages/cab/DualCabSettings.h"
#include "stages/cab/DualCabStage.h"

#include <atomic>

namespace virn
{

class ChainRenderer;

// The cab stage of the chain: decides whether the cabinet runs, runs cab A on the mono amp
// output (one or two channels), blends in cab B, then keeps the cabinet's level and low end
// in hand (cabinet-size low end, a loudness match of cab output to amp output, a distance
// gain) and fades the whole against the uncabbed signal.
//
// Threads: construction and prepare on the message thread; process on the audio thread;
// the rig flags and the cab A/B match record are published from the message thread.
class CabStage : public ChainStage
{
public:
    // What the stage asks of the amp stage and the capture engine; the default is an amp
    // without a full-rig capture and without BASS MODE.
    class Context
    {
    public:
        virtual ~Context() = default;
        virtual int ampModelInForce() const noexcept { return -1; }      // an AmpModel index, -1: none yet
        virtual bool captureIsFullRig() const noexcept { return false; } // the loaded capture includes a cab
        virtual bool bassModeActive() const noexcept { return false; }
    };

    CabStage(ChainRenderer& renderer, CabSim& cabA, CabSim& cabB, const ParamResolver& resolver);

    void setContext(Context* c) noexcept { context = c != nullptr ? c : &noContext; }

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;
    void settle(Settle step) override;

    // Whether the last block ran the cabinet (the post-cab voice filters follow it).
    bool ranLastBlock() const noexcept { return ran; }

    // Message thread, before rendering: the processor's cab A/B match record, which the
    // dual cab reads once per block for its alignment and levels, and the processor's
    // tone-change flag, which restarts the output's cab-match measurement. Without them the
    // dual cab runs on the default record.
    void setCabMatch(const CabMatch* record, std::atomic<bool>* toneChanged) noexcept
    {
        matchRecord = record;
        matchToneChanged = toneChanged;
    }

    // Rig-state flags published by the parameter push.
    std::atomic<bool> cabSumLows { false };
    std::atomic<bool> cabCleanLows { false };
    std::atomic<int> cabMatchV { 2 };
    std::atomic<bool> cabMirrorA { false };

    // Per-block values for the cab log, and running sums over the blocks the cab ran:
    // energies and the cross product of the dry copy and of the cab output's mid signal,
    // each also after a low-pass at min(0.4 rate, 7 kHz). Written by the audio thread only.
    struct LogSnapshot
    {
        std::atomic<bool> wanted { false };  // the cab is to play (cabOn, and not skipped for a full rig)
        std::atomic<bool> running { false }; // wanted, or its fade-out still runs
        std::atomic<float> fade { 0.0f };
        std::atomic<float> irMatchGain { 1.0f };
        std::atomic<double> samples { 0.0 };
        std::atomic<double> dryEnergy { 0.0 }, cabEnergy { 0.0 }, crossEnergy { 0.0 };
        std::atomic<double> dryLowEnergy { 0.0 }, cabLowEnergy { 0.0 }, crossLowEnergy { 0.0 };
    } log;

private:
    // Audio thread: the parts of process(), in the order it calls them; x and r are the
    // block's main and second channel, dry the amp output before the cab.
    bool cabinetRuns() const noexcept;
    float runCabA(float* x, float* r, int n, bool stereo) noexcept; // returns the distance gain in dB
    void accumulateLogSums(const float* dry, const float* left, const float* right, bool stereo, int n) noexcept;
    void turnCabAPolarity(float* x, float* r, int n) noexcept;
    bool runDualCab(const float* dry, float* x, float* r, int n) noexcept; // true when cab B ran
    void clearSignal() noexcept; // both cabinets' and the dual cab's signal memories
    void applyCabinetSizeLows(float* x, float* r, int n, bool stereo) noexcept;
    void matchIrLevel(const float* dry, float* x, float* r, int n, bool stereo, bool dualRan) noexcept;
    void followIrMatch(float guitarLevel, float drySample, double cabEnergy, bool legacyMatch) noexcept;
    void applyDualMatchGain(float& left, float& right) noexcept;
    void releaseDualMatchGain(float& left, float& right) noexcept;
    void applyDistanceGain(float* x, float* r, int n, float proximityDb) noexcept;
    void fadeAgainstDry(const float* dry, float* x, float* r, int n, bool runs) noexcept;

    void designLowsFilters(int type) noexcept;

    ChainRenderer& chain;
    CabSim& cabA;
    CabSim& cabB;
    Context noContext;
    Context* context = &noContext;
    OctaveBandMeter referenceBands;               // the dual cab's reference band powers, memories of its own
    OutputBandMeter* bandMeter = &referenceBands; // what process() measures with
    DualCabParams dualParams;
    DualCabStage dual;
    const CabMatch* matchRecord = nullptr;
    std::atomic<bool>* matchToneChanged = nullptr;
    CabMatchValues match; // the last whole record read

    struct Params
    {
        ParamRef cabOn, cabAuto, mic1On, mic2On, mic1Pos, mic2Pos, mic1IrOn, mic2IrOn, micBlend, cabStereo, mic1Dist,
            mic2Dist, mic1Level, mic2Level, mic1Pan, mic2Pan, mic1Inv, mic2Inv, mic1Align, mic2Align, cabTimeAlign,
            cabAInv, cabType;
    } p;

    double rate = 48000.0;
    int maxBlock = 0;
    bool ran = false;
    bool resting = false; // the cabinets were left unfed since they last ran
    juce::AudioBuffer<float> cabDryCopy;
    float cabFade = 0.0f;
    float cabAInvFade = 0.0f;
    dsp::Biquad lowsFilter[2];
    int lowsType = -1;
    float lowsFade = 0.0f;
    float irMatchGain = 1.0f;
    double irMatchEnergy[2] { 0.0, 0.0 };
    float irMatchEnvelope = 0.0f;
    int irMatchCountdown = 0;
    double irMatchFast = 0, irMatchSlow = 0, irMatchGainPole = 0;
    float envelopeRise = 0, envelopeFall = 0;
    float proximityGain = 1.0f;
    float proximityPole = 0.0f;
    float appliedMatchGain = 1.0f;
    float matchGainFactor = 0.0f;
    double bandPowerPole = 0.0;
    dsp::Biquad logLowPass[2][2]; // [dry, cab][section]
};

} // namespace virn
