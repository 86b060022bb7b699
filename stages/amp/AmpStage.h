#pragma once

#include "chain/ChainStage.h"
#include "engines/capture/NamSlot.h"
#include "params/ParamRef.h"
#include "params/ParameterChoices.h"
#include "stages/cab/CabStage.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace virn
{

class ChainRenderer;

// The amp stage of the chain: picks the amp in force, hands newly loaded amp models to the
// audio thread, plays the amp, ramps its output level and hides every change of amp, model
// and on/off state behind a switching fade (fade out, 15 ms of silence, fade in; amp off
// crossfades to the dry input and then skips the stage).
//
// What plays today:
//   - CAPTURE (AmpModel::capture) with a loaded capture: the user's capture in the capture slot,
//     with its drive taper, low-gain cut, input calibration, published loudness scale,
//     master and output gains and the capture's make-up gain.
//   - CAPTURE without a capture: the guitar passes unprocessed at a quarter of the output gain.
// Not built yet (each passes its signal through unchanged at unity gain, so a rig that
// chooses one still hears its cab and effects):
//   - the factory amps DOVUDO, DAZU, ZOZEROZOVO through their embedded captures, their
//     built-in voicing fall-back and the fixed DAZU voicing;
//   - VIRIVU BX (channels, tone section, bass link) and the ROVAVURAD amp family: the stage
//     never selects a ROVAVURAD channel;
//   - the amp tone stack and the BRIGHT stage around the capture, the input high-passes and
//     their reset list;
//   - the chain latency report (the capture's resampling latency is not announced to the host).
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
    void resetChain() override;

    // CabStage::Context (audio thread, read in the same block after process()).
    int ampModelInForce() const noexcept override { return activeModel; }
    bool captureIsFullRig() const noexcept override;
    bool bassModeActive() const noexcept override { return bassActive; }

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

private:
    // Audio thread: the parts of process(), in the order it calls them.
    void updateBassMode(int n) noexcept;
    void followOnSwitch(bool on) noexcept;
    bool followSelection(bool on) noexcept; // true while the switching fade is to go down
    void handOverPending() noexcept;
    // The amp in force on x; returns the output gain its output ramp heads for.
    float playAmpInForce(float* x, int n, bool swapAllowed, bool captureLoaded) noexcept;
    float playCapture(float* x, int n, bool swapAllowed, float outputGainLinear) noexcept;
    void rampOutput(float* x, int n, float gain, bool swapAllowed, bool captureLoaded) noexcept;
    void applySwitchingFade(float* x, int n, bool on, bool fadeDown) noexcept;
    void finishSwitching(bool on) noexcept;
    void guardNonFinite(float* x, int n) noexcept;

    // Audio thread (clearResetList also at prepare): a change of amp, and what it shares with
    // an amp switched back on.
    void commitChange(int model) noexcept;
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
    } p;

    double rate = 48000.0;
    juce::AudioBuffer<float> dryCopy;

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
