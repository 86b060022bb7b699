#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "chain/ChainRenderer.h"
#include "chain/OctaveBandMeter.h"
#include "dsp/AmpVoicing.h"
#include "dsp/ClassicChorus.h"
#include "dsp/DimensionChorus.h"
#include "dsp/EnsembleChorus.h"
#include "dsp/OctaveBandFilterBank.h"
#include "dsp/OctaveEngine.h"
#include "dsp/PowerOfTwoLine.h"
#include "dsp/PracticePlayer.h"
#include "dsp/RotorEngine.h"
#include "dsp/VoiceLabVoice.h"
#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"
#include "dsp/synth/DavodoEngine.h"
#include "engines/cab/CabMatch.h"
#include "engines/cab/CabSim.h"
#include "engines/cab/MicTone.h"
#include "engines/capture/NamSlot.h"
#include "engines/capture/RovavuradModels.h"
#include "params/ParamSlots.h"
#include "processor/ControlEvent.h"
#include "processor/PlayHeadFollower.h"
#include "rig/EventLog.h"
#include "session/SessionChain.h"
#include "stages/amp/AmpStage.h"
#include "stages/amp/AmpToneFilters.h"
#include "stages/cab/CabControl.h"
#include "stages/cab/CabLevelAnalysis.h"
#include "stages/cab/CabStage.h"
#include "stages/cab/PostCabVoicing.h"
#include "stages/pitch/RedshiftTable.h"
#include "stages/pitch/TransposerState.h"
#include "stages/practice/LooperBuffers.h"
#include "stages/synth/DavodoStage.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace virn
{

class UndoHistory;

// One complete chain of the rig player. Chain A is the instance the host (or the standalone
// holder) creates; it owns chain B, which runs inside chain A's audio block and reaches chain A's
// services through its back pointer. Everything the audio thread needs is held by value and sized
// in prepareToPlay, so the audio path never allocates.
class VirnProcessor : public juce::AudioProcessor,
                      public juce::ChangeBroadcaster,
                      public juce::AudioProcessorValueTreeState::Listener,
                      public juce::AsyncUpdater,
                      public juce::Timer,
                      public SessionChain
{
public:
    // message thread (or the thread of a loudness measurement); only chain A passes true for
    // the chain B it builds
    explicit VirnProcessor(bool isChainB = false);
    ~VirnProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "VIRN Rig Player"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override {}
    using juce::AudioProcessor::processBlock;
    // audio thread
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return "Default"; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

    // any thread: notes a change of a listened parameter for the message thread
    void parameterChanged(const juce::String& parameterID, float newValue) override;
    // message thread
    void handleAsyncUpdate() override;
    // message thread, chain A only: the 66 ms guard timer
    void timerCallback() override;
    // audio thread: asks for the update by raising audioUpdatePending only; posting through the
    // message queue would take its lock and write to its socket. Chain A's guard timer delivers.
    void postUpdateFromAudioThread() noexcept;
    // message thread, chain A: runs the update of each chain whose audio thread asked for one
    // (chain B first, so that a reset it hands on is done in the same call)
    void deliverAudioThreadUpdates();

    //==============================================================================
    // Audio thread: one sub-block through the chain renderer, and the chain reset.
    void renderChain(juce::AudioBuffer<float>& buffer, int startSample, int numSamples, int numInputChannels,
                     int numOutputChannels);
    void resetChain();

    // Audio thread, step by step: the parameter snapshot around the sub-block loop.
    void beginBlockParameters();
    void endBlockParameters();
    // The value behind one slot of the active table (audio thread; an atomic load).
    float param(int slotIndex) const noexcept { return paramSlots[size_t(slotIndex)]->load(std::memory_order_relaxed); }

    // Audio thread: replaces runaway and non-finite input; returns the number of replaced samples.
    static int sanitiseInput(juce::AudioBuffer<float>& buffer, int numInputChannels, int numSamples) noexcept;
    // Calls render(start, length) for consecutive sub-blocks of at most subBlock samples.
    template <typename Render> static void forEachSubBlock(int numSamples, int subBlock, Render&& render)
    {
        for (int start = 0; start < numSamples; start += subBlock)
            render(start, juce::jmin(numSamples - start, subBlock));
    }

    //==============================================================================
    // Services of the processor (message thread unless said otherwise).
    void logEvent(const juce::String& text); // any thread but the audio thread
    juce::StringArray getEvents() const;
    int findParameterIndex(const juce::String& parameterID, bool forChainB) const;
    juce::RangedAudioParameter* parameterAtIndex(int index) const;

    void handleControlEvent(const ControlEvent& event);
    void applyDualLink(const juce::String& paramId, int phase, bool fromChainB);
    bool isDualLinked() const;
    // Guard-timer steps (message thread, chain A).
    void mirrorPedalsToChainB();
    void checkCpuGuard();

    // Rig state (replaced by the rig state).
    void applyParamsToDsp();
    void syncChainBGlobals();
    void setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save);
    void resetMidiMap();
    void saveMidiMap();
    void loadFactoryRig(int index, juce::String& message);
    void loadDefaultRig();
    void applyUserRig(juce::String& message, const juce::ValueTree& rig);
    void startRovavuradLoad();
    juce::String getRovavuradStatus() const; // any thread

    // Amp-capture bookkeeping (message thread, or the host's thread during a restore).
    void onAmpCaptureLoaded(juce::String& result, const juce::File& capture, juce::String& error,
                            bool switchAmpToCapture);
    void clearAmpCapture() override;
    void setCaptureFolder(const juce::String& folder) override;
    void fallBackFromMissingCapture(juce::String& messageOut, const juce::String& capturePath);
    void setFullRigChoice(bool fullRig);
    juce::String loadPedalCapture(int slot, const juce::File& file); // error text, empty on success

    // Cabinet IR service.
    void loadCabIr(juce::String& error, int mic, const juce::File& ir);
    void clearCabIr(int mic) override;
    void loadCabBIr(juce::String& error, const juce::File& ir, int mic);
    bool loadDefaultCab(bool rememberFirst);
    void rememberGuitarCab();
    bool restoreGuitarCab();

    // Reverb IR loading.
    void loadSpaceIr(juce::String& error, const juce::File& ir);

    // Cab A/B match analysis (message thread or the restoring thread).
    void refreshMicIrs(bool force);

    // Microphone tone records built from the parameters; mic 0 or 1. They only read, on any
    // thread but the audio thread.
    MicTone baseMicToneCabA(int mic) const;
    MicTone baseMicToneCabB(int mic) const;
    MicTone micToneCabA(int mic) const;
    MicTone micToneCabB(int mic) const;

    // Paths of the files the chain plays, read and written under pathLock: the session writer
    // may run on a host thread while a page loads a file on the message thread.
    SessionPaths sessionPaths() const override;

    //==============================================================================
    // The session state's view of this chain.
    juce::AudioProcessorValueTreeState& sessionParameters() override { return parameters; }
    SessionChain* sessionChainB() override { return chainB.get(); }
    bool isSessionChainB() const override { return isChainB; }
    void raiseChainFade() override { chainFadeRequest.store(true); }
    std::atomic<int>* midiControllerMap() override { return isChainB ? nullptr : midiCcMap; }
    juce::String missingCaptureNotice(const juce::String& storedPath) override;
    void restoreAmpCapture(const juce::File& capture) override;
    void clearPedalCapture(int slot) override;
    void restorePedalCapture(int slot, const juce::File& capture) override;
    void restoreCabIr(int mic, const juce::File& ir) override;
    void restoreCabBIr(int mic, const juce::File& ir) override;
    void dropCabBIr(int mic) override;
    void restoreSpaceIr(const juce::File& ir) override;
    void clearSpaceIr() override;
    void setSavedGuitarCab(const std::array<juce::String, 2>& paths, const std::array<float, 5>& values) override;
    void setPendingStatusNotice(const juce::String& text) override;
    std::vector<SessionFactoryRig> sessionFactoryRigs() override;

    VirnProcessor* getChainB() const noexcept { return chainB.get(); }
    bool isChainBProcessor() const noexcept { return isChainB; }

    //==============================================================================
    class CabLogger;

    std::shared_ptr<UndoHistory> undoHistory;
    VirnProcessor* chainA = nullptr;
    int resampleLatency = 0;
    int latencyDelayPos = 0;
    std::vector<float> latencyDelay;
    std::unique_ptr<juce::ThreadPool> jobPool;
    std::shared_ptr<std::atomic<bool>> alive;
    juce::String pendingStatusNotice;
    alignas(32) std::array<unsigned char, 65536> workBuffer {};
    dsp::PracticePlayer practicePlayer;

    juce::AudioProcessorValueTreeState parameters;

    // Published rig values, written by the parameter push for the audio thread.
    std::atomic<float> rigTrimDb { 0.0f };
    std::atomic<float> matchDb { 0.0f };
    std::atomic<float> tlBalance { 0.0f };
    std::atomic<float> slRefDecay { 0.0f };
    std::atomic<float> slRefSize { 0.0f };
    std::atomic<bool> matchOn { false };
    std::atomic<float> pmTight { 0.0f };
    std::atomic<float> inputTrimDb { 0.0f };

    std::function<void(const juce::String&)> statusCallback;

    // The parameter-pointer tables: the active table every stage reads, its live and frozen forms.
    using ParamTable = std::array<std::atomic<float>*, numParamSlots>;
    ParamTable paramSlots {};
    ParamTable liveParamSlots {};
    ParamTable frozenParamSlots {};
    std::array<std::atomic<float>, numParamSlots> frozenParamValues {};
    bool paramsFrozen = false;
    bool paramTablesReady = false;
    // Frozen copies of four published rig values (trim, match gain, match switch, pmTight).
    float frozenRigTrimDb = 0.0f, frozenMatchDb = 0.0f, frozenPmTight = 0.0f;
    bool frozenMatchOn = false;

    juce::File captureFolder;
    juce::StringArray captureFolderFiles;
    int captureFolderIndex = -1;
    bool keepCaptureFolder = false;
    juce::String spaceIrPath;
    juce::File ampCaptureFile;
    juce::String pedalCapturePaths[4];
    juce::String cabAIrPath[2], cabBIrPath[2];
    juce::String savedGuitarCabPath[2];
    float savedGuitarCabValues[5] { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    juce::String lastCaptureMessage;
    mutable juce::CriticalSection pathLock;
    CabMatch cabMatch;
    uint64_t cabMatchHash = 0;
    std::atomic<bool> cabIrChanged { false };
    std::atomic<bool> cabToneChanged { false };

    double currentSampleRate = 48000.0;
    int subBlockSize = 512;

    // CPU and block statistics.
    std::atomic<float> cpuLoad { 0.0f };
    std::atomic<float> cpuLoadMax { 0.0f };
    float cpuLoadRing[8] {};
    int cpuLoadRingPos = 0;
    std::atomic<bool> cpuOverload { false };
    bool cpuGuardFired = false;
    int cpuHighTicks = 0; // guard-timer ticks in a row with the smoothed load above its limit
    std::atomic<bool> forceLite { false };
    std::atomic<int> maxBlockLastSecond { 0 };
    int blockMaxAccum = 0;
    int blockSampleAccum = 0;
    std::atomic<int64_t> processedBlocks { 0 };
    std::atomic<int> sanitisedSamples { 0 };

    NamSlot ampSlot;
    NamSlot pedalSlots[4];
    std::atomic<int32_t> fullRigChoice { -1 };
    NamSlot builtinAmpSlots[4];

    // Input and voicing stage states.
    int builtInAmpIndex = -1;
    float builtInAmpCrossfade = 1.0f;

    std::atomic<int> midiCcMap[128];
    std::atomic<int> midiLearnTarget { -1 };
    ControlEventRing controlEvents;

    // Dual-link state.
    bool linkBusy = false;
    bool linkGestureActive = false;
    float linkSourceStart = 0.0f, linkTargetStart = 0.0f;
    juce::RangedAudioParameter* linkTarget = nullptr;
    juce::RangedAudioParameter* linkSource = nullptr;
    uint64_t pedalLinkSignature = 0;
    juce::String pedalCaptureKey;

    dsp::RotorEngine keysRotor, guitarRotor;

    // Stage states: REDSHIFT, the transposer and its tone-matching bank, the play-head follower.
    RedshiftTable redshift;
    TransposerState transposer;
    OctaveBandFilterBank octaveBands;
    int transposerLatency = 1;
    std::atomic<double> hostPpq { 0.0 };
    std::atomic<bool> hostPlaying { false };
    bool transportJumped = false;
    std::atomic<int> transportResets { 0 };
    PlayHeadFollower playHeadFollower;

    // First pedal-board section.
    dsp::OctaveEngine pedalOctave;
    dsp::EnsembleChorus pedalEnsemble;
    dsp::ClassicChorus pedalClassic;
    dsp::DimensionChorus pedalDimension;
    dsp::DavodoEngine davodo;
    dsp::OctaveEngine loopOctave, thirdOctave;
    dsp::EnsembleChorus loopEnsemble, thirdEnsemble;
    dsp::ClassicChorus loopClassic, thirdClassic;
    dsp::DimensionChorus loopDimension, thirdDimension;

    // Amp-stage states.
    AmpToneFilters ampTone;
    double ampStageRate = 48000.0;
    bool ampBypassed = false;
    bool ampWasBypassed = false;
    dsp::AmpVoicing ampVoicing;

    RovavuradModels rovavuradModels;
    std::atomic<int> rovavuradModelCount { 0 };
    juce::CriticalSection rovavuradLoadLock;
    std::thread rovavuradLoader;
    std::atomic<int> rovavuradLoadState { 0 };
    juce::String rovavuradStatus;
    int rovavuradActiveChannel = -1;

    // One convolution loader for the pair's four cabinets: chain B runs on chain A's audio
    // thread, so the loader's queue keeps a single producer; other processors have their own.
    std::shared_ptr<ConvolutionQueue> cabLoader;
    CabSim cabSimA, cabSimB;
    CabLevelAnalysis cabAnalysis;

    dsp::ReverbEngine reverbEngine;
    dsp::LegacyReverbEngine legacyReverbEngine;
    dsp::VoiceLabVoice voiceLab[4];

    std::unique_ptr<juce::dsp::Oversampling<float>> oversamplers[3];
    std::atomic<int> oversampleRequest { 0 };
    int oversampleApplied = 0;

    // Post-stage states.
    PowerOfTwoLine tapeDelayLines[2];
    LooperBuffers looper;
    juce::AudioBuffer<float> workBuffers[4];
    juce::AudioBuffer<float> monoWork, stereoWork, monoWork2;

    float fadeStep = 1.0f / 720.0f;
    // The chain renderer and the services it asks of this processor. The three fade members
    // are the renderer's fade controller's, under the names the parameter freeze and the
    // processor's own resets use.
    ChainRenderer renderer;
    std::unique_ptr<ChainHost> rendererServices;
    OctaveBandMeter outputBandMeter; // the output section's cab-match bands
    OctaveBandMeter cabBandMeter;    // the dual cab's reference bands, with memories of their own
    // The cab stage (cab A and cab B), the post-cab voicing and their parameter push.
    std::unique_ptr<CabStage> cabStage;
    std::unique_ptr<PostCabVoicing> postCabVoicing;
    std::unique_ptr<CabControl> cabControl;
    // The DAVODO stage driving `davodo` (and its after-cab blend).
    std::unique_ptr<DavodoStage> davodoStage;
    // The amp stage (the capture amp; the built-in amps still pass through), which also tells
    // the cab stage what amp is in force.
    std::unique_ptr<AmpStage> ampStage;
    std::atomic<bool>& chainFadeRequest = renderer.fade.requestFlag();
    float& chainFadeGain = renderer.fade.gainValue();
    bool& chainFadeHold = renderer.fade.fadeOutFlag();
    int silentSamples = 0;
    bool fadeSettled = false;
    int hostMaxBlock = 512;
    std::atomic<bool> safetyResetPending { false };
    std::atomic<bool> audioUpdatePending { false }; // set by compare-and-swap on the audio thread
    // The thread of the latest block and the constructing thread: a parameter change on the
    // audio thread (host automation) asks for the update without posting.
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    const juce::Thread::ThreadID constructionThread = juce::Thread::getCurrentThreadId();
    std::atomic<int> safetyResets { 0 };
    bool isPrepared = false;
    std::atomic<double> tempoBpm { 120.0 };
    const bool isChainB;
    std::unique_ptr<VirnProcessor> chainB;

    // Post-section state: chain B's input copy, the dual mixer and the KEYS mix.
    juce::AudioBuffer<float> chainBInput;
    PowerOfTwoLine dualDelayLines[2];
    PowerOfTwoLine shortLines[2];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dualCrossRamp;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> dualMix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> mixerRamps[5];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> keysMix;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputTrimRamp;
    float outputCoef1500 = 0.0f, outputCoef6000 = 0.0f, outputCoef200 = 0.0f, outputCoef200Half = 0.0f;
    float outputStates[4] {};

    int chainLatency = 0;
    std::atomic<int> processorLatency { 0 };
    double latencyRate = 0.0;
    std::atomic<float> inputPeak { 0.0f };
    std::atomic<float> outputPeak { 0.0f };
    juce::Array<double> tapTimes;
    std::atomic<int> prepareCount { 0 };
    std::atomic<int> publishedBlockSize { 0 };
    std::atomic<double> publishedRate { 0.0 };

    EventLog eventLog;
    std::unique_ptr<CabLogger> cabLogger;

    // Process-wide count of live chain-A processors.
    static std::atomic<int> liveChainACount;

private:
    // chain B, on the cabinet loader of the chain A that builds it
    VirnProcessor(bool isChainB, std::shared_ptr<ConvolutionQueue> cabLoader);

    void registerParameterListeners();
    void fillParamSlots();
    void connectRenderer();
    void connectAmpStage();
    void loadBuiltinAmpCaptures();
    void readMidi(juce::MidiBuffer& midi);
    void followPlayHead(int numSamples);
    void applyOversamplingChange();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirnProcessor)
};

} // namespace virn
