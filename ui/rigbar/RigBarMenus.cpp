// What a click on the rig bar does: the button dispatch, the save and rig menus, the plain rig
// list, stepping through rigs or the setlist, and the questions before a rename or a delete.
// Every menu is built as a table of actions, so its item ids are rows of that table.
#include "processor/interfaces/EditorModel.h"
#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "storage/UserDataStore.h"
#include "ui/look/Palette.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"

namespace virn::ui
{

namespace
{
std::vector<PresetFileEntry> userRigFiles() { return listPresetFiles(rigsDir(), ".virnrig"); }
} // namespace

// The whole listing is needed because a shared name shows only when rows are compared. If
// "Lead.virnrig" and "Lead copy.virnrig" both store the name Lead, the rows read "Lead
// (Lead.virnrig)" and "Lead  (Lead copy.virnrig)"; a name stored once stays bare.
juce::String userRigLabel(const std::vector<PresetFileEntry>& listing, const PresetFileEntry& rig)
{
    // Two files that store one name are two rigs: each row shows its file too.
    return presetNameShared(listing, rig.name) ? rig.name + "  (" + rig.file.getFileName() + ")" : rig.name;
}

// The menu answers after this call has returned, so the table of actions moves into shared storage
// that the callback keeps alive until then. JUCE also calls back with 0 when the menu is
// dismissed, so run() gets that id as well as those of chosen rows.
void RigBar::show(Menu built, juce::PopupMenu::Options options)
{
    auto shared = std::make_shared<Menu>(std::move(built));
    juce::Component::SafePointer<RigBar> safe(this);
    shared->menu.showMenuAsync(options, [safe, shared](int id) {
        if (safe != nullptr)
            shared->run(id);
    });
}

// Zones are tested first and each one returns, so the name well sees only clicks that hit no
// button. SAVE writes in place only for a user rig, the one kind with a file of its own to go back
// to; with any other kind it asks for a name first.
void RigBar::mouseUp(const juce::MouseEvent& e)
{
    const auto at = e.position;
    switch (hitTestZone(at))
    {
    case Zone::Save:
        if (kind == RigKind::user)
            saveInPlace();
        else
            saveAs();
        return;
    case Zone::SaveAs:
        show(buildSaveMenu(), juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                                  localAreaToGlobal(zoneArea(Zone::SaveAs, getWidth()).toNearestInt())));
        return;
    case Zone::Delete:
        deleteRig(name);
        return;
    case Zone::Menu:
        show(buildRigMenu(), juce::PopupMenu::Options().withTargetComponent(this));
        return;
    case Zone::Previous:
        stepRig(-1);
        return;
    case Zone::Next:
        stepRig(+1);
        return;
    case Zone::Share:
        host.shareRigFile();
        return;
    case Zone::None:
        break;
    }
    // The order of the two tests matters: togglePresetMenu() acts as well as answers, so it may
    // run only for a click inside the well. The plain list opens when the host returns false.
    if (nameWell(getWidth()).contains(at.toInt()) && !host.togglePresetMenu())
        showClassicList();
}

RigBar::Menu RigBar::buildSaveMenu()
{
    Menu m;
    juce::Component::SafePointer<RigBar> safe(this);
    m.add("Save As New Rig...", true, false, [safe] {
        if (safe != nullptr)
            safe->saveAs();
    });
    // This row needs a colour, so it is built by hand. The action has to be pushed before the id
    // is taken: the size then counts the new row and is at least 1, while JUCE keeps id 0 for a
    // dismissed menu.
    m.actions.push_back([safe] {
        if (safe != nullptr)
            safe->saveAsDefault();
    });
    juce::PopupMenu::Item asDefault("Save as Default");
    asDefault.itemID = int(m.actions.size());
    asDefault.colour = Palette::amber;
    m.menu.addItem(asDefault);
    // A disabled row that explains the one above it. It can't be picked, so its empty action is
    // never reached by a click.
    m.add("VIRN opens on this rig", false, false, {});
    m.menu.addSeparator();
    m.add("Reset Default to BLUES CRUNCH", getDefaultRigName().isNotEmpty(), false, [safe] {
        if (safe != nullptr)
            safe->resetDefault();
    });
    return m;
}

RigBar::Menu RigBar::buildRigMenu()
{
    Menu m;
    juce::Component::SafePointer<RigBar> safe(this);
    // Turns a member function without arguments into an action that does nothing once the bar is
    // gone. The raw pointer is taken because SafePointer offers -> but not ->*.
    auto call = [safe](void (RigBar::*action)()) {
        return [safe, action] {
            if (safe != nullptr)
                (safe.getComponent()->*action)();
        };
    };
    m.add("Rename...", kind == RigKind::user, false, [safe] {
        if (safe == nullptr)
            return;
        // Asked again although the row is enabled only for a user rig: the menu stays open while
        // other code runs, and the loaded rig may have changed since it was built. The name is
        // read here for the same reason.
        if (safe->kind == RigKind::user)
            safe->renameRig(safe->name);
        else
            safe->host.showToast("Only your own rigs can be renamed");
    });
    m.add("Import rig file...", true, false, call(&RigBar::doImport));
    m.add("Export rig file...", true, false, call(&RigBar::doExport));
    m.add("Show rigs folder", true, false, call(&RigBar::showRigsFolder));
    m.add("Share as link or code...", true, false, [safe] {
        if (safe != nullptr)
            safe->host.openShare();
    });
    m.menu.addSeparator();
    const auto defaultName = getDefaultRigName();
    m.add("Load default rig: " + (defaultName.isNotEmpty() ? defaultName.toUpperCase() : juce::String("CHUGS")), true,
          false, call(&RigBar::loadDefaultRig));
    return m;
}

// The list holds user rigs, then a submenu to rename or delete them, then factory rigs. Rows of
// the submenus are added through the same table as the top rows, so one callback in show() can run
// an action from either level.
RigBar::Menu RigBar::buildClassicList()
{
    Menu m;
    juce::Component::SafePointer<RigBar> safe(this);
    const auto mine = userRigFiles();
    m.menu.addSectionHeader("USER RIGS");
    if (mine.empty())
        m.menu.addItem(-1, "No saved rigs yet: use SAVE AS", false, false);
    juce::PopupMenu manage;
    const auto loaded = loadedRigFile();
    // Each action copies its rig, since `mine` is gone by the time the menu answers. A row is
    // ticked only when kind, name and file all agree: a factory rig may carry the same name, and
    // so may a second user file.
    for (const auto& rig : mine)
    {
        m.add(userRigLabel(mine, rig), true, kind == RigKind::user && name == rig.name && loaded == rig.file,
              [safe, rig] {
                  if (safe != nullptr)
                      safe->loadUser(rig.name, rig.file);
              });
    }
    for (const auto& rig : mine)
    {
        juce::PopupMenu one;
        m.add(one, "Rename...", true, false, [safe, rig] {
            if (safe != nullptr)
                safe->renameRig(rig.name, rig.file);
        });
        m.add(one, "Delete...", true, false, [safe, rig] {
            if (safe != nullptr)
                safe->deleteRig(rig.name, rig.file);
        });
        // JUCE takes a submenu by value, so `one` must have both its rows before it is added here,
        // and `manage` must be full before it joins the menu below.
        manage.addSubMenu(userRigLabel(mine, rig), one);
    }
    if (!mine.empty())
        m.menu.addSubMenu("Rename / delete", manage);
    m.menu.addSectionHeader("FACTORY RIGS");
    const auto& rigs = factoryRigs();
    // The row index is the factory index that loadFactory() expects. Picking the ticked row still
    // does something: for the rig already loaded, loadFactory() puts back the baseline and so
    // drops the edits.
    for (size_t j = 0; j < rigs.size(); ++j)
        m.add(rigs[j].name, true, kind == RigKind::factory && int(j) == factoryIndex, [safe, j] {
            if (safe != nullptr)
                safe->loadFactory(int(j));
        });
    m.menu.addSeparator();
    m.add("Save current rig as...", true, false, [safe] {
        if (safe != nullptr)
            safe->saveAs();
    });
    m.add("Show rigs folder", true, false, [safe] {
        if (safe != nullptr)
            safe->showRigsFolder();
    });
    return m;
}

void RigBar::showClassicList()
{
    const auto well = nameWell(getWidth());
    show(buildClassicList(), juce::PopupMenu::Options()
                                 .withTargetComponent(this)
                                 .withTargetScreenArea(localAreaToGlobal(well))
                                 .withMinimumWidth(well.getWidth())
                                 .withStandardItemHeight(24));
}

// Steps through the setlist when it has entries, otherwise through a list built here of factory
// rigs followed by user rigs. Both go through loadFrom, which skips what can't be read. Only the
// sign of `direction` counts, and 0 steps forward.
void RigBar::stepRig(int direction)
{
    const int s = direction < 0 ? -1 : 1;
    // Only a user rig can report a failed load; loadFactory() returns nothing, so a factory entry
    // counts as loaded. An entry of any other kind counts as not loaded and is passed by.
    auto load = [this](const SetlistEntry& entry) {
        if (entry.kind == RigKind::factory)
        {
            loadFactory(entry.index);
            return true;
        }
        return entry.kind == RigKind::user && loadUser(entry.name, entry.file);
    };
    // C++ keeps the sign of the left operand in %, so the remainder is lifted by n: wrap(-1, 5)
    // goes -1, 4, 4 and wrap(5, 5) goes 0, 5, 0. n must not be 0; the callers leave on an empty
    // list first.
    auto wrap = [](int i, int n) { return ((i % n) + n) % n; };
    // The entries from `first` on in the step's direction until one loads: a rig file that can
    // not be read is passed by, or the arrows could never get beyond it. The loaded entry
    // (`current`) is not come back to after the others, as loading it again would throw its
    // edits away; a list of that one entry alone loads it again, as a step always did.
    // Gives the position loaded, -1 when none was.
    // A rig passed by is named once the step has landed: the landing rig's own line would
    // otherwise cover the reason the arrow skipped a song of the setlist.
    auto loadFrom = [&](const std::vector<SetlistEntry>& list, int first, int current) {
        const int n = int(list.size());
        juce::String passed;
        for (int k = 0; k < n; ++k)
        {
            const int at = wrap(first + k * s, n);
            // With four entries, the last one loaded and a step forward, positions 0, 1 and 2 are
            // tried and the search ends on reaching 3. The test on k lets a list of one through,
            // where the first position is the current one. A `current` of -1 matches nothing, so
            // each entry gets one try.
            if (at == current && k > 0)
                return -1;
            if (load(list[size_t(at)]))
            {
                const auto& landed = list[size_t(at)];
                if (passed.isNotEmpty())
                {
                    const auto note = "Couldn't read rig \"" + passed + "\": stepped on to \"" + landed.name + "\"";
                    host.showToast(note);
                    if (landed.kind == RigKind::factory)
                    {
                        // Set after the load, not before, because loadFactory() clears stepNote on
                        // entry. The index beside it ties the note to the factory rig that was
                        // landed on.
                        stepNote = note;
                        stepNoteIndex = landed.index;
                    }
                }
                return at;
            }
            // Only the first rig passed by is kept for the note. If nothing loads at all no note
            // is made here, and the message from loadUser() is what the player sees.
            if (passed.isEmpty())
                passed = list[size_t(at)].name;
        }
        return -1;
    };

    const auto setlist = readSetlist();
    if (!setlist.empty())
    {
        const int n = int(setlist.size());
        const int i = placeInSetlist(setlist);
        // With the loaded rig outside the setlist, a step forward starts at the first entry and a
        // step back at the last. The position is stored because a rig listed twice can't be placed
        // by its name alone; when nothing loads, the old place stays.
        if (const int loaded = loadFrom(setlist, i >= 0 ? wrap(i + s, n) : (s > 0 ? 0 : n - 1), i); loaded >= 0)
            setlistPlace = loaded;
        // A setlist with entries is the whole range of the arrows, even when none of them could be
        // loaded.
        return;
    }

    std::vector<SetlistEntry> list;
    const auto& rigs = factoryRigs();
    // The order is category 0 without bass, category 0 bass, category 1 without bass and so on,
    // each group in the order factoryRigMenuOrder() gives. A factory rig whose category lies
    // outside 0 to 3 is not reached by stepping.
    for (int category = 0; category < 4; ++category)
        for (const bool bass : { false, true })
        {
            std::vector<int> order;
            factoryRigMenuOrder(order, bass);
            for (const int index : order)
                if (factoryRigCategory(index) == category)
                    list.push_back({ RigKind::factory, index, rigs[size_t(index)].name });
        }
    // Two files may show one name (a copy made in the file manager keeps the name inside it):
    // each file is a step of its own, and the loaded rig's place is that of its file.
    for (const auto& rig : userRigFiles())
        list.push_back({ RigKind::user, -1, rig.name, rig.file });
    if (list.empty())
        return;
    const int n = int(list.size());
    const int i = findCurrentInSetlist(list);
    if (i >= 0)
    {
        loadFrom(list, wrap(i + s, n), i);
        return;
    }
    // Reached when the loaded rig is not in the list. The bass switch then picks which factory
    // rigs to start among; a missing parameter counts as off.
    const auto* bassOn = model.parameters.getRawParameterValue("bassOn");
    const bool bass = bassOn != nullptr && bassOn->load() > 0.5f;
    int first = -1, last = -1;
    for (int k = 0; k < n; ++k)
        if (list[size_t(k)].kind == RigKind::factory && isBassFactoryRig(list[size_t(k)].index) == bass)
        {
            if (first < 0)
                first = k;
            last = k;
        }
    // If the matching factory rigs stand at 2, 3 and 6, a step forward starts at 2 and a step back
    // at 6. Without a match the ends of the list are used.
    const int t = s > 0 ? (first >= 0 ? first : 0) : (last >= 0 ? last : n - 1);
    loadFrom(list, t, -1);
}

namespace
{
// The rig a question is about: its name in double quotes, and its file too when another file
// stores that name.
juce::String quotedRig(const juce::String& rigName, const juce::File& file)
{
    // The folder is listed only when a file was given; without one there is nothing to tell two
    // rigs of one name apart.
    auto text = "\"" + rigName + "\"";
    if (file != juce::File() && presetNameShared(userRigFiles(), rigName))
        text << " (" << file.getFileName() << ")";
    return text;
}
} // namespace

// The file is settled before the question is shown, so the answer applies to the rig that was
// asked about even if another is loaded while the dialog is open. With neither a given file nor
// the loaded rig of that name, finishRename() gets an empty file.
void RigBar::renameRig(const juce::String& rigName, const juce::File& given)
{
    juce::Component::SafePointer<RigBar> safe(this);
    // The loaded rig's own file when it is the one renamed by name.
    const auto file = given != juce::File() ? given : showsUserRig(rigName) ? loadedRigFile() : juce::File();
    host.getNameDialog().ask("RENAME RIG", "New name for " + quotedRig(rigName, file) + ":", rigName, true, "RENAME",
                             false, [safe, rigName, file](const juce::String& text) {
                                 if (safe != nullptr)
                                     safe->finishRename(rigName, text, file);
                             });
}

void RigBar::deleteRig(const juce::String& rigName, const juce::File& given)
{
    juce::Component::SafePointer<RigBar> safe(this);
    const auto file = given != juce::File() ? given : showsUserRig(rigName) ? loadedRigFile() : juce::File();
    auto prompt = "Delete " + quotedRig(rigName, file) + "? It moves to the Trash.";
    // Added only when the rig to be deleted is the one on the bar, since deleting its file does
    // not unload the sound.
    if (showsUserRig(rigName, file))
        prompt << " The current sound stays loaded.";
    host.getNameDialog().ask("DELETE RIG?", prompt, {}, false, "DELETE", true,
                             [safe, rigName, file](const juce::String&) {
                                 if (safe != nullptr)
                                     safe->finishDelete(rigName, file);
                             });
}

// The actions hold positions as they stood when the menu was built. A move or a removal makes them
// stale, so those rows open a newly built menu instead of leaving the old one in use.
RigBar::Menu RigBar::buildSetlistEditor()
{
    Menu m;
    juce::Component::SafePointer<RigBar> safe(this);
    const auto entries = readSetlist();
    const int n = int(entries.size());
    const int current = findCurrentInSetlist(entries);
    m.menu.addSectionHeader("EDIT SETLIST  (up to " + juce::String(kMaxSetlistEntries) + " rigs)");
    // Carries its own check for the bar, so the actions may call it outside theirs.
    auto reopen = [safe] {
        if (safe != nullptr)
            safe->showSetlistEditor();
    };
    for (int i = 0; i < n; ++i)
    {
        const auto entry = entries[size_t(i)];
        juce::PopupMenu sub;
        m.add(sub, "Load", true, false, [safe, entry, i] {
            if (safe == nullptr)
                return;
            if (entry.kind == RigKind::factory)
                safe->loadFactory(entry.index);
            else if (entry.kind != RigKind::user || !safe->loadUser(entry.name, entry.file))
                return;
            // Set only after the load went through; a user rig that can't be read leaves the place
            // alone. Storing i makes the next step go on from the row picked, even when the same
            // rig stands in the setlist twice.
            safe->setlistPlace = i;
        });
        m.add(sub, "Move up", i > 0, false, [safe, i, reopen] {
            if (safe != nullptr)
                safe->moveSetlistEntry(i, -1);
            reopen();
        });
        m.add(sub, "Move down", i + 1 < n, false, [safe, i, reopen] {
            if (safe != nullptr)
                safe->moveSetlistEntry(i, +1);
            reopen();
        });
        m.add(sub, "Remove", true, false, [safe, i, reopen] {
            if (safe != nullptr)
                safe->removeSetlistEntry(i);
            reopen();
        });
        // Every place of the loaded rig is ticked: a rig listed twice is the loaded rig at both.
        m.menu.addSubMenu(juce::String(i + 1) + "   " + entry.name.toUpperCase(), sub, true, nullptr,
                          findCurrentInSetlist({ entry }) == 0);
    }
    if (n == 0)
        m.menu.addItem(-1, "No rigs in the setlist yet", false, false);
    m.menu.addSeparator();
    // Off when there is no rig to add, when the list is full, or when the loaded rig is already in
    // it.
    m.add("+ Add current rig", kind != RigKind::none && n < kMaxSetlistEntries && current < 0, false, [safe, reopen] {
        if (safe == nullptr)
            return;
        if (safe->addCurrentToSetlist())
            safe->host.showToast("Added \"" + safe->name + "\" to the setlist: < > now step through the setlist");
        reopen();
    });
    m.add("Clear setlist", n > 0, false, [safe] {
        if (safe == nullptr)
            return;
        if (safe->clearSetlist())
            safe->host.showToast("Setlist cleared: < > step through every rig again");
    });
    return m;
}

void RigBar::showSetlistEditor()
{
    show(buildSetlistEditor(), juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                                   localAreaToGlobal(nameWell(getWidth()))));
}

// Offers the same two actions per rig as the submenu of the plain list, but with the rigs at the
// top level.
RigBar::Menu RigBar::buildManageMenu()
{
    Menu m;
    juce::Component::SafePointer<RigBar> safe(this);
    const auto rigs = userRigFiles();
    for (const auto& rig : rigs)
    {
        juce::PopupMenu sub;
        m.add(sub, "Rename...", true, false, [safe, rig] {
            if (safe != nullptr)
                safe->renameRig(rig.name, rig.file);
        });
        m.add(sub, "Delete...", true, false, [safe, rig] {
            if (safe != nullptr)
                safe->deleteRig(rig.name, rig.file);
        });
        m.menu.addSubMenu(userRigLabel(rigs, rig), sub);
    }
    if (rigs.empty())
        m.menu.addItem(-1, "No saved rigs yet: use SAVE AS", false, false);
    return m;
}

void RigBar::showManageMenu()
{
    show(buildManageMenu(), juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                                localAreaToGlobal(nameWell(getWidth()))));
}

} // namespace virn::ui
