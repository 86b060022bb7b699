#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// Sets one key of ui-settings.json in the user data folder: the file is read (an empty object
// when it holds none, or more than a settings file ever does), the key set and the whole file
// replaced at once, so a failed write leaves the old file. False when it could not be written.
// Message thread.
bool writeUiSetting(const juce::String& key, const juce::var& value);

// The file's top-level object has at least one property.
bool uiSettingsHoldAnything();

// "Couldn't write the settings file in <user data folder>": how every write the file refused
// starts to tell the player, who may add what it means for them.
juce::String settingsNotWrittenText();

} // namespace virn::ui
