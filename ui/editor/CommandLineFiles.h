#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// The existing rig and preset files a command line names, in its order: absolute paths of
// ".virnrig" and ".virnpreset" files (any case), white-space separated and quoted when they hold
// spaces; a whole line that is one unquoted path with spaces is taken too. Relative paths,
// folders, missing files and other extensions are skipped without a word. Any thread.
juce::StringArray findCommandLineFiles(const juce::String& commandLine);

// The rig and preset files a command line names that are not there: absolute paths with either
// extension that name no existing file, read the way findCommandLineFiles reads them. Any thread.
juce::StringArray findMissingCommandLineFiles(const juce::String& commandLine);

// True when a start with this command line takes part in the single-instance hand-over: its text
// mentions ".virnrig" or ".virnpreset" anywhere, in any case.
bool commandLineNamesRigOrPreset(const juce::String& commandLine);

// The standalone program's opener: the found files, and the missing ones (which the editor
// names as not found), go to the newest editor through its open-file handler, or wait in its
// queue until an editor is built. Message thread.
void virnStandaloneOpenFiles(const juce::String& commandLine);

} // namespace virn::ui
