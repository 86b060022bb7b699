// Loading a factory rig: its parameter targets and state keys, then the factory captures and cab
// IRs it names (or the built-in default stereo cab), then chain B set up for the kind of rig.
// The embedded content may be missing or damaged: each file that does not load adds one line
// to the answer and its slot falls back the way a user rig's does, and the load goes on.
#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/VirnProcessor.h"
#include "rig/BaseRig.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigTargets.h"
#include "storage/BoundedXml.h"
#include "storage/ContentFolders.h"
#include "storage/UserDataStore.h"

#include <cstring>

namespace virn
{
namespace
{

// A rig that switches the dual rig on plays chain B beside chain A, so chain B takes chain A's
// files; a later entry of the ID wins, as when the rig is applied.
bool switchesDualRigOn(const FactoryRig& rig)
{
    bool on = false;
    for (const auto& entry : rig.params)
        if (std::strcmp(entry.id, "dualOn") == 0)
            on = entry.value > 0.5f;
    return on;
}

float plainOf(juce::AudioProcessorValueTreeState& params, const char* id, float fallback = 0.0f)
{
    auto* raw = params.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : fallback;
}

void setNormalised(juce::AudioProcessorValueTreeState& params, const juce::String& id, float normalised)
{
    if (auto* p = params.getParameter(id))
        p->setValueNotifyingHost(normalised);
}

float targetOr(const RigTargets& t, const char* id, float fallback)
{
    const auto it = t.find(id);
    return it != t.end() ? it->second : fallback;
}

juce::String captureFileName(const char* path)
{
    return path == nullptr ? juce::String() : juce::File::createFileWithoutCheckingPath(path).getFileName();
}

bool isFactoryRigCapture(const juce::File& capture)
{
    const juce::String loaded = capture == juce::File() ? juce::String() : capture.getFileName();
    if (loaded.isEmpty())
        return false;
    for (const auto& rig : factoryRigs())
        if (rig.captureFile != nullptr && captureFileName(rig.captureFile) == loaded)
            return true;
    return false;
}

} // namespace

juce::String RigService::loadFactoryRig(int index)
{
    dropPendingRigFiles();
    juce::String unknown;
    if (!applyFactoryRigSettings(index, unknown))
        return unknown;
    juce::String problems;
    holdSilentWhile([this, index, &problems] {
        auto files = prepareRigFiles(factoryRigFileRequest(index), {});
        problems = installFactoryRigFiles(index, files);
    });
    return problems;
}

void RigService::loadFactoryRigAsync(int index, RigLoadAnswer answer)
{
    dropPendingRigFiles();
    juce::String unknown;
    if (!applyFactoryRigSettings(index, unknown))
    {
        if (answer)
            answer(unknown);
        return;
    }
    prepareAndInstall(
        factoryRigFileRequest(index),
        [this, index](PreparedRigFiles& files) { return installFactoryRigFiles(index, files); }, std::move(answer));
}

bool RigService::applyFactoryRigSettings(int index, juce::String& unknown)
{
    const auto& rigs = factoryRigs();
    const bool inTable = index >= 0 && index < int(rigs.size());
    chain.logEvent("PRESET load (factory rig): "
                   + (inTable ? juce::String(rigs[size_t(index)].name) : juce::String(index)));
    if (!inTable)
    {
        unknown = "No factory rig at that number.";
        return false;
    }

    holdSilentFromHere();
    raiseBothFades();
    chain.awaitParameterFreeze();
    chain.captures().forgetCaptureFolder();
    applyRigTargets(chain.parameters, index, false);

    // PULSAR compensation and the pedal-use mask, from the rig this one stands for when there
    // is one.
    const int reference = currentRigIndex(index);
    const auto referenceTargets = reference >= 0 ? factoryRigTargets(chain.parameters, reference) : RigTargets();
    bool boost = plainOf(chain.parameters, "puOn") > 0.5f && plainOf(chain.parameters, "puDrive") > 0.0f;
    if (reference >= 0)
        boost = referenceTargets.count("puOn") > 0 && referenceTargets.at("puOn") > 0.5f
                && targetOr(referenceTargets, "puDrive", 0.0f) > 0.0f;
    chain.parameters.state.setProperty("puComp", !boost, nullptr);
    auto off = [&](const char* id) {
        if (reference < 0)
            return plainOf(chain.parameters, id) < 0.5f;
        const auto it = referenceTargets.find(id);
        return it == referenceTargets.end() || it->second < 0.5f;
    };
    chain.parameters.state.setProperty(
        "pedU", (off("ncOn") ? 1 : 0) + (off("quOn") ? 4 : 0) + (off("orOn") ? 8 : 0) + (off("ecOn") ? 16 : 0),
        nullptr);
    chain.parameters.state.removeProperty("matchOn", nullptr);
    return true;
}

RigFileRequest RigService::factoryRigFileRequest(int index) const
{
    const auto& rig = factoryRigs()[size_t(index)];
    RigFileRequest request;
    auto& a = request.chainA;
    a.ampSlot = &chain.ampSlot;
    for (int slot = 0; slot < 4; ++slot)
        a.pedalSlots[slot] = &chain.pedalSlots[slot];
    if (rig.captureFile != nullptr)
        a.ampFile = resolveFactoryContent(Library::Kind::captures, rig.captureFile);
    if (rig.pedalCaptureFile != nullptr)
        a.pedalFiles[0] = resolveFactoryContent(Library::Kind::captures, rig.pedalCaptureFile);
    for (int mic = 0; mic < 2; ++mic)
        if (const char* ir = rig.irFiles[size_t(mic)]; ir != nullptr)
            a.cabIrFiles[mic] = resolveFactoryContent(Library::Kind::irs, ir);

    // Chain B of a bass rig plays the rig's IRs with no capture.
    if (chain.chainB != nullptr && isBassFactoryRig(index))
    {
        auto& b = request.chainB.emplace();
        for (int mic = 0; mic < 2; ++mic)
            b.cabIrFiles[mic] = a.cabIrFiles[mic];
    }

    // Chain B of a dual rig plays the captures chain A is left with: the rig's own, else the
    // player's capture that stays.
    if (chain.chainB != nullptr && !isBassFactoryRig(index) && switchesDualRigOn(rig))
    {
        auto& b = request.chainB.emplace();
        b.ampSlot = &chain.chainB->ampSlot;
        for (int slot = 0; slot < 4; ++slot)
            b.pedalSlots[slot] = &chain.chainB->pedalSlots[slot];
        b.ampFile = a.ampFile;
        if (rig.captureFile == nullptr)
            if (const auto kept = chain.captures().loadedAmpCapture(); !isFactoryRigCapture(kept))
                b.ampFile = kept;
        b.pedalFiles[0] = a.pedalFiles[0];
        for (int mic = 0; mic < 2; ++mic)
            b.cabIrFiles[mic] = a.cabIrFiles[mic];
    }
    return request;
}

juce::String RigService::installFactoryRigFiles(int index, PreparedRigFiles& files)
{
    const auto& rig = factoryRigs()[size_t(index)];
    chain.cabinets().removeSpaceIr();

    juce::StringArray problems;
    if (files.chainA.ampSlotTaken)
    {
        // The player's newer pick plays on.
    }
    else if (rig.captureFile != nullptr)
    {
        const auto file = resolveFactoryContent(Library::Kind::captures, rig.captureFile);
        raiseBothFades();
        juce::String error, result;
        installCapture(chain.ampSlot, error, file, files.chainA.amp);
        chain.captures().onAmpCaptureLoaded(result, file, error, true);
        if (result.isNotEmpty())
        {
            problems.add("Rig needs the factory captures: " + result);
            // A CAPTURE amp with an empty slot would play nothing: fall back as a user rig does.
            chain.captures().clearAmpCapture();
            juce::String fallback;
            chain.captures().fallBackFromMissingCapture(fallback, file.getFileName());
        }
    }
    else
    {
        // Another factory rig's capture goes; the player's own capture stays.
        if (isFactoryRigCapture(chain.captures().loadedAmpCapture()))
            chain.captures().clearAmpCapture();
    }

    if (rig.useDefaultStereoCab && !chain.cabinets().loadDefaultCab(false))
        problems.add("Default stereo cab IRs failed to load");
    for (int mic = 0; mic < 2; ++mic)
    {
        if (const char* ir = rig.irFiles[size_t(mic)]; ir != nullptr)
        {
            juce::String error;
            const auto file = resolveFactoryContent(Library::Kind::irs, ir);
            chain.cabinets().loadCabIr(error, mic, file, files.chainA.cabIrs[mic].take(file).get());
            if (error.isNotEmpty())
            {
                problems.add("Rig needs the factory IRs: " + error);
                chain.cabinets().clearCabIr(mic);
            }
        }
        else if (!rig.useDefaultStereoCab)
            chain.cabinets().clearCabIr(mic);
    }
    // A factory rig without DUAL CAB starts without a cab B IR left over from before, whether
    // or not an editor is open to see it (cab B's Mic 2 keeps what it had).
    if (plainOf(chain.parameters, "cabBOn") < 0.5f && chain.cabSimB.hasUserIr[0].load())
        chain.cabinets().clearCabBIr(0);

    for (int slot = 0; slot < 4; ++slot)
        clearPedalSlotAndSwitch(slot);
    if (rig.pedalCaptureFile != nullptr)
    {
        const auto file = resolveFactoryContent(Library::Kind::captures, rig.pedalCaptureFile);
        raiseBothFades();
        const auto built = files.chainA.pedals[0].take(chain.pedalSlots[0], file);
        const auto error = chain.captures().loadPedalCapture(0, file, built.get());
        chain.captures().setLastCaptureMessage(error);
        // A pedal that did not load stays empty and off, as in a user's rig, and is named: on
        // over an empty slot the rig would play without it and say nothing.
        if (error.isEmpty())
            setNormalised(chain.parameters, pcapParamId(0, "On"), 1.0f);
        else
            problems.add("Rig needs the factory captures: " + error);
    }

    setUpFactoryRigChainB(index, files.chainB);
    chain.applyParamsToDsp();
    return problems.joinIntoString("\n");
}

void RigService::loadFactoryRigChainB(int index)
{
    PreparedChainFiles none;
    setUpFactoryRigChainB(index, none);
}

void RigService::setUpFactoryRigChainB(int index, PreparedChainFiles& prepared)
{
    if (chain.chainB == nullptr)
        return;
    auto& b = *chain.chainB;
    const auto& rigs = factoryRigs();

    auto clearCaptures = [&b, &prepared] {
        if (!prepared.ampSlotTaken)
            b.captures().clearAmpCapture();
        for (int slot = 0; slot < 4; ++slot)
            b.rigs().clearPedalSlotAndSwitch(slot);
    };
    auto resetToBase = [&b, &clearCaptures] {
        applyBaseRig(b.parameters, true);
        if (auto* amp = b.parameters.getParameter("ampModel"))
            amp->setValueNotifyingHost(amp->convertTo0to1(float(choiceIndex(AmpModel::dazu))));
        clearCaptures();
        b.cabinets().loadDefaultCab(false);
    };

    if (index < 0 || rigs.empty())
        resetToBase();
    else if (isBassFactoryRig(index))
    {
        applyRigTargets(b.parameters, index, true);
        clearCaptures();
        const auto& rig = rigs[size_t(std::min(index, int(rigs.size()) - 1))];
        for (int mic = 0; mic < 2; ++mic)
        {
            if (const char* ir = rig.irFiles[size_t(mic)]; ir != nullptr)
            {
                juce::String error;
                const auto file = resolveFactoryContent(Library::Kind::irs, ir);
                b.cabinets().loadCabIr(error, mic, file, prepared.cabIrs[mic].take(file).get());
                if (error.isNotEmpty())
                    b.cabinets().clearCabIr(mic);
            }
            else
                b.cabinets().clearCabIr(mic);
        }
    }
    else if (switchesDualRigOn(rigs[size_t(std::min(index, int(rigs.size()) - 1))]))
    {
        applyRigTargets(b.parameters, index, true);
        // "ZOZEROZOVO + DAZU": beside chain A's built-in ZOZEROZOVO chain B plays DAZU, so the
        // two sides of the mix are two amps, not one amp twice (which summed to mono).
        if (auto* bAmp = b.parameters.getParameter("ampModel");
            bAmp != nullptr && int(plainOf(b.parameters, "ampModel")) == choiceIndex(AmpModel::zozerozovo))
            bAmp->setValueNotifyingHost(bAmp->convertTo0to1(float(choiceIndex(AmpModel::dazu))));
        juce::File amp;
        juce::String pedals[4], irs[2];
        {
            const juce::ScopedLock lock(chain.pathLock);
            amp = chain.captures().loadedAmpCapture();
            for (int i = 0; i < 4; ++i)
                pedals[i] = chain.captures().pedalCapturePath(i);
            irs[0] = chain.cabinets().cabIrPath(0, 0);
            irs[1] = chain.cabinets().cabIrPath(0, 1);
        }
        if (prepared.ampSlotTaken)
        {
            // Chain B's own newer pick plays on.
        }
        else if (amp != juce::File())
        {
            b.raiseChainFade();
            juce::String error, result;
            installCapture(b.ampSlot, error, amp, prepared.amp);
            b.captures().onAmpCaptureLoaded(result, amp, error, false);
            if (result.isNotEmpty())
                b.captures().clearAmpCapture();
        }
        else
            b.captures().clearAmpCapture();
        for (int slot = 0; slot < 4; ++slot)
        {
            if (pedals[slot].isNotEmpty())
            {
                b.raiseChainFade();
                const juce::File file(pedals[slot]);
                const auto built = prepared.pedals[slot].take(b.pedalSlots[slot], file);
                const auto error = b.captures().loadPedalCapture(slot, file, built.get());
                b.captures().setLastCaptureMessage(error);
                // Chain B plays beside chain A: a pedal it could not load stays off there,
                // rather than the switch lit over an empty slot.
                if (error.isNotEmpty())
                {
                    b.rigs().clearPedalSlotAndSwitch(slot);
                    continue;
                }
            }
            else
                b.captures().clearPedalCapture(slot);
            if (auto* on = chain.parameters.getParameter(pcapParamId(slot, "On")))
                setNormalised(b.parameters, pcapParamId(slot, "On"), on->getValue());
        }
        for (int mic = 0; mic < 2; ++mic)
        {
            juce::String error;
            if (irs[mic].isNotEmpty())
            {
                const juce::File file(irs[mic]);
                b.cabinets().loadCabIr(error, mic, file, prepared.cabIrs[mic].take(file).get());
            }
            // An IR that does not load leaves the built-in cab, as on chain A, not the last rig's.
            if (irs[mic].isEmpty() || error.isNotEmpty())
                b.cabinets().clearCabIr(mic);
        }
        b.parameters.state.setProperty("puComp", bool(chain.parameters.state.getProperty("puComp", false)), nullptr);
    }
    else
        resetToBase();

    chain.session().syncChainBGlobals();
    b.applyParamsToDsp();
}

bool RigService::loadDefaultRig()
{
    const auto name = getDefaultRigName();
    if (name.isEmpty())
        return false;
    const auto file = userDataDir().getChildFile("Default").getChildFile("DefaultRig.virnrig");
    juce::String why;
    const auto tree = readBoundedValueTree(file, why);
    if (!tree.isValid() || !tree.hasType("VIRN_RIG"))
    {
        // The player chose to start with this rig: a file that is there but cannot be read (cut
        // short, damaged, replaced) is said when the editor opens, and the start rig plays.
        if (file.existsAsFile())
        {
            const auto text = "Your default rig \"" + name + "\" was not loaded: its file "
                              + (why.isNotEmpty() ? why : juce::String("is not a VIRN rig file")) + ".";
            chain.logEvent("default rig: " + text);
            chain.setPendingStatusNotice(text);
        }
        return false;
    }
    juce::String message;
    applyUserRig(message, tree);
    // A default rig with missing files still loads; the player hears of them when the editor opens.
    if (message.isNotEmpty())
    {
        chain.logEvent("default rig: " + message);
        chain.setPendingStatusNotice(message);
    }
    const auto shownName = tree.getProperty("defaultName").toString();
    chain.parameters.state.setProperty("rigName", shownName.isNotEmpty() ? shownName : getDefaultRigName(), nullptr);
    chain.parameters.state.setProperty(
        "rigKind", tree.hasProperty("defaultKind") ? tree.getProperty("defaultKind").toString() : juce::String("user"),
        nullptr);
    chain.parameters.state.setProperty("rigEdited", false, nullptr);
    // The default rig is a copy of its own, not the file of a rig of that name.
    chain.parameters.state.removeProperty("rigFile", nullptr);
    return true;
}

} // namespace virn
