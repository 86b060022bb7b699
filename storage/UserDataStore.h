#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// The user data folder: VIRN_USER_DIR when set and not empty, else the user application data
// folder's child "VIRN". Not created here.
juce::File userDataDir();
// Where captures and IRs carried inside imported rigs are written ("Rigs/Files"). Not created.
juce::File rigFilesDir();
// One key of ui-settings.json, read from disk on every call; void when anything is missing.
juce::var readUiSetting(const juce::String& key);
// Sets one key of ui-settings.json: the file is read (a fresh object when it holds none), the
// key set, the folder made when missing and the whole file rewritten. Failures are not reported.
// Message thread.
void writeUiSetting(const juce::String& key, const juce::var& value);
// The rig the player marked as default (ui-settings "defaultRig"), empty when none.
juce::String getDefaultRigName();
// Sorted shown names of every file with that extension in the folder (not recursive): the root
// element's "name" attribute, else the file name without extension.
juce::StringArray listPresetNames(const juce::File& folder, const juce::String& extension);
// The value tree of the named file; invalid when it is missing or unreadable.
juce::ValueTree loadPresetTree(const juce::File& folder, const juce::String& name, const juce::String& extension);

} // namespace virn
