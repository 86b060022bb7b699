// The module preset menus of the ZADA ZAZ, DARUV EDO and VOICELAB displays: the user's presets
// of the module joined with its factory list. Message thread.
#include "ui/pages/postfx/PostFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "rig/ModulePresetFiles.h"
#include "rig/ModulePresets.h"

namespace virn::ui
{
namespace
{
// A row's position in the returned list is the table index that the pick callback later receives,
// so the order must stay that of the table.
template <typename Table> juce::StringArray numberedItems(const Table& table)
{
    juce::StringArray items;
    for (size_t i = 0; i < table.size(); ++i)
        items.add(factoryPresetItem(int(i), table[i].name));
    return items;
}
} // namespace

void PostPage::openTimeLabMenu(juce::Component& target)
{
    // The lambda holds a bare this; it is called through handleModulePresetResult, which the menu
    // callback reaches only after checking that the page still exists.
    showModulePresetMenu(target, "TimeLab", "ZADA ZAZ", numberedItems(timeLabPresets()), timeLabPresetIndex,
                         [this](int i) { selectTimeLabPreset(i); });
}

void PostPage::openSpaceLabMenu(juce::Component& target)
{
    showModulePresetMenu(target, "SpaceLab", "DARUV EDO", numberedItems(spaceLabPresets()), spaceLabPresetIndex,
                         [this](int i) { selectSpaceLabPreset(i); });
}

void PostPage::openHarmonyMenu(juce::Component& target)
{
    // Harmony names go in without the two-digit number that the other two factory lists carry.
    juce::StringArray items;
    for (const auto& h : harmonies())
        items.add(h.name);
    showModulePresetMenu(target, "VoiceLab", "VOICELAB", items, harmonyIndex, [this](int i) { applyHarmonyPreset(i); });
}

// Builds the menu from the module's saved presets and the given factory rows, then shows it
// without blocking, so the pick arrives in a callback after this method has returned. The row at
// currentFactoryIndex is ticked; an index that matches no row leaves the list without a tick.
void PostPage::showModulePresetMenu(juce::Component& target, const juce::String& module,
                                    const juce::String& displayName, const juce::StringArray& factoryItems,
                                    int currentFactoryIndex, std::function<void(int)> onFactoryPick)
{
    // Held by a shared pointer because the callback needs the same action table that gave the rows
    // their ids. A list built again at pick time could have shifted if a preset was saved or
    // deleted meanwhile.
    auto menu = std::make_shared<ModulePresetMenu>(
        buildModulePresetMenu(listModulePresets(module), factoryItems, currentFactoryIndex, displayName));
    // With menus switched off the building above still runs, but nothing opens and no pick
    // follows.
    if (!showMenus)
        return;
    juce::Component::SafePointer<PostPage> page(this);
    menu->menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&target).withMaximumNumColumns(1).withStandardItemHeight(22),
        [page, menu, module, displayName, pick = std::move(onFactoryPick)](int id) {
            // The page may have been destroyed while the menu was open; the pointer is then null
            // and the pick is dropped.
            if (page != nullptr)
                page->handleModulePresetResult(*menu, id, module, displayName, pick);
        });
}

// Turns a menu id into its action and carries it out. Deleting and saving go on in dialogs that
// answer later, so those lambdas copy what they need instead of referring to the menu or its
// action.
void PostPage::handleModulePresetResult(const ModulePresetMenu& menu, int resultId, const juce::String& module,
                                        const juce::String& displayName, const std::function<void(int)>& onFactoryPick)
{
    const auto* action = menu.actionFor(resultId);
    // A menu closed without a pick reports 0, which has no action.
    if (action == nullptr)
        return;
    juce::Component::SafePointer<PostPage> page(this);
    switch (action->kind)
    {
    case ModulePresetMenu::Kind::factory:
        // Calling an empty std::function would throw.
        if (onFactoryPick)
            onFactoryPick(action->index);
        break;
    case ModulePresetMenu::Kind::load:
        // A file that could not be read changed nothing; the player is told rather than left
        // wondering whether the pick was taken.
        if (loadModulePreset(model.parameters.processor, module, action->name))
            services.showStatus(displayName + " USER: " + action->name);
        else
            services.showStatus("Couldn't load \"" + action->name + "\"");
        break;
    case ModulePresetMenu::Kind::remove:
        services.confirm("DELETE PRESET?",
                         "Delete the " + displayName + " preset \"" + action->name + "\"? It moves to the Trash.",
                         "DELETE", [page, module, name = action->name] {
                             // Tested before the delete, so a confirmation that arrives after the
                             // page has gone removes nothing.
                             if (page == nullptr)
                                 return;
                             // An empty message means success; a non-empty one is shown to the
                             // player as it stands.
                             const auto message = deleteModulePreset(module, name);
                             page->services.showStatus(message.isNotEmpty() ? message : "Deleted \"" + name + "\"");
                         });
        break;
    case ModulePresetMenu::Kind::save:
        services.askText(
            "SAVE " + displayName + " PRESET", "Name this " + displayName + " preset:", proposedPresetName(displayName),
            "SAVE", [page, module, displayName](const juce::String& name) {
                if (page == nullptr)
                    return;
                // The list is read afresh, as it may have changed since the menu opened. The match
                // is case-sensitive: "Lead" does not count as "lead", and such a name goes on with
                // replace set to false.
                if (listModulePresets(module).contains(name, false))
                    page->services.confirm("REPLACE PRESET?", "\"" + name + "\" already exists. Replace it?", "REPLACE",
                                           [page, module, displayName, name] {
                                               if (page != nullptr)
                                                   page->saveModulePresetAndReport(module, displayName, name, true);
                                           });
                else
                    page->saveModulePresetAndReport(module, displayName, name, false);
            });
        break;
    }
}

// Both the plain and the confirmed save end here, and either outcome reaches the status line.
void PostPage::saveModulePresetAndReport(const juce::String& module, const juce::String& displayName,
                                         const juce::String& name, bool replace)
{
    const auto message = saveModulePreset(model.parameters.processor, module, name, replace);
    services.showStatus(message.isNotEmpty() ? message : "Saved " + displayName + " preset \"" + name + "\"");
}

} // namespace virn::ui
