#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// A linear slider that a right-click leaves alone: the press belongs to the MIDI learn menu,
// and the framework's slider would otherwise jump to the pointer under it.
class LinearBar : public juce::Slider
{
public:
    using juce::Slider::Slider;

    void mouseDown(const juce::MouseEvent& e) override
    {
        menuPress = e.mods.isPopupMenu();
        if (!menuPress)
            juce::Slider::mouseDown(e);
    }
    void mouseDrag(const juce::MouseEvent& e) override
    {
        if (!menuPress)
            juce::Slider::mouseDrag(e);
    }
    void mouseUp(const juce::MouseEvent& e) override
    {
        if (!menuPress)
            juce::Slider::mouseUp(e);
        menuPress = false;
    }

private:
    bool menuPress = false;
};

} // namespace virn::ui
