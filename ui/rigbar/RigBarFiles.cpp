// The rig bar's file actions: export the sound as one self-contained rig file, import a rig or
// share file, store a shared rig, finish a rename or a delete, and keep the default rig.
#include "processor/interfaces/EditorModel.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigEmbed.h"
#include "storage/BoundedXml.h"
#include "storage/ContentFolders.h"
#include "storage/PlainFile.h"
#include "storage/UserDataStore.h"
#include "storage/WholeFile.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/UiSettings.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"

namespace virn::ui
{

namespace
{
juce::String countText(int n, const char* one, const char* many) { return juce::String(n) + (n == 1 ? one : many); }

bool insideFactoryContent(const juce::File& file)
{
    for (const auto kind : { Library::Kind::captures, Library::Kind::irs })
    {
        const auto folder = getFactoryContentDir(kind);
        if (liesWithin(file, folder))
            return true;
    }
    return false;
}

// Writes XML text through a temporary file beside the target, so nothing is left half written.
bool writeXmlFile(const juce::File& target, const juce::ValueTree& tree)
{
    try
    {
        const auto xml = tree.createXml();
        if (xml == nullptr)
            return false;
        return replaceFileWithText(target, xml->toString());
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }
}

// A name an import may not take: its file is there, or a rig file of another name (a copy made
// in a file manager) stores it. A second file of that name would list and load as a second rig
// of one name, which no row of a list could tell apart.
bool userRigNameTaken(const juce::String& rigName)
{
    return presetExists(rigsDir(), rigName, ".virnrig") || presetNameListed(rigsDir(), rigName.trim(), ".virnrig");
}
} // namespace

void RigBar::doExport()
{
    const auto proposedName = legalPresetName(kind == RigKind::none ? juce::String("My Rig") : name);
    juce::Component::SafePointer<RigBar> safe(this);
    host.chooseSave("Export VIRN rig", rigsDir().getChildFile(proposedName + ".virnrig"),
                    [safe](const juce::File& chosen) {
                        if (safe != nullptr)
                            safe->exportTo(chosen);
                    });
}

void RigBar::exportTo(const juce::File& chosen)
{
    const auto target = withNameExtension(chosen, ".virnrig");
    auto write = [this, chosen, target] {
        const auto rigName = kind == RigKind::none ? target.getFileNameWithoutExtension() : name;
        const auto tree = RigStore::embedFiles(model.rigs().makeSettledRigTree(rigName), insideFactoryContent);
        const int n = tree.getChildWithName("EMBED").getNumChildren();
        if (!writeXmlFile(target, tree))
        {
            host.showToast("Couldn't write " + target.getFullPathName());
            return;
        }
        auto message = "Exported " + chosen.getFileName();
        if (n >= 1)
            message << " (with "
                    << countText(n, " capture / IR inside: share it as one file)",
                                 " captures / IRs inside: share it as one file)");
        host.showToast(message);
    };
    // The chooser asked about the name typed; the extension put on afterwards may name another
    // file that is there, which is asked about here.
    if (target != chosen && target.exists())
    {
        juce::Component::SafePointer<RigBar> safe(this);
        host.getNameDialog().ask("REPLACE FILE?", "\"" + target.getFileName() + "\" already exists. Replace it?", {},
                                 false, "REPLACE", true, [safe, write](const juce::String&) {
                                     if (safe != nullptr)
                                         write();
                                 });
        return;
    }
    write();
}

void RigBar::doImport()
{
    juce::Component::SafePointer<RigBar> safe(this);
    host.chooseFile("Import VIRN rig", "*.virnrig", [safe](const juce::File& file) {
        if (safe != nullptr)
            safe->importRigFile(file);
    });
}

juce::String RigBar::freeImportName(const juce::String& wanted) const
{
    if (!userRigNameTaken(wanted))
        return wanted;
    // The rig already there keeps its name and file; the import takes the first free name.
    auto candidate = nameWithSuffix(wanted, " (imported)");
    for (int next = 2; userRigNameTaken(candidate); ++next)
        candidate = nameWithSuffix(wanted, " (imported) " + juce::String(next));
    return candidate;
}

void RigBar::importRigFile(const juce::File& file)
{
    const auto xml = readBoundedXmlFile(file);
    if (xml == nullptr || !(xml->getTagName() == "VIRN_SHARE" || xml->getTagName() == "VIRN_RIG"))
    {
        host.showToast("Not a VIRN rig file: " + file.getFileName());
        return;
    }
    if (xml->getTagName() == "VIRN_SHARE")
    {
        host.importShare(file);
        return;
    }
    juce::ValueTree rig;
    try
    {
        rig = juce::ValueTree::fromXml(*xml);
    }
    catch (const std::bad_alloc&)
    {
        host.showToast("Not a VIRN rig file: " + file.getFileName());
        return;
    }
    const auto stored = plainPresetName(rig.getProperty("name").toString());
    // A name of blanks alone is no name: the save would refuse it.
    const auto finalName =
        freeImportName(stored.trim().isNotEmpty() ? stored : plainPresetName(file.getFileNameWithoutExtension()));
    rig.setProperty("name", finalName, nullptr);
    const int n = RigStore::extractEmbedded(rig, rigFilesDir().getChildFile(legalPresetName(finalName)));
    if (const auto error = savePresetTree(rigsDir(), finalName, ".virnrig", rig, false); error.isNotEmpty())
    {
        host.showToast(error);
        return;
    }
    loadUser(finalName.trim());
    if (n >= 1)
        host.showToast("Imported rig \"" + finalName + "\" with " + countText(n, " capture / IR", " captures / IRs"));
}

juce::String RigBar::importSharedPreset(const juce::ValueTree& shared, const juce::String& sharedCreator)
{
    auto rig = shared.createCopy();
    if (!rig.hasType("VIRN_RIG"))
        return "That isn't a VIRN preset.";
    // The creator's name may become part of the rig's name.
    const auto creator = plainPresetName(sharedCreator);
    auto wanted = plainPresetName(rig.getProperty("name").toString()).trim();
    if (wanted.isEmpty())
        wanted = "Shared preset";
    auto finalName = wanted;
    if (userRigNameTaken(wanted))
    {
        // A file name keeps 128 characters and fewer bytes: the creator's part is held short
        // enough in both that the number after it always survives.
        const auto held = cutToUtf8Bytes(creator.substring(0, 64), kMaxLegalPresetNameBytes / 2);
        const auto mark = creator.isNotEmpty() ? " (" + held + ")" : juce::String(" (shared)");
        finalName = nameWithSuffix(wanted, mark);
        for (int next = 2; userRigNameTaken(finalName); ++next)
            finalName = nameWithSuffix(wanted, mark + " " + juce::String(next));
    }
    rig.setProperty("name", finalName, nullptr);
    if (creator.isNotEmpty())
        rig.setProperty("creator", creator, nullptr);
    const int n = RigStore::extractEmbedded(rig, rigFilesDir().getChildFile(legalPresetName(finalName)));
    RigStore::cutNetworkReferences(rig);
    if (const auto error = savePresetTree(rigsDir(), finalName, ".virnrig", rig, false); error.isNotEmpty())
        return error;
    loadUser(finalName);
    auto message = "Imported \"" + finalName + "\"";
    if (creator.isNotEmpty())
        message << " by " << creator;
    if (n >= 1)
        message << " with " << countText(n, " capture / IR", " captures / IRs");
    host.showToast(message);
    return {};
}

namespace
{
// The default rig names the user rig it was saved from, in the settings file (what the menu
// offers) and in its own file (what the bar shows once it is loaded): both follow the rig's new
// name, or the bar would show, and save in place under, a name no rig has any more. False when
// either could not be written.
bool defaultRigFollowsRename(const juce::String& oldName, const juce::String& newName)
{
    if (getDefaultRigName() != oldName)
        return true;
    const auto folder = userDataDir().getChildFile("Default");
    auto tree = readBoundedValueTree(folder.getChildFile("DefaultRig.virnrig"));
    if (!tree.isValid() || !tree.hasType("VIRN_RIG") || tree.getProperty("defaultKind").toString() != "user"
        || tree.getProperty("defaultName").toString() != oldName)
        return true;
    tree.setProperty("defaultName", newName, nullptr);
    return savePresetTree(folder, "DefaultRig", ".virnrig", tree, true).isEmpty()
           && writeUiSetting("defaultRig", newName);
}
} // namespace

void RigBar::finishRename(const juce::String& oldName, const juce::String& typedName, const juce::File& given)
{
    const auto newName = plainPresetName(typedName);
    // Two files may store one name: a setlist line, the default rig or an older record that names
    // the rig by its name alone means the file that name finds.
    const auto named = findPresetFile(rigsDir(), oldName, ".virnrig");
    const auto source = given != juce::File() ? given : named;
    const bool byName = source != juce::File() && source == named;
    const bool shown = showsUserRig(oldName, source);
    if (const auto error = renamePresetFile(rigsDir(), oldName, newName, ".virnrig", source); error.isNotEmpty())
    {
        host.showToast(error);
        return;
    }
    const auto stored = newName.trim();
    const auto renamedFile = rigsDir().getChildFile(legalPresetName(stored) + ".virnrig");
    // What names the rig elsewhere follows it, or the rig would drop out of the setlist at the
    // next read, and a compare slot or an undo would bring back a name that no longer has a file.
    const bool setlistKept = !byName || renameUserRigInSetlist(oldName, stored);
    const bool defaultKept = !byName || defaultRigFollowsRename(oldName, stored);
    auto follow = [&](juce::ValueTree& id) {
        if (!id.hasType("RIG_ID") || rigKindFromNumber(int(id.getProperty("kind", 0))) != RigKind::user
            || id.getProperty("name").toString() != oldName)
            return;
        const auto file = id.getProperty("file").toString();
        if (file.isEmpty() ? !byName : file != source.getFileName())
            return;
        id.setProperty("name", stored, nullptr);
        id.setProperty("file", renamedFile.getFileName(), nullptr);
    };
    auto& session = editorSession(model);
    for (auto& id : session.abRigId)
        follow(id);
    if (session.undoHistory != nullptr)
        session.undoHistory->forEachRigIdentity(follow);
    if (shown)
    {
        name = stored;
        rigFile = renamedFile;
        publishIdentity();
    }
    repaint();
    if (!setlistKept)
        host.showToast("Renamed to \"" + stored + "\", but couldn't write the setlist into the settings file in "
                       + userDataDir().getFullPathName());
    else if (!defaultKept)
        host.showToast("Renamed to \"" + stored + "\", but couldn't write the default rig's new name in "
                       + userDataDir().getFullPathName());
    else
        host.showToast("Renamed to \"" + stored + "\"");
}

void RigBar::finishDelete(const juce::String& rigName, const juce::File& given)
{
    const auto file = given != juce::File() ? given : findPresetFile(rigsDir(), rigName, ".virnrig");
    const bool shown = showsUserRig(rigName, file);
    if (const auto error = deletePresetFile(rigsDir(), rigName, ".virnrig", file); error.isNotEmpty())
    {
        host.showToast(error);
        return;
    }
    host.showToast("Deleted \"" + rigName + "\"");
    if (shown)
    {
        kind = RigKind::none;
        name = {};
        rigFile = juce::File();
        dirty = false;
        publishIdentity();
        repaint();
    }
}

void RigBar::saveAsDefault()
{
    const auto shown = kind != RigKind::none ? name : juce::String("UNSAVED RIG");
    auto tree = model.rigs().makeSettledRigTree(shown);
    tree.setProperty("defaultName", shown, nullptr);
    tree.setProperty("defaultKind", rigKindText(kind), nullptr);
    // The name goes into the settings file first: a rig file put in place for a name the settings
    // file then refused would open at the next start after the player was told the save failed,
    // and the default there before would be gone. A rig file that can not be written puts the
    // name there before back.
    const auto before = readUiSetting("defaultRig");
    if (!writeUiSetting("defaultRig", shown))
        host.showToast(ui::settingsNotWrittenText());
    else if (const auto error =
                 savePresetTree(userDataDir().getChildFile("Default"), "DefaultRig", ".virnrig", tree, true);
             error.isNotEmpty())
    {
        writeUiSetting("defaultRig", before);
        host.showToast(error);
    }
    else
        host.showToast("VIRN opens on \"" + shown + "\" from now on");
    repaint();
}

void RigBar::resetDefault()
{
    if (!writeUiSetting("defaultRig", juce::var()))
        host.showToast(ui::settingsNotWrittenText());
    else
        host.showToast("VIRN opens on BLUES CRUNCH again");
    repaint();
}

void RigBar::loadDefaultRig()
{
    if (model.rigs().loadDefaultRig())
    {
        refreshFromState();
        baseline = model.rigs().rigSnapshotKey();
        dirty = false;
        settleTicksLeft = settleTicksAfterLoad;
        publishIdentity();
        repaint();
        host.showToast("RIG: " + getDefaultRigName());
        return;
    }
    const int chugs = findFactoryRigIndex("CHUGS");
    if (chugs >= 0)
        loadFactory(chugs);
}

void RigBar::showRigsFolder()
{
    rigsDir().createDirectory();
    if (revealFolder)
        revealFolder(rigsDir());
}

} // namespace virn::ui
