#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The editor's one question box: a name (text field, confirm and cancel) or a yes/no
// confirmation (no field, confirm in the warning colour). A child of the editor covering the
// whole canvas: it dims everything behind it and takes every click while shown. Each question
// reconfigures it; the answer arrives through onOk after the box is hidden, so onOk may ask
// again. Message thread.
class NameDialog : public juce::Component
{
public:
    NameDialog();
    ~NameDialog() override;

    void ask(const juce::String& title, const juce::String& prompt, const juce::String& initialText, bool withTextField,
             const juce::String& buttonText, bool destructive, std::function<void(const juce::String&)> onOk);
    // The confirm step (an empty name keeps the box open) and the cancel step (onOk is dropped
    // without a call).
    void accept();
    void cancel();

    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;
    void resized() override;

    // The panel's place for the dialog's size: 440 wide, 196 high with a field, 168 without,
    // centred across and 60 px above the vertical centre.
    static juce::Rectangle<float> panelBounds(int width, int height, bool withTextField);
    static constexpr juce::uint32 destructiveAccent = 0xffff5f32;
    static constexpr juce::uint32 destructiveTitle = 0xffff7a52;

    juce::TextEditor field;
    juce::TextButton saveButton { "SAVE" }, cancelButton { "CANCEL" };
    juce::String title, prompt;
    bool withTextField = true;
    bool destructive = false;
    std::function<void(const juce::String&)> onOk;
};

} // namespace virn::ui
