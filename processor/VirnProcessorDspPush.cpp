// The push of rig settings into the DSP. Rig-level settings live as properties of the state
// tree, which the audio thread never reads: this is the one place where they are read,
// normalised and published into atomics the stages read, and where the engines that need an
// explicit call (cabinets, capture slots) are set up from the current parameters. Every writer
// of such a property calls it afterwards. Chain B takes the settings a dual rig shares (orders,
// version keys, "pedU", "capTaper", "hgVoice", "pcapLite") from chain A's tree.
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"

#include <cmath>

namespace virn
{
namespace
{

// Values from a rig file are published into gains and filter settings: anything not finite
// takes the default, and the rest stays within what a stage can use.
constexpr double maxTrimDb = 48.0;
constexpr double maxPalmTight = 10.0;
constexpr double maxSettingMagnitude = 1.0e6;

struct StateReader
{
    const juce::ValueTree& tree;

    double number(const char* key, double fallback = 0.0, double limit = maxSettingMagnitude) const
    {
        if (!tree.isValid() || !tree.hasProperty(key))
            return fallback;
        const double v = rigNumber(tree.getProperty(key));
        return std::isfinite(v) ? juce::jlimit(-limit, limit, v) : fallback;
    }
    float trimDb(const char* key) const { return float(number(key, 0.0, maxTrimDb)); }
    int integer(const char* key, int fallback) const
    {
        return tree.isValid() ? rigInt(tree.getProperty(key), fallback) : fallback;
    }
    bool flag(const char* key, bool fallback) const
    {
        return tree.isValid() && tree.hasProperty(key) ? rigFlag(tree.getProperty(key), fallback) : fallback;
    }
    juce::String text(const char* key) const
    {
        return tree.isValid() ? tree.getProperty(key, juce::String()).toString() : juce::String();
    }
};

float plainOf(juce::AudioProcessorValueTreeState& params, const char* id, float fallback)
{
    auto* raw = params.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : fallback;
}

// True when a capture that plays now has to change its oversampling.
bool setFactor(NamSlot& slot, int factor)
{
    if (slot.modelOversampling.exchange(factor) == factor)
        return false;
    slot.modelOversamplingChanged.store(true);
    return slot.modelLoaded.load();
}

} // namespace

void VirnProcessor::applyParamsToDsp()
{
    const StateReader own { parameters.state };
    const StateReader shared { isChainB && chainA != nullptr ? chainA->parameters.state : parameters.state };
    const bool b = isChainB;

    publishedRig.rigTrimDb.exchange(b ? 0.0f : own.trimDb("rigTrimDb"));
    const float palmTight = float(juce::jlimit(0.0, maxPalmTight, own.number("pmTight")));
    if (!b)
        rigVoicing.pmTight.exchange(palmTight);
    const int doublerVersion = own.integer("dbVer", 2) == 1 ? 1 : 2;
    if (doubler != nullptr)
        doubler->requestedVersion.exchange(doublerVersion);
    publishedRig.matchOn.exchange(!b && own.flag("matchOn", true));
    publishedRig.matchDb.exchange(b ? 0.0f : own.trimDb("matchDb"));
    if (pedalBoard != nullptr)
        pedalBoard->requestedPedalOrder.exchange(packPedalOrder(parsePedalOrder(shared.text("pedalOrder"))));
    rigVoicing.postOrderPacked.exchange(packPostOrder(parsePostOrder(shared.text("postOrder"))));

    if (chainB != nullptr)
    {
        sessionAdapter.syncChainBGlobals();
        chainB->applyParamsToDsp();
        chainB->rigVoicing.pmTight.exchange(rigVoicing.pmTight.load());
    }

    publishRigSettings();

    const float interfaceTrim =
        b || own.integer("ifMode", 0) < 1 ? 0.0f : juce::jlimit(-18.0f, 18.0f, inputPanels().getInputTrimDb());
    publishedRig.inputTrimDb.exchange(interfaceTrim);

    setUpCabinets();
    setUpCaptureQuality();
    setUpCaptureOversampling();
}

// The rig settings stages read once per block.
void VirnProcessor::publishRigSettings()
{
    const StateReader own { parameters.state };
    const StateReader shared { isChainB && chainA != nullptr ? chainA->parameters.state : parameters.state };
    const bool b = isChainB;
    auto& rig = renderer.rig;

    rig.harmWarmth.exchange(!b && own.flag("harmWarmth", true));
    rig.legacyFx.exchange(shared.integer("fxV", 2) < 2);
    rig.lrTrimDb.exchange(b ? 0.0f : own.trimDb("lrTrim"));
    rig.capTrimDb.exchange(b ? 0.0f : own.trimDb("capTrim"));
    const int pedU = shared.integer("pedU", 0);
    rig.pedU.exchange(pedU);

    rigVoicing.legacyRedshift.exchange(shared.integer("wmV", 2) < 2);
    const int trimVersion = own.integer("anTrimV", 3);
    rigVoicing.rovavuradLegacyTrim.exchange(trimVersion < 2);
    rigVoicing.rovavuradTrimV3.exchange(trimVersion >= 3);
    rigVoicing.quSubDrive.exchange(float(own.number("quSubDrive")));
    rigVoicing.quSubTone.exchange(float(own.number("quSubTone")));
    rigVoicing.quSubGrowl.exchange(float(own.number("quSubGrowl")));
    rigVoicing.quClassic.exchange(own.flag("quClassic", false));
    rigVoicing.quOc2.exchange(own.flag("quOc2", false));
    rigVoicing.headroomGuard.exchange(own.flag("headroomGuard", false));
    rigVoicing.hgVoice.exchange(juce::jlimit(0, 20, shared.integer("hgVoice", 0)));

    if (pedalBoard != nullptr)
    {
        pedalBoard->puComp.exchange(own.flag("puComp", false));
        pedalBoard->legacyFuzz.exchange(shared.integer("fuzzV", 2) < 2);
        pedalBoard->davodo().palmTightAmount.exchange(rigVoicing.pmTight.load());
    }
    if (ampStage != nullptr)
    {
        ampStage->capKnee.exchange(float(own.number("capKnee")));
        ampStage->capCutDb.exchange(float(own.number("capCutDb", 0.0, maxTrimDb)));
        ampStage->capTaper.exchange(float(shared.number("capTaper")));
        ampStage->rovavuradTrimVersion.exchange(trimVersion);
    }
    publishModulationRig();
    if (delayStage != nullptr)
        delayStage->balanceWanted.exchange(own.flag("tlBalance", false));
    if (doubler != nullptr)
        doubler->crossMixWanted.exchange((pedU & (1 << 5)) != 0);
    if (reverbStage != nullptr)
    {
        reverbStage->wetHighPassHz.exchange(float(own.number("slWetHp")));
        reverbStage->wetLowPassHz.exchange(float(own.number("slWetLp")));
        reverbStage->wetLowGainDb.exchange(float(own.number("slWetLoDb", 0.0, maxTrimDb)));
        const int style = own.integer("shimStyle", 0);
        reverbStage->shimmerStyle.exchange(style == 6 || style == 9 ? style : 0);
        reverbStage->provideSections(plainOf(parameters, "slShimOn", 0.0f) > 0.5f, rig.legacyFx.load());
        reverbStage->referenceDecay.exchange(float(own.number("slRefDecay")));
        reverbStage->referenceSize.exchange(float(own.number("slRefSize")));
    }
}

// Cab types, microphone models and tones, alignment; the cab A/B match renders the new tones.
void VirnProcessor::setUpCabinets()
{
    auto& cabs = cabinets();
    const bool cabBSecondMic = cabs.holdCabBSecondMic(plainOf(parameters, "cabBm2On", 0.0f) > 0.5f);
    if (cabControl != nullptr)
    {
        CabMicTones tones { { cabs.micToneCabA(0), cabs.micToneCabA(1) },
                            { cabs.micToneCabB(0), cabs.micToneCabB(1) },
                            cabBSecondMic };
        cabControl->push(tones);
    }
    // The cab-match version and the high-gain voicing are shared by both chains of a dual rig.
    if (isChainB && chainA != nullptr && cabStage != nullptr)
    {
        const StateReader shared { chainA->parameters.state };
        cabStage->cabMatchV.exchange(shared.integer("cabMatchV", 2));
        postCabVoicing->rigVoicingWanted.exchange(juce::jlimit(0, 20, shared.integer("hgVoice", 0)));
    }
    cabs.refreshMicIrs(false);
}

// While a rig's captures are being built for the slots' present size and rate set-up, the
// slots keep it: the install's parameter push sets them up, as after a load that builds as it
// goes, and a playing capture about to be replaced is not rebuilt at another size meanwhile.
bool VirnProcessor::captureSetUpWaitsForRigFiles() const
{
    const auto& host = isChainB && chainA != nullptr ? *chainA : *this;
    return host.rigCapturesBuilding;
}

// LITE on the amp side (the quality choice, or the CPU guard) takes every capture of the chain
// down; otherwise each capture pedal follows its own digit in "pcapLite".
void VirnProcessor::setUpCaptureQuality()
{
    if (captureSetUpWaitsForRigFiles())
        return;
    const bool lite =
        int(plainOf(parameters, "capQuality", 0.0f)) == choiceIndex(CaptureQuality::lite) || forceLite.load();
    const StateReader shared { isChainB && chainA != nullptr ? chainA->parameters.state : parameters.state };
    const auto pedalLite = shared.text("pcapLite");
    ampSlot.setLite(lite);
    for (int i = 0; i < 4; ++i)
        pedalSlots[i].setLite(lite || pedalLite.containsChar(juce::juce_wchar('0' + i)));
    for (auto& slot : builtinAmpSlots)
        slot.setLite(lite);
    for (auto& channel : rovavuradModels.slots)
        for (auto& slot : channel)
            slot.setLite(lite);
}

// Captures run oversampled even with the chain's own oversampling off; the CPU guard and the
// developer switch VIRN_NAM_OS=0 turn it off.
void VirnProcessor::setUpCaptureOversampling()
{
    if (captureSetUpWaitsForRigFiles())
        return;
    const int choice = juce::jlimit(0, 2, int(plainOf(parameters, "oversample", 0.0f)));
    int factor = choice > 0 ? 4 : 2;
    if (forceLite.load() || juce::SystemStats::getEnvironmentVariable("VIRN_NAM_OS", "1") == "0")
        factor = 0;
    bool playingChanged = setFactor(ampSlot, factor);
    playingChanged |= setFactor(builtinAmpSlots[0], 0); // DOVUDO never oversamples
    for (int i = 1; i < 4; ++i)
        playingChanged |= setFactor(builtinAmpSlots[i], factor);
    for (auto& channel : rovavuradModels.slots)
        for (auto& slot : channel)
            playingChanged |= setFactor(slot, std::min(factor, 2));
    for (auto& slot : pedalSlots)
        playingChanged |= setFactor(slot, factor);
    // A capture changes its oversampling only in a block where chain A is silent: without a
    // fade it would go on at the old choice until the next rig load, while the choice shows
    // the new one.
    if (playingChanged)
        (isChainB && chainA != nullptr ? *chainA : *this).raiseChainFade();
}

} // namespace virn
