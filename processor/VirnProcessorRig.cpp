// The rig state as far as the processor core needs it today. The factory rig table, rig
// application and the full parameter push are STILL STAND-INS, to be replaced by the rig state;
// the MIDI map, chain B's global stages and the input calibration are complete.
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "rig/PedalOrder.h"
#include "rig/RigTargets.h"

namespace virn
{

namespace
{
float plainValue(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallback)
{
    if (auto* raw = tree.getRawParameterValue(id))
        return raw->load();
    return fallback;
}

constexpr const char* defaultCcTargets[14] = { "hzOn", "puOn", "quOn", "orOn", "cpOn",    "mgOn",   "ncOn",
                                               "eqOn", "tlOn", "slOn", "vlOn", "tunerOn", "rtFast", "ecOn" };
} // namespace

// Stand-in parameter push: publishes what the audio path reads today (oversampling, the rig
// values the parameter snapshot freezes, the capture quality).
void VirnProcessor::applyParamsToDsp()
{
    const auto& state = parameters.state;
    const bool b = isChainB;
    publishedRig.rigTrimDb.store(b ? 0.0f : float(state.getProperty("rigTrimDb", 0.0f)));
    publishedRig.matchDb.store(b ? 0.0f : float(state.getProperty("matchDb", 0.0f)));
    publishedRig.matchOn.store(bool(state.getProperty("matchOn", false)));
    ampSlot.setLite(juce::roundToInt(plainValue(parameters, "capQuality", 0.0f)) == choiceIndex(CaptureQuality::lite)
                    || forceLite.load());

    // Rig values of the chain renderer's input and output sections (chain B keeps them neutral).
    auto& rig = renderer.rig;
    rig.harmWarmth.store(!b && bool(state.getProperty("harmWarmth", true)));
    rig.lrTrimDb.store(b ? 0.0f : float(state.getProperty("lrTrim", 0.0f)));
    rig.capTrimDb.store(b ? 0.0f : float(state.getProperty("capTrim", 0.0f)));
    rig.legacyFx.store(int(state.getProperty("fxV", 2)) < 2);
    if (reverbStage != nullptr)
    {
        reverbStage->wetHighPassHz.store(float(state.getProperty("slWetHp", 0.0f)));
        reverbStage->wetLowPassHz.store(float(state.getProperty("slWetLp", 0.0f)));
        reverbStage->wetLowGainDb.store(float(state.getProperty("slWetLoDb", 0.0f)));
        const int style = int(state.getProperty("shimStyle", 0));
        reverbStage->shimmerStyle.store(style == 6 || style == 9 ? style : 0);
        reverbStage->referenceDecay.store(float(state.getProperty("slRefDecay", 0.0f)));
        reverbStage->referenceSize.store(float(state.getProperty("slRefSize", 0.0f)));
    }
    if (delayStage != nullptr)
        delayStage->balanceWanted.store(bool(state.getProperty("tlBalance", false)));
    if (doubler != nullptr)
    {
        doubler->requestedVersion.store(int(state.getProperty("dbVer", 2)) == 1 ? 1 : 2);
        doubler->crossMixWanted.store((int(state.getProperty("pedU", 0)) & (1 << 5)) != 0);
    }
    rig.pedU.store(int(state.getProperty("pedU", 0)));
    if (pedalBoard != nullptr)
    {
        pedalBoard->requestedPedalOrder.store(
            packPedalOrder(parsePedalOrder(state.getProperty("pedalOrder", juce::String()).toString())));
        pedalBoard->puComp.store(bool(state.getProperty("puComp", false)));
        pedalBoard->legacyFuzz.store(int(state.getProperty("fuzzV", 2)) < 2);
        pedalBoard->davodo().palmTightAmount.store(std::max(0.0f, float(state.getProperty("pmTight", 0.0f))));
    }
    publishModulationRig();
    if (ampStage != nullptr)
    {
        ampStage->capKnee.store(float(state.getProperty("capKnee", 0.0f)));
        ampStage->capCutDb.store(float(state.getProperty("capCutDb", 0.0f)));
        ampStage->capTaper.store(float(state.getProperty("capTaper", 0.0f)));
        ampStage->rovavuradTrimVersion.store(int(state.getProperty("anTrimV", 3)));
    }

    // The cabinets take the new tones first, so that the cab A/B match renders them.
    if (cabControl != nullptr)
        cabControl->push({ { micToneCabA(0), micToneCabA(1) }, { micToneCabB(0), micToneCabB(1) } });
    refreshMicIrs(false);
}

void VirnProcessor::setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save)
{
    const float trim = juce::jlimit(-18.0f, 18.0f, trimDb);
    parameters.state.setProperty("ifMode", mode, nullptr);
    parameters.state.setProperty("ifName", interfaceName, nullptr);
    parameters.state.setProperty("ifTrimDb", trim, nullptr);
    publishedRig.inputTrimDb.store(isChainB ? 0.0f : trim);
    // Writing the calibration into the user settings belongs to the interface set-up panel.
    juce::ignoreUnused(save);
}

void VirnProcessor::resetMidiMap()
{
    for (auto& entry : midiCcMap)
        entry.store({});
    for (int i = 0; i < 14; ++i)
        midiCcMap[80 + i].store(findParameterTarget(defaultCcTargets[i], ChainSide::a));
    saveMidiMap();
}

void VirnProcessor::saveMidiMap()
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const auto target = midiCcMap[cc].load();
        auto* p = parameterFor(target);
        if (p == nullptr)
            continue;
        text << cc << "=" << (target.side == ChainSide::b ? "B:" : "") << p->getParameterID() << ";";
    }
    parameters.state.setProperty("midiMap", text.isEmpty() ? juce::String("none") : text, nullptr);
}

// Stand-in: applies the rig's parameter targets and rig keys; its captures, cab IRs and chain B
// set-up are still to come.
void VirnProcessor::loadFactoryRig(int index, juce::String& message)
{
    message.clear();
    if (index < 0 || index >= int(factoryRigs().size()))
    {
        message = "No factory rig at that number.";
        return;
    }
    chainFadeRequest.store(true);
    applyRigTargets(parameters, index, isChainB);
    applyParamsToDsp();
}

// Stand-in: the user's default rig is applied once rig files can be read.
void VirnProcessor::loadDefaultRig() {}

// Stand-in: checks the tree's type and takes its tempo; the rig's parameters and files are
// applied once the rig state is built.
void VirnProcessor::applyUserRig(juce::String& message, const juce::ValueTree& rig)
{
    message.clear();
    if (!rig.isValid() || !rig.hasType("VIRN_RIG"))
    {
        message = "Not an VIRN rig file";
        return;
    }
    chainFadeRequest.store(true);
    if (rig.hasProperty("bpm"))
        transport.tempoBpm.store(juce::jlimit(30.0, 300.0, double(rig.getProperty("bpm"))));
    logEvent("PRESET load (user rig): " + rig.getProperty("name").toString());
}

} // namespace virn
