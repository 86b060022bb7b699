/*
 * Assembles an EditorModel from small fakes, one for each controls interface, around a shared
 * parameter tree and a shared command log. A page calls through the model: queries answer from
 * public fields or fixed values, many commands append a line to the log, and some setters only
 * write a field. Loads that finish later never finish by themselves; their callbacks are parked in
 * pendingDone or pendingAnswer until the test calls them. The fakes hold references to the log,
 * and one of them to another fake, so the order of FakeChain's members is also the order they must
 * be built in.
 */
#pragma once

// One chain for a page test without a processor: the real parameter tree on a processor that
// plays nothing, and services that answer from fields the test sets and write every command
// they are given into one log ("loadCabIr 0 a.wav"), in order. A page given its model cannot
// tell it from a processor's; building one costs the parameter tree only.
#include "params/ParameterLayout.h"
#include "processor/interfaces/EditorModel.h"
#include "support/StubAudioProcessor.h"

#include <array>

namespace virn::test
{

// Test code reaches the fakes directly, to set fields before a call and read the log after it,
// while the page sees only the model built on them.
struct FakeChain
{
    struct ParameterHost : StubAudioProcessor
    {
        // The base is built before the parameter tree, which registers its parameters on this
        // processor; the null argument means there is no undo manager.
        ParameterHost()
            : StubAudioProcessor(BusesProperties()
                                     .withInput("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
              parameters(*this, nullptr, "VIRN", createParameterLayout())
        {
        }
        const juce::String getName() const override { return "fake chain"; }
        juce::AudioProcessorValueTreeState parameters;
    };

    using Log = juce::StringArray;

    // Capture loads are logged but read no file. Only the pedal slots remember what was loaded;
    // view and info change when the test changes them.
    struct Captures : CaptureControls
    {
        explicit Captures(Log& l) : log(l) {}
        AmpCaptureView ampCaptureView() const override { return view; }
        CaptureInfo ampCaptureInfo() const override { return info; }
        bool captureSuppliesCab() const override { return suppliesCab; }
        void clearAmpCapture() override { log.add("clearAmpCapture"); }
        // Three states: -1 until a choice is made, then 0 or 1 from setFullRigChoice, which leaves
        // no log line.
        int getFullRigChoice() const noexcept override { return fullRigChoice; }
        void setFullRigChoice(bool fullRig) override { fullRigChoice = fullRig ? 1 : 0; }
        void useCurrentCaptureTaper() override { log.add("useCurrentCaptureTaper"); }
        // Keeps the callback without calling it, so the test decides when the load ends. A second
        // request replaces the first one's callback, which is then never called.
        void loadAmpCaptureAsync(const juce::File& file, AmpCaptureDone done) override
        {
            log.add("loadAmpCaptureAsync " + file.getFileName());
            pendingDone = std::move(done);
        }
        // The answer tells whether the view has a folder with captures in it. The callback is
        // parked even when the answer is false.
        bool stepAmpCaptureAsync(int direction, AmpCaptureDone done) override
        {
            log.add("stepAmpCaptureAsync " + juce::String(direction));
            pendingDone = std::move(done);
            return view.folderCount > 0;
        }
        void loadCaptureFolderAsync(const juce::File& folder, AmpCaptureDone done) override
        {
            log.add("loadCaptureFolderAsync " + folder.getFileName());
            pendingDone = std::move(done);
        }
        // Gives a null pointer, while installAmpCapture takes a reference, so a caller has to
        // check the result before dereferencing it.
        std::shared_ptr<PreparedAmpCapture> prepareAmpCapture(const juce::File&) const override { return {}; }
        juce::String preparedCaptureFailure(const PreparedAmpCapture&) const override { return "fake"; }
        juce::String installAmpCapture(const juce::File& file, PreparedAmpCapture&) override
        {
            log.add("installAmpCapture " + file.getFileName());
            return {};
        }
        void saveCaptureState(CaptureState& out) const override { out = CaptureState {}; }
        juce::String restoreCaptureState(const CaptureState&, PreparedAmpCapture*) override { return {}; }
        std::shared_ptr<PreparedAmpCapture> preparePedalCapture(int, const juce::File&) const override { return {}; }
        // Goes through loadPedalCapture, so the log shows "loadPedalCapture" for an install too,
        // and the prepared capture is ignored.
        juce::String installPedalCapture(int slot, const juce::File& file, PreparedAmpCapture*) override
        {
            return loadPedalCapture(slot, file);
        }
        uint32_t rigArrivals() const noexcept override { return 0; }
        // Each claim outdates the ones before it: after claims 1 and 2, holdsAmpSlot(1) is false
        // and holdsAmpSlot(2) is true.
        uint32_t claimAmpSlot() noexcept override { return ++claims; }
        bool holdsAmpSlot(uint32_t claim) const noexcept override { return claim == claims; }
        // A slot counts as filled when its path is not empty, so a test filling pedals by hand
        // must set the path and not just the name.
        bool hasPedalCapture(int slot) const override
        {
            return inRange(slot) && pedals[size_t(slot)].path.isNotEmpty();
        }
        CaptureInfo pedalCaptureInfo(int slot) const override
        {
            return inRange(slot) ? pedals[size_t(slot)] : CaptureInfo {};
        }
        juce::String pedalCapturePath(int slot) const override
        {
            return inRange(slot) ? pedals[size_t(slot)].path : juce::String();
        }
        juce::String pedalCaptureTypeLabel(int) const override { return "PEDAL"; }
        bool isPedalCaptureLite(int) const override { return false; }
        void setPedalCaptureLite(int slot, bool lite) override
        {
            log.add("setPedalCaptureLite " + juce::String(slot) + (lite ? " on" : " off"));
        }
        // The command is logged even for a slot out of range; only the clearing is skipped.
        void removePedalCapture(int slot) override
        {
            log.add("removePedalCapture " + juce::String(slot));
            if (inRange(slot))
                pedals[size_t(slot)] = {};
        }
        // Nothing is opened, so the file need not exist. Loading /x/drive.wav into slot 1 logs
        // "loadPedalCapture 1 drive.wav", stores the full path and names the slot "drive".
        juce::String loadPedalCapture(int slot, const juce::File& file) override
        {
            log.add("loadPedalCapture " + juce::String(slot) + " " + file.getFileName());
            if (inRange(slot))
            {
                pedals[size_t(slot)].path = file.getFullPathName();
                pedals[size_t(slot)].name = file.getFileNameWithoutExtension();
            }
            return {};
        }
        juce::Array<juce::File> pedalCaptureSiblings(int) const override { return {}; }
        bool pedalCapturePlaysLikeAnAmp(int) const override { return false; }
        void movePedalCaptureToFront(int slot) override { log.add("movePedalCaptureToFront " + juce::String(slot)); }

        // The bound must match the size of pedals. Checking before the size_t cast matters, since
        // -1 would become a huge index.
        static bool inRange(int slot) { return slot >= 0 && slot < 4; }
        Log& log;
        AmpCaptureView view;
        CaptureInfo info;
        bool suppliesCab = false;
        int fullRigChoice = -1;
        std::array<CaptureInfo, 4> pedals;
        // Set by the file, step and folder requests alike, so it belongs to whichever of them came
        // last.
        AmpCaptureDone pendingDone;
        uint32_t claims = 0;
    };

    // Loading and clearing are only logged: views stays as the test set it, so a page that reloads
    // its view after a load sees no change by itself.
    struct Cabinets : CabinetControls
    {
        explicit Cabinets(Log& l) : log(l) {}
        void loadCabIr(juce::String&, int mic, const juce::File& ir) override
        {
            log.add("loadCabIr " + juce::String(mic) + " " + ir.getFileName());
        }
        void clearCabIr(int mic) override { log.add("clearCabIr " + juce::String(mic)); }
        // Takes the file before the microphone, the reverse of loadCabIr, but logs them in the
        // same order: microphone, then file name.
        void loadCabBIr(juce::String&, const juce::File& ir, int mic) override
        {
            log.add("loadCabBIr " + juce::String(mic) + " " + ir.getFileName());
        }
        void clearCabBIr(int mic) override { log.add("clearCabBIr " + juce::String(mic)); }
        // Reports success each time. Asking to remember shows up in the log only;
        // rememberedGuitarCab is left for the test to set.
        bool loadDefaultCab(bool rememberFirst) override
        {
            log.add(juce::String("loadDefaultCab") + (rememberFirst ? " remembering" : ""));
            return true;
        }
        void rememberGuitarCab() override { log.add("rememberGuitarCab"); }
        // Answers whether a cabinet was remembered and does not clear the flag, so a second call
        // gives the same answer.
        bool restoreGuitarCab() override
        {
            log.add("restoreGuitarCab");
            return rememberedGuitarCab;
        }
        bool hasRememberedGuitarCab() const override { return rememberedGuitarCab; }
        bool hasBassCabIr() const override { return false; }
        // Clamps the index instead of failing: -1 reads the first view and 5 reads the second.
        CabIrView cabIrView(int cab) const override { return views[size_t(juce::jlimit(0, 1, cab))]; }
        DualCabAnalysis dualCabAnalysis() const override { return {}; }
        bool cabAPlaysBuiltinIrs() const override { return true; }
        MicTone micToneCabA(int) const override { return {}; }
        MicTone micToneCabB(int) const override { return {}; }
        juce::String readSpaceIr(const juce::File&, ReverbIr&) const override { return "fake"; }
        // An error text passed in marks the log line, so handing on the "fake" from readSpaceIr
        // with hall.wav logs "installSpaceIr hall.wav failed".
        void installSpaceIr(juce::String& error, const juce::File& ir, const ReverbIr&) override
        {
            log.add("installSpaceIr " + ir.getFileName() + (error.isNotEmpty() ? " failed" : ""));
        }
        juce::String getSpaceIrPath() const override { return {}; }
        void removeSpaceIr() override { log.add("removeSpaceIr"); }

        Log& log;
        bool rememberedGuitarCab = false;
        std::array<CabIrView, 2> views;
    };

    // Rigs are logged by their tree's type, not by their name, and applying one changes no
    // parameter.
    struct Rigs : RigControls
    {
        explicit Rigs(Log& l) : log(l) {}
        void applyUserRig(juce::String& message, const juce::ValueTree& rig) override
        {
            log.add("applyUserRig " + rig.getType().toString());
            message = {};
        }
        // Parks the answer as the capture loads do; the synchronous applyUserRig instead returns
        // at once with an empty message.
        void applyUserRigAsync(const juce::ValueTree& rig, RigLoadAnswer answer) override
        {
            log.add("applyUserRigAsync " + rig.getType().toString());
            pendingAnswer = std::move(answer);
        }
        void applyRigTree(juce::String& message, const juce::ValueTree& rig) override
        {
            log.add("applyRigTree " + rig.getType().toString());
            message = {};
        }
        // The tree carries a name and no settings, enough for a page to save or pass on, and
        // applying it logs "applyUserRig VIRN_RIG".
        juce::ValueTree makeRigTree(const juce::String& name) const override
        {
            juce::ValueTree rig("VIRN_RIG");
            rig.setProperty("name", name, nullptr);
            return rig;
        }
        juce::ValueTree makeSettledRigTree(const juce::String& name) override { return makeRigTree(name); }
        bool loadDefaultRig() override { return false; }
        PedalOrder getPedalOrder() const override { return pedalOrder; }
        PostOrder getPostOrder() const override { return postOrder; }
        juce::String rigSnapshotKey() const override { return snapshotKey; }
        bool rigFilesPending() const noexcept override { return filesPending; }
        // Logged with two decimals, so 1.234 reads "setMatchDb 1.23"; an expected log line must be
        // written the same way.
        void setMatchDb(float gainDb) override { log.add("setMatchDb " + juce::String(gainDb, 2)); }
        // The callback is dropped, not parked, so a measurement requested here never reports a
        // level.
        void measureRigLevelAsync(const juce::ValueTree&, std::function<void(const RigLevel&)>) override
        {
            log.add("measureRigLevelAsync");
        }

        Log& log;
        // Chain::setPedalOrder writes this field, and getPedalOrder reads it back.
        PedalOrder pedalOrder = defaultPedalOrder();
        PostOrder postOrder = defaultPostOrder();
        juce::String snapshotKey;
        bool filesPending = false;
        RigLoadAnswer pendingAnswer;
    };

    // Looper and player commands are logged by number and move nothing: looper and player keep the
    // state the test gave them.
    struct Practice : PracticeControls
    {
        explicit Practice(Log& l) : log(l) {}
        LooperView getLooperView() const override { return looper; }
        void postLooperCommand(int command) override { log.add("postLooperCommand " + juce::String(command)); }
        juce::AudioBuffer<float> copyFinishedLoop() const override { return {}; }
        bool importLoop(const juce::AudioBuffer<float>&, double) override { return false; }
        void makeLooperReady() override {}
        PlayerView getPlayerView() const override { return player; }
        void postPlayerCommand(int command) override { log.add("postPlayerCommand " + juce::String(command)); }
        void stopPracticePlayer() override { log.add("stopPracticePlayer"); }
        // Logs whether a track was given, since a null one is accepted too, and does not keep it.
        // Both cases return true.
        bool installPracticeTrack(std::shared_ptr<dsp::PlayerTrack> track) override
        {
            log.add(track != nullptr ? "installPracticeTrack" : "installPracticeTrack none");
            return true;
        }
        double getPracticeRate() const noexcept override { return 48000.0; }
        int getMetronomeBeat() const noexcept override { return 0; }
        double getTempoBpm() const noexcept override { return tempo; }
        // Held to 30 to 300, so 500 is stored as 300. The change is seen through getTempoBpm, not
        // in the log.
        void setTempoBpm(double bpm) override { tempo = juce::jlimit(30.0, 300.0, bpm); }
        void tapTempo() override { log.add("tapTempo"); }

        Log& log;
        LooperView looper;
        PlayerView player;
        double tempo = 120.0;
    };

    // Has no log; a test reads measuring and trim instead. A started measurement stays at 0 of 250
    // until it is cancelled, because no peaks ever arrive.
    struct InputPanels : InputPanelControls
    {
        void copyTunerSamples(float* dest, int count) const noexcept override { std::fill(dest, dest + count, 0.0f); }
        void startInputMeasure() noexcept override { measuring = true; }
        void cancelInputMeasure() noexcept override { measuring = false; }
        bool isInputMeasureActive() const noexcept override { return measuring; }
        int inputMeasureCount() const noexcept override { return 0; }
        int inputMeasureTarget() const noexcept override { return 250; }
        int copyInputMeasurePeaks(float*, int) const noexcept override { return 0; }
        float appliedTrimGain() const noexcept override { return 1.0f; }
        float inputPeakLevel() const noexcept override { return 0.0f; }
        // Keeps the trim alone and ignores the other arguments. appliedTrimGain stays at 1
        // whatever trim is set.
        bool setInputSetup(int, const juce::String&, float trimDb, bool) override
        {
            trim = trimDb;
            return true;
        }
        float getInputTrimDb() const override { return trim; }

        bool measuring = false;
        float trim = 0.0f;
    };

    struct DualLink : DualLinkControls
    {
        explicit DualLink(Log& l) : log(l) {}
        // Logs the request without touching the parameters, for example "applyDualLink eq2 change
        // from B". The phase's number indexes the table, so the words must stay in the order of
        // LinkPhase.
        void applyDualLink(const juce::String& paramId, LinkPhase phase, bool fromChainB) override
        {
            static const char* const phases[] = { "start", "change", "end" };
            log.add("applyDualLink " + paramId + " " + phases[int(phase)] + (fromChainB ? " from B" : ""));
        }
        Log& log;
    };

    // Acts as if no set were ever loaded: the count stays 0 and the playing set is -1, even after
    // startRovavuradLoad.
    struct AmpFamily : AmpFamilyControls
    {
        void startRovavuradLoad() override {}
        int rovavuradLoadedCount() const override { return 0; }
        int rovavuradPlayingSet(int, int) const override { return -1; }
    };

    // Holds the rig fake as well as the log, because the pedal order is set through this interface
    // and read through the other.
    struct Chain : ChainControls
    {
        Chain(Log& l, Rigs& r) : log(l), rigs(r) {}
        bool isChainB() const noexcept override { return chainB; }
        bool isStandaloneProgram() const override { return false; }
        // Kept apart from the command log, so event texts do not disturb a test that compares the
        // commands in order.
        void logEvent(const juce::String& text) override { events.add(text); }
        double preparedSampleRate() const noexcept override { return 48000.0; }
        void applyParamsToDsp() override { log.add("applyParamsToDsp"); }
        void migrateRovavuradSession() override {}
        SessionPaths sessionPaths() const override { return {}; }
        // The real chain stores the order where the rig road reads it back.
        void setPedalOrder(const PedalOrder& order) override
        {
            // The line does not say which order was set; a test reads that from rigs.pedalOrder.
            log.add("setPedalOrder");
            rigs.pedalOrder = order;
        }
        int getShimStyle() const override { return shimStyle; }
        void setShimStyle(int code) override { shimStyle = code; }
        int getDoublerVersion() const override { return doublerVersion; }
        void chooseDoublerVersion(int version) override { doublerVersion = version; }
        // Handed out by reference, so what one page writes is still there for the next page built
        // on the same FakeChain.
        ShimmerStyleMemory& shimmerStyleMemory() override { return shimmerMemory; }
        RadioVoice& radioVoice() override { return voice; }
        BoardReadings boardReadings() const override { return readings; }
        const BlockStats& blockStats() const noexcept override { return blocks; }
        const PreparationStats& preparation() const noexcept override { return prepared; }
        const HostTransport& transport() const noexcept override { return hostTransport; }
        // Stored but not called by the fake. A test can call statusLine to send the page a
        // message, as long as whatever the callback captured is still alive.
        void setStatusLine(std::function<void(const juce::String&)> show) override { statusLine = std::move(show); }
        // Returns the owning pointer itself, so a caller can fill or replace it. It starts null
        // and outlives each page, which lets a reopened page find what an earlier one left.
        std::unique_ptr<EditorMemory>& editorMemory() noexcept override { return memory; }

        Log& log;
        Rigs& rigs;
        // Set this before building the page: a page may read it once while it is built, as
        // RecordingPage does.
        bool chainB = false;
        juce::StringArray events;
        int shimStyle = 0, doublerVersion = 1;
        ShimmerStyleMemory shimmerMemory;
        RadioVoice voice;
        BoardReadings readings;
        BlockStats blocks;
        PreparationStats prepared;
        HostTransport hostTransport;
        std::function<void(const juce::String&)> statusLine;
        std::unique_ptr<EditorMemory> memory;
    };

    FakeChain() = default;
    // A copy's references would still point into the original's log and fakes.
    JUCE_DECLARE_NON_COPYABLE(FakeChain)

    EditorModel& editorModel() noexcept { return model; }

    // Declared first so that it is destroyed last: the reference below and the model both lead to
    // its parameter tree.
    ParameterHost host;
    juce::AudioProcessorValueTreeState& parameters = host.parameters;
    // Must stay above the fakes, which take a reference to it as they are built.
    Log log;
    Captures captures { log };
    Cabinets cabinets { log };
    Rigs rigs { log };
    Practice practice { log };
    InputPanels inputPanels;
    DualLink link { log };
    AmpFamily ampFamily;
    // Needs both log and rigs, so it comes after them.
    Chain chainControls { log, rigs };
    // Comes last because it is handed the parameters and every fake above.
    EditorModel model { parameters, captures, cabinets, rigs, practice, inputPanels, link, ampFamily, chainControls };
};

} // namespace virn::test
