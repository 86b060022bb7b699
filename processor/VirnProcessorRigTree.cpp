// The doubler version a rig or a session names (an absent one follows the doubler switch of
// older rigs), and the message of the last capture load.
#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"

namespace virn
{
juce::ValueTree VirnProcessor::makeRigTree(const juce::String& name) const
{
    juce::ValueTree rig(rigType);
    rig.setProperty("name", name, nullptr);
    rig.setProperty("format", 1, nullptr);
    rig.setProperty("fmtV", currentFormatVersion, nullptr);
    rig.setProperty("virnVersion", "0.1.0", nullptr);
    rig.setProperty("bpm", transport.tempoBpm.load(), nullptr);
    rig.setProperty("dbVer", doubler != nullptr ? doubler->requestedVersion.load() : 2, nullptr);

    juce::ValueTree params("PARAMS");
    for (auto* p : getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (!isNonRigParameter(withId->getParameterID()))
                params.setProperty(withId->getParameterID(), double(withId->getValue()), nullptr);
    rig.appendChild(params, nullptr);

    juce::ValueTree files("FILES");
    {
        const juce::ScopedLock lock(pathLock);
        const auto ampCapture = captureService.loadedAmpCapture();
        files.setProperty("ampCapture", ampCapture == juce::File() ? juce::String() : ampCapture.getFullPathName(),
                          nullptr);
        for (int i = 0; i < 4; ++i)
            files.setProperty("pedalCapture" + juce::String(i), captureService.pedalCapturePath(i), nullptr);
        files.setProperty("ir0", cabinets().cabIrPath(0, 0), nullptr);
        files.setProperty("ir1", cabinets().cabIrPath(0, 1), nullptr);
        if (cabinets().cabIrPath(1, 0).isNotEmpty())
            files.setProperty("irB", cabinets().cabIrPath(1, 0), nullptr);
        if (cabinets().cabIrPath(1, 1).isNotEmpty())
            files.setProperty("irB2", cabinets().cabIrPath(1, 1), nullptr);
        files.setProperty("spaceIr", cabinets().getSpaceIrPath(), nullptr);
        if (const auto folder = captureService.captureFolderPlace(); folder.count > 0)
        {
            files.setProperty("capFolder", folder.folder.getFullPathName(), nullptr);
            files.setProperty("capFolderIndex", folder.index, nullptr);
        }
    }
    rig.appendChild(files, nullptr);

    const auto& state = parameters.state;
    if (!isChainB)
        writeRigStateKeys(rig, state);
    writeSoundStamps(rig);
    writeVersionKeys(rig, state, isChainB);

    if (chainB != nullptr)
    {
        auto b = chainB->makeRigTree(name + " B");
        b.setProperty("chain", "B", nullptr);
        juce::ValueTree holder("CHAIN_B");
        holder.appendChild(b, nullptr);
        rig.appendChild(holder, nullptr);
    }
    return rig;
}

PedalOrder VirnProcessor::getPedalOrder() const
{
    return parsePedalOrder(parameters.state.getProperty("pedalOrder", juce::String()).toString());
}

PostOrder VirnProcessor::getPostOrder() const
{
    return parsePostOrder(parameters.state.getProperty("postOrder", juce::String()).toString());
}

//==============================================================================
void VirnProcessor::applyUserRig(juce::String& message, const juce::ValueTree& rig)
{
    logEvent("PRESET load (user rig): " + rig.getProperty("name").toString());
    if (!rig.hasType(rigType))
    {
        message = "Not a VIRN rig file";
        return;
    }
    // An absent switch reads as on: every user rig starts with the loudness match on.
    parameters.state.removeProperty("matchOn", nullptr);
    applyRigTree(message, rig);
}

void VirnProcessor::applyRigTree(juce::String& message, const juce::ValueTree& rig)
{
    RigLoadReport report;
    applyRigTreeInto(report, rig);
    message = report.message();
}

void VirnProcessor::raiseBothFades()
{
    chainFadeRequest.store(true);
    if (chainB != nullptr)
        chainB->raiseChainFade();
}

void VirnProcessor::applyRigTreeInto(RigLoadReport& report, const juce::ValueTree& rig)
{
    raiseBothFades();
    if (!rig.hasType(rigType))
    {
        report.notes.add("Not a VIRN rig file");
        return;
    }
    migrateCountryGroup(rig);

    applyRigParameters(rig);

    restoreRigFiles(rig.getChildWithName("FILES"), report);

    const int formatVersion = rigInt(rig.getProperty("fmtV"), 1);
    if (formatVersion <= 2)
        migrateOrbitShimmer(formatVersion);

    if (chainB != nullptr)
    {
        const auto holder = rig.getChildWithName("CHAIN_B");
        if (holder.getNumChildren() > 0)
        {
            RigLoadReport b;
            chainB->applyRigTreeInto(b, holder.getChild(0));
            report.addChainB(b);
        }
        syncChainBGlobals();
    }

    if (!isChainB)
    {
        auto plainOf = [this](const char* id) {
            auto* raw = parameters.getRawParameterValue(id);
            return raw != nullptr ? double(raw->load()) : 0.0;
        };
        restoreRigStateKeys(parameters.state, rig, plainOf("slDecay"), plainOf("slSize"));
        if (!rig.getChildWithName("PARAMS").hasProperty("ptOn"))
            if (auto* ptOn = parameters.getParameter("ptOn"))
                ptOn->setValueNotifyingHost(finiteRigNumber(rig, "pmTight", 0.0) > 0.0 ? 1.0f : 0.0f);
    }

    migrateRovavuradSession();
    applyParamsToDsp();
}

// Every rig parameter to the tree's value or its default; the parameters no rig touches stay,
// and chain B leaves the settings it takes from chain A.
void VirnProcessor::applyRigParameters(const juce::ValueTree& rig)
{
    const auto params = rig.getChildWithName("PARAMS");
    const int formatVersion = rigInt(rig.getProperty("fmtV"), 1);

    for (auto* raw : getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(raw);
        if (p == nullptr)
            continue;
        const auto& id = p->getParameterID();
        if (isGlobalParam(id) || (isChainB && isRigIndependentParam(id)))
            continue;
        float value = p->getDefaultValue();
        if (params.hasProperty(id))
            value = storedNormalised(*p, params.getProperty(id), formatVersion);
        const float now = p->getValue();
        if (value != now || std::isnan(now))
            setAsGesture(*p, value);
    }

    // Older rigs had the bright switch on where a capture or ROVAVURAD now voices it.
    if (!rig.hasProperty("brightV") && switchOn(parameters, "ampBright"))
    {
        auto* model = parameters.getRawParameterValue("ampModel");
        const bool capture = model != nullptr && juce::roundToInt(model->load()) == 3;
        if (parameters.getParameter("anOn") != nullptr && (capture || switchOn(parameters, "anOn")))
            if (auto* bright = parameters.getParameter("ampBright"))
                setAsGesture(*bright, 0.0f);
    }

    setDoublerVersion(rig.getProperty("dbVer"), switchOn(parameters, "dbOn"));

    if (!params.hasProperty("fxLoop"))
        if (auto* fxLoop = parameters.getParameter("fxLoop"))
            fxLoop->setValueNotifyingHost(0.0f);

    if (rig.hasProperty("bpm"))
        if (const double bpm = rigNumber(rig.getProperty("bpm")); std::isfinite(bpm))
            transport.tempoBpm.store(juce::jlimit(30.0, 300.0, bpm));
}
=======

void VirnProcessor::setDoublerVersion(const juce::var& savedDbVer, bool doublerOn)
{
    const bool legacy = savedDbVer.isVoid() ? doublerOn : rigInt(savedDbVer, 2) == 1;
    const int version = legacy ? 1 : 2;
    parameters.state.setProperty("dbVer", version, nullptr);
    if (doubler != nullptr)
        doubler->requestedVersion.store(version);
}

} // namespace virn
