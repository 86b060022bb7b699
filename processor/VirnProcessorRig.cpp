// The rig state as far as the processor core needs it today. The factory rig table, rig
// application and the full parameter push are STILL STAND-INS, to be replaced by the rig state;
// the MIDI map, chain B's global stages and the input calibration are complete.
#include "processor/VirnProcessor.h"
#include "rig/RigState.h"

namespace virn
{

namespace
{
// Sets a parameter to a plain value with host notification; only a real change is written.
void setPlain(juce::AudioProcessorValueTreeState& tree, const juce::String& id, float plain)
{
    if (auto* p = tree.getParameter(id))
    {
        const float current = p->convertFrom0to1(p->getValue());
        if (std::abs(current - plain) > 0.000001f)
            p->setValueNotifyingHost(p->convertTo0to1(plain));
    }
}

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
    rigTrimDb.store(b ? 0.0f : float(state.getProperty("rigTrimDb", 0.0f)));
    matchDb.store(b ? 0.0f : float(state.getProperty("matchDb", 0.0f)));
    matchOn.store(bool(state.getProperty("matchOn", false)));
    pmTight.store(juce::jmax(0.0f, float(state.getProperty("pmTight", 0.0f))));
    tlBalance.store(float(state.getProperty("tlBalance", 0.0f)));
    slRefDecay.store(float(state.getProperty("slRefDecay", 0.0f)));
    slRefSize.store(float(state.getProperty("slRefSize", 0.0f)));
    oversampleRequest.store(juce::jlimit(0, 2, juce::roundToInt(plainValue(parameters, "oversample", 0.0f))));
    ampSlot.setLite(juce::roundToInt(plainValue(parameters, "capQuality", 0.0f)) == 1 || forceLite.load());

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
    if (ampStage != nullptr)
    {
        ampStage->capKnee.store(float(state.getProperty("capKnee", 0.0f)));
        ampStage->capCutDb.store(float(state.getProperty("capCutDb", 0.0f)));
        ampStage->capTaper.store(float(state.getProperty("capTaper", 0.0f)));
    }

    // The cabinets take the new tones first, so that the cab A/B match renders them.
    if (cabControl != nullptr)
        cabControl->push({ { micToneCabA(0), micToneCabA(1) }, { micToneCabB(0), micToneCabB(1) } });
    refreshMicIrs(false);
}

void VirnProcessor::syncChainBGlobals()
{
    if (chainB == nullptr)
        return;
    auto& tree = chainB->parameters;
    for (const char* id : { "gateOn", "inGain", "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "outGain", "dualOn" })
        setPlain(tree, id, 0.0f);
    setPlain(tree, "stereo", 1.0f);
    for (const char* id : { "inCal", "oversample", "capQuality" })
        if (auto* raw = parameters.getRawParameterValue(id))
            setPlain(tree, id, raw->load());
}

void VirnProcessor::setInputSetup(int mode, const juce::String& interfaceName, float trimDb, bool save)
{
    const float trim = juce::jlimit(-18.0f, 18.0f, trimDb);
    parameters.state.setProperty("ifMode", mode, nullptr);
    parameters.state.setProperty("ifName", interfaceName, nullptr);
    parameters.state.setProperty("ifTrimDb", trim, nullptr);
    inputTrimDb.store(isChainB ? 0.0f : trim);
    // Writing the calibration into the user settings belongs to the interface set-up panel.
    juce::ignoreUnused(save);
}

void VirnProcessor::resetMidiMap()
{
    for (auto& entry : midiCcMap)
        entry.store(-1);
    for (int i = 0; i < 14; ++i)
    {
        const int index = findParameterIndex(defaultCcTargets[i], false);
        if (index >= 0)
            midiCcMap[80 + i].store(index);
    }
    saveMidiMap();
}

void VirnProcessor::saveMidiMap()
{
    juce::String text;
    for (int cc = 0; cc < 128; ++cc)
    {
        const int entry = midiCcMap[cc].load();
        if (entry < 0)
            continue;
        const bool forB = entry >= 10000;
        const auto* owner = forB ? chainB.get() : this;
        auto* p = owner != nullptr ? owner->parameterAtIndex(forB ? entry - 10000 : entry) : nullptr;
        if (p == nullptr)
            continue;
        text << cc << "=" << (forB ? "B:" : "") << p->getParameterID() << ";";
    }
    parameters.state.setProperty("midiMap", text.isEmpty() ? juce::String("none") : text, nullptr);
}

// Stand-in: applies the rig's (empty) targets; captures and cab IRs of factory rigs are still
// to come with the rig state.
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
        tempoBpm.store(juce::jlimit(30.0, 300.0, double(rig.getProperty("bpm"))));
    logEvent("PRESET load (user rig): " + rig.getProperty("name").toString());
}

} // namespace virn
