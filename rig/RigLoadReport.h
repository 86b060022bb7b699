#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// What one rig load met, for the one text its caller shows: files the rig names that are not on
// this computer, files that are there but did not load (with the reason), and other notes.
// Lives for one load; message thread.
struct RigLoadReport
{
    juce::StringArray missing; // file names, in the order the load met them
    juce::StringArray failed;  // "name (reason)"
    juce::StringArray notes;   // whole lines

    bool empty() const noexcept { return missing.isEmpty() && failed.isEmpty() && notes.isEmpty(); }

    // Empty when nothing was met; otherwise one line per kind:
    // "Rig loaded, but these files were not found: a.wav, b.nam"
    // "Rig loaded, but these files failed to load: c.nam (reason)" (after a first line:
    // "These files failed to load: ..."), then the notes.
    juce::String message() const;

    // Chain B's findings as entries of chain A's report: its missing files as one "(B) " entry,
    // its failures and notes each with "(B) " in front.
    void addChainB(const RigLoadReport& b);
};

} // namespace virn
