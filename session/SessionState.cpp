#include "session/SessionState.h"

#include "engines/cab/CabIrService.h"
#include "engines/capture/CaptureFiles.h"
#include "session/SessionCodec.h"
#include "session/SessionFiles.h"
#include "session/SessionMigration.h"
#include "storage/BoundedXml.h"
#include "storage/PlainFile.h"

#include <cmath>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

namespace virn
{
namespace
{

const juce::Identifier filesType { "VIRN_FILES" };
const juce::Identifier chainBType { "CHAIN_B" };
const juce::Identifier stateKey { "state" };
const juce::String rootType { "VIRN" };

juce::RangedAudioParameter* findParam(juce::AudioProcessorValueTreeState& params, const juce::String& id)
{
    return params.getParameter(id);
}

bool switchOn(juce::AudioProcessorValueTreeState& params, const juce::String& id)
{
    if (auto* p = params.getRawParameterValue(id))
        return p->load() > 0.5f;
    return false;
}

void setParamNormalised(juce::AudioProcessorValueTreeState& params, const juce::String& id, float value)
{
    if (auto* p = findParam(params, id))
        p->setValueNotifyingHost(value);
}

void raiseFades(SessionChain& chain)
{
    chain.raiseChainFade();
    if (auto* b = chain.sessionChainB())
        b->raiseChainFade();
}

bool usable(const juce::File& f) { return f != juce::File() && f.existsAsFile(); }

juce::String fileNameOf(const juce::String& path)
{
    const int cut = std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\'));
    return path.substring(cut + 1);
}

juce::String pedalOnId(int slot) { return "pcap" + juce::String(slot + 1) + "On"; }

void clearPedalAndSwitchOff(SessionChain& chain, int slot)
{
    chain.clearPedalCapture(slot);
    setParamNormalised(chain.sessionParameters(), pedalOnId(slot), 0.0f);
}

juce::ValueTree buildFilesTree(const SessionPaths& paths)
{
    juce::ValueTree files(filesType);
    embedFileData(files, "ampCapture", paths.ampCapture);
    for (int slot = 0; slot < 4; ++slot)
        embedFileData(files, "pedalCapture" + juce::String(slot), paths.pedalCaptures[size_t(slot)]);
    for (int mic = 0; mic < 2; ++mic)
        embedFileData(files, "ir" + juce::String(mic), paths.cabAIr[size_t(mic)]);
    if (paths.cabBIr[0].isNotEmpty())
        embedFileData(files, "irB", paths.cabBIr[0]);
    if (paths.cabBIr[1].isNotEmpty())
        embedFileData(files, "irB2", paths.cabBIr[1]);
    if (paths.savedGuitarCab[0].isNotEmpty() || paths.savedGuitarCab[1].isNotEmpty())
    {
        for (int mic = 0; mic < 2; ++mic)
            if (paths.savedGuitarCab[size_t(mic)].isNotEmpty())
                embedFileData(files, "userIr" + juce::String(mic), paths.savedGuitarCab[size_t(mic)]);
        juce::StringArray values;
        for (float v : paths.savedGuitarCabValues)
            values.add(juce::String(double(v), 4));
        files.setProperty("userIrParams", values.joinIntoString(","), nullptr);
    }
    embedFileData(files, "spaceIr", paths.spaceIr);
    if (paths.captureFolderCount > 0)
    {
        files.setProperty("capFolder", paths.captureFolder, nullptr);
        files.setProperty("capFolderIndex", paths.captureFolderIndex, nullptr);
    }
    return files;
}

// A switch keeps the in-between number a host sent (it reads as on from one half up) and
// reports it back to the host; the framework's tree stores it rounded. The state stores what the
// host reads, so that it reads the same after a restore.
juce::RangedAudioParameter* findSwitch(juce::AudioProcessorValueTreeState& params, const juce::ValueTree& child)
{
    auto* p = child.hasType("PARAM") ? findParam(params, child.getProperty("id").toString()) : nullptr;
    return dynamic_cast<juce::AudioParameterBool*>(p) != nullptr ? p : nullptr;
}

void storeSwitchesAsHostReadsThem(juce::AudioProcessorValueTreeState& params, juce::ValueTree& tree)
{
    for (auto child : tree)
        if (auto* p = findSwitch(params, child))
            child.setProperty("value", p->getValue(), nullptr);
}

// The framework's restore cannot bring a switch back to an in-between number: it passes over a
// parameter whose stored value equals its rounded current one, and sets the others rounded,
// after which its tree holds the rounded value too. The stored values are therefore taken from
// the incoming tree before it replaces the live one, and every switch is then set from them
// through the host-notifying path.
std::vector<std::pair<juce::RangedAudioParameter*, float>> storedSwitches(juce::AudioProcessorValueTreeState& params,
                                                                          const juce::ValueTree& tree)
{
    std::vector<std::pair<juce::RangedAudioParameter*, float>> switches;
    for (const auto child : tree)
        if (auto* p = findSwitch(params, child); p != nullptr && child.hasProperty("value"))
            switches.emplace_back(p, juce::jlimit(0.0f, 1.0f, float(double(child.getProperty("value")))));
    return switches;
}

void restoreSwitches(const std::vector<std::pair<juce::RangedAudioParameter*, float>>& switches)
{
    for (const auto& [p, stored] : switches)
        if (p->getValue() != stored)
            p->setValueNotifyingHost(stored);
}

// Values that are not finite would reach the audio thread through the parameters; such a
// parameter falls back to its default instead. The framework's restore binds a parameter to the
// last child carrying its id whatever the child's element name, so every such child is checked.
void dropNonFiniteParams(juce::ValueTree& tree)
{
    for (int i = tree.getNumChildren(); --i >= 0;)
    {
        auto child = tree.getChild(i);
        if (child.hasProperty("id") && child.hasProperty("value") && !std::isfinite(double(child.getProperty("value"))))
            tree.removeChild(i, nullptr);
    }
}

// A path longer than any path can be names no file here: it is read as empty before anything
// turns it into a file (the framework's reading of such a path can take hours).
void dropOverlongPaths(juce::ValueTree& files)
{
    for (int i = 0; i < files.getNumProperties(); ++i)
    {
        const auto key = files.getPropertyName(i);
        const auto& value = files.getProperty(key);
        if (key.toString().endsWith("_data") || key.toString() == "userIrParams" || !value.isString())
            continue;
        if (value.toString().isNotEmpty() && storedPathText(value).isEmpty())
            files.setProperty(key, juce::String(), nullptr);
    }
}

juce::ValueTree takeChildren(juce::ValueTree& tree, const juce::Identifier& type)
{
    juce::ValueTree first;
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (tree.getChild(i).hasType(type))
        {
            first = tree.getChild(i);
            tree.removeChild(i, nullptr);
        }
    return first;
}

void restoreMidiMap(SessionChain& chain)
{
    auto* map = chain.midiControllerMap();
    if (map == nullptr)
        return;
    const auto text = chain.sessionParameters().state.getProperty("midiMap").toString();
    if (text.isEmpty())
    {
        chain.resetMidiMap();
        return;
    }
    // A host's state may hold a map of millions of entries: each ID is looked up in a table made
    // once per chain, not by a walk through every parameter, or such a state held the host's
    // message thread for minutes.
    auto positions = [](SessionChain* owner) {
        std::unordered_map<juce::String, int> byId;
        if (owner == nullptr)
            return byId;
        const auto& list = owner->sessionParameters().processor.getParameters();
        for (int i = 0; i < list.size(); ++i)
            if (auto* p = dynamic_cast<const juce::AudioProcessorParameterWithID*>(list[i]))
                byId.emplace(p->paramID, i); // the first parameter of an ID keeps it
        return byId;
    };
    const auto positionsA = positions(&chain);
    const auto positionsB = positions(chain.sessionChainB());
    ParameterTarget entries[128];
    session::parseMidiMap(text, entries, [&](const juce::String& id, ChainSide side) -> ParameterTarget {
        const auto& byId = side == ChainSide::a ? positionsA : positionsB;
        const auto found = byId.find(id);
        return found != byId.end() ? ParameterTarget { found->second, side } : ParameterTarget {};
    });
    for (int cc = 0; cc < 128; ++cc)
        map[cc].store(entries[cc]);
}

void restoreFiles(SessionChain& chain, const juce::ValueTree& files)
{
    const auto folder = chain.recoveredFilesFolder();
    auto fileOf = [&](const juce::String& key) {
        // The default cab IRs come from the program's own copy, wherever the state says they lay.
        if (const auto own = ownDefaultCabIr(files.getProperty(key).toString()); own != juce::File())
            return own;
        return recoverEmbeddedFile(files, key, folder);
    };

    // Amp capture: this computer's file, the embedded copy, then a bounded search by name.
    const auto storedAmp = files.getProperty("ampCapture").toString();
    const auto storedFolder = files.getProperty("capFolder").toString();
    auto amp = fileOf("ampCapture");
    if (!usable(amp))
        amp = resolveCapturePath(storedAmp, storedFolder);
    if (!usable(amp) || isTestModelPath(amp))
    {
        chain.clearAmpCapture();
        const auto notice = chain.missingCaptureNotice(storedAmp);
        if (notice.isNotEmpty())
            chain.setPendingStatusNotice(notice);
    }
    else
    {
        raiseFades(chain);
        chain.restoreAmpCapture(amp);
    }
    chain.setCaptureFolder(storedFolder);

    for (int slot = 0; slot < 4; ++slot)
    {
        const auto f = fileOf("pedalCapture" + juce::String(slot));
        if (!usable(f) || isTestModelPath(f))
            clearPedalAndSwitchOff(chain, slot);
        else
        {
            raiseFades(chain);
            chain.restorePedalCapture(slot, f);
        }
    }

    for (int mic = 0; mic < 2; ++mic)
    {
        const auto f = fileOf("ir" + juce::String(mic));
        if (usable(f))
            chain.restoreCabIr(mic, f);
        else
            chain.clearCabIr(mic);
    }

    const char* cabBKeys[] = { "irB", "irB2" };
    for (int mic = 0; mic < 2; ++mic)
    {
        const auto f = fileOf(cabBKeys[mic]);
        if (usable(f))
            chain.restoreCabBIr(mic, f);
        else if (chain.sessionPaths().cabBIr[size_t(mic)].isNotEmpty())
            chain.dropCabBIr(mic);
    }

    if (const auto f = fileOf("spaceIr"); usable(f))
        chain.restoreSpaceIr(f);
    else
        chain.clearSpaceIr();

    std::array<juce::String, 2> guitarCab;
    for (int mic = 0; mic < 2; ++mic)
        if (const auto f = fileOf("userIr" + juce::String(mic)); usable(f))
            guitarCab[size_t(mic)] = f.getFullPathName();
    // Only the first five pieces are values: a host's state of millions of them is not split
    // into a string each (that took seconds and gigabytes).
    std::array<float, 5> values { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    const auto list = files.getProperty("userIrParams").toString();
    auto piece = list.getCharPointer();
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto end = piece;
        while (!end.isEmpty() && *end != ',')
            ++end;
        if (const auto text = juce::String(piece, end); text.trim().isNotEmpty())
        {
            const float v = text.getFloatValue();
            values[i] = std::isfinite(v) ? v : 1.0f;
        }
        if (end.isEmpty())
            break;
        piece = end + 1;
    }
    chain.setSavedGuitarCab(guitarCab, values);
}

void enforceFactoryRig(SessionChain& chain)
{
    auto& state = chain.sessionParameters().state;
    if (state.getProperty("rigKind").toString() == "user")
        return;
    auto name = state.getProperty("rigName").toString();
    if (name == "ZOZEROZOVO DEFAULT" || name == "DEFAULT (PALM CHUG)")
        name = "CHUGS";
    const auto rigs = chain.sessionFactoryRigs();
    int index = -1;
    for (int i = 0; i < int(rigs.size()); ++i)
        if (rigs[size_t(i)].name == name)
        {
            index = i;
            break;
        }
    if (index < 0)
        return;
    const auto& rig = rigs[size_t(index)];

    juce::StringArray others;
    for (const auto& r : rigs)
        if (r.pedalCapture != rig.pedalCapture)
            others.add(fileNameOf(r.pedalCapture));

    const bool edited = bool(state.getProperty("rigEdited", false));
    const auto paths = chain.sessionPaths();
    const auto ownPedal = fileNameOf(rig.pedalCapture);
    for (int slot = 0; slot < 4; ++slot)
    {
        const auto& path = paths.pedalCaptures[size_t(slot)];
        const bool own = slot == 0 && rig.pedalCapture.isNotEmpty() && path.endsWith(ownPedal);
        if (!own && !(edited && !others.contains(fileNameOf(path))))
            clearPedalAndSwitchOff(chain, slot);
    }

    if (!edited && paths.ampCapture.isNotEmpty()
        && (rig.ampCapture.isEmpty() || fileNameOf(rig.ampCapture) != fileNameOf(paths.ampCapture)))
        chain.clearAmpCapture();

    if (auto* b = chain.sessionChainB())
    {
        if (edited)
        {
            const auto bPaths = b->sessionPaths();
            for (int slot = 0; slot < 4; ++slot)
            {
                const auto& path = bPaths.pedalCaptures[size_t(slot)];
                if (path.isNotEmpty() && others.contains(fileNameOf(path)))
                    clearPedalAndSwitchOff(*b, slot);
            }
        }
        else
            chain.loadFactoryRigChainB(index);
    }
}

} // namespace

void SessionChain::setDoublerVersion(const juce::var& heldDbVer, bool doublerOn)
{
    const bool old = heldDbVer.isVoid() ? doublerOn : int(heldDbVer) == 1;
    sessionParameters().state.setProperty("dbVer", old ? 1 : 2, nullptr);
}

void SessionChain::syncChainBGlobals()
{
    auto* b = sessionChainB();
    if (b == nullptr)
        return;
    auto& pa = sessionParameters();
    auto& pb = b->sessionParameters();
    auto setPlain = [&](const char* id, float plain) {
        if (auto* p = pb.getParameter(id))
            if (std::abs(p->convertFrom0to1(p->getValue()) - plain) > 0.000001f)
                p->setValueNotifyingHost(p->convertTo0to1(plain));
    };
    for (auto* id : { "gateOn", "inGain", "eqOn", "teqOn", "tlOn", "slOn", "vlOn", "outGain", "dualOn" })
        setPlain(id, 0.0f);
    setPlain("stereo", 1.0f);
    for (auto* id : { "inCal", "oversample", "capQuality" })
        if (auto* raw = pa.getRawParameterValue(id))
            setPlain(id, raw->load());
}

juce::File SessionChain::recoveredFilesFolder() const { return virn::recoveredFilesFolder(); }

void writeSessionState(SessionChain& chain, juce::MemoryBlock& dest)
{
    auto copy = chain.sessionParameters().copyState();
    storeSwitchesAsHostReadsThem(chain.sessionParameters(), copy);

    copy.setProperty("anTrimV", int(copy.getProperty("anTrimV", 3)), nullptr);

    takeChildren(copy, filesType);
    copy.appendChild(buildFilesTree(chain.sessionPaths()), nullptr);

    copy.setProperty("virnVersion", "0.1.0", nullptr);
    copy.setProperty("fmtV", 3, nullptr);

    takeChildren(copy, chainBType);
    if (auto* b = chain.sessionChainB())
    {
        juce::MemoryBlock nested;
        writeSessionState(*b, nested);
        juce::ValueTree chainB(chainBType);
        chainB.setProperty(stateKey, nested.toBase64Encoding(), nullptr);
        copy.appendChild(chainB, nullptr);
    }

    if (auto xml = copy.createXml())
        session::encodeStateXml(*xml, dest);
    else
        dest.reset();
}

namespace
{
// The stored tree of a host blob, under the live tree's own type whatever case the stored root
// used; invalid (with `why` set) for a blob refused, not a state or too large for memory, before
// anything of the running state has changed.
juce::ValueTree decodeSessionTree(SessionChain& chain, const void* data, int sizeInBytes, juce::String& why)
{
    try
    {
        auto xml = session::decodeStateXml(data, sizeInBytes, why);
        if (xml == nullptr)
            return {};
        if (!xml->hasTagName(rootType))
        {
            why = session::kNotAStateBlob;
            return {};
        }
        auto decoded = juce::ValueTree::fromXml(*xml);
        xml.reset();
        if (!decoded.isValid())
        {
            why = session::kNotAStateBlob;
            return {};
        }
        juce::ValueTree tree(chain.sessionParameters().state.getType());
        tree.copyPropertiesAndChildrenFrom(decoded, nullptr);
        return tree;
    }
    catch (const std::bad_alloc&)
    {
        why = "is too large to read into memory";
        return {};
    }
}

void applySessionTree(SessionChain& chain, juce::ValueTree tree, int sizeInBytes);
} // namespace

void restoreSessionState(SessionChain& chain, const void* data, int sizeInBytes)
{
    chain.logEvent("host restored the session state (" + juce::String(sizeInBytes) + " bytes)");
    raiseFades(chain);
    // The block under way when the host's call came would otherwise play the restored settings
    // in its fade-out, at the old rig's fade gain: a burst of the new rig before the fade.
    chain.awaitParameterFreeze();

    juce::String why;
    auto tree = decodeSessionTree(chain, data, sizeInBytes, why);
    if (!tree.isValid())
    {
        // Data that is simply not a state is passed over as before; a state refused for its form
        // or its size says so.
        if (why != session::kNotAStateBlob && why != kXmlNotWellFormed)
            chain.logEvent("the host's session state was not restored: it " + why + "; the current settings stay");
        return;
    }
    // Memory can still run out while the parts are put in place; a host must never see that.
    try
    {
        applySessionTree(chain, std::move(tree), sizeInBytes);
    }
    catch (const std::bad_alloc&)
    {
        chain.logEvent("the host's session state could not be restored completely: out of memory");
    }
}

namespace
{
void applySessionTree(SessionChain& chain, juce::ValueTree tree, int sizeInBytes)
{
    auto files = takeChildren(tree, filesType);
    if (files.isValid())
        dropOverlongPaths(files);
    const auto chainB = takeChildren(tree, chainBType);
    if (!chain.isSessionChainB())
        chain.dropPendingStatusNotice();

    const auto heldDbVer = tree.getProperty("dbVer");
    const bool hadPtOn = session::findParamChild(tree, "ptOn").isValid();
    const int formatVersion = tree.hasProperty("fmtV") ? int(tree.getProperty("fmtV")) : 1;

    dropNonFiniteParams(tree);
    session::upgradeSessionTree(tree);

    auto& params = chain.sessionParameters();
    const auto switches = storedSwitches(params, tree);
    params.replaceState(tree);
    restoreSwitches(switches);

    if (!hadPtOn)
        setParamNormalised(params, "ptOn", double(params.state.getProperty("pmTight", 0.0)) > 0.0 ? 1.0f : 0.0f);

    chain.setDoublerVersion(heldDbVer, switchOn(params, "dbOn"));

    if (!chain.isSessionChainB())
        restoreMidiMap(chain);

    if (auto* b = chain.sessionChainB(); b != nullptr && chainB.isValid())
    {
        juce::MemoryBlock nested;
        // The nested text can hold no more than the bytes the host handed over.
        if (session::decodeBlockText(chainB.getProperty(stateKey).toString(), nested, size_t(sizeInBytes)))
            restoreSessionState(*b, nested.getData(), int(nested.getSize()));
        chain.syncChainBGlobals();
    }

    if (files.isValid())
        restoreFiles(chain, files);

    if (formatVersion <= 2)
        chain.migrateOrbitShimmer(formatVersion);
    chain.migrateRigIdentity();
    chain.migrateMenuGroups();
    enforceFactoryRig(chain);
    chain.migrateRovavuradSession();
    chain.applyParamsToDsp();

    if (!chain.isSessionChainB())
    {
        const float matchDb = float(double(params.state.getProperty("matchDb", 0.0)));
        const int matchV = int(params.state.getProperty("matchV", 1));
        if (matchDb > 0.0f && matchV <= 1)
            chain.startMatchRemeasure(matchDb);
    }
}

} // namespace

} // namespace virn
