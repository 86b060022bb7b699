#pragma once

#include "engines/capture/CaptureInfo.h"
#include "engines/capture/CaptureModel.h"
#include "engines/capture/CaptureProbes.h"
#include "engines/capture/HissLimiter.h"
#include "engines/capture/WhistleTracker.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

namespace virn
{

// One place in a chain where a neural capture plays (amp capture, pedal captures, built-in
// amps, amp-family models). Models are built, swapped in and freed without the audio thread
// ever allocating, freeing or waiting: a capture is prepared on the calling thread, installed
// as `pending`, taken over by the audio thread when it gets `busyLock` at the first try, and
// the model it replaces waits in `retired` until the message side frees it.
class NamSlot
{
public:
    // A capture prepared off the audio thread, waiting to be installed (or dropped).
    struct Prepared
    {
        juce::String error; // empty on success, else the message for the user
        CaptureInfo info;   // filled on success
        std::unique_ptr<CaptureModel> model;
        double preparedRate = 0.0;
        int preparedBlock = 0;
    };

    static constexpr int kRetireSlots = 8;
    // The largest file read as a capture. Real captures are a few megabytes at most; this is
    // what a rig may carry inside it. A larger file named .nam is refused before it is read:
    // parsing one of hundreds of megabytes takes seconds and gigabytes.
    static constexpr juce::int64 kMaxCaptureFileBytes = juce::int64(64) * 1024 * 1024;

    NamSlot();
    ~NamSlot();
    NamSlot(const NamSlot&) = delete;
    NamSlot& operator=(const NamSlot&) = delete;

    // --- message side (message thread or a loader thread) ---

    // Prepares and installs a capture file; error is empty on success. On failure the slot
    // keeps playing what it played.
    void loadCapture(juce::String& error, const juce::File& file);

    // Any thread but the audio thread. Reads and checks the file, builds, tests and probes the
    // model; never touches the slot's models.
    void prepareCapture(Prepared& out, const juce::File& file) const;

    // Installs a prepared record's model as pending; error as for loadCapture.
    void installPrepared(juce::String& error, Prepared& p);

    // Empties the slot: the next take-over retires the active model.
    void clear();

    // Latency of the model that will play next (the waiting one, else the active one), 0 when
    // the slot is empty. Any thread but the audio thread; right after prepare, when the models
    // wait to be taken over at the new rate, it is already theirs.
    int upcomingLatency() const;

    // Frees the retired models. Message thread (guard timer, installs, clears).
    void freeRetired();

    // Plays slimmable captures at their smallest (true) or full size. The new size is built
    // and warmed up here, off the audio thread; the audio thread only swaps it in.
    void setLite(bool lite);

    // Fits a model to the slot's rate, block, lite and oversampling request (allocates).
    void prepareModel(CaptureModel& m) const;

    // Message thread or a loader thread: the display record (strings included). Not for the
    // audio thread: overwriting `out` may drop the last reference to its old strings there;
    // the audio thread reads tryCopyCaptureFlags and the published atomics instead.
    void copyCaptureInfo(CaptureInfo& out) const;

    // Host preparation, never the audio thread: adapts the slot and its models.
    void prepare(double sampleRate, int maxBlockSize);

    // --- audio side ---

    // Audio thread. Takes a waiting model over (and applies a waiting lite change) when the
    // busy lock is free at the first try and a retire entry is free; returns whether the lock
    // was had. Never waits, never frees.
    bool tryTakeOver() noexcept;

    // Audio thread. Runs one mono block in place. swapAllowed lets a waiting model, lite change
    // and oversampling change take effect in this block.
    void process(float* samples, int numSamples, bool swapAllowed) noexcept;

    // Audio thread, with busyLock held: applies `lite` to the active model.
    void applyLiteToActive() noexcept;

    // Audio thread, with busyLock held: copies the active model's values into the published
    // fields.
    void publishState() noexcept;

    // Audio thread: make-up gain at a drive, from the published probe values.
    float makeupGainDb(float driveDb) const noexcept;

    // Any thread, the audio thread included: flags and numbers of the record, no strings.
    // Tries the record's lock once and returns false (out unchanged) when it is busy.
    bool tryCopyCaptureFlags(CaptureFlags& out) const noexcept;

    // --- state (threads as documented per field) ---

    int32_t generation = 0; // take-overs so far; under busyLock
    CaptureModel* active = nullptr;
    CaptureModel* pending = nullptr;
    CaptureModel* retired[kRetireSlots] {};
    mutable juce::SpinLock busyLock;
    mutable juce::SpinLock infoLock;

    std::atomic<bool> hasCapture { false };
    std::atomic<bool> swapPending { false };
    std::atomic<bool> modelLoaded { false };
    std::atomic<bool> activeFullRig { false };
    std::atomic<bool> inputLevelKnown { false };
    std::atomic<bool> lite { false };
    std::atomic<bool> liteApplyPending { false };
    int32_t installCount = 0; // under busyLock
    int32_t sizingActive = 0; // under busyLock: a size of the playing model is readied outside the lock
    int32_t maxExtraInstances = 3;
    std::atomic<int32_t> modelOversampling { 4 };
    std::atomic<bool> modelOversamplingChanged { false };
    std::atomic<bool> modelOversamplingActive { false };
    std::atomic<float> loudnessGain { 1.0f };
    std::atomic<float> inputLevelDbu { 0.0f };
    std::atomic<float> makeupDb[kMakeupPoints] {};
    bool gainProbeEnabled = false;
    std::atomic<float> saturationDb[kSaturationPoints] {};
    std::atomic<bool> hasSaturation { false };
    bool noiseGuardsEnabled = false;
    std::atomic<int32_t> latencySamples { 0 };
    std::atomic<bool> fullRig { false };
    std::atomic<bool> cabInName { false };
    std::atomic<bool> activeCabInName { false };
    std::atomic<bool> activeRozireVoice { false }; // the active capture is a ROZIZA Rozire
    // Written by prepare; read by preparations on any thread.
    std::atomic<double> sampleRate { 48000.0 };
    std::atomic<int32_t> maxBlock { 512 };

    // Processing state, touched under busyLock.
    float driveDb = 0.0f;               // written by the caller before each process
    float hissAutoCutoffHz = 0.0f;      // published per block
    float hissCutoffOverrideHz = -1.0f; // negative none, 0 off, above 0 that cutoff
    bool preLowPassOn = false;
    float preLowPass[5] { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f }; // b0, b1, b2, a1, a2
    float preLowPassState[2] {};
    // Only a slot that holds a capture has one (its buffers are large): made off the audio
    // thread when a capture is installed or the slot is prepared, and swapped in under busyLock.
    std::unique_ptr<WhistleTracker> whistle;
    HissLimiter hiss;

private:
    CaptureInfo info; // under infoLock

    // Installs as pending when the slot is still at rate/block; otherwise gives the model back.
    // Off the audio thread: a tracker set up for `rate` when this slot wants one (noise guards on)
    // and has none for that rate yet; otherwise null.
    std::unique_ptr<WhistleTracker> whistleWantedAt(double rate) const;
    std::unique_ptr<CaptureModel> installModel(std::unique_ptr<CaptureModel> model, bool fullRigFlag,
                                               bool cabInNameFlag, double rate, int block);
    void swapLocked() noexcept; // installs the pending model and a pending lite switch, busyLock held
    std::unique_ptr<CaptureModel> buildResized(const CaptureInfo& source, bool toLite) const;
    void prepareCaptureAt(Prepared& out, const juce::File& file, bool toLite, bool runProbes) const;
    void prepareModelAt(CaptureModel& m, double hostRate, int hostBlock, bool toLite) const;
    // Puts a model prepared outside the lock back as pending unless the slot moved on
    // meanwhile; prepares it again while the host's rate or block changed under it.
    void offerPending(std::unique_ptr<CaptureModel> model, int32_t count, bool countsAsInstall);
    void runModel(CaptureModel& m, float* x, int n) noexcept;
};

// The processor can play captures (AVX2 and FMA3). Tests may pretend otherwise: 0 no, 1 yes,
// -1 (default) ask the processor.
bool captureCpuSupported();
void overrideCaptureCpuSupport(int value);

// How many extra model instances preparation may build (VIRN_NAM_OSX, read once).
int extraInstanceLimit();

// Loudness gain that brings a capture to -18 dB, clamped to 0.01..30.
float loudnessGainFor(bool loudnessKnown, double loudness);

} // namespace virn
