#pragma once
// Ardour 7 as the headless host of the VST3 bundle: its programs run to their end with their
// output in a log, and its scanner writes the cache through which Ardour finds the plug-in.
#include "SpawnedProcess.h"

#include <cstdlib>

namespace virn::test
{

// Runs a program to its end; false when it failed or outlived the time-out.
inline bool runToEnd(const juce::StringArray& command, const juce::File& log, int timeoutMs = 120000)
{
    SpawnedProcess program(command, log);
    return program.started() && program.waitForExit(timeoutMs) && program.exitCode == 0;
}

// Links the bundle into `home`/vst3, points VST3_PATH there and has Ardour's scanner write its
// cache; false (with the scanner's log in `why`) when it failed.
inline bool scanForArdour(const juce::File& home, const juce::File& bundle, juce::String& why)
{
    const auto folder = home.getChildFile("vst3");
    folder.createDirectory();
    const auto link = folder.getChildFile("VIRN Rig Player.vst3");
    if (!link.exists() && !bundle.createSymbolicLink(link, true))
        return (why = "no link to the bundle"), false;
    setenv("VST3_PATH", folder.getFullPathName().toRawUTF8(), 1);
    const auto log = home.getChildFile("vst3-scan.log");
    setenv("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);
    const bool ok = runToEnd({ "/usr/lib/ardour7/ardour-vst3-scanner", "-f", "-q", link.getFullPathName() }, log);
    unsetenv("LD_LIBRARY_PATH");
    if (!ok)
        why = log.loadFileAsString();
    return ok;
}

} // namespace virn::test
