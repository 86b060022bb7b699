/*
 * Builds a module's preset menu together with a table that says what each row does. Each
 * selectable row gets its id from its place in that table, and actionFor turns the id that comes
 * back into the row's kind, index and name. The menu and its table therefore belong together and
 * must be kept until the pick has been handled.
 */
#include "ui/pages/postfx/PostFxPresetMenu.h"

namespace virn::ui
{

const ModulePresetMenu::Action* ModulePresetMenu::actionFor(int resultId) const
{
    // Ids start at 1, so the 0 of a dismissed menu and the -1 of the placeholder row give null.
    // The pointer looks into the table and lasts no longer than it does.
    if (resultId < 1 || size_t(resultId) > actions.size())
        return nullptr;
    return &actions[size_t(resultId - 1)];
}

ModulePresetMenu buildModulePresetMenu(const juce::StringArray& userNames, const juce::StringArray& factoryItems,
                                       int currentFactoryIndex, const juce::String& displayName)
{
    ModulePresetMenu m;
    m.userNames = userNames;
    // The action is stored first, and the new size is then its id: the first row gets 1.
    auto add = [&m](ModulePresetMenu::Kind kind, int index, const juce::String& name) {
        m.actions.push_back({ kind, index, name });
        return int(m.actions.size());
    };

    m.menu.addSectionHeader("USER PRESETS");
    if (userNames.isEmpty())
        m.menu.addItem(-1, "None yet: save one below", false, false);
    juce::PopupMenu deleteMenu;
    for (int i = 0; i < userNames.size(); ++i)
    {
        m.menu.addItem(add(ModulePresetMenu::Kind::load, i, userNames[i]), userNames[i], true, false);
        // Load and delete rows take ids in turn: with two user presets, loading uses 1 and 3,
        // deleting 2 and 4, and the factory rows start at 5.
        deleteMenu.addItem(add(ModulePresetMenu::Kind::remove, i, userNames[i]), userNames[i]);
    }
    m.menu.addSectionHeader("FACTORY PRESETS");
    for (int i = 0; i < factoryItems.size(); ++i)
        m.menu.addItem(add(ModulePresetMenu::Kind::factory, i, {}), factoryItems[i], true, i == currentFactoryIndex);
    m.menu.addSeparator();
    m.menu.addItem(add(ModulePresetMenu::Kind::save, 0, {}), "Save current " + displayName + " as...");
    // Left out when there is nothing to delete.
    if (!userNames.isEmpty())
        m.menu.addSubMenu("Delete a user preset", deleteMenu);
    return m;
}

// Index 0 gives "01", two spaces and the name.
juce::String factoryPresetItem(int index, const juce::String& name)
{
    return juce::String(index + 1).paddedLeft('0', 2) + "  " + name;
}

// "DARUV EDO" gives "My daruvedo preset".
juce::String proposedPresetName(const juce::String& displayName)
{
    return "My " + displayName.toLowerCase().removeCharacters(" ") + " preset";
}

} // namespace virn::ui
