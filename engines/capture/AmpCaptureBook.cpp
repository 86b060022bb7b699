// The capture facts kept beside the amp slot on disk: the fall-back amp of a missing capture and
// the stored full-rig answers (fullrig-choices.json in the user data folder).
#include "engines/capture/AmpCaptureBook.h"

#include "storage/BoundedJson.h"
#include "storage/FolderLock.h"
#include "storage/UserDataStore.h"
#include "storage/WholeFile.h"

#include <mutex>

namespace virn
{
namespace
{

std::mutex& fullRigChoicesLock()
{
    static std::mutex lock;
    return lock;
}

juce::File fullRigChoicesFile() { return userDataDir().getChildFile("fullrig-choices.json"); }

// One short key per capture the player answered for: a megabyte is thousands of answers.
constexpr juce::int64 maxChoicesBytes = juce::int64(1) << 20;
// Another instance holds the lock only for one read-modify-write of a small file.
constexpr int choicesLockTimeoutMs = 2000;

} // namespace

int fallbackAmpForCaptureName(const juce::String& name)
{
    const auto lower = name.toLowerCase();
    if (lower.startsWith("bass"))
        return 4;
    if (lower.contains("clean"))
        return 0;
    if (lower.startsWith("crunch") || lower.startsWith("pedal"))
        return 1;
    return 2;
}

juce::String fullRigChoiceKey(const juce::File& capture)
{
    const auto size = capture.existsAsFile() ? capture.getSize() : juce::int64(0);
    return capture.getFileName() + "|" + juce::String(size);
}

int readFullRigChoice(const juce::File& capture)
{
    const std::lock_guard<std::mutex> lock(fullRigChoicesLock());
    juce::var parsed;
    if (fullRigChoicesFile().existsAsFile())
        readBoundedJsonFile(fullRigChoicesFile(), maxChoicesBytes, parsed);
    if (auto* object = parsed.getDynamicObject())
    {
        const auto value = object->getProperty(fullRigChoiceKey(capture));
        if (!value.isVoid())
            return bool(value) ? 1 : 0;
    }
    return -1;
}

void writeFullRigChoice(const juce::File& capture, bool fullRig)
{
    const std::lock_guard<std::mutex> lock(fullRigChoicesLock());
    const auto file = fullRigChoicesFile();
    // The standalone program and plug-ins in hosts answer into the same file: without the lock
    // an answer another process wrote between this read and this write would be lost.
    file.getParentDirectory().createDirectory();
    const FolderLock otherProcesses(file.getParentDirectory(), "VIRN-fullrig-choices-", choicesLockTimeoutMs);
    if (!otherProcesses.isHeld())
        return;
    juce::var parsed;
    if (file.existsAsFile() && readBoundedJsonFile(file, maxChoicesBytes, parsed).failed()
        && !copyFileWhole(file, file.withFileExtension("json.bak")))
        return; // a file refused is kept beside the new one, never dropped
    if (parsed.getDynamicObject() == nullptr)
        parsed = juce::var(new juce::DynamicObject());
    parsed.getDynamicObject()->setProperty(fullRigChoiceKey(capture), fullRig);
    // Whole or not at all: a cut file put in place would be refused on the next read, and every
    // answer held before lost with it.
    replaceFileWithText(file, juce::JSON::toString(parsed));
}

} // namespace virn
