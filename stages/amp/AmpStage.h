#pragma once

#include "chain/ChainStage.h"
#include "dsp/amp/AmpVoicing.h"
#include "dsp/filters/Biquad.h"
#include "engines/capture/NamSlot.h"
#include "engines/capture/RovavuradModels.h"
#include "params/ParamRef.h"
#include "params/ParameterChoices.h"
#include "stages/amp/BrightStage.h"
#include "stages/amp/ImpedanceMismatch.h"
#include "stages/amp/RovavuradRenderer.h"
#include "stages/amp/ToneStack.h"
#include "stages/amp/VirivuBxPath.h"
#include "stages/cab/CabStage.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace virn
{

class ChainRenderer;

// The amp stage of the chain: picks the amp in force, hands newly loaded amp models to the
// audio thread, plays the amp, ramps its output level and hides every change of amp, model
// and on/off state behind a switching fade (fade out, 15 ms of silence, fade in; amp off
// crossfades to the dry input and then skips the stage).
//
// The amps:
//   - DOVUDO, DAZU, ZOZEROZOVO with their factory capture loaded: input high-pass, the 3.2 kHz
//     bright boost, the drive with its low-gain trim, the capture, the tone stack, the cabinet
//     load interaction and the BRIGHT presence pair;
//   - VIRIVU BX with its capture: CLEAN and DRIVE channels and its tone section;
//   - the same amps and VIRIVU BX without a factory capture: the built-in voicing model, inside
//     the oversampler when oversampling is on;
//   - CAPTURE with a loaded capture: the user's capture with its drive taper, low-gain cut,
//     input calibration, BRIGHT treble shelf, published loudness scale, tone stack and the
//     capture's make-up gain; without a capture the guitar passes at a quarter of the output gain;
//   - ROVAVURAD (chain A, "anOn"): the channel's captures blended by the Gain knob, with the
//     BRIGHT treble shelf and presence pair around them; while no channel can play (no model
//     loaded yet, or none complete), the amp chosen by "ampModel" plays, so that the amp never
//     plays dry meanwhile and the ROVAVURAD channel takes over through the switching fade;
//   - DAZU in force also gets its fixed voicing filters after the output ramp.
// The amp's latency (oversampler, or the capture's own) is published each block.
//
// It also answers the cab stage's questions (amp model in force, full-rig capture, BASS MODE).
//
// Threads: construction and prepare on the message thread (never while rendering); process,
// resetChain and the Context queries on the audio thread; the cap* rig values are published
// by the parameter push from the message thread.
class AmpStage : public ChainStage, public CabStage::Context
{
public:
    static constexpr int captureModel = choiceIndex(AmpModel::capture);

    AmpStage(ChainRenderer& renderer, NamSlot& captureSlot, NamSlot (&factorySlots)[4],
             const std::atomic<int32_t>& fullRigChoice, const ParamResolver& resolver);

    void prepare(double sampleRate, int maxSubBlock) override;
    void process(ChainBlock& block) override;
    void rest(ChainBlock& block) override { process(block); } // it holds what it heard
    void resetChain() override;
    // Just before a requested change fades back in, the chain is still silent with the new
    // settings in force: the drive ramps and the VIRIVU BX channel take them at once, so the
    // player hears the new rig from the first faded-in sample rather than a glide or a channel
    // crossfade made for live switching.
    void settle(Settle step) override;

    // CabStage::Context (audio thread, read in the same block after process()).
    int ampModelInForce() const noexcept override { return activeModel; }
    bool captureIsFullRig() const noexcept override;
    bool bassModeActive() const noexcept override { return bassActive; }

    // Message thread, before prepare (chain A): the ROVAVURAD model set and the loader's count
    // of loaded models. Without them ROVAVURAD is never selected.
    void setRovavurad(RovavuradModels* models, const std::atomic<int>* loadedCount);
    // Rig-state value "anTrimV" (ROVAVURAD output levels), published by the parameter push.
    std::atomic<int> rovavuradTrimVersion { 3 };

    // Audio thread, read after process(): the ROVAVURAD channel in force (-1 none), VIRIVU BX
    // in force (model 4 without ROVAVURAD), and the bass link's gain for the BASS MODE low
    // band ("bxLink" with VIRIVU BX in force; 1 when off).
    int rovavuradInForce() const noexcept { return activeRovavurad; }
    bool virivuBxInForce() const noexcept;
    bool bassLinkOn() const noexcept { return bassLink; }
    float bassLinkGain() const noexcept { return bassLinkLinear; }
    const RovavuradRenderer* rovavuradRenderer() const noexcept { return rovavuradPlayer.get(); }

    // Written by the audio thread once per block for the cab log: the amp model that plays
    // (0..4, -1 while the amp is off and bypassed) and the ROVAVURAD channel that plays
    // (-1 none).
    struct LogSnapshot
    {
        std::atomic<int> running { -1 };
        std::atomic<int> rovavuradBank { -1 };
    } log;

    // Audio thread, for tests and the cab log: the switching fade gain and the output gain.
    float switchingGain() const noexcept { return switchGain; }
    float outputGain() const noexcept { return outputRamp.getCurrentValue(); }
    bool bypassed() const noexcept { return ampBypassed; }

    // Rig-state values of the capture amp, published by the parameter push ("capKnee",
    // "capCutDb", "capTaper").
    std::atomic<float> capKnee { 0.0f };
    std::atomic<float> capCutDb { 0.0f };
    std::atomic<float> capTaper { 0.0f };

    // The capture amp's drive in dB and its output gain for given knobs and rig values, as
    // the stage computes them (any thread; pure).
    struct CaptureGains
    {
        float driveDb = 0.0f; // d: the taper's drive before the cut
        float cutDb = 0.0f;   // c: the low-gain cut
    };
    static CaptureGains captureGains(float gain, float taper, float knee, float cut) noexcept;

    // Message thread, before prepare: where the amp's latency is published each block (the
    // processor's latency report), and the flag raised when it changed, for the message thread
    // to pass it on to the host. Either may stay null.
    void setLatencyTarget(std::atomic<int>* target, std::atomic<bool>* changedFlag) noexcept
    {
        latencyTarget = target;
        latencyChanged = changedFlag;
    }
    // Message thread, before prepare: the raw values of the amp tap and cabinet impedance
    // choices ("ampTap", "cabOhms"), which the parameter-slot table does not carry. Null
    // when the layout lacks them: the load then counts as matched.
    void setLoadChoices(const std::atomic<float>* ampTap, const std::atomic<float>* cabOhms) noexcept
    {
        tapValue = ampTap;
        cabOhmsValue = cabOhms;
    }
    // Audio thread: the latency of the amp in force at the last block (tests, and the BASS MODE
    // recombination, which delays the low band by it).
    int ampLatency() const noexcept { return lastLatency; }
    // After prepare, before the first block (the preparing thread): the latency that block
    // will publish, from the amp its selection puts in force.
    int latencyAtStart() const noexcept;
    // Audio thread, for tests: the voicing model and the oversampling index in force.
    const dsp::AmpVoicing& builtinVoicing() const noexcept { return voicing; }
    int oversamplingIndex() const noexcept { return osIndex; }
    const VirivuBxPath& virivuBx() const noexcept { return virivu; }

private:
    // Audio thread: the parts of process(), in the order it calls them.
    void updateBassMode(int n) noexcept;
    void followOnSwitch(bool on) noexcept;
    bool followSelection(bool on) noexcept; // true while the switching fade is to go down
    void handOverPending() noexcept;
    // The amp in force on x; returns the output gain its output ramp heads for.
    float playAmpInForce(float* x, int n, bool swapAllowed, bool captureLoaded) noexcept;
    float playCapture(float* x, int n, bool swapAllowed, float outputGainLinear) noexcept;
    float playFactoryAmp(float* x, int n, bool swapAllowed, float outputGainLinear) noexcept;
    float playVoicing(float* x, int n, float outputGainLinear, int voiceModel) noexcept;
    float playRovavurad(float* x, int n, bool swapAllowed) noexcept;
    // The ROVAVURAD channel (0..4) wanted this block; -1 when ROVAVURAD is off or no channel
    // can play yet.
    int selectRovavurad() const noexcept;
    void followBassLink() noexcept;
    void readKnobs() noexcept;
    void followOversampling() noexcept;
    float impedance(int n) noexcept;
    float impedanceTarget() const noexcept;
    int latencyInForce(bool captureLoaded) const noexcept
    {
        return latencyOf(activeModel, activeRovavurad, captureLoaded);
    }
    int latencyOf(int model, int rovavurad, bool captureLoaded) const noexcept;
    void publishLatency(bool captureLoaded) noexcept;
    void applyDazuVoicing(float* x, int n) noexcept;
    void rampOutput(float* x, int n, float gain, bool swapAllowed, bool captureLoaded) noexcept;
    void applySwitchingFade(float* x, int n, bool on, bool fadeDown) noexcept;
    void finishSwitching(bool on) noexcept;
    void guardNonFinite(float* x, int n) noexcept;

    // Audio thread (clearResetList also at prepare): a change of amp, and what it shares with
    // an amp switched back on.
    void commitChange(int model, int rovavurad) noexcept;
    // The captures an amp leaves behind, when it is changed or switched off, still hold what
    // they played last and would play it again on their return: each is fed silence from the
    // next block on until it rests, one capture a block. Index: factory slots 0..3, then the
    // capture slot; -1 for an amp that runs none of them.
    int captureSlotInForce() const noexcept;
    NamSlot& captureSlotAt(int index) noexcept { return index < 4 ? *factory[index] : capture; }
    void settleLeftCaptures(int n, bool swapAllowed, int playing) noexcept;
    void restartFromSilence() noexcept;
    void clearResetList() noexcept;
    static bool zeroNonFinite(float* x, int n) noexcept;

    ChainRenderer& chain;
    NamSlot& capture;
    NamSlot* factory[4];
    const std::atomic<int32_t>& fullRig;

    struct Params
    {
        ParamRef ampOn, ampModel, ampGain, ampMaster, ampOutput, inCal, bassOn;
        ParamRef ampBass, ampMid, ampTreble, ampPresence, ampBright, oversample, qbChannel;
        ParamRef cabBOn, cabBOhms, cabWiring;
        ParamRef anOn, anChannel, anVoicing, bxLink;
    } p;

    // The amps' own DSP (audio thread after prepare).
    dsp::AmpKnobs knobs;
    dsp::AmpVoicing voicing;
    dsp::ToneStack toneStack;
    dsp::BrightStage brightStage;
    dsp::ImpedanceState impedanceState;
    VirivuBxPath virivu;
    float impedanceSmoothed = 1.0f;
    dsp::Biquad inputHighPassLow;    // DOVUDO, 35 Hz
    dsp::Biquad inputHighPassShared; // DAZU and ZOZEROZOVO, 70 Hz
    dsp::Biquad brightPeak;
    bool brightPeakDesigned = false;
    juce::LinearSmoothedValue<float> brightRamp { 0.0f };
    dsp::Biquad dazuVoicing[2];
    double dazuVoicingRate = 0.0;

    // The voicing's oversamplers, 2x and 4x, built at prepare; osIndex 0 off, 1 2x, 2 4x.
    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[2];
    int osIndex = 0;
    int osLatency[3] {};

    std::atomic<int>* latencyTarget = nullptr;
    std::atomic<bool>* latencyChanged = nullptr;
    const std::atomic<float>* tapValue = nullptr;
    const std::atomic<float>* cabOhmsValue = nullptr;
    int lastLatency = 0;

    double rate = 48000.0;
    juce::AudioBuffer<float> dryCopy;
    juce::AudioBuffer<float> settleSilence;
    int settleLeft[5] {}; // samples of silence still owed to each capture slot left behind

    RovavuradModels* rovavuradModels = nullptr;
    const std::atomic<int>* rovavuradCount = nullptr;
    std::unique_ptr<RovavuradRenderer> rovavuradPlayer;
    int activeRovavurad = -1;
    bool bassLink = false;
    float bassLinkLinear = 1.0f;

    int activeModel = -1;
    float switchGain = 1.0f;
    int switchHold = 0;
    bool wasOff = false;
    bool ampBypassed = false;
    bool driveReset = true;
    bool ranLastBlock = false;
    int driveSeenGeneration = -1;
    bool outputReset = true;
    bool outputSeenLoaded = false;
    int outputSeenGeneration = -1;
    juce::LinearSmoothedValue<float> driveRamp { 1.0f };
    juce::LinearSmoothedValue<float> outputRamp { 1.0f };

    float bassMix = 0.0f;
    bool bassActive = false;
};

} // namespace virn
