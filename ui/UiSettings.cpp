#include "ui/UiSettings.h"

#include "storage/BoundedJson.h"
#include "storage/UserDataStore.h"

namespace virn::ui
{

namespace
{
constexpr juce::int64 maxSettingsBytes = 4 << 20;

juce::var readSettingsObject()
{
    const auto file = userDataDir().getChildFile("ui-settings.json");
    if (!file.existsAsFile() || file.getSize() > maxSettingsBytes)
        return {};
    return parseBoundedJson(file.loadFileAsString());
}
} // namespace

bool writeUiSetting(const juce::String& key, const juce::var& value)
{
    auto parsed = readSettingsObject();
    juce::DynamicObject::Ptr object = parsed.getDynamicObject();
    if (object == nullptr)
        object = new juce::DynamicObject();
    object->setProperty(key, value);
    const auto folder = userDataDir();
    if (!folder.createDirectory().wasOk())
        return false;
    const auto file = folder.getChildFile("ui-settings.json");
    juce::TemporaryFile temp(file);
    if (!temp.getFile().replaceWithText(juce::JSON::toString(juce::var(object.get()))))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}

bool uiSettingsHoldAnything()
{
    if (auto* object = readSettingsObject().getDynamicObject())
        return !object->getProperties().isEmpty();
    return false;
}

} // namespace virn::ui
