#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// What pages (and the rig bar) ask of the window they sit in, without knowing the editor.
// Message thread; callbacks arrive later on the message thread and never after the editor is gone.
class EditorServices
{
public:
    virtual ~EditorServices() = default;

    // An asynchronous open dialog; onChosen only for an existing file.
    virtual void chooseFile(const juce::String& title, const juce::String& patterns,
                            std::function<void(const juce::File&)> onChosen) = 0;
    // A short outcome over the pages, for max(2200 ms, 55 ms per character).
    virtual void showStatus(const juce::String& text) = 0;
    virtual void askText(const juce::String& title, const juce::String& prompt, const juce::String& initialText,
                         const juce::String& buttonText, std::function<void(const juce::String&)> onOk) = 0;
    virtual void confirm(const juce::String& title, const juce::String& message, const juce::String& buttonText,
                         std::function<void()> onYes) = 0;
    // A factory rig that uses the amp face; false when none was loaded.
    virtual bool loadRigForAmp(int ampType) = 0;
    virtual bool loadFactoryRigByName(const juce::String& name) = 0;
};

// How long a status message stays up: 55 ms per character (not per byte), at least 2200 ms.
inline double statusDurationMs(const juce::String& text) { return juce::jmax(2200.0, 55.0 * text.length()); }

} // namespace virn::ui
