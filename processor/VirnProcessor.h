#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "chain/ChainRenderer.h"
#include "chain/RigVoicingState.h"
#include "dsp/reverb/LegacyReverbEngine.h"
#include "dsp/reverb/ReverbEngine.h"
#include "dsp/reverb/ReverbIrLoader.h"
#include "dsp/sources/PracticePlayer.h"
#include "dsp/sources/RadioVoiceSynth.h"
#include "dsp/synth/DavodoEngine.h"
#include "engines/cab/CabMatch.h"
#include "engines/cab/CabSim.h"
#include "engines/cab/MicTone.h"
#include "engines/capture/NamSlot.h"
#include "engines/capture/RovavuradModels.h"
#include "params/ParamSlots.h"
#include "params/ParameterLookup.h"
#include "processor/AmpCaptureLoader.h"
#include "processor/BypassPath.h"
#include "processor/CaptureState.h"
#include "processor/ControlEvent.h"
#include "processor/MessageLoopHold.h"
#include "processor/MessageThreadWake.h"
#include "processor/PageViews.h"
#include "processor/PlayHeadFollower.h"
#include "processor/ProcessorEditorModel.h"
#include "processor/PublishedState.h"
#include "processor/RadioVoice.h"
#include "processor/RigLevelMeasure.h"
#include "processor/SessionAdapter.h"
#include "processor/services/CabinetService.h"
#include "processor/services/CaptureService.h"
#include "processor/services/InputPanelService.h"
#include "processor/services/MidiService.h"
#include "processor/services/PracticeService.h"
#include "processor/services/RigService.h"
#include "processor/services/RovavuradLoader.h"
#include "rig/EventLog.h"
#include "rig/PedalOrder.h"
#include "rig/RigLoadReport.h"
#include "session/SessionChain.h"
#include "stages/amp/AmpStage.h"
#include "stages/amp/VirivuBxUltra.h"
#include "stages/cab/CabControl.h"
#include "stages/cab/CabStage.h"
#include "stages/cab/PostCabVoicing.h"
#include "stages/delay/DelayStage.h"
#include "stages/dual/DualRigMix.h"
#include "stages/eq/GraphicEq.h"
#include "stages/eq/PeakEq.h"
#include "stages/eq/TenEq.h"
#include "stages/mod/ModulationStages.h"
#include "stages/pedals/PedalBoard.h"
#include "stages/pitch/TransposeStage.h"
#include "stages/pitch/VoiceLabStage.h"
#include "stages/post/Doubler.h"
#include "stages/practice/Looper.h"
#include "stages/practice/Metronome.h"
#include "stages/practice/PracticeTools.h"
#include "stages/reverb/ReverbStage.h"
#include "stages/synth/DavodoStage.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace virn
{
namespace test
{
struct ProcessorProbe;
}

// One complete chain of the rig player. Chain A is the instance the host (or the standalone
// holder) creates; it owns chain B, which runs inside chain A's audio block and reaches chain A's
// services through its back pointer. The processor does the host-facing work and holds the
// chain: the parameters, the capture slots and the cabinets, and the chain renderer with its
// stages, each owning its own state. What the pages, the session and the rig road ask of the
// chain goes to its services (processor/services/, one concern each, reached as captures(),
// cabinets(), rigs() and so on). Everything the audio thread needs is held by value and sized
// in prepareToPlay, so the audio path never allocates.
class VirnProcessor : public juce::AudioProcessor,
                      public juce::ChangeBroadcaster,
                      public juce::AudioProcessorValueTreeState::Listener,
                      public juce::AsyncUpdater,
                      public juce::Timer
{
public:
    // message thread (or the thread of a loudness measurement); only chain A passes true for
    // the chain B it builds
    explicit VirnProcessor(bool isChainB = false);
    // A chain A that no device plays and no message loop serves: offline renders and the
    // loudness measurement build one on their own thread. It starts no timer and no cab log,
    // reads no user settings at construction, and its parameter changes wait for the thread
    // that renders it (deliverAudioThreadUpdates between blocks) instead of the message loop.
    struct Headless
    {
        // The pool job that builds it while a message loop runs elsewhere, or null: see
        // parameterBuildHold.
        juce::ThreadPoolJob* job = nullptr;
    };
    explicit VirnProcessor(Headless);
    ~VirnProcessor() override;

    //==============================================================================
    const juce::String getName() const override { return "VIRN Rig Player"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void reset() override {}
    using juce::AudioProcessor::processBlock;
    // audio thread
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    // audio thread: a host's bypass (the VST3 wrapper's own switch)
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    double getTailLengthSeconds() const override { return 8.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool supportsDoublePrecisionProcessing() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override; // once the interface installed its editor factory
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
    // audio thread: asks for the update by raising audioUpdatePending and waking chain A's
    // message-thread wake (no lock, no allocation); posting through the message queue itself
    // would take its lock, may grow its queue and writes to its socket. The guard timer still
    // delivers too, so nothing flagged waits longer than its tick.
    void postUpdateFromAudioThread() noexcept;
    // audio thread: wakes chain A's delivery when either chain has work flagged
    void wakeForFlaggedUpdates() noexcept;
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
    // Message thread, after a change has raised the fade request and before it sets a value:
    // waits (a block or two, 100 ms at most) until the audio thread plays the settings from before
    // the change, so that the block already under way when the change began hears none of it.
    // Returns at once when no audio is running, offline, or on the audio thread itself.
    void awaitParameterFreeze();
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
    // The chain's services, one concern each; every service states its threads where it is declared.
    CaptureService& captures() noexcept { return captureService; }
    const CaptureService& captures() const noexcept { return captureService; }

    CabinetService& cabinets() noexcept { return cabinetService; }
    const CabinetService& cabinets() const noexcept { return cabinetService; }

    RigService& rigs() noexcept { return rigService; }
    const RigService& rigs() const noexcept { return rigService; }

    PracticeService& practice() noexcept { return practiceService; }
    const PracticeService& practice() const noexcept { return practiceService; }

    InputPanelService& inputPanels() noexcept { return inputPanelService; }
    const InputPanelService& inputPanels() const noexcept { return inputPanelService; }

    MidiService& midi() noexcept { return midiService; }
    const MidiService& midi() const noexcept { return midiService; }

    RovavuradLoader& rovavurad() noexcept { return rovavuradLoaderService; }
    const RovavuradLoader& rovavurad() const noexcept { return rovavuradLoaderService; }

    // The parameter tree and the services behind the interfaces the pages are given.
    EditorModel& editorModel() noexcept { return editorModelHolder.model(); }

    //==============================================================================
    // The chain's own calls (message thread unless said otherwise).
    void logEvent(const juce::String& text); // any thread but the audio thread
    juce::StringArray getEvents() const;
    // Guard-timer steps (message thread, chain A).
    void checkCpuGuard();

    // The rig road (message thread, or the thread of a private processor that no device
    // renders). Rig-level settings live in the state tree; applyParamsToDsp publishes them and
    // the parameters the engines need explicitly. Chain B's global stages follow chain A through
    // SessionChain::syncChainBGlobals.
    void applyParamsToDsp();
    // The doubler version a rig or a session names, and the steps that bring older rig states up
    // to date (the session restore runs them through the adapter).
    void setDoublerVersion(const juce::var& savedDbVer, bool doublerOn);
    void migrateOrbitShimmer(int formatVersion);
    void migrateRovavuradSession();
    void migrateRigIdentity();

    // Page services (message thread). setPedalOrder stores a new order (and marks the rig edited)
    // only when it differs.
    void setPedalOrder(const PedalOrder& order);
    int getShimStyle() const;
    // POST FX page services (VirnProcessorPostFxServices.cpp). The doubler version is "dbVer"
    // (1 CLASSIC, 2 BINARY with WIDE mode); the shimmer style "shimStyle" (9 AIR, 6 CLASSIC FB,
    // 0 VIOLIN); both are handed to their stage at once.
    int getDoublerVersion() const;
    void chooseDoublerVersion(int version);
    void setShimStyle(int code);
    // What the shimmer style switch remembers across pages and editors.
    ShimmerStyleMemory shimmerStyleMemory;

    // The radio voice the AMP page's radio zone plays; chain A mixes it into the input both
    // chains play.
    RadioVoice radioVoice;
    dsp::RadioVoiceSynth radioVoiceSynth; // audio thread, prepared with the chain
    // What the audio thread last published about the board's lamps and sweeps. Any thread.
    BoardReadings boardReadings() const;

    double preparedSampleRate() const noexcept;

    //==============================================================================
    // What a host's session state asks of this chain (see SessionAdapter).
    SessionChain& session() noexcept { return sessionAdapter; }
    // Raises this chain's fade request only.
    void raiseChainFade() { chainFadeRequest.store(true); }
    // Chain A's MIDI controller bindings (128 entries); null on chain B.
    std::atomic<ParameterTarget>* midiControllerMap() { return isChainB ? nullptr : midiService.controllerMap(); }
    // The notice a session restore leaves for the editor to show once (message thread, or the
    // restoring thread).
    void setPendingStatusNotice(const juce::String& text);
    // One more notice for the same showing, after those already waiting.
    void addPendingStatusNotice(const juce::String& text);
    juce::String getPendingStatusNotice() const;

    VirnProcessor* getChainB() const noexcept { return chainB.get(); }
    bool isChainBProcessor() const noexcept { return isChainB; }

    // What the editor shows of this chain (message thread; VirnProcessorEditorView.cpp): the
    // amplifier as the status strip names it, and the session's notice, handed over once.
    juce::String describeAmp() const;
    juce::String takePendingStatusNotice();

private:
    // A Linux VST3 host builds the plug-in on a thread of its own while the framework's plug-in
    // message thread already runs (it only tears the plug-in down under the message loop's
    // lock): the tree's timer, the guard timer started below and the updates they deliver would
    // act on a chain whose constructor is still writing it. Chain A holds the loop off for its
    // whole construction; on the message thread itself nothing is held.
    std::unique_ptr<MessageLoopHold> constructionHold;

    // A headless processor lives on a worker thread, but the parameter tree starts a timer at
    // the top of its constructor whose ticks flush values into the tree on the message thread,
    // while the worker is still adding parameters to it and, afterwards, writes it. A worker
    // that builds one while a message loop runs therefore holds the loop off until the tree is
    // built and its timer stopped. A job told to stop gives up waiting for the hold and builds
    // without it: the thread that stops a job waits for it, so the loop is still then.
    static std::unique_ptr<juce::MessageManagerLock> holdMessageLoop(juce::ThreadPoolJob* job);
    std::unique_ptr<juce::MessageManagerLock> parameterBuildHold;

public:
    // The chain's parameters, found by ID through it (message thread; raw values any thread).
    juce::AudioProcessorValueTreeState parameters;

private:
    static bool stopParameterTimerWhenHeadless(juce::AudioProcessorValueTreeState& tree, bool isHeadless,
                                               std::unique_ptr<juce::MessageManagerLock>& hold);
    const bool parameterTimerStopped;

public:
    // One line of status for the player (program changes, MIDI learn). Set by the editor;
    // called on the message thread.
    std::function<void(const juce::String&)> statusCallback;

    // What the interface keeps of chain A across its editors (see EditorMemory).
    std::unique_ptr<EditorMemory> editorMemory;

    // The capture slots and the two cabinets: loaded by the services above and the offline
    // renderer, played by the amp and cab stages (NamSlot and CabSim state their threads).
    // The cabinets share the pair's one convolution loader: chain B runs on chain A's audio
    // thread, so the loader's queue keeps a single producer.
    NamSlot ampSlot;
    NamSlot pedalSlots[4];
    // The built-in amps' slots stay empty until this chain's first usable prepareToPlay loads the
    // embedded captures into them, or an earlier call of loadBuiltinAmpCapturesOnce.
    NamSlot builtinAmpSlots[4]; // DOVUDO, DAZU, ZOZEROZOVO, VIRIVU BX
    CabSim cabSimA, cabSimB;
    // The amp stage (every amp choice, ROVAVURAD on chain A), which also tells the cab stage what
    // amp is in force; VIRIVU BX's ULTRA switches after the cabinet.
    std::unique_ptr<AmpStage> ampStage;
    std::unique_ptr<VirivuBxUltra> virivuUltra;
    // The global post stages, each at its place in the renderer.
    std::unique_ptr<GraphicEq> graphicEq;
    std::unique_ptr<PeakEq> peakEq;
    std::unique_ptr<TenEq> tenEq;
    std::unique_ptr<DelayStage> delayStage;
    std::unique_ptr<Doubler> doubler;
    std::unique_ptr<DualRigMix> dualRig; // chain A only: chain B and the A/B mix

    // Guards every file path of the chain (the captures' in captures(), the others below): the
    // session writer may run on a host thread while a page loads a file on the message thread.
    mutable juce::CriticalSection pathLock;

    // Rig settings that the push publishes for stages without a home for them yet (written on
    // the message thread, read by the audio thread; single atomic words).
    RigVoicingState rigVoicing;

    // Published for the editor's meters and diagnostics; each struct states its threads.
    BlockStats blockStats;
    HostTransport transport;
    PreparationStats preparation;

private:
    class CabLogger;
    friend class ProcessorChainHost;
    friend class ScopedCpuMeter;
    friend struct test::ProcessorProbe;
    friend class CaptureService;
    friend class CabinetService;
    friend class RigService;
    friend class PracticeService;
    friend class InputPanelService;
    friend class MidiService;
    friend class RovavuradLoader;
    friend class SessionAdapter;

    // chain B, on the cabinet loader of the chain A that builds it
    VirnProcessor(bool isChainB, std::shared_ptr<ConvolutionQueue> cabLoader, bool headless,
                  juce::ThreadPoolJob* buildJob = nullptr);

    // The pair's chain on a side, seen from either chain (null: chain B not built).
    const VirnProcessor* chainOn(ChainSide side) const noexcept;

    void registerParameterListeners();
    void fillParamSlots();
    void connectRenderer();
    void connectAmpStage();
    void connectPostStages();
    void connectDualRig(); // chain A, once chain B exists
    void connectModulationStages();
    void prepareModulationStages(double sampleRate);
    void publishModulationRig();
    void connectPracticeStages();
    // A block from the host, played or bypassed; the chain's own part of it.
    void playBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, bool bypassed);
    // `metered`: the block's levels are the chain's own (false while the host bypasses the rig:
    // its meters then show the host's input and what the host gets).
    void playChain(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages, int numIns, bool metered = true);
    void followPlayHead(int numSamples);
    void awaitModelsForOfflineRender();
    bool offlineModelWaitOver = false; // the render thread's: a load that outlived the wait
    void awaitSettingsForOfflineRender();
    bool offlineSettingsWaitOver = false; // the render thread's: a message thread that did not answer
    // Parameter changes asked of the message thread, and how many of them its last update had
    // seen when it ended: an offline render waits for them to meet.
    std::atomic<juce::uint64> updatesRequested { 0 };
    std::atomic<juce::uint64> updatesDone { 0 };

    // The steps of prepareToPlay, in the order it runs them.
    void startPreparation(double sampleRate, int hostBlockSize);
    void prepareCaptureSlots(double sampleRate);
    void prepareStagesStillToBuild(double sampleRate);
    void pushParametersForRate();
    void publishLatency(double sampleRate);
    void reportLatency(int samples); // tells the host, and the bypass path, a changed latency
    int pedalCaptureLatency() const; // capture pedals that are on, at the prepared rate
    void prepareChainB(double sampleRate);

    // The rig road's steps (message thread).
    void publishRigSettings();
    void setUpCabinets();
    void setUpCaptureQuality();
    void setUpCaptureOversampling();
    bool captureSetUpWaitsForRigFiles() const;

    // The pair: chain B is owned by chain A and runs inside chain A's block; its back pointer
    // reaches chain A's services.
    const bool isChainB;
    const bool headless; // see Headless; chain B takes chain A's
    VirnProcessor* chainA = nullptr;
    std::unique_ptr<VirnProcessor> chainB;
    // Process-wide count of live chain-A processors (the update check stops with the last).
    static std::atomic<int> liveChainACount;

    // Set by prepareToPlay while audio is stopped; read by the audio thread.
    double currentSampleRate = 48000.0;
    int subBlockSize = 512; // the host's largest block, at least 32
    int hostMaxBlock = 512;
    bool isPrepared = false;
    double latencyRate = 0.0;                // the rate the published latency was derived at
    std::atomic<int> processorLatency { 0 }; // reported to the host by the next update
    std::atomic<int> ownLatency { 0 };       // this chain's own latency, whatever the dual rig reports
    // Chain A while the rigs play together: the larger of the two chains' latencies, pedal
    // captures included, which the host hears of in place of chain A's own; -1 otherwise.
    std::atomic<int> dualLatency { -1 };
    std::atomic<int> reportedLatency { 0 }; // what the host was last told, for the bypass path
    BypassPath bypassPath;

    // The parameter-pointer tables. Stages read the active one; while a chain fade runs out
    // it points at the frozen copy, so every stage goes on hearing the settings from before
    // the change. Filled at construction; swapped and copied by the audio thread only.
    ParamSlotTable paramSlots {};
    ParamSlotTable liveParamSlots {};
    ParamSlotTable frozenParamSlots {};
    std::array<std::atomic<float>, numParamSlots> frozenParamValues {};
    bool paramsFrozen = false;
    bool paramTablesReady = false;
    // What awaitParameterFreeze watches: the freeze as the audio thread last set it, the
    // blocks begun, and when the chain last played one.
    std::atomic<bool> paramsFrozenShown { false };
    std::atomic<unsigned> blockBegins { 0 };
    std::atomic<double> lastBlockMs { 0.0 };

    // Rig values the parameter push publishes for the audio thread, which reads them at every
    // sub-block. Written on the message thread (or the restoring thread); single atomic words.
    struct PublishedRig
    {
        std::atomic<float> rigTrimDb { 0.0f };
        std::atomic<float> matchDb { 0.0f };
        std::atomic<bool> matchOn { false };
        std::atomic<float> inputTrimDb { 0.0f }; // interface input trim; chain B keeps 0
    } publishedRig;
    // The first three as the frozen parameter table holds them (audio thread).
    float frozenRigTrimDb = 0.0f, frozenMatchDb = 0.0f;
    bool frozenMatchOn = false;
    // The copy the next snapshot is taken into, kept only when no change began while it ran.
    std::array<float, numParamSlots> stagedParamValues {};
    float stagedRigTrimDb = 0.0f, stagedMatchDb = 0.0f;
    bool stagedMatchOn = false;

    // The chain renderer and the services it asks of this processor. The three fade
    // references are the renderer's fade controller's, under the names the parameter freeze
    // and the processor's own resets use.
    ChainRenderer renderer;
    std::unique_ptr<ChainHost> rendererServices;
    std::atomic<bool>& chainFadeRequest = renderer.fade.requestFlag();
    float& chainFadeGain = renderer.fade.gainValue();
    bool& chainFadeHold = renderer.fade.fadeOutFlag();
    // Chain A, while an asynchronous rig load's files are being prepared (set and cleared on
    // the message thread): the output is held silent, faded by rigFilesGain (audio thread).
    std::atomic<bool> rigFilesPreparing { false };
    float rigFilesGain = 1.0f;
    // Chain A, from the rig's settings to the start of its install: the captures being built
    // were sized for the slots as they were (message thread).
    bool rigCapturesBuilding = false;
    void holdSilentForRigFiles(juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                               int numOutputChannels) noexcept;
    // The cabinets' convolution loader (shared with chain B), the cab stage (cab A and cab B),
    // the post-cab voicing and their parameter push.
    std::shared_ptr<ConvolutionQueue> cabLoader;
    std::unique_ptr<CabStage> cabStage;
    // The pedal board in the rig's order, with the four capture pedals.
    std::unique_ptr<PedalBoard> pedalBoard;
    std::unique_ptr<PostCabVoicing> postCabVoicing;
    // The modulation and pitch pedals (on the board and in the FX loop), the FX loop, the post
    // slots and the KEYS rotor.
    std::unique_ptr<ModulationStages> modulation;
    std::unique_ptr<CabControl> cabControl;

    // The cab A/B match: refreshed on the message thread from every setting that shapes the
    // mic IRs (the cabinet service tells whether anything did), read by the cab stage once per
    // block, which holds it from construction.
    CabMatch cabMatch;
    std::atomic<bool> cabToneChanged { false }; // any thread raises it; the cab stage clears it

    // Work the audio thread hands to the message thread: flags raised by compare-and-swap,
    // delivered by chain A's guard timer (the MIDI service keeps its own queue). The audio
    // thread of the latest block and the constructing thread tell host automation on the
    // audio thread from a change on the message thread.
    std::atomic<bool> safetyResetPending { false };
    std::atomic<bool> audioUpdatePending { false };
    std::atomic<juce::Thread::ThreadID> audioThread { nullptr };
    const juce::Thread::ThreadID constructionThread = juce::Thread::getCurrentThreadId();

    // The host's play head as the audio thread follows it.
    PlayHeadFollower playHeadFollower;

    // Chain A's CPU guard (message thread): a load that stays high in dual mode switches chain
    // B's amp capture to its lite size, once; the single rig is left as it is.
    int cpuHighTicks = 0; // guard-timer ticks in a row with the smoothed load above its limit
    bool cpuOverload = false;
    bool cpuGuardFired = false;
    std::atomic<bool> forceLite { false }; // set by chain A's guard, read by this chain's push
    // The block meter's memory (audio thread): the loads of the last eight blocks, and the
    // largest block of the second being counted.
    float cpuLoadRing[8] {};
    int cpuLoadRingPos = 0;
    int blockMaxAccum = 0;
    int blockSampleAccum = 0;

    // The player's full-rig answer for the loaded amp capture (-1 not asked, 0 no, 1 yes): kept
    // beside the amp slot because the amp stage reads it; captures() writes it.
    std::atomic<int32_t> fullRigChoice { -1 };

    // The other file paths of the chain (under pathLock) and the notice a session restore
    // leaves for the editor to show.
    juce::String pendingStatusNotice;

    // The ROVAVURAD amp family, loaded once per chain A by the ROVAVURAD loader; they stay here
    // because the amp stage holds both from construction.
    RovavuradModels rovavuradModels;
    std::atomic<int> rovavuradModelCount { 0 };

    // The two reverb engines the DARUV EDO stage plays; both convolutions load on the
    // cabinets' loader (chain B's on chain A's). The IR service posts space IRs to both.
    dsp::ReverbEngine reverbEngine { std::shared_ptr<juce::dsp::ConvolutionMessageQueue>(cabLoader,
                                                                                         &cabLoader->queue()) };
    dsp::LegacyReverbEngine legacyReverbEngine { std::shared_ptr<juce::dsp::ConvolutionMessageQueue>(
        cabLoader, &cabLoader->queue()) };
    std::unique_ptr<ReverbStage> reverbStage;

    // The DAVODO synth and the stage that drives it (and its after-cab blend); the engine plays
    // the embedded violin bank.
    dsp::DavodoEngine davodo;
    std::unique_ptr<DavodoStage> davodoStage;

    // The transpose and its dynamic EQ (chain A plays them).
    std::unique_ptr<TransposeStage> transposeStage;
    std::unique_ptr<VoiceLabStage> voiceLabStage;

    // The practice tools of chain A's output section: the practice player, the looper (a
    // recorded loop survives a re-prepare at the same rate) and the metronome.
    dsp::PracticePlayer practicePlayer;
    Looper looper;
    Metronome metronome;

    std::unique_ptr<PracticeTools> practiceTools;

    // The event lines (any thread but the audio thread) and chain A's cab log writer.
    EventLog eventLog;
    std::unique_ptr<CabLogger> cabLogger;
    // Chain A with a message loop: brings what the audio threads flag to the message thread
    // within a block's time. Built with the guard timer, destroyed before anything it reaches.
    std::unique_ptr<MessageThreadWake> messageWake;

    // The services, built last and destroyed first: each reaches the chain's engines above.
    // The capture service's loader fills the slots, so it goes before them.
    CaptureService captureService { *this };

    CabinetService cabinetService { *this };

    RigService rigService { *this };

    PracticeService practiceService { *this };

    InputPanelService inputPanelService { *this };

    MidiService midiService { *this };

    RovavuradLoader rovavuradLoaderService { *this };

    SessionAdapter sessionAdapter { *this };

    // The chain as the interface sees it.
    ProcessorEditorModel editorModelHolder { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VirnProcessor)
};

} // namespace virn
