#pragma once

#include "storage/FolderWalk.h"

#include <juce_core/juce_core.h>

namespace virn
{

// Finds a capture that a rig or session stored under another folder: by its file name,
// directly in each search root and then by a bounded breadth-first search below it.
// Returns the empty File when no root holds it. Message or session thread.
juce::File resolveCapturePath(const juce::String& storedPath, const juce::String& storedFolder);

// The bounded search of one root, without the direct try; exposed for its tests.
juce::File searchBelowFolder(const juce::File& root, const juce::String& fileName, const FolderWalkLimits& limits = {});

// Whether a root stands for too much of the disk to be searched below (a drive or file
// system root, the home folder, a mounted volume, a folder too near the top).
bool isTooBroadToSearch(const juce::File& root);

// A developer test model, never to be loaded as a rig's capture.
bool isTestModelPath(const juce::File& file);

// Full paths of a folder's captures (".nam", not hidden) in the AMP page's stepping
// order. The walk is bounded like the capture search, so a folder named by a session can
// not stall the restore.
juce::StringArray listNamFiles(const juce::File& folder, const FolderWalkLimits& limits = {});

int indexOfIgnoreCase(const juce::StringArray& list, const juce::String& text);

} // namespace virn
