#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// The about and attributions panel over the pages: the credits text, the hover-help switch and
// CLOSE. The update controls join it with the update check. Message thread.
class AboutPanel : public juce::Component
{
public:
    AboutPanel();

    void paint(juce::Graphics& g) override;
    void resized() override;

    juce::TextEditor credits;
    juce::TextButton closeButton { "CLOSE" };
    juce::ToggleButton showTipsToggle { "SHOW TIPS (hover help)" };
    std::function<void()> onClose;
    std::function<void(bool)> onShowTipsChanged;
};

// The credits the about panel shows: the program's own block, then the embedded attributions
// document when the content carries one, each through the credit filter.
juce::String aboutCreditsText();

} // namespace virn::ui
