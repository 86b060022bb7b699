#include "storage/UserDataStore.h"

#include "storage/BoundedJson.h"
#include "storage/BoundedXml.h"

namespace virn
{

juce::File userDataDir()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VIRN_USER_DIR", {});
    if (fromEnv.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(fromEnv);
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VIRN");
}

juce::File rigFilesDir() { return userDataDir().getChildFile("Rigs").getChildFile("Files"); }

juce::var readUiSetting(const juce::String& key)
{
    const auto file = userDataDir().getChildFile("ui-settings.json");
    if (!file.existsAsFile())
        return {};
    const auto parsed = parseBoundedJson(file.loadFileAsString());
    if (auto* object = parsed.getDynamicObject())
        if (object->hasProperty(key))
            return object->getProperty(key);
    return {};
}

void writeUiSetting(const juce::String& key, const juce::var& value)
{
    const auto file = userDataDir().getChildFile("ui-settings.json");
    auto parsed = file.existsAsFile() ? parseBoundedJson(file.loadFileAsString()) : juce::var();
    if (parsed.getDynamicObject() == nullptr)
        parsed = new juce::DynamicObject();
    parsed.getDynamicObject()->setProperty(key, value);
    file.getParentDirectory().createDirectory();
    file.replaceWithText(juce::JSON::toString(parsed, false, 15));
}

juce::String getDefaultRigName()
{
    const auto v = readUiSetting("defaultRig");
    return v.isVoid() ? juce::String() : v.toString();
}

namespace
{
juce::String normalisedExtension(const juce::String& extension)
{
    return extension.startsWithChar('.') ? extension : "." + extension;
}

juce::String shownName(const juce::File& file)
{
    if (auto xml = readBoundedXmlFile(file))
    {
        const auto name = xml->getStringAttribute("name");
        if (name.isNotEmpty())
            return name;
    }
    return file.getFileNameWithoutExtension();
}

juce::Array<juce::File> presetFiles(const juce::File& folder, const juce::String& extension)
{
    if (!folder.isDirectory())
        return {};
    return folder.findChildFiles(juce::File::findFiles, false, "*" + normalisedExtension(extension));
}
} // namespace

juce::StringArray listPresetNames(const juce::File& folder, const juce::String& extension)
{
    juce::StringArray names;
    for (const auto& file : presetFiles(folder, extension))
        names.add(shownName(file));
    names.sort(true);
    return names;
}

juce::ValueTree loadPresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension)
{
    for (const auto& file : presetFiles(folder, extension))
        if (shownName(file) == name)
            return readBoundedValueTree(file);
    return {};
}

} // namespace virn
