#include "processor/VirnProcessor.h"

#include "params/ParameterChoices.h"
#include "params/ParameterLayout.h"
#include "params/ParameterLookup.h"
#include "processor/CabLogger.h"
#include "processor/EditorFactory.h"
#include "processor/UpdateCheck.h"
#include "rig/BaseRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigTargets.h"
#include "rig/RigTreeKeys.h"
#include "session/SessionMigration.h"
#include "storage/EmbeddedAssets.h"
#include "storage/UserDataStore.h"

namespace virn
{

std::atomic<int> VirnProcessor::liveChainACount { 0 };

namespace
{
std::atomic<int> cabLoggerInstances { 0 };

juce::String micParamIdFor(int mic, const char* field) { return "mic" + juce::String(mic + 1) + field; }

// Cab B mic 1 keeps its older IDs for these five fields.
juce::String cabBMicParamIdFor(int mic, const juce::String& field)
{
    if (mic == 0 && (field == "Voice" || field == "Pos" || field == "Dist" || field == "Angle" || field == "IrOn"))
        return "cabB" + field;
    return "cabBm" + juce::String(mic + 1) + field;
}
} // namespace

std::unique_ptr<juce::MessageManagerLock> VirnProcessor::holdMessageLoop(juce::ThreadPoolJob* job)
{
    // The message thread itself, a program without a message manager, and a worker whose caller
    // keeps the loop still (a render the message thread waits for) need no hold.
    if (job == nullptr || juce::MessageManager::getInstanceWithoutCreating() == nullptr
        || juce::MessageManager::existsAndIsCurrentThread())
        return nullptr;
    auto hold = std::make_unique<juce::MessageManagerLock>(job);
    if (!hold->lockWasGained())
        hold.reset();
    return hold;
}

// The timer is a private base of the tree state, reached by the one cast that may name an
// inaccessible base; copyState() still flushes the values whenever it is asked.
bool VirnProcessor::stopParameterTimerWhenHeadless(juce::AudioProcessorValueTreeState& tree, bool isHeadless,
                                                   std::unique_ptr<juce::MessageManagerLock>& hold)
{
    if (isHeadless)
        ((juce::Timer&)tree).stopTimer();
    hold.reset();
    return isHeadless;
}

VirnProcessor::VirnProcessor(bool makeChainB) : VirnProcessor(makeChainB, std::make_shared<ConvolutionQueue>(), false)
{
}

VirnProcessor::VirnProcessor(Headless h) : VirnProcessor(false, std::make_shared<ConvolutionQueue>(), true, h.job) {}

VirnProcessor::VirnProcessor(bool makeChainB, std::shared_ptr<ConvolutionQueue> loader, bool isHeadless,
                             juce::ThreadPoolJob* buildJob)
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true)),
      constructionHold(makeChainB || isHeadless ? nullptr : std::make_unique<MessageLoopHold>()),
      parameterBuildHold(isHeadless ? holdMessageLoop(buildJob) : nullptr),
      parameters(*this, nullptr, "VIRN", createParameterLayout()),
      parameterTimerStopped(stopParameterTimerWhenHeadless(parameters, isHeadless, parameterBuildHold)),
      cabSimA(loader), cabSimB(loader), isChainB(makeChainB), headless(isHeadless), renderer(makeChainB),
      cabLoader(std::move(loader))
{
    // Slot flags: the amp capture probes its gain; the amp capture and three of the built-in
    // amps guard against hiss and whistles, as do the thirty amp-family slots.
    ampSlot.gainProbeEnabled = true;
    ampSlot.noiseGuardsEnabled = true;
    for (int i = 0; i < 3; ++i)
        builtinAmpSlots[i].noiseGuardsEnabled = true;
    for (int c = 0; c < RovavuradModels::numChannels; ++c)
        for (int g = 0; g < RovavuradModels::numGainSlots; ++g)
        {
            rovavuradModels.loaded[c][g].store(false);
            rovavuradModels.slots[c][g].noiseGuardsEnabled = true;
            rovavuradModels.slots[c][g].maxExtraInstances = 1;
        }
    size_t violinBankBytes = 0;
    const void* violinBank = findEmbeddedResource("davodo_violin_bin", violinBankBytes);
    davodo.setViolinBankImage(violinBank, violinBankBytes);

    if (!isChainB && !headless)
        if (liveChainACount.fetch_add(1) == 0)
            update::updateAbortFlag.store(false);

    // The built-in amps' captures wait for the first preparation (loadBuiltinAmpCapturesOnce).
    cabinets().loadDefaultCab(false);

    juce::String startName;
    if (!isChainB)
    {
        applyRigTargets(parameters, defaultFactoryRigIndex(), false);
        startName = "BLUES CRUNCH";
    }
    else
    {
        applyBaseRig(parameters, false);
        startName = "CHUGS";
    }
    parameters.state.setProperty("rigName", startName, nullptr);
    parameters.state.setProperty("rigKind", "factory", nullptr);
    parameters.state.setProperty("dbVer", 2, nullptr);
    parameters.state.setProperty("brightV", 2, nullptr);
    session::stampCurrentVersions(parameters.state);

    // Input calibration is the standalone program's alone; the plug-in never reads it.
    inputPanels().restoreRememberedInputSetup();

    fillParamSlots();
    connectRenderer();
    connectAmpStage();
    connectPostStages();
    connectModulationStages();
    connectPracticeStages();
    cabStage->setCabMatch(&cabMatch, &cabToneChanged);
    if (!isChainB)
        midiService.resetMidiMap();
    registerParameterListeners();

    if (!isChainB)
    {
        chainB.reset(new VirnProcessor(true, cabLoader, headless, buildJob));
        chainB->chainA = this;
        renderer.linkChainB(&chainB->renderer);
        chainB->postCabVoicing->setChainA(&renderer);
        connectDualRig();
        if (!headless)
        {
            messageWake = std::make_unique<MessageThreadWake>([this] { deliverAudioThreadUpdates(); });
            startTimer(66);
        }
        chainB->parameters.state.removeProperty("rigName", nullptr);
        if (auto* amp = chainB->parameters.getParameter("ampModel"))
            amp->setValueNotifyingHost(amp->convertTo0to1(float(choiceIndex(AmpModel::dazu))));
        sessionAdapter.syncChainBGlobals();
        rigs().loadFactoryRig(defaultFactoryRigIndex());
        parameters.state.setProperty("rigName", "BLUES CRUNCH", nullptr);
        if (!headless)
            rigs().loadDefaultRig();

        if (!headless && juce::SystemStats::getEnvironmentVariable("VIRN_NO_CABLOG", {}).isEmpty())
        {
            cabLogger = std::make_unique<CabLogger>(*this, cabLoggerInstances.fetch_add(1) + 1);
            cabLogger->startTimer(1000);
        }
    }
    constructionHold.reset();
}

VirnProcessor::~VirnProcessor()
{
    rigs().stopRigFileLoads();
    rigs().stopMeasurements();
    cabLogger.reset();
    messageWake.reset();
    stopTimer();
    rovavuradLoaderService.joinLoaderThread();
    cancelPendingUpdate();
    for (auto* p : getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
            parameters.removeParameterListener(ranged->getParameterID(), this);
    if (auto* trigger = parameters.getParameter("wmTrig"); trigger != nullptr && modulation != nullptr)
        trigger->removeListener(&modulation->redshift);
    if (!isChainB && !headless && liveChainACount.fetch_sub(1) == 1)
        update::shutdownUpdateCheck();

    // Chain B plays inside this chain's renderer, and the stages point into the renderer, the
    // slots and the cabinets: they go first, in this order.
    dualRig.reset();
    chainB.reset();
    ampStage.reset();
    cabControl.reset();
    postCabVoicing.reset();
    cabStage.reset();
}

//==============================================================================
bool VirnProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    auto monoOrStereo = [](const juce::AudioChannelSet& set) {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };
    // A mono output gets the chain's two sides folded together by the renderer.
    return monoOrStereo(in) && monoOrStereo(out);
}

juce::AudioProcessorEditor* VirnProcessor::createEditor()
{
    if (!isChainB)
    {
        logEvent("editor opened (ROVAVURAD models preload in the background)");
        rovavuradLoaderService.startRovavuradLoadSoon(isTimerRunning());
    }
    const auto factory = installedEditorFactory();
    return factory != nullptr ? factory(*this) : nullptr;
}

namespace
{
std::atomic<EditorFactory> editorFactory { nullptr };
}

void installEditorFactory(EditorFactory factory) noexcept { editorFactory.store(factory); }
EditorFactory installedEditorFactory() noexcept { return editorFactory.load(); }

bool VirnProcessor::hasEditor() const { return installedEditorFactory() != nullptr; }

//==============================================================================
void VirnProcessor::fillParamSlots()
{
    paramSlots.fill(nullptr);
    liveParamSlots.fill(nullptr);
    frozenParamSlots.fill(nullptr);
    for (auto& v : frozenParamValues)
        v.store(0.0f);
    for (int i = 0; i < numParamSlots; ++i)
        paramSlots[size_t(i)] = parameters.getRawParameterValue(paramSlotIds[i]);
}

void VirnProcessor::registerParameterListeners()
{
    // slShimOn: the push builds the reverb's shimmer sections when the shimmer is switched on.
    // cabAutoAlign: the push re-aligns cab A's mic 2 when the switch moves; nothing else does.
    // cabAuto: behind the smart bypass, a capture that holds its cabinet bakes no amp load into
    // cab A's tone; the push bakes it in when the bypass is switched off.
    juce::StringArray ids { "cabType", "capQuality", "oversample", "dualOn",       "bassOn",
                            "keysOn",  "ampModel",   "slShimOn",   "cabAutoAlign", "cabAuto" };
    for (int mic = 0; mic < 2; ++mic)
        for (const char* field : { "Dist", "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc", "Voice",
                                   "Angle", "EqLowHz", "EqHighHz", "EqQ" })
            ids.add(micParamIdFor(mic, field));
    ids.addArray(
        { "cabBOhms", "cabWiring", "cabBOn", "cabBType", "cabBVoice", "cabBDist", "cabBAngle", "cabBInv", "cabBIrOn" });
    for (int mic = 0; mic < 2; ++mic)
        for (const char* field : { "SpkSrc", "On", "Level", "Inv", "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh",
                                   "EqHc", "EqLowHz", "EqHighHz", "EqQ", "Pos", "IrOn", "Dist", "Voice", "Angle" })
        {
            const juce::String f(field);
            if (mic == 0 && (f == "Pos" || f == "IrOn" || f == "Dist" || f == "Voice" || f == "Angle"))
                continue;
            ids.add(cabBMicParamIdFor(mic, f));
        }
    ids.addArray({ "cabBMicBlend", "cabBMicAutoAlign", "cabBSpeaker", "cabSpk2", "cabSpkSrc", "cabSpkSrc2", "ampTap",
                   "cabOhms" });
    for (const auto& id : ids)
        parameters.addParameterListener(id, this);
}

//==============================================================================
const VirnProcessor* VirnProcessor::chainOn(ChainSide side) const noexcept
{
    if (side == ChainSide::a)
        return isChainB ? chainA : this;
    return isChainB ? this : chainB.get();
}

//==============================================================================
void VirnProcessor::logEvent(const juce::String& text)
{
    if (isChainB)
    {
        if (chainA != nullptr)
            chainA->logEvent("[chain B] " + text);
        return;
    }
    eventLog.add(text);
}

juce::StringArray VirnProcessor::getEvents() const { return eventLog.lines(); }

} // namespace virn
