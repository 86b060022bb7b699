#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The editor's modal prompt over the whole canvas: a title, a prompt, an optional text field, an
// accept and a cancel button. Message thread.
class NameDialog : public juce::Component
{
public:
    NameDialog();

    void ask(const juce::String& title, const juce::String& prompt, const juce::String& initialText, bool withTextField,
             const juce::String& buttonText, bool destructive, std::function<void(const juce::String&)> onOk);
    void accept();
    void cancel();

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor field;
    juce::TextButton saveButton { "SAVE" }, cancelButton { "CANCEL" };
    juce::String title, prompt;
    bool withTextField = false;
    bool destructive = false;
    std::function<void(const juce::String&)> pending;
};

} // namespace virn::ui
