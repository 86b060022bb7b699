/*
 * Tracks which rig is loaded and whether it has been edited, in step with the properties of the
 * parameter state. A timer rereads the state when its rig name or file differs from the bar's;
 * otherwise it compares the snapshot key with baseline to set the edited mark. After a load, a
 * settle countdown keeps adopting the key as baseline, so late changes do not count as edits.
 * writeRigIdentity() and readRigIdentity() carry the identity through undo steps and compare
 * slots. Code that changes the name or file must call publishIdentity(), or the next tick reads
 * the old state back.
 */
#include "ui/rigbar/RigBar.h"

#include "params/RigParameterScope.h"
#include "processor/interfaces/EditorModel.h"
#include "rig/CountryGroupMigration.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/PedalOrderEdit.h"
#include "rig/RigIdentityMigration.h"
#include "rig/RigTargets.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"

namespace virn::ui
{

namespace
{
constexpr int refreshPeriodMs = 125;
// Used as baseline when the state says the rig was already edited, so the clean key is not known.
// It is not meant to equal a snapshot key, which keeps the rig marked as edited in
// timerCallback().
const juce::String editedMarker = "edited";

juce::String legacyDefaultAsChugs(const juce::String& name)
{
    return name == "ZOZEROZOVO DEFAULT" || name == "DEFAULT (PALM CHUG)" ? juce::String("CHUGS") : name;
}

// Rounds to steps of 0.00001 so that float noise is no difference: 0.500001 and 0.5 both give
// 50000, while 0.50002 gives 50002.
long long scaled(float normalised) { return juce::roundToInt(double(normalised) * 100000.0); }

// A rig file named by the state or a record: a plain file name in the Rigs folder, and only while
// that file is there and holds the rig of that name. A session brought from another computer may
// name a file that holds another rig here, which a save in place would write over.
juce::File rigFileNamed(const juce::String& fileName, const juce::String& rigName)
{
    // createLegalFileName() strips characters such as slashes, so a name holding a path comes back
    // changed and is refused. A bare .. passes here, but its parent is not rigsDir(), so the next
    // test stops it.
    if (fileName.isEmpty() || juce::File::createLegalFileName(fileName) != fileName)
        return {};
    const auto file = rigsDir().getChildFile(fileName);
    if (file.getParentDirectory() != rigsDir() || !file.existsAsFile())
        return {};
    for (const auto& entry : listPresetFiles(rigsDir(), ".virnrig"))
        if (entry.file == file)
            return entry.name == rigName ? file : juce::File();
    return {};
}
} // namespace

juce::String rigKindBadge(RigKind kind)
{
    switch (kind)
    {
    case RigKind::factory:
        return "FACTORY";
    case RigKind::user:
        return "USER";
    case RigKind::artist:
        return "ARTIST";
    case RigKind::none:
        break;
    }
    return {};
}

juce::String rigKindText(RigKind kind)
{
    // No rig also gives factory; refreshFromState() returns on the empty name published with it,
    // before it reads the kind.
    return kind == RigKind::user ? "user" : kind == RigKind::artist ? "artist" : "factory";
}

void RigBar::Menu::add(juce::PopupMenu& into, const juce::String& text, bool enabled, bool ticked,
                       std::function<void()> action)
{
    actions.push_back(std::move(action));
    // The id is the count after the push, so the first item gets 1. JUCE reports 0 for a menu
    // closed without a choice, which run() ignores.
    into.addItem(int(actions.size()), text, enabled, ticked);
}

void RigBar::Menu::run(int id) const
{
    if (id >= 1 && size_t(id) <= actions.size() && actions[size_t(id - 1)])
        actions[size_t(id - 1)]();
}

RigBar::RigBar(EditorModel& p, Host& h) : model(p), host(h)
{
    revealFolder = [](const juce::File& folder) { folder.revealToUser(); };
    // Must come before refreshFromState(), which may replace it with the edited marker. An edited
    // session then gets no settle, since the countdown would adopt the edited sound as clean.
    baseline = model.rigs().rigSnapshotKey();
    refreshFromState();
    settleTicksLeft = baseline != editedMarker ? settleTicksAfterRefresh : 0;
    settleAwaitsRigFiles = settleTicksLeft > 0;
    startTimer(refreshPeriodMs);
}

RigBar::~RigBar()
{
    alive->store(false);
    stopTimer();
}

// Compares the live sound with the factory rig's own values, so it needs no baseline key. Pedal
// slots 1 to 3 and the space response must be empty, and the cab files are not compared when the
// rig uses the default stereo cab.
bool RigBar::factoryRigStillClean() const
{
    const auto& rigs = factoryRigs();
    if (kind != RigKind::factory || factoryIndex < 0 || size_t(factoryIndex) >= rigs.size())
        return false;
    const auto& rig = rigs[size_t(factoryIndex)];
    for (const auto& [id, target] : factoryRigTargets(model.parameters, factoryIndex))
    {
        auto* parameter = model.parameters.getParameter(id);
        if (parameter == nullptr || isNonRigParameter(id))
            continue;
        if (scaled(parameter->getValue()) != scaled(parameter->convertTo0to1(target)))
            return false;
    }
    const auto paths = model.chain().sessionPaths();
    if (!haveSameFileName(paths.ampCapture, rig.captureFile)
        || !haveSameFileName(paths.pedalCaptures[0], rig.pedalCaptureFile))
        return false;
    for (int slot = 1; slot < 4; ++slot)
        if (paths.pedalCaptures[size_t(slot)].isNotEmpty())
            return false;
    if (!rig.useDefaultStereoCab
        && (!haveSameFileName(paths.cabAIr[0], rig.irFiles[0]) || !haveSameFileName(paths.cabAIr[1], rig.irFiles[1])))
        return false;
    return paths.spaceIr.isEmpty();
}

void RigBar::refreshFromState()
{
    kind = RigKind::none;
    name = {};
    rigFile = juce::File();
    factoryIndex = -1;
    dirty = false;
    baselineRig = {};
    // A ValueTree copy refers to the same shared data, so the setProperty() calls below change the
    // live state.
    auto state = model.parameters.state;
    migrateRigIdentity(state);
    migrateCountryGroup(state);
    migrateCountryGroupSettings();

    const auto stateName = legacyDefaultAsChugs(state.getProperty("rigName").toString());
    if (stateName.isEmpty())
        return;
    const auto stateKind = state.getProperty("rigKind").toString();
    if (stateKind == "user")
    {
        kind = RigKind::user;
        // A session may name its rig at any length; the rig files' names are cut where this is.
        name = stateName.substring(0, kMaxPresetNameChars);
        rigFile = rigFileNamed(state.getProperty("rigFile").toString(), name);
    }
    else if (stateKind == "artist")
        artistIndex = -1;
    else
    {
        const auto& rigs = factoryRigs();
        for (size_t i = 0; i < rigs.size(); ++i)
            if (stateName == juce::String(rigs[i].name))
            {
                kind = RigKind::factory;
                name = stateName;
                factoryIndex = int(i);
            }
    }
    if (bool(state.getProperty("rigEdited", false)))
    {
        // The check returns false for a user rig, so its stored mark stands; a factory rig that
        // still matches loses the mark.
        if (factoryRigStillClean())
            state.setProperty("rigEdited", false, nullptr);
        else
        {
            baseline = editedMarker;
            dirty = kind != RigKind::none;
        }
    }
    // timerCallback() expects an empty name when there is no rig; an unknown name left here would
    // make it refresh on every tick.
    if (kind == RigKind::none)
        state.setProperty("rigName", "", nullptr);
    // A file that is gone is no longer the rig's: its name finds the rig's file again.
    if (rigFile == juce::File())
        state.removeProperty("rigFile", nullptr);
}

juce::String RigBar::publishedRigFile() const
{
    return kind == RigKind::user && rigFile != juce::File() ? rigFile.getFileName() : juce::String();
}

void RigBar::publishIdentity()
{
    auto state = model.parameters.state;
    state.setProperty("rigName", kind != RigKind::none ? name : juce::String(), nullptr);
    state.setProperty("rigKind", rigKindText(kind), nullptr);
    state.setProperty("rigArtist", "", nullptr);
    state.setProperty("rigArtistUrl", "", nullptr);
    state.setProperty("rigEdited", dirty, nullptr);
    if (const auto file = publishedRigFile(); file.isNotEmpty())
        state.setProperty("rigFile", file, nullptr);
    else
        state.removeProperty("rigFile", nullptr);
}

void RigBar::timerCallback()
{
    const auto current = kind != RigKind::none ? name : juce::String();
    const auto& state = model.parameters.state;
    // A difference is taken as a change from outside the bar, so the state wins over the bar's
    // fields.
    if (state.getProperty("rigName").toString() != current
        || state.getProperty("rigFile").toString() != publishedRigFile())
    {
        refreshFromState();
        if (baseline != editedMarker)
        {
            baseline = model.rigs().rigSnapshotKey();
            settleTicksLeft = settleTicksAfterRefresh;
            settleAwaitsRigFiles = true;
        }
        else
            settleTicksLeft = 0;
        repaint();
        return;
    }
    const auto key = model.rigs().rigSnapshotKey();
    if (settleTicksLeft > 0)
    {
        // While awaited files are pending the count stands still, but the baseline goes on
        // following the key. With two ticks left and nothing pending, this tick and the next adopt
        // the key, and the second also takes baselineRig.
        if (!settleAwaitsRigFiles || !model.rigs().rigFilesPending())
            --settleTicksLeft;
        baseline = key;
        if (settleTicksLeft == 0)
        {
            settleAwaitsRigFiles = false;
            if (kind != RigKind::none)
                baselineRig = model.rigs().makeRigTree(name);
        }
    }
    // The comparison is with the clean key, not a history of edits, so turning a control back
    // until the keys match clears the mark.
    const bool d = kind != RigKind::none && baseline != key;
    if (d != dirty)
    {
        dirty = d;
        publishIdentity();
        repaint();
    }
}

// Returns the first match. User rigs of the same name are told apart by file when both sides have
// one; if either file is empty, the name decides.
int RigBar::findCurrentInSetlist(const std::vector<SetlistEntry>& entries) const
{
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        if ((e.kind == RigKind::factory && kind == RigKind::factory && e.index == factoryIndex)
            || (e.kind == RigKind::artist && kind == RigKind::artist && e.index == artistIndex)
            || (e.kind == RigKind::user && kind == RigKind::user && e.name == name
                && (e.file == juce::File() || rigFile == juce::File() || e.file == rigFile)))
            return int(i);
    }
    return -1;
}

// The same rig can stand twice in a setlist. With it at places 1 and 4 and setlistPlace 4, this
// returns 4 where findCurrentInSetlist() gives 1.
int RigBar::placeInSetlist(const std::vector<SetlistEntry>& entries) const
{
    if (setlistPlace >= 0 && size_t(setlistPlace) < entries.size()
        && findCurrentInSetlist({ entries[size_t(setlistPlace)] }) == 0)
        return setlistPlace;
    return findCurrentInSetlist(entries);
}

void RigBar::writeRigIdentity(juce::ValueTree& out) const
{
    out = juce::ValueTree("RIG_ID");
    out.setProperty("kind", rigKindNumber(kind), nullptr);
    out.setProperty("name", name, nullptr);
    out.setProperty("factoryIndex", factoryIndex, nullptr);
    out.setProperty("artistIndex", artistIndex, nullptr);
    out.setProperty("baseline", baseline, nullptr);
    // The mark is refreshed only every 125 ms; an identity taken for a step or a compare slot
    // right after an edit must already count it, or restoring it would adopt the edit as clean.
    const bool edited =
        settleTicksLeft > 0 ? dirty : kind != RigKind::none && baseline != model.rigs().rigSnapshotKey();
    out.setProperty("dirty", edited, nullptr);
    if (const auto file = publishedRigFile(); file.isNotEmpty())
        out.setProperty("file", file, nullptr);
    // A ValueTree node can have just one parent, so a copy goes in and the bar keeps its own tree.
    if (baselineRig.isValid())
        out.appendChild(baselineRig.createCopy(), nullptr);
}

void RigBar::readRigIdentity(const juce::ValueTree& rigId)
{
    if (!rigId.isValid() || !rigId.hasType("RIG_ID"))
        return;
    kind = rigKindFromNumber(int(rigId.getProperty("kind", 0)));
    name = rigId.getProperty("name").toString();
    const auto recordedFile = rigId.getProperty("file").toString();
    rigFile = kind == RigKind::user ? rigFileNamed(recordedFile, name) : juce::File();
    // An undo step or a compare slot taken before the rig was deleted brings back its settings,
    // not its file: the bar shows the sound as the delete left it, no rig, rather than a user rig
    // there is none of, which a save in place would write again, or another file that stores the
    // name, which it would write over. A record that names no file, or one that is there, means
    // the file its name finds.
    const bool recordedFileGone = recordedFile.isNotEmpty() && !recordedFile.containsAnyOf("/\\")
                                  && !rigsDir().getChildFile(recordedFile).existsAsFile();
    if (kind == RigKind::user && rigFile == juce::File()
        && (recordedFileGone || findPresetFile(rigsDir(), name, ".virnrig") == juce::File()))
    {
        kind = RigKind::none;
        name = {};
    }
    // Looked up by name; the recorded factoryIndex is not read, so a changed order of the list
    // does not select another rig.
    factoryIndex = kind == RigKind::factory ? findFactoryRigIndex(name) : -1;
    artistIndex = int(rigId.getProperty("artistIndex", -1));
    dirty = kind != RigKind::none && bool(rigId.getProperty("dirty", false));
    const auto rig = rigId.getChildWithName("VIRN_RIG");
    baselineRig = rig.isValid() ? rig.createCopy() : juce::ValueTree();
    // An edited record keeps its own baseline and gets no settle, which would adopt the edit and
    // clear the mark. A clean one takes the present key and settles again, so settings still
    // arriving are counted in.
    baseline = dirty ? rigId.getProperty("baseline").toString() : model.rigs().rigSnapshotKey();
    settleTicksLeft = dirty ? 0 : settleTicksAfterRefresh;
    publishIdentity();
    repaint();
}

// The right-hand zones are measured from the right edge. At w = 1000 Delete covers 718 to 776 and
// Save starts at 776; contains() leaves out the right edge, so a press at 776 is Save.
juce::Rectangle<float> RigBar::zoneArea(Zone zone, int w)
{
    const auto fw = float(w);
    switch (zone)
    {
    case Zone::Previous:
        return { 8, 3, 26, 18 };
    case Zone::Next:
        return { 36, 3, 26, 18 };
    case Zone::Delete:
        return { fw - 282, 3, 58, 18 };
    case Zone::Save:
        return { fw - 224, 3, 46, 18 };
    case Zone::SaveAs:
        return { fw - 178, 3, 78, 18 };
    case Zone::Share:
        return { fw - 96, 2, 62, 20 };
    case Zone::Menu:
        return { fw - 32, 3, 26, 18 };
    case Zone::None:
        break;
    }
    return {};
}

// Delete and Save are skipped while they do not apply, so a press on their place gives None.
RigBar::Zone RigBar::hitTestZone(juce::Point<float> point) const
{
    for (const auto zone :
         { Zone::Previous, Zone::Next, Zone::Delete, Zone::Save, Zone::SaveAs, Zone::Share, Zone::Menu })
    {
        if (zone == Zone::Delete && kind != RigKind::user)
            continue;
        if (zone == Zone::Save && !(kind == RigKind::none || dirty))
            continue;
        if (zoneArea(zone, getWidth()).contains(point))
            return zone;
    }
    return Zone::None;
}

bool RigBar::showsUserRig(const juce::String& rigName, const juce::File& file) const
{
    return kind == RigKind::user && name == rigName && (file == juce::File() || loadedRigFile() == file);
}

// The result can be empty: with rigFile unknown the name is looked up again, and there may be no
// file for it.
juce::File RigBar::loadedRigFile() const
{
    if (kind != RigKind::user)
        return {};
    return rigFile != juce::File() ? rigFile : findPresetFile(rigsDir(), name, ".virnrig");
}

// The baseline is taken now and again through the settle, so settings that land a little later
// still count as clean. baselineRig stays empty until the countdown ends in timerCallback(), and
// newFile is dropped unless the kind is user.
void RigBar::setLoadedIdentity(RigKind newKind, const juce::String& newName, int newFactoryIndex,
                               const juce::File& newFile)
{
    kind = newKind;
    name = newName;
    rigFile = newKind == RigKind::user ? newFile : juce::File();
    factoryIndex = newFactoryIndex;
    artistIndex = -1;
    baselineRig = {};
    baseline = model.rigs().rigSnapshotKey();
    dirty = false;
    // The bar's own loads start the settle again when they answer: it need not wait for files.
    settleTicksLeft = settleTicksAfterLoad;
    settleAwaitsRigFiles = false;
    publishIdentity();
    repaint();
}

} // namespace virn::ui
