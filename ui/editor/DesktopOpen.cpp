/*
 * Passes an https address or an existing file to xdg-open once it has been checked.
 */
#include "ui/editor/DesktopOpen.h"

namespace virn::ui
{

namespace
{
bool launch(const juce::String& target)
{
    juce::ChildProcess child;
    // Flags 0 capture no output; JUCE leaves the started process running when child is destroyed.
    return child.start(juce::StringArray { "xdg-open", target }, 0);
}
} // namespace

bool isSafeHttpsAddress(const juce::String& url)
{
    // 2048 characters still pass.
    if (!url.startsWithIgnoreCase("https://") || url.length() > 2048)
        return false;
    for (auto p = url.getCharPointer(); !p.isEmpty(); ++p)
        if (*p <= ' ' || *p == 0x7f)
            return false;
    return true;
}

bool openHttpsInBrowser(const juce::String& url) { return isSafeHttpsAddress(url) && launch(url); }

bool openFileWithDefaultApp(const juce::File& file) { return file.existsAsFile() && launch(file.getFullPathName()); }

} // namespace virn::ui
