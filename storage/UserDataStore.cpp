#include "storage/UserDataStore.h"

#include "storage/BoundedJson.h"
#include "storage/FolderLock.h"
#include "storage/UserFolders.h"
#include "storage/WholeFile.h"

namespace virn
{

namespace
{
// A settings file holds a few dozen keys; anything far larger is not one and is not parsed.
constexpr juce::int64 maxSettingsBytes = juce::int64(4) << 20;
// Another instance holds the lock only for one read-modify-write of a small file.
constexpr int settingsLockTimeoutMs = 2000;

juce::File settingsFile() { return userDataDir().getChildFile("ui-settings.json"); }

enum class SettingsRead
{
    missing,
    object,
    unreadable
};

SettingsRead readSettings(const juce::File& file, juce::var& object)
{
    object = juce::var();
    if (!file.existsAsFile())
        return SettingsRead::missing;
    juce::var parsed;
    if (readBoundedJsonFile(file, maxSettingsBytes, parsed).failed())
        return SettingsRead::unreadable;
    if (parsed.isVoid())
        return SettingsRead::missing;
    if (parsed.getDynamicObject() == nullptr)
        return SettingsRead::unreadable;
    object = parsed;
    return SettingsRead::object;
}

// Threads of this process share one critical section; other processes (the standalone program
// and plug-ins in hosts) meet at the lock on the settings file's folder.
struct SettingsLock
{
    static juce::CriticalSection& processLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
    static juce::File createdFolder()
    {
        const auto folder = settingsFile().getParentDirectory();
        folder.createDirectory();
        return folder;
    }
    // Taken in this order and let go in the other.
    const juce::ScopedLock inProcess { processLock() };
    const FolderLock inFolder { createdFolder(), "VIRN-settings-", settingsLockTimeoutMs };
};

template <typename Change> bool rewriteSettings(UnreadableSettings unreadable, Change&& change)
{
    SettingsLock lock;
    if (!lock.inFolder.isHeld())
        return false;
    const auto folder = userDataDir();
    const auto file = settingsFile();
    juce::var object;
    const auto read = readSettings(file, object);
    if (read == SettingsRead::unreadable && unreadable == UnreadableSettings::leave)
        return false;
    if (read == SettingsRead::unreadable)
    {
        // The player may want back what a damaged file still holds; it is kept, never dropped.
        const auto backup = folder.getChildFile("ui-settings.json.bak");
        if (!copyFileWhole(file, backup))
            return false;
    }
    if (object.getDynamicObject() == nullptr)
        object = new juce::DynamicObject();
    if (!change(*object.getDynamicObject()))
        return true;
    if (!folder.createDirectory().wasOk())
        return false;
    return replaceFileWithText(file, juce::JSON::toString(object, false, 15));
}
} // namespace

juce::File userDataDir()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VIRN_USER_DIR", {});
    if (fromEnv.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(fromEnv);
    // Earlier builds took the framework's folder (~/.config/VIRN whatever $XDG_CONFIG_HOME said):
    // where a player's rigs and settings are there and not yet in the XDG folder, they stay in use.
    const auto folder = configFolder();
    const auto earlier = juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VIRN");
    const auto holdsUserData = [](const juce::File& f) {
        return f.getChildFile("Rigs").isDirectory() || f.getChildFile("ui-settings.json").existsAsFile();
    };
    if (folder != earlier && !holdsUserData(folder) && holdsUserData(earlier))
        return earlier;
    return folder;
}

juce::File rigsDir() { return userDataDir().getChildFile("Rigs"); }
juce::File presetsDir(const juce::String& module)
{
    return userDataDir().getChildFile("Presets").getChildFile(legalPresetName(module));
}
juce::File rigFilesDir() { return rigsDir().getChildFile("Files"); }

juce::var readUiSetting(const juce::String& key)
{
    juce::var object;
    if (readSettings(settingsFile(), object) != SettingsRead::object)
        return {};
    auto* settings = object.getDynamicObject();
    return settings->hasProperty(key) ? settings->getProperty(key) : juce::var();
}

bool writeUiSetting(const juce::String& key, const juce::var& value, UnreadableSettings unreadable)
{
    return rewriteSettings(unreadable, [&](juce::DynamicObject& settings) {
        settings.setProperty(key, value);
        return true;
    });
}

bool writeUiSettings(const juce::NamedValueSet& values, UnreadableSettings unreadable)
{
    return rewriteSettings(unreadable, [&](juce::DynamicObject& settings) {
        for (const auto& value : values)
            settings.setProperty(value.name, value.value);
        return true;
    });
}

bool removeUiSetting(const juce::String& key)
{
    return rewriteSettings(UnreadableSettings::replace, [&](juce::DynamicObject& settings) {
        if (!settings.hasProperty(key))
            return false;
        settings.removeProperty(key);
        return true;
    });
}

int countUiSettings()
{
    juce::var object;
    if (readSettings(settingsFile(), object) != SettingsRead::object)
        return 0;
    return object.getDynamicObject()->getProperties().size();
}

bool uiSettingsUnreadable()
{
    juce::var object;
    return readSettings(settingsFile(), object) == SettingsRead::unreadable;
}

juce::String getDefaultRigName()
{
    const auto v = readUiSetting("defaultRig");
    return v.isVoid() ? juce::String() : v.toString();
}

} // namespace virn
