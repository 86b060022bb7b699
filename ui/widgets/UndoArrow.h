#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The top bar's undo or redo arrow: a curved arrow drawn over the look and feel's button
// background, dimmed while there is nothing to undo or redo. Its text is not drawn.
class UndoArrow : public juce::Button
{
public:
    explicit UndoArrow(bool redo) : juce::Button(redo ? "REDO" : "UNDO"), isRedo(redo) {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
    const bool isRedo;
};

} // namespace virn::ui
