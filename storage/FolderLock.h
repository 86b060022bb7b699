#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Held by one read-modify-write of a small file in the user data folder that the standalone
// program and the plug-ins in hosts share: while it is held no other process of the player that
// takes it for the same file reads or writes it. On Linux and macOS the file's folder itself is
// locked, so no lock file joins the player's files (the framework's inter-process lock keeps its
// file in the shared /var/tmp, where another user could hold it); on Windows the framework's lock
// is named after the file. The folder is created when missing. Threads of one process still need
// a lock of their own around it. Not the audio thread.
class FolderFileLock
{
public:
    FolderFileLock(const juce::File& file, const juce::String& windowsLockPrefix, int timeoutMs);
    ~FolderFileLock();
    FolderFileLock(const FolderFileLock&) = delete;
    FolderFileLock& operator=(const FolderFileLock&) = delete;

    // False when the lock could not be had within the time given.
    bool isHeld() const noexcept { return held; }

private:
#if JUCE_WINDOWS
    juce::InterProcessLock interProcess;
#else
    int descriptor = -1;
#endif
    bool held = false;
};

} // namespace virn
