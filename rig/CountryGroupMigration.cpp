#include "rig/CountryGroupMigration.h"

#include "rig/FactoryRigLookup.h"
#include "storage/UserDataStore.h"

namespace virn
{

namespace
{
constexpr const char* groupKeys[] { "rigGroup",    "presetGroup", "factoryGroup",
                                    "browseGroup", "lastGroup",   "lastBrowseGroup" };

// The settings file is small; anything far larger or nested far deeper is not ours to parse.
constexpr juce::int64 maxSettingsBytes = 4 * 1024 * 1024;
constexpr int maxSettingsNesting = 64;

bool nestingWithin(const juce::String& text, int limit)
{
    int depth = 0;
    bool inString = false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (inString)
        {
            if (c == '\\')
            {
                ++p;
                if (p.isEmpty())
                    break;
            }
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > limit)
                return false;
        }
        else if (c == ']' || c == '}')
            --depth;
    }
    return true;
}

juce::var readSettingsObject(const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > maxSettingsBytes)
        return {};
    const auto text = file.loadFileAsString();
    if (!nestingWithin(text, maxSettingsNesting))
        return {};
    auto parsed = juce::JSON::parse(text);
    return parsed.getDynamicObject() != nullptr ? parsed : juce::var();
}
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
    return int(value) == 4;
}

void migrateCountryGroup(juce::ValueTree tree)
{
    if (!tree.isValid())
        return;
    const bool rigTree = tree.hasType("VIRN_RIG");
    const auto kind = rigTree ? juce::String() : tree.getProperty("rigKind").toString();
    const auto name = tree.getProperty(rigTree ? "name" : "rigName").toString();

    int category = -1;
    if (name.isNotEmpty() && kind != "user" && kind != "artist")
        if (const int index = findFactoryRigIndex(name); index >= 0)
            category = factoryRigCategory(index);

    for (const char* key : groupKeys)
    {
        if (!tree.hasProperty(key) || !isCountryGroupValue(tree.getProperty(key)))
            continue;
        if (category < 0)
            tree.removeProperty(key, nullptr);
        else
            tree.setProperty(key, category, nullptr);
    }
}

void migrateCountryGroupSettings()
{
    for (const char* key : groupKeys)
    {
        if (!isCountryGroupValue(readUiSetting(key)))
            continue;
        const auto folder = userDataDir();
        const auto file = folder.getChildFile("ui-settings.json");
        const auto settings = readSettingsObject(file);
        auto* object = settings.getDynamicObject();
        if (object == nullptr || !object->hasProperty(key))
            continue;
        object->removeProperty(key);
        folder.createDirectory();
        file.replaceWithText(juce::JSON::toString(settings, false, 15));
    }
}

} // namespace virn
