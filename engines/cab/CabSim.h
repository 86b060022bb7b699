#pragma once

#include "dsp/filters/Biquad.h"
#include "engines/cab/CabIrFile.h"
#include "engines/cab/ConvolutionSlot.h"
#include "engines/cab/MicTone.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace virn
{

// Per-block mix settings of the two mics (built by the cab stage from the parameters).
struct MicMixSettings
{
    float pan[2] { -1.0f, 1.0f };
    bool invert[2] { false, false };
    float alignMs[2] { 0.0f, 0.0f };    // manual offset, clamped to +-2 ms
    float distanceMs[2] { 0.0f, 0.0f }; // mic distance as sound travel time
    bool timeAligned = true;            // false: the distance difference becomes a delay
};

// What one block of the cabinet plays (built by a cab stage from its parameters): each mic's
// switch, level, position and IR choice, the blend between the two mics, and how they mix.
struct CabBlockSettings
{
    bool micOn[2] { false, false };
    float levelDb[2] { 0.0f, 0.0f };
    float position[2] { 0.0f, 0.0f };
    bool useUserIr[2] { false, false };
    float blend = 0.0f;  // 0 mic 1 alone, 0.5 both at full level, 1 mic 2 alone
    bool stereo = false; // the mics panned to stereo, when process() is given a right channel
    MicMixSettings mix;
};

// One speaker cabinet recorded with two mics. Each mic plays its built-in IR (synthesised
// from the cab type and mic model) or a user IR from a file, with its tone (speaker swap,
// load, distance, EQ, angle) baked in off the audio thread; process() convolves, shelves,
// levels, inverts, aligns and mixes the mics to mono or to stereo.
//
// Threads: process() on the audio thread, lock- and allocation-free. prepare() on the
// message or host thread, never concurrent with process(). The setters, IR loading and
// auto-align on the message thread. The tone thread bakes and installs tones.
class CabSim
{
public:
    using Slot = ConvolutionSlot;

    // The four slots' engines share loader; the processor hands one loader to the cabinets
    // that its audio thread runs (chain A's and chain B's). Without one the cabinet makes its
    // own, so that cabinets run on different threads never share a loader.
    explicit CabSim(std::shared_ptr<ConvolutionQueue> loader = {});
    ~CabSim();

    CabSim(const CabSim&) = delete;
    CabSim& operator=(const CabSim&) = delete;

    void prepare(double sampleRate, int maxBlock);

    // Processes one block in place on left; writes right when it is not null.
    void process(float* left, float* right, int numSamples, const CabBlockSettings& settings) noexcept;

    // Audio thread: clears every signal memory (convolution history, shelves, alignment
    // rings, stereo crossover and balance) after non-finite audio; IRs and settings stay.
    void resetSignal() noexcept;

    // Message thread. error is empty on success, else the message to show.
    void loadIrFile(juce::String& error, int mic, const juce::File& file);
    // The same with the IR already read (readAndConditionCabIr); error is the read's when it failed.
    void installIr(juce::String& error, int mic, ReadCabIr& read);
    void clearIr(int mic);

    void setCabType(int type);
    void setMicTone(int mic, const MicTone& tone);
    void setMicVoice(int mic, int model);

    // The caller holds cabLock (and sets autoAlignOn under it first).
    void autoAlign();

    static juce::AudioBuffer<float> bakeTone(const juce::AudioBuffer<float>& ir, double sampleRate,
                                             const MicTone& tone);
    static void applySpeaker(std::vector<double>& ir, double sampleRate, int from, int to);

    // Read by others.
    IrInfo getIrInfo(int mic) const;
    bool isSwapping() const noexcept; // any slot in a hand-over (cab log)
    // The tone thread has a request it can bake now, or is baking one: nothing it waits for
    // needs the audio to go on. An offline render waits for it between blocks.
    bool hasToneWorkAtHand() const noexcept;
    bool consumeIrChanged() noexcept { return irChanged.exchange(false); }
    int micVoiceOf(int mic) const noexcept { return micVoice[mic].load(); }
    int builtCabType(int mic) const;
    double getSampleRate() const noexcept { return sampleRate; }
    Slot& slot(int index) noexcept { return *slots[index]; }
    const Slot& slot(int index) const noexcept { return *slots[index]; }
    const ConvolutionQueue& convolutionLoader() const noexcept { return *loader; }

    juce::CriticalSection cabLock; // every change of IRs, engines and tones
    std::atomic<bool> hasUserIr[2] { false, false };
    std::atomic<bool> autoAlignOn { true };
    std::atomic<float> alignMs { 0.0f };
    std::atomic<int> toneRebuilds { 0 };
    std::atomic<int> shortBlocks { 0 };
    bool lowsFromMic1 = false; // written by the cab stage before process()

private:
    class ToneThread;
    friend class ToneThread;
    friend bool applyMicSettings(CabSim&, int, bool, juce::AudioBuffer<float>&);

    struct Section
    {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0, s1 = 0, s2 = 0;
        float process(float x) noexcept
        {
            const float y = b0 * x + s1;
            s1 = b1 * x - a1 * y + s2;
            s2 = b2 * x - a2 * y;
            return y;
        }
    };
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void buildCabIr(int mic, int type);
    void refreshUserIr(int mic, bool viaHandOver);
    void designPositionShelf(int mic, float position) noexcept;
    void startToneThread();
    void tonePass();
    int modelOf(int mic) const noexcept;
    MicTone toneForBuiltIn(int mic) const;

    // Tone requests.
    std::unique_ptr<ToneThread> toneThread;
    std::once_flag toneThreadStarted; // tone requests come from the message thread and the host's
    juce::SpinLock toneLock;
    MicTone requestedTone[2];
    MicTone bakedTone[2];
    std::atomic<bool> toneDirty { false };
    // Where the tone thread is: 0 asleep or done, 1 holding a request while the slots finish a
    // hand-over, 2 baking. Set before toneDirty is taken, so that a request is always seen.
    std::atomic<int> tonePhase { 0 };
    float userIrProximity[2] { -1.0f, -1.0f };
    std::atomic<int> micVoice[2] { -1, -1 };

    // Impulse responses.
    juce::AudioBuffer<float> builtInIr[2];
    std::atomic<float> builtInIrGain[2] { 1.0f, 1.0f };
    double builtIrRate = 0.0;
    std::atomic<int> cabType[2] { -1, -1 }; // written under cabLock; read without it to skip no-ops
    int builtVoice[2] { -1, -1 };
    bool rebuildingVoice = false;
    juce::AudioBuffer<float> userIr[2];
    double userIrRate[2] { 0.0, 0.0 };
    std::atomic<float> userIrGain[2] { 1.0f, 1.0f }; // the gain the audio thread applies
    float userIrTrueGain[2] { 1.0f, 1.0f };          // the loaded IR's own normalisation gain
    IrInfo irInfo[2];
    mutable juce::SpinLock irInfoLock;
    std::shared_ptr<ConvolutionQueue> loader;
    std::unique_ptr<Slot> slots[4]; // built-in mic 1, built-in mic 2, user mic 1, user mic 2
    std::atomic<bool> irChanged { false };

    // Processing state.
    double sampleRate = 48000.0;
    int maxBlock = 512;
    dsp::Biquad positionShelf[2];
    float lastPositionDesigned[2] { -1.0f, -1.0f };
    float positionSmoothed[2] { -1.0f, -1.0f };
    bool builtInResting[2] { false, false }; // audio thread: a built-in slot skipped under its user IR
    bool micResting[2] { false, false };     // audio thread: a mic left off, its slots unfed
    Ramp stereoAmount, blendWeight[2], userIrMix[2], userIrGainRamp[2], micGain[2], panLeft[2], panRight[2],
        polarity[2], alignDelay[2];
    std::vector<float> alignRing[2];
    int alignWrite[2] { 0, 0 };
    bool alignRingDirty[2] { false, false };
    juce::AudioBuffer<float> work;
    juce::AudioBuffer<float> userScratch;
    Section lowLowPass[4], midHighPass[4], sideHighPass[4];
    int crossoverSections = 2;
    float powerLeft = 0.0f, powerRight = 0.0f, balance = 1.0f;
    int alignLag = 0;
    bool mic2InstallsAtOnce = false; // under cabLock: mic 2's first IR skips the hand-over
};

// The finished IR of a mic for the processor's IR services: the user IR (when preferred and
// loaded) or the built-in one, with its tone baked in, its gain applied and resampled to
// the cabinet's rate. False when the mic has no IR. Any thread but the audio thread.
bool applyMicSettings(CabSim& cab, int mic, bool preferUserIr, juce::AudioBuffer<float>& out);

} // namespace virn
