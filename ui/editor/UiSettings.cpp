/*
 * Passes the editor's settings calls on to the user data store and words the message for a failed
 * write.
 */
#include "ui/editor/UiSettings.h"

#include "storage/UserDataStore.h"

namespace virn::ui
{

// The virn:: prefix is needed: without it the function would call itself.
bool writeUiSetting(const juce::String& key, const juce::var& value) { return virn::writeUiSetting(key, value); }

bool uiSettingsHoldAnything() { return countUiSettings() > 0; }

juce::String settingsNotWrittenText()
{
    return "Couldn't write the settings file in " + userDataDir().getFullPathName();
}

} // namespace virn::ui
