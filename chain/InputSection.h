#pragma once

#include "dsp/dynamics/InputGate.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

namespace virn
{

// The interface set-up panel's "PLAY FOR 5 SECONDS" measurement: 250 windows of 20 ms of
// the chosen mono input, their peaks stored for calibration.
struct InputLevelCapture
{
    static constexpr int maxEntries = 1024;

    std::atomic<bool> armed { false };        // set by the panel, cleared here when done
    std::atomic<bool> resetRequest { false }; // set by the panel, consumed here
    std::atomic<int> entries { 0 };
    int stopCount = 250;
    float windowPeak = 0.0f;
    int windowCount = 0;
    int windowLength = 960;
    float peaks[maxEntries] = {};
};

// The values the input section reads for one sub-block.
struct InputSettings
{
    float inGainDb = 0.0f;       // `inGain`
    float capTrimDb = 0.0f;      // rig "capTrim" (chain A only; 0 on chain B)
    float inputTrimDb = 0.0f;    // the interface input trim (0 on chain B)
    bool tunerOn = false;        // `tunerOn`
    bool gateOn = false;         // `gateOn`
    bool gateTrack = false;      // `gateTrack`
    float gateThreshDb = -70.0f; // `gateThresh`
    bool outputSilent = false;   // the output fade is at 0 and not fading out: gate snaps
};

// The start of the chain stage, mono and in place: input channel choice, level capture,
// input trim and gain, the clean copy and tuner feed, and the input gate in its crossfade.
// Audio thread except prepare and the atomics named for other threads.
class InputSection
{
public:
    // The tuner reads up to four times its 8192-sample window (above 192 kHz), and a read needs
    // room beside it for the blocks written while it copies.
    static constexpr int tunerRingSize = 65536;

    void prepare(double sampleRate, int maxSubBlock, float inputTrimDb);

    // Normal pass: fills `work` (n samples) from the host input and conditions it.
    // `gateFade` is the gate's entry of the stage fade table; `dry` holds n samples.
    void processNormal(const juce::AudioBuffer<float>& input, int startSample, int numInputs, float* work, int n,
                       const InputSettings& s, float& gateFade, float fadeStep, float* dry) noexcept;

    // KEYS pedal pass: the mono input is the KEYS copy; only the clean copy and tuner run.
    void processKeysPass(const float* keysLeft, const float* keysRight, float* work, int n,
                         const InputSettings& s) noexcept;

    // KEYS fully on without the pedals, where no pass takes the keyboard in: the keyboard's mono
    // becomes the clean copy, so that what follows the played note after the KEYS path
    // (VOICELAB's pitch detector) hears the keyboard as it does through the pedal pass.
    void keysAsCleanInput(const float* keysLeft, const float* keysRight, int n) noexcept;

    // A pass of the chain on silence that nobody hears: `work` and the clean copy fall silent,
    // while the gate, the tuner feed and the level capture keep what they had.
    void rest(float* work, int n) noexcept;

    // Chain reset: the gate's running state back to prepared, its learned floors kept.
    void resetChain(double sampleRate) noexcept { gate.resetChain(sampleRate); }

    // Audio thread: the chain comes back from silence while the input plays on; the input
    // rises from nothing over `seconds` instead of stepping into the amp mid-note.
    void fadeInFromSilence(double seconds) noexcept;

    const float* cleanInputData() const noexcept { return cleanInput.getReadPointer(0); }
    int inputMode() const noexcept { return mode; }
    float mixWeight() const noexcept { return inputMixWeight; }

    InputLevelCapture levelCapture;
    std::atomic<float> inputTrimGainShown { 1.0f };
    float gateMeterGain = 1.0f;
    dsp::InputGate gate;
    // The newest `count` (at most the ring size) tuner samples, oldest first. Any thread; never
    // waits on the audio thread: it copies again, a few times at most, while the writer overtook
    // the oldest samples it was copying, and returns false when the copy it leaves may mix blocks.
    bool copyTunerSamples(float* dest, int count) const noexcept;

private:
    void chooseInput(const juce::AudioBuffer<float>& input, int startSample, int numInputs, float* work,
                     int n) noexcept;
    void captureLevels(const float* work, int n) noexcept;
    void copyCleanAndFeedTuner(const float* work, int n, bool tunerOn) noexcept;

    double rate = 48000.0;
    float inputPeakHold[2] = {};
    float inputMixWeight = 1.0f;
    int mode = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> inputTrim { 1.0f };
    juce::LinearSmoothedValue<float> inputGain { 1.0f };
    float returnGain = 1.0f; // the rise after fadeInFromSilence, 1 when none runs
    float returnStep = 0.0f;
    juce::AudioBuffer<float> cleanInput;

    // The tuner feed, written by the audio thread only. A reader on another thread copies while
    // the next blocks land, so every sample is an atomic of its own (relaxed: the counts order
    // them). tunerClaimed moves before a block's samples are written, tunerWritten after them;
    // both count every sample ever written, so a reader can tell how far the writer went.
    std::atomic<float> tunerRing[tunerRingSize] {};
    mutable std::atomic<uint32_t> tunerClaimed { 0 }; // readers add 0 to it to order their copy
    std::atomic<uint32_t> tunerWritten { 0 };
    static_assert(std::atomic<float>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free,
                  "the audio thread may not take a lock to feed the tuner");
};

} // namespace virn
