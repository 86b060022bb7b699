#include "storage/FolderLock.h"

#if !JUCE_WINDOWS
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace virn
{

#if JUCE_WINDOWS
FolderLock::FolderLock(const juce::File& folder, const juce::String& windowsLockPrefix, int timeoutMs)
    : interProcess(windowsLockPrefix + juce::String::toHexString(folder.getFullPathName().hashCode64()))
{
    held = interProcess.enter(timeoutMs);
    timed = !held;
}

FolderLock::~FolderLock()
{
    if (held)
        interProcess.exit();
}
#else
FolderLock::FolderLock(const juce::File& folder, const juce::String&, int timeoutMs)
{
    // The framework gives up making a folder when another process makes one of its parents at
    // the same moment; a writer that went on without the lock would then write over the other's
    // file. Each try that loses such a race finds one more level made, so a try a level will do.
    for (int attempt = 0; attempt < 16 && descriptor < 0; ++attempt)
    {
        descriptor = open(folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0 && errno != ENOENT)
            break;
        if (descriptor < 0)
            folder.createDirectory();
    }
    if (descriptor < 0)
        return;
    const auto until = juce::Time::getMillisecondCounter() + juce::uint32(timeoutMs);
    while (!(held = flock(descriptor, LOCK_EX | LOCK_NB) == 0) && juce::Time::getMillisecondCounter() < until)
        juce::Thread::sleep(2);
    timed = !held;
}

FolderLock::~FolderLock()
{
    if (descriptor >= 0)
        close(descriptor); // releases the lock with it
}
#endif

} // namespace virn
