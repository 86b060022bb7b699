#pragma once

#include "storage/PresetFiles.h"

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// The user data folder: VIRN_USER_DIR when set and not empty, else configFolder()
// ($XDG_CONFIG_HOME/VIRN), or the framework's ~/.config/VIRN where that holds the player's
// rigs or settings and the first does not. Not created here.
juce::File userDataDir();
// The user's rig files ("Rigs"), module presets ("Presets"/<module>) and the captures and IRs
// carried inside imported rigs ("Rigs/Files"). None is created here.
juce::File rigsDir();
juce::File presetsDir(const juce::String& module);
juce::File rigFilesDir();

// One key of ui-settings.json, read from disk on every call; void when anything is missing,
// the file is larger than any settings file or does not hold one JSON object.
juce::var readUiSetting(const juce::String& key);
// Sets one key of ui-settings.json: read, change and rewrite the whole file, under a lock that
// other instances of the player (standalone and plug-ins) take too, so that no key written
// meanwhile is lost. The text goes to a temporary file that then replaces the old one; a file
// that holds no JSON object is kept beside it as "ui-settings.json.bak" before it is replaced.
// False (with the old file untouched) when the folder or file could not be written. Message
// thread, or any thread that is not the audio thread.
// A write the program makes by itself (not at the player's word) passes UnreadableSettings::leave:
// a file that holds no JSON object is then left as it is, for the player to mend, and the write
// is false.
enum class UnreadableSettings
{
    replace,
    leave
};
bool writeUiSetting(const juce::String& key, const juce::var& value,
                    UnreadableSettings unreadable = UnreadableSettings::replace);
// Sets several keys the same way in one rewrite: they reach the file together or not at all.
bool writeUiSettings(const juce::NamedValueSet& values, UnreadableSettings unreadable = UnreadableSettings::replace);
// Removes one key the same way; true when the key is gone (also when it was never there).
bool removeUiSetting(const juce::String& key);
// The number of keys the file holds (0 when it holds no object).
int countUiSettings();
// The file is there but holds no JSON object this program can read (damaged, cut short, larger
// than any settings file): every key reads as missing.
bool uiSettingsUnreadable();
// The rig the player marked as default (ui-settings "defaultRig"), empty when none.
juce::String getDefaultRigName();

} // namespace virn
