#include "storage/UserDataStore.h"

#include "storage/BoundedJson.h"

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
// and plug-ins in hosts) meet at a lock named after the settings file.
struct SettingsLock
{
    SettingsLock()
        : interProcess("VIRN-settings-" + juce::String::toHexString(settingsFile().getFullPathName().hashCode64()))
    {
        processLock().enter();
        held = interProcess.enter(settingsLockTimeoutMs);
    }
    ~SettingsLock()
    {
        if (held)
            interProcess.exit();
        processLock().exit();
    }
    static juce::CriticalSection& processLock()
    {
        static juce::CriticalSection lock;
        return lock;
    }
    juce::InterProcessLock interProcess;
    bool held = false;
};

template <typename Change> bool rewriteSettings(Change&& change)
{
    SettingsLock lock;
    if (!lock.held)
        return false;
    const auto folder = userDataDir();
    const auto file = settingsFile();
    juce::var object;
    const auto read = readSettings(file, object);
    if (read == SettingsRead::unreadable)
    {
        // The player may want back what a damaged file still holds; it is kept, never dropped.
        const auto backup = folder.getChildFile("ui-settings.json.bak");
        if (!file.copyFileTo(backup))
            return false;
    }
    if (object.getDynamicObject() == nullptr)
        object = new juce::DynamicObject();
    if (!change(*object.getDynamicObject()))
        return true;
    if (!folder.createDirectory().wasOk())
        return false;
    juce::TemporaryFile temp(file);
    if (!temp.getFile().replaceWithText(juce::JSON::toString(object, false, 15), false, false, "\r\n"))
        return false;
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace

juce::File userDataDir()
{
    const auto fromEnv = juce::SystemStats::getEnvironmentVariable("VIRN_USER_DIR", {});
    if (fromEnv.isNotEmpty())
        return juce::File::getCurrentWorkingDirectory().getChildFile(fromEnv);
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("VIRN");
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

bool writeUiSetting(const juce::String& key, const juce::var& value)
{
    return rewriteSettings([&](juce::DynamicObject& settings) {
        settings.setProperty(key, value);
        return true;
    });
}

bool removeUiSetting(const juce::String& key)
{
    return rewriteSettings([&](juce::DynamicObject& settings) {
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

juce::String getDefaultRigName()
{
    const auto v = readUiSetting("defaultRig");
    return v.isVoid() ? juce::String() : v.toString();
}

} // namespace virn
