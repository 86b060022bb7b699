#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::platform
{

// What this desktop does with a share: the text (the link, or the code when the link is too
// long) goes to the clipboard and the folder holding the share file opens in the file manager,
// so the player can attach the file or paste the text into any program. Tests replace both.
struct ShareSheetActions
{
    std::function<void(const juce::String&)> copyText;
    std::function<void(const juce::File&)> showFolder;
};
ShareSheetActions& shareSheetActions();

// Offers the share file for the editor window the component sits in; false (and nothing done)
// when the component is on no window or the file is missing. The area is where the share was
// asked for; the title names the share. Message thread.
bool showShareSheet(juce::Component& component, juce::Rectangle<int> area, const juce::File& file,
                    const juce::String& title, const juce::String& clipboardText);

// The description other programs show with a shared rig.
inline constexpr const char* shareDescription = "VIRN rig: double-click or drop it on VIRN to load";

} // namespace virn::platform
