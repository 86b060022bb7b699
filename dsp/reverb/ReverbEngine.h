#pragma once

#include "dsp/filters/Biquad.h"
#include "dsp/reverb/AirShimmer.h"
#include "dsp/reverb/DownsampledStage.h"
#include "dsp/reverb/FftStage.h"
#include "dsp/reverb/ReverbFdn.h"
#include "dsp/reverb/ReverbRing.h"
#include "dsp/reverb/ReverbSettings.h"
#include "dsp/reverb/ReverbTank.h"
#include "dsp/reverb/SectionEnsemble.h"
#include "dsp/reverb/SpectralFreeze.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <vector>

namespace virn::dsp
{

// What the render loop derives per sample from followers that sit still most of the time,
// with the inputs it was derived from: recomputed only when an input differs (a NaN input
// never matches, so it is recomputed every sample as before). Audio thread.
struct ReverbDerivedValues
{
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();
    float decay = unset, shimmer = unset, shimmerOn = unset, freeze = unset, damp = unset;
    std::int32_t style = -1;
    double rate = 0.0;
    float decayTime = 0.0f, dampCoef = 0.0f;
    float gainDecayTime = unset;
    std::array<float, 8> gainLength { unset, unset, unset, unset, unset, unset, unset, unset };
    std::array<float, 8> lineGain {};
};

// The DARUV EDO reverb: an eight-line feedback delay network shared by HALL, ROOM, PLATE and
// SPRING, the IR type through the framework's convolution, ten shimmer styles made by the
// engine's sections, a spectral freeze pad, sleep on silence and a gated re-entry through a
// replacement engine that takes a new phrase without disturbing the running tail.
//
// The same object also plays the legacy voicing (LegacyReverbEngine) for rigs saved before the
// current reverb: no input gate, no freeze pad, an energy-held freeze and two shimmer styles.
//
// Threads: construction, prepare and postImpulseResponse on the preparing or message thread;
// everything else on the audio thread. processBlock never allocates, frees, locks or waits: the
// replacement engine is built and prepared by prepare, and an impulse response reaches the
// convolution through a hand-off slot that the audio thread empties.
class ReverbEngine
{
public:
    enum class Voicing
    {
        current,
        legacy
    };

    // The convolution loader is the owner's shared one (one background thread per processor
    // pair); without one the engine makes its own.
    explicit ReverbEngine(std::shared_ptr<juce::dsp::ConvolutionMessageQueue> loader = {},
                          Voicing voicing = Voicing::current);
    ~ReverbEngine();
    ReverbEngine(const ReverbEngine&) = delete;
    ReverbEngine& operator=(const ReverbEngine&) = delete;

    // Preparing thread, audio stopped: sizes everything for the rate and a largest block
    // (raised to 32), builds and prepares the replacement engine, ends in the reset state.
    // Allocation failures propagate as std::bad_alloc.
    void prepare(double sampleRate, int maximumBlockSize);

    // Audio thread: processes the block in place (dry plus wet by the settings' mix). Blocks
    // longer than the prepared size are taken in pieces; a block without channels is left alone.
    void processBlock(float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept;

    // Audio thread: clears the running state (next block starts from silence), keeping the
    // settings followers, the latched algorithm, the IR and the replacement.
    void reset() noexcept;
    void resetSections() noexcept;

    // Audio thread: fades the network input back in over 50 ms (a restart of the stage).
    void restartInputRamp() noexcept;

    // Audio thread: makes this engine sound like `other` from the next sample on (both
    // prepared alike). Copies only the signal memory either engine has used since it was
    // last cleared, so a hand-over fits a short block.
    void copyStateFrom(const ReverbEngine& other) noexcept;

    void configureShimmerTanks() noexcept;
    void configureStyleSixSection() noexcept;

    // Message thread: hands a loaded impulse response (one or two channels) to the audio
    // thread, which passes it to the convolution at its next block; irReady is set at once.
    // A response still waiting is replaced.
    void postImpulseResponse(juce::AudioBuffer<float>&& ir, double irSampleRate, bool stereo);

    // Written by the owner before every block (audio thread).
    float inputTrim = 1.0f;
    float balanceWidth = 0.0f;

    // Any thread: an IR is in the convolution (message thread writes).
    std::atomic<bool> irReady { false };

    // Running statistics of the network (audio thread writes; readers synchronise).
    float peakLevel = 0.0f;
    std::int32_t clipCount = 0;
    std::int32_t guardResetCount = 0;
    float overloadRatio = 0.0f;

    // Any thread, for tests and tools.
    double preparedRate() const noexcept { return sampleRate; }
    int preparedBlockSize() const noexcept { return blockSize; }
    bool isIdle() const noexcept { return idle; }
    bool isArmed() const noexcept { return armed; }
    bool handOverRunning() const noexcept { return handoverActive; }
    bool hasReplacement() const noexcept { return replacement != nullptr; }
    int replacementBlockSize() const noexcept { return replacement != nullptr ? replacement->blockSize : 0; }
    int latchedType() const noexcept { return latchedAlgorithm; }
    bool freezePadSounding() const noexcept { return freeze.padActive; }
    float fadeGainValue() const noexcept { return fadeGain; }
    int counts(int which) const noexcept;
    // Bytes of sample storage held by this engine (its replacement not included).
    std::size_t memoryBytes() const noexcept;

    // The shimmer sections: the large parts of the engine that only some styles play. A
    // state copy and a clear touch only those a style has used; an engine on demand holds
    // only those asked for.
    enum Section : std::uint32_t
    {
        secFft = 1u << 0,
        secTankA = 1u << 1,
        secEnsembleA = 1u << 2,
        secTankC = 1u << 3,
        secEnsembleB = 1u << 4,
        secFdnA = 1u << 5,
        secFdnB = 1u << 6,
        secFdnC = 1u << 7,
        secAirA = 1u << 8,
        secAirB = 1u << 9,
        secPad = 1u << 10,
    };

    // The sections a shimmer style plays in a voicing (an unknown style plays none).
    static std::uint32_t sectionsForStyle(int style, Voicing voicing) noexcept;
    // Every section a voicing can play.
    static std::uint32_t sectionsOfVoicing(Voicing voicing) noexcept;

    // Before the first prepare, off the audio thread: from now on the engine makes only the
    // sections asked for through provideSections. An engine left as built makes them all.
    void makeSectionsOnDemand() noexcept { sectionsOnDemand = true; }

    // Off the audio thread (the owner's parameter push): makes sure the sections `wanted` exist.
    // Before the first prepare it only notes them; afterwards the missing ones are built and
    // prepared here and handed to the audio thread, which puts them in place (for the
    // replacement too) at its next block. Until then a style whose sections are missing plays
    // the core alone. Sections once made stay until the engine goes. A failed allocation
    // leaves the sections missing.
    void provideSections(std::uint32_t wanted);

    // The sections in place (audio thread; readers synchronise), for tests and tools.
    std::uint32_t sectionsInPlace() const noexcept { return allocatedSections; }

private:
    // The storage of the shimmer sections, in the engine and on its way to it.
    struct Sections
    {
        Sections();
        FftStage fftStage;
        ReverbTank tankA;
        SectionEnsemble ensembleA;
        ReverbTank tankC;
        SectionEnsemble ensembleB;
        ReverbFdn fdnA, fdnB, fdnC;
        AirShimmer airA, airB;
        DownsampledStage downsampledStage;
    };
    struct SectionKit;
    static constexpr int kRetiredKits = 4;

    static void prepareSections(Sections& s, std::uint32_t mask, double rate);
    // Audio thread: swaps in the kit's sections this engine lacks and configures them.
    void installSections(Sections& from, std::uint32_t mask) noexcept;
    void configureArrivedSections(std::uint32_t arrived) noexcept;
    void takePendingSections() noexcept;
    void freeRetiredKits() noexcept; // under kitLock
    bool hasSections(std::uint32_t mask) const noexcept { return (allocatedSections & mask) == mask; }

    struct Allpass
    {
        ReverbRing ring;
        int length = 100;
        float coefficient = 0.6f;
        float process(float x) noexcept
        {
            const float y = ring[ring.writeIndex - length];
            const float v = x + coefficient * y;
            ring.write(v);
            return y - coefficient * v;
        }
    };

    // The render path's scalar state: copied whole by a state copy.
    struct RenderState
    {
        float normalisationGainTarget = 1.0f;
        float normalisationGain = 1.0f;
        float wetGain = 1.0f;
        std::array<float, 2> irToneState {};
        std::array<float, 8> lineLength {};
        std::array<float, 8> targetLineLength {};
        std::array<float, 8> lineState {};
        Biquad fixedHighPass[2], wetHighPass[2], wetLowPass[2];
        float lastHighPassHz = 0.0f, lastLowPassHz = 0.0f, highPassAmount = 0.0f, lowPassAmount = 0.0f;
        std::array<float, 2> lowShelfState {};
        float lowGain = 0.0f;
        Biquad prefilters[3];
        std::array<float, 2> layerOut {};
        bool layerActive = false;
        float tankEnv = 0.0f, tankPeak = 0.0f, tankGate = 1.0f;
        std::int32_t tankQuietCount = 0;
        float tankEnvCoef = 0.0f, tankPeakFallCoef = 0.0f, tankGateFallCoef = 0.0f, tankGateRiseCoef = 0.0f;
        float classicFast = 0.0f, classicSlow = 0.0f, classicPeak = 0.0f, classicSustain = 0.0f, classicGain = 0.08f,
              classicSince = 1.0e9f, classicLevel = 0.0f;
        std::array<float, 2> classicShelf {};
        float classicLift = 1.0f, classicActive = 0.0f;
        std::int32_t classicHold = 0;
        float classicFastCoef = 0.0f, classicSlowCoef = 0.0f, classicGainRiseCoef = 0.0f, classicFallCoef = 0.0f,
              classicShelfCoef = 0.0f, classicLevelRiseCoef = 0.0f, classicLevelFallCoef = 0.0f,
              classicLiftRiseCoef = 0.0f;
        std::int32_t shimmerStyleLatch = 0;
        // A new shimmer style while the layer sounds: the layer's return fades out, the style
        // changes at its silence and the return fades back in, the core moving from the old
        // style's share to the new one's; cutting a sounding layer at once is a click.
        std::int32_t pendingStyle = 0, styleFadeDirection = 0;
        float styleFade = 1.0f, styleScaleFrom = 1.0f;
        float smoothedShimmerOn = 0.0f, shimmerFadeIn = 0.0f;
        std::int32_t latchedAlgorithm = -1, pendingAlgorithm = -1;
        float latchedSize = -1.0f;
        float smoothedDecay = 2.4f, smoothedPreDelayMs = 20.0f, smoothedMix = 0.0f, smoothedDamp = 0.4f,
              smoothedMod = 0.15f, smoothedFreeze = 0.0f, smoothedShimmer = 0.5f, fadeGain = 1.0f;
        std::int32_t fadeDirection = 0;
        bool configured = false;
        float smoothedInputTrim = 1.0f;
        std::array<float, 2> inputEnvelope {};
        float sumEnvelope = 0.0f, inputFollowerCoef = 0.0f;
        float smoothedBalanceWidth = 0.0f;
        std::array<float, 2> inputEnergy {};
        float energyPeak = 0.0f, balance = 0.0f, smoothedBalance = 0.0f;
        std::int32_t runawaySamples = 0, overloadBlocks = 0, lastClipCount = 0;
        float wetPeak = 0.0f;
        float reentryRamp = 1.0f, reentryStep = 0.0f;
        std::array<double, 8> lfoPhase { 0.0, 0.13, 0.27, 0.41, 0.55, 0.69, 0.83, 0.97 };
        // Legacy freeze hold.
        float freezeEnergy = 0.0f, freezeReference = 0.0f, freezeGainCorrection = 1.0f;
        std::int32_t frozenSamples = 0;
        std::uint32_t usedSections = 0; // sections run or configured since they were last cleared
    };

    // The freeze pad's control state (part of a state copy only while either pad sounds).
    struct FreezeControl
    {
        std::int32_t analysisIndex = 0, analysisHop = 0, synthesisHop = 0, captureCountdown = -1;
        bool padActive = false, captured = false;
        float padFade = 0.0f, padTarget = 0.0f;
    };

    // One block's per-block values of the render path.
    struct BlockCoefficients;

    void processPiece(float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept;
    void handOverBlock(float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept;
    void sleepCount(float* const* channels, int numChannels, int numSamples) noexcept;
    void finishHandOver() noexcept;
    void takePendingImpulseResponse() noexcept;

    void render(float* const* channels, int numChannels, int numSamples, const ReverbSettings& s) noexcept;
    void blockSetUp(const ReverbSettings& s, float* const* channels, int numChannels, int numSamples,
                    BlockCoefficients& k) noexcept;
    void latchTables(int algorithm, float size, bool withDiffusers) noexcept;
    void styleChange(int style) noexcept;
    void requestStyle(int style, bool layerMaySound) noexcept;
    void stepStyleFade(float step) noexcept;
    void endOfBlockGuard(int numSamples, float largestLineInput, bool networkInputNonFinite) noexcept;
    float shimmerBeforeSpring(float x, double preDelaySamples, const BlockCoefficients& k) noexcept;
    float shimmerStyles(float x, const BlockCoefficients& k) noexcept;
    void classicStyle(float xf, float amount) noexcept;
    void tankStyle(float xf, float amount, bool withEnsemble, bool withPad) noexcept;
    void airPlate(AirShimmer& air, float x) noexcept;
    float coreScale(int style, float on) const noexcept;
    void shimmerReturn(float& outL, float& outR, const BlockCoefficients& k) noexcept;
    void freezePad(float wetL, float wetR, bool freezeOn, float& padL, float& padR) noexcept;
    void analysisFrame() noexcept;
    float filterPrefilters(float x) noexcept;
    void layerCheck(bool zero) noexcept;
    void resetUsedSections(std::uint32_t which) noexcept;
    void clearCore() noexcept;

    const Voicing voicing;
    std::shared_ptr<juce::dsp::ConvolutionMessageQueue> loaderHolder; // outlives irConvolution
    bool idle = false;
    std::int32_t silentSamples = 0;
    juce::dsp::Convolution irConvolution;
    juce::AudioBuffer<float> workBuffer;
    bool workSilent = false;
    std::int32_t blockSize = 512;
    double sampleRate = 48000.0;
    ReverbRing preDelayRing;
    std::array<ReverbRing, 8> coreLines;
    std::array<Allpass, 10> coreDiffusers;
    RenderState st;
    ReverbDerivedValues derived;
    Sections sections;
    FftStage& fftStage = sections.fftStage;
    ReverbTank& tankA = sections.tankA;
    SectionEnsemble& ensembleA = sections.ensembleA;
    ReverbTank& tankC = sections.tankC;
    SectionEnsemble& ensembleB = sections.ensembleB;
    ReverbFdn& fdnA = sections.fdnA;
    ReverbFdn& fdnB = sections.fdnB;
    ReverbFdn& fdnC = sections.fdnC;
    AirShimmer& airA = sections.airA;
    AirShimmer& airB = sections.airB;
    DownsampledStage& downsampledStage = sections.downsampledStage;

    // Sections on demand. allocatedSections is what this engine holds (written by prepare and
    // by the audio thread's install); the rest is the preparing side's, under kitLock.
    bool sectionsOnDemand = false;
    bool preparedOnce = false;
    std::uint32_t allocatedSections = 0;
    std::uint32_t wantedSections = 0;
    std::uint32_t requestedSections = 0; // held, or on the way in the pending kit
    std::mutex kitLock;
    std::atomic<SectionKit*> pendingKit { nullptr };
    std::array<std::atomic<SectionKit*>, kRetiredKits> retiredKits {};

    // Gate and hand-over.
    std::int32_t releaseSamples = 24000, sustainSamples = 4800, holdSamples = 384, fadeSamples = 960;
    std::int32_t silenceRun = 0, activeRun = 0, holdCount = 0, fadePosition = 0;
    bool armed = true, heardInput = false, isReplacement = false, handoverActive = false;
    std::unique_ptr<ReverbEngine> replacement;
    juce::AudioBuffer<float> replacementInput;
    std::vector<std::uint8_t> inputActiveFlags;

    SpectralFreeze spectralFreeze;
    FreezeControl freeze;

    // The last response posted, conditioned, at its file's rate; taken to the engine's rate
    // here, band-limited, whenever that rate changes (off the audio thread, under irSourceLock).
    std::mutex irSourceLock;
    juce::AudioBuffer<float> irSource;
    double irSourceRate = 0.0;
    bool irSourceStereo = false;
    double irTargetRate = 48000.0;
    void postAtEngineRate(const juce::AudioBuffer<float>& ir, double irSampleRate, bool stereo, double engineRate);
    static juce::AudioBuffer<float> atEngineRate(const juce::AudioBuffer<float>& ir, double irSampleRate,
                                                 double engineRate, double& rateOut);

    // The impulse response on its way to the convolution: 0 empty, 1 waiting, 2 being taken.
    juce::AudioBuffer<float> pendingIr;
    double pendingIrRate = 48000.0;
    bool pendingIrStereo = false;
    std::atomic<int> pendingIrFlag { 0 };

    // Short names the render path uses for the scalar state.
    float& fadeGain = st.fadeGain;
    std::int32_t& latchedAlgorithm = st.latchedAlgorithm;
};

} // namespace virn::dsp
