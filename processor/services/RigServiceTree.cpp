// The rig tree: writing a chain's rig as a "VIRN_RIG" tree and applying one back. A rig tree is
// the one unit of a rig: rig files, undo steps, the A/B copy, shares and the loudness
// measurement all hold one. Rig files are shared between players, so every value read from a
// tree is checked before it reaches a parameter or the DSP.
#include "params/RigParameterScope.h"
#include "processor/VirnProcessor.h"
#include "rig/CountryGroupMigration.h"
#include "rig/ParameterTargets.h"
#include "rig/RigTreeKeys.h"

#include <cmath>

namespace virn
{
namespace
{

const juce::Identifier rigType("VIRN_RIG");
// Written as "fmtV" and compared on reading: a tree of format 2 or older gets the orbit shimmer
// migration, one of format 3 or older has its outGain converted. A tree without the key counts as
// format 1 and gets both.
constexpr int currentFormatVersion = 4;

// Rig trees of format 3 and older stored outGain on a range of -36 .. +12 dB.
constexpr double oldOutGainMinDb = -36.0, oldOutGainMaxDb = 12.0;

// Compares the parameter's plain value with 0.5; an id the processor does not have reads as off.
bool switchOn(juce::AudioProcessorValueTreeState& params, const char* id)
{
    auto* raw = params.getRawParameterValue(id);
    return raw != nullptr && raw->load() > 0.5f;
}

// The begin and end calls must stay paired around the change, so that the host sees one complete
// edit.
void setAsGesture(juce::RangedAudioParameter& p, float normalised)
{
    p.beginChangeGesture();
    p.setValueNotifyingHost(normalised);
    p.endChangeGesture();
}

// The normalised value the rig asks for: the stored number, converted from the old outGain
// range where the format needs it, a non-finite number taken as the default and the rest held
// inside the parameter's range.
float storedNormalised(const juce::RangedAudioParameter& p, const juce::var& stored, int formatVersion)
{
    const double number = rigNumber(stored);
    // This test has to come before the clamps below: a NaN fails every comparison, so jlimit would
    // hand it on unchanged.
    if (!std::isfinite(number))
        return p.getDefaultValue();
    if (formatVersion <= 3 && p.getParameterID() == "outGain")
    {
        // A stored 0.75 gives 0.75 * 48 - 36 = 0 dB, and a stored 2.0 gives 60 dB, held to 12. The
        // decibels are then placed on the parameter's present range, so the loudness carries over
        // and not the knob position.
        const double dB = juce::jlimit(oldOutGainMinDb, oldOutGainMaxDb, number * 48.0 + oldOutGainMinDb);
        return p.convertTo0to1(float(dB));
    }
    return juce::jlimit(0.0f, 1.0f, float(number));
}

} // namespace

//==============================================================================
juce::ValueTree RigService::makeRigTree(const juce::String& name) const
{
    juce::ValueTree rig(rigType);
    rig.setProperty("name", name, nullptr);
    // The reading code here branches on "fmtV", not on this number.
    rig.setProperty("format", 1, nullptr);
    rig.setProperty("fmtV", currentFormatVersion, nullptr);
    rig.setProperty("virnVersion", "0.1.0", nullptr);
    rig.setProperty("bpm", chain.transport.tempoBpm.load(), nullptr);
    rig.setProperty("dbVer", chain.doubler != nullptr ? chain.doubler->requestedVersion.load() : 2, nullptr);

    juce::ValueTree params("PARAMS");
    // Values go in normalised, 0 to 1, under the parameter's ID, which is the form
    // storedNormalised expects back.
    for (auto* p : chain.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (!isNonRigParameter(withId->getParameterID()))
                params.setProperty(withId->getParameterID(), double(withId->getValue()), nullptr);
    rig.appendChild(params, nullptr);

    juce::ValueTree files("FILES");
    {
        // Held over the whole block, so that code taking the same lock cannot change one path
        // between two of these reads.
        const juce::ScopedLock lock(chain.pathLock);
        const auto ampCapture = chain.captures().loadedAmpCapture();
        // With no capture loaded the key is still written, as empty text.
        files.setProperty("ampCapture", ampCapture == juce::File() ? juce::String() : ampCapture.getFullPathName(),
                          nullptr);
        for (int i = 0; i < 4; ++i)
            files.setProperty("pedalCapture" + juce::String(i), chain.captures().pedalCapturePath(i), nullptr);
        files.setProperty("ir0", chain.cabinets().cabIrPath(0, 0), nullptr);
        files.setProperty("ir1", chain.cabinets().cabIrPath(0, 1), nullptr);
        // The two "irB" keys are written only when a path is set, unlike "ir0" and "ir1", which
        // are there in every tree.
        if (chain.cabinets().cabIrPath(1, 0).isNotEmpty())
            files.setProperty("irB", chain.cabinets().cabIrPath(1, 0), nullptr);
        if (chain.cabinets().cabIrPath(1, 1).isNotEmpty())
            files.setProperty("irB2", chain.cabinets().cabIrPath(1, 1), nullptr);
        files.setProperty("spaceIr", chain.cabinets().getSpaceIrPath(), nullptr);
        if (const auto folder = chain.captures().captureFolderPlace(); folder.count > 0)
        {
            files.setProperty("capFolder", folder.folder.getFullPathName(), nullptr);
            files.setProperty("capFolderIndex", folder.index, nullptr);
        }
    }
    rig.appendChild(files, nullptr);

    const auto& state = chain.parameters.state;
    // Only chain A's tree carries these keys, and installRigTreeFiles restores them only on chain
    // A.
    if (!chain.isChainB)
        writeRigStateKeys(rig, state);
    writeSoundStamps(rig);
    writeVersionKeys(rig, state, chain.isChainB);

    if (chain.chainB != nullptr)
    {
        // Chain B's own service builds its tree through this same method, so a rig "Lead" holds
        // one named "Lead B". A processor without a chain B ends the nesting.
        auto b = chain.chainB->rigs().makeRigTree(name + " B");
        b.setProperty("chain", "B", nullptr);
        // The nested rig has the same type as the root. The holder gives it a name to be found by,
        // and readers take the holder's first child.
        juce::ValueTree holder("CHAIN_B");
        holder.appendChild(b, nullptr);
        rig.appendChild(holder, nullptr);
    }
    return rig;
}

PedalOrder RigService::getPedalOrder() const
{
    // With no stored order the parser is given empty text.
    return parsePedalOrder(chain.parameters.state.getProperty("pedalOrder", juce::String()).toString());
}

PostOrder RigService::getPostOrder() const
{
    return parsePostOrder(chain.parameters.state.getProperty("postOrder", juce::String()).toString());
}

//==============================================================================
bool RigService::startUserRig(juce::String& message, const juce::ValueTree& rig)
{
    chain.logEvent("PRESET load (user rig): " + rig.getProperty("name").toString());
    // An invalid tree has no type, so it is refused here as well, before any state is changed.
    if (!rig.hasType(rigType))
    {
        message = "Not a VIRN rig file";
        return false;
    }
    // An absent switch reads as on: every user rig starts with the loudness match on.
    chain.parameters.state.removeProperty("matchOn", nullptr);
    return true;
}

void RigService::applyUserRig(juce::String& message, const juce::ValueTree& rig)
{
    // Done before the type check, so even a refused rig cancels the files still pending from an
    // earlier load.
    dropPendingRigFiles();
    if (startUserRig(message, rig))
        applyRigTree(message, rig);
}

void RigService::applyRigTree(juce::String& message, const juce::ValueTree& rig)
{
    dropPendingRigFiles();
    RigLoadReport report;
    // Settings go first, and the file work runs only if the tree was accepted. For a refused tree
    // the message holds just the note added by the type check.
    if (applyRigTreeSettings(report, rig))
        holdSilentWhile([this, &report, &rig] {
            auto files = prepareRigFiles(rigTreeFileRequest(rig), {});
            installRigTreeFiles(report, rig, files.chainA, &files.chainB);
        });
    message = report.message();
}

void RigService::applyUserRigAsync(const juce::ValueTree& rig, RigLoadAnswer answer)
{
    dropPendingRigFiles();
    juce::String message;
    if (!startUserRig(message, rig))
    {
        // A refused rig is answered at once, before this call returns; the callback may be empty,
        // hence the test.
        if (answer)
            answer(message);
        return;
    }
    applyRigTreeAsync(rig, std::move(answer));
}

void RigService::applyRigTreeAsync(const juce::ValueTree& rig, RigLoadAnswer answer)
{
    dropPendingRigFiles();
    // Shared, because the install step below fills and reads the report after this method's own
    // locals may be gone.
    auto report = std::make_shared<RigLoadReport>();
    if (!applyRigTreeSettings(*report, rig))
    {
        if (answer)
            answer(report->message());
        return;
    }
    // The tree is captured by value, but a ValueTree copy is a handle on the same data: a caller
    // that edits the tree before the install runs changes what gets installed.
    prepareAndInstall(
        rigTreeFileRequest(rig),
        [this, report, rig](PreparedRigFiles& files) {
            installRigTreeFiles(*report, rig, files.chainA, &files.chainB);
            return report->message();
        },
        std::move(answer));
}

RigFileRequest RigService::rigTreeFileRequest(const juce::ValueTree& rig) const
{
    RigFileRequest request;
    auto names = [](ChainFileRequest& into, VirnProcessor& owner, const juce::ValueTree& tree) {
        // The request holds plain pointers to the processor's slots, so the processor has to
        // outlive it.
        into.ampSlot = &owner.ampSlot;
        for (int slot = 0; slot < 4; ++slot)
            into.pedalSlots[slot] = &owner.pedalSlots[slot];
        readRigTreeFileNames(into, tree.getChildWithName("FILES"));
    };
    names(request.chainA, chain, rig);
    // Chain B's part stays unset unless this processor has a chain B and the tree a valid rig for
    // it. Without a holder, getChild(0) gives an invalid tree, which fails the type test.
    if (chain.chainB != nullptr)
        if (const auto b = rig.getChildWithName("CHAIN_B").getChild(0); b.hasType(rigType))
            names(request.chainB.emplace(), *chain.chainB, b);
    return request;
}

void RigService::raiseBothFades()
{
    chain.chainFadeRequest.store(true);
    if (chain.chainB != nullptr)
        chain.chainB->raiseChainFade();
}

bool RigService::applyRigTreeSettings(RigLoadReport& report, const juce::ValueTree& rig)
{
    // The order matters: silence and fades are requested and the parameter freeze awaited before
    // the first parameter moves.
    holdSilentFromHere();
    raiseBothFades();
    chain.awaitParameterFreeze();
    if (!rig.hasType(rigType))
    {
        report.notes.add("Not a VIRN rig file");
        // The silence was already requested above and no install follows a refusal, so chain A
        // settles its files here. A refused chain B leaves that to chain A.
        if (!chain.isChainB)
            rigFilesSettled();
        return false;
    }
    // Must run before applyRigParameters reads the tree, so that the parameters get the migrated
    // values.
    migrateCountryGroup(rig);

    applyRigParameters(rig);
    return true;
}

// The rig's files, then what follows them as it always has: the migrations that look at the
// files, chain B's rig and the rig's state keys.
void RigService::installRigTreeFiles(RigLoadReport& report, const juce::ValueTree& rig, PreparedChainFiles& files,
                                     PreparedChainFiles* chainBFiles)
{
    restoreRigFiles(rig.getChildWithName("FILES"), report, files);

    const int formatVersion = rigInt(rig.getProperty("fmtV"), 1);
    if (formatVersion <= 2)
        chain.migrateOrbitShimmer(formatVersion);

    if (chain.chainB != nullptr)
    {
        const auto holder = rig.getChildWithName("CHAIN_B");
        if (holder.getNumChildren() > 0)
        {
            // Chain B reports into its own object, which is merged below even when its tree was
            // refused, so its notes reach the same message.
            RigLoadReport b;
            auto& chainBRigs = chain.chainB->rigs();
            const auto bRig = holder.getChild(0);
            if (chainBRigs.applyRigTreeSettings(b, bRig))
            {
                // Without prepared files for chain B an empty set stands in, and its rig still
                // goes through every install step.
                PreparedChainFiles none;
                chainBRigs.installRigTreeFiles(b, bRig, chainBFiles != nullptr ? *chainBFiles : none, nullptr);
            }
            report.addChainB(b);
        }
        // Runs whether or not the tree held a rig for chain B.
        chain.session().syncChainBGlobals();
    }

    if (!chain.isChainB)
    {
        // Reads the plain values as they stand now, after applyRigTreeSettings has already moved
        // the parameters to this rig.
        auto plainOf = [this](const char* id) {
            auto* raw = chain.parameters.getRawParameterValue(id);
            return raw != nullptr ? double(raw->load()) : 0.0;
        };
        restoreRigStateKeys(chain.parameters.state, rig, plainOf("slDecay"), plainOf("slSize"));
        // A rig without "ptOn" derives the switch from "pmTight": 0.3 turns it on, while 0 or a
        // missing value turns it off. This replaces the default the parameter loop had set.
        if (!rig.getChildWithName("PARAMS").hasProperty("ptOn"))
            if (auto* ptOn = chain.parameters.getParameter("ptOn"))
                ptOn->setValueNotifyingHost(finiteRigNumber(rig, "pmTight", 0.0) > 0.0 ? 1.0f : 0.0f);
    }

    chain.migrateRovavuradSession();
    // Comes last, so that the DSP takes up the result of the migrations and switches above.
    chain.applyParamsToDsp();
}

// Every rig parameter to the tree's value or its default; the parameters no rig touches stay,
// and chain B leaves the settings it takes from chain A.
void RigService::applyRigParameters(const juce::ValueTree& rig)
{
    // If the tree has no PARAMS child this is an invalid tree with no properties, and the loop
    // below sets its parameters to their defaults.
    const auto params = rig.getChildWithName("PARAMS");
    const int formatVersion = rigInt(rig.getProperty("fmtV"), 1);

    for (auto* raw : chain.getParameters())
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*>(raw);
        if (p == nullptr)
            continue;
        const auto& id = p->getParameterID();
        if (isGlobalParam(id) || (chain.isChainB && isRigIndependentParam(id)))
            continue;
        float value = p->getDefaultValue();
        if (params.hasProperty(id))
            value = storedNormalised(*p, params.getProperty(id), formatVersion);
        const float now = p->getValue();
        // A parameter already at its value is skipped, so the host gets no gesture for it.
        if (value != now || std::isnan(now))
            setAsGesture(*p, value);
    }

    // Older rigs had the bright switch on where a capture or ROVAVURAD now voices it.
    if (!rig.hasProperty("brightV") && switchOn(chain.parameters, "ampBright"))
    {
        // Both switches and the model are read after the loop, so they are this rig's values; a
        // missing model parameter counts as no capture.
        auto* model = chain.parameters.getRawParameterValue("ampModel");
        const bool capture = model != nullptr && juce::roundToInt(model->load()) == 3;
        if (chain.parameters.getParameter("anOn") != nullptr && (capture || switchOn(chain.parameters, "anOn")))
            if (auto* bright = chain.parameters.getParameter("ampBright"))
                setAsGesture(*bright, 0.0f);
    }

    // Has to follow the loop, since it passes on the "dbOn" state the rig has just set.
    chain.setDoublerVersion(rig.getProperty("dbVer"), switchOn(chain.parameters, "dbOn"));

    // A rig without this key gets 0 whatever the parameter's default is, overriding the loop.
    if (!params.hasProperty("fxLoop"))
        if (auto* fxLoop = chain.parameters.getParameter("fxLoop"))
            fxLoop->setValueNotifyingHost(0.0f);

    applyRigTempo(rig);
}

void RigService::applyRigTempo(const juce::ValueTree& rig)
{
    // A missing or non-finite tempo leaves the current one running; a finite one is held to 30 to
    // 300, so 500 becomes 300.
    if (rig.hasProperty("bpm"))
        if (const double bpm = rigNumber(rig.getProperty("bpm")); std::isfinite(bpm))
            chain.transport.tempoBpm.store(juce::jlimit(30.0, 300.0, bpm));
}

} // namespace virn
