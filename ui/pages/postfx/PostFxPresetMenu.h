#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace virn::ui
{

// The module preset menu of the POST FX page: the module's user presets (load, and delete in a
// submenu), its factory list and a save item. Every result id maps to one entry of `actions`
// (id = index + 1), so ids can never collide however many presets a module holds.
struct ModulePresetMenu
{
    enum class Kind
    {
        factory,
        load,
        remove,
        save
    };
    struct Action
    {
        Kind kind;
        int index;         // factory index, or index into userNames
        juce::String name; // the user preset, for load and remove
    };

    juce::PopupMenu menu;
    std::vector<Action> actions;
    juce::StringArray userNames; // as the menu was built: what its handlers act on

    // The action of a menu result, or null for a dismissed menu or an id it never gave.
    const Action* actionFor(int resultId) const;
};

ModulePresetMenu buildModulePresetMenu(const juce::StringArray& userNames, const juce::StringArray& factoryItems,
                                       int currentFactoryIndex, const juce::String& displayName);

// "01  SLAPBACK": a factory item of the ZADA ZAZ and DARUV EDO lists.
juce::String factoryPresetItem(int index, const juce::String& name);

// The initial name the save dialog proposes: "My " + the display name lower-cased without
// spaces + " preset" (ZADA ZAZ -> My zadazaz preset).
juce::String proposedPresetName(const juce::String& displayName);

} // namespace virn::ui
