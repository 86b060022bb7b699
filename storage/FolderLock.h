#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Held by one read-modify-write of files in a folder that the standalone program and the
// plug-ins in hosts share (the user data folder, the rigs): while it is held no other process of
// the player that takes it for the same folder goes on. On Linux and macOS the folder itself is
// locked, so no lock file joins the player's files (the framework's inter-process lock keeps its
// file in the shared /var/tmp, where another user could hold it); on Windows the framework's lock
// is named after the folder. A missing folder is made. Each holder is an open of its own: a thread
// that holds it and takes it again waits for itself until the time runs out. Not the audio thread.
class FolderLock
{
public:
    FolderLock(const juce::File& folder, const juce::String& windowsLockPrefix, int timeoutMs);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // False when the lock could not be had within the time given, or the folder not opened.
    bool isHeld() const noexcept { return held; }
    // True when another holder kept it for all the time given.
    bool timedOut() const noexcept { return timed; }

private:
#if JUCE_WINDOWS
    juce::InterProcessLock interProcess;
#else
    int descriptor = -1;
#endif
    bool held = false, timed = false;
};

} // namespace virn
