/*
 * Copies a share's text and opens its folder through two replaceable actions.
 */
#include "ui/panels/ShareSheet.h"

namespace virn::platform
{

// The one static instance is handed out by reference, so a replaced action stays in force until it
// is set back.
ShareSheetActions& shareSheetActions()
{
    static ShareSheetActions actions { [](const juce::String& text) {
                                          juce::SystemClipboard::copyTextToClipboard(text);
                                      },
                                       [](const juce::File& folder) { folder.startAsProcess(); } };
    return actions;
}

bool showShareSheet(juce::Component& component, juce::Rectangle<int>, const juce::File& file, const juce::String&,
                    const juce::String& clipboardText)
{
    if (component.getPeer() == nullptr || !file.existsAsFile())
        return false;
    auto& actions = shareSheetActions();
    // Without clipboard text the file's full path is copied; an empty action is skipped.
    if (actions.copyText)
        actions.copyText(clipboardText.isNotEmpty() ? clipboardText : file.getFullPathName());
    if (actions.showFolder)
        actions.showFolder(file.getParentDirectory());
    return true;
}

} // namespace virn::platform
