/*
 * Clears a retired group selection out of saved state, with one key list and one value test
 * serving both value trees and UI settings. A tree can name a rig and so may receive that rig's
 * category; the settings have no rig name beside them, so there the key just goes.
 */
#include "rig/CountryGroupMigration.h"

#include "rig/FactoryRigLookup.h"
#include "storage/UserDataStore.h"

namespace virn
{

namespace
{
constexpr const char* groupKeys[] { "rigGroup",    "presetGroup", "factoryGroup",
                                    "browseGroup", "lastGroup",   "lastBrowseGroup" };

} // namespace

bool isCountryGroupValue(const juce::var& value)
{
    if (value.isVoid() || value.isUndefined() || value.isBool() || value.isObject() || value.isArray()
        || value.isBinaryData() || value.isMethod())
        return false;
    if (value.isString())
    {
        const auto text = value.toString().trim();
        return text.equalsIgnoreCase("COUNTRY") || text == "4";
    }
    // Truncation makes a stored 4.9 count as 4, while 3.9 does not.
    return int(value) == 4;
}

// The handle is passed by value but shares its data, so the caller's tree changes.
void migrateCountryGroup(juce::ValueTree tree)
{
    if (!tree.isValid())
        return;
    const bool rigTree = tree.hasType("VIRN_RIG");
    const auto kind = rigTree ? juce::String() : tree.getProperty("rigKind").toString();
    const auto name = tree.getProperty(rigTree ? "name" : "rigName").toString();

    int category = -1;
    // A user or artist rig may bear a factory rig's name, so those kinds are not looked up. A rig
    // tree has an empty kind and passes.
    if (name.isNotEmpty() && kind != "user" && kind != "artist")
        if (const int index = findFactoryRigIndex(name); index >= 0)
            category = factoryRigCategory(index);

    for (const char* key : groupKeys)
    {
        if (!tree.hasProperty(key) || !isCountryGroupValue(tree.getProperty(key)))
            continue;
        // Categories run from 0 to 3, so a mended value is not matched again and a second run
        // changes nothing.
        if (category < 0)
            tree.removeProperty(key, nullptr);
        else
            tree.setProperty(key, category, nullptr);
    }
}

void migrateCountryGroupSettings()
{
    for (const char* key : groupKeys)
        if (isCountryGroupValue(readUiSetting(key)))
            removeUiSetting(key);
}

} // namespace virn
