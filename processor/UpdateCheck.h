#pragma once

#include <atomic>

namespace virn::update
{

// Raised to stop a running update check; the first chain-A processor of a process clears it.
extern std::atomic<bool> updateAbortFlag;

// Stops the background update check for good when the last processor goes: a running worker is
// stopped and waited for, otherwise the stop flag is raised so that a later start gives up.
// STILL A STAND-IN: the update check itself is still to be built; this only raises the flag.
void shutdownUpdateCheck();

} // namespace virn::update
