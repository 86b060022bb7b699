#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "ui/widgets/LinearBar.h"

#include <cstdint>

// The CABINET page's own small widgets. They are bound through the page base's factories; what
// they add (a two-word phase light, menu texts apart from the box text, a distance slider that
// snaps) is behaviour no other page's controls have.
namespace virn::ui
{

// The PHASE toggle of the top strip (cabBInv): a pill with a light, green "IN PHASE" or amber
// "OUT OF PHASE". Message thread.
class PhaseBtn : public juce::Button
{
public:
    PhaseBtn() : juce::Button("PHASE") {}
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// A combo box whose menu shows its own wording ("8 ohms") while the closed box shows the short
// item text ("AMP 8 Ω"). Empty menuTexts: an ordinary combo. Message thread.
class MenuTextCombo : public juce::ComboBox
{
public:
    juce::StringArray menuTexts;
    void showPopup() override;
};

// Replaces the item texts in place (by position), keeping the selection and sending nothing;
// texts already in place leave the combo untouched.
void setComboItemTexts(juce::ComboBox& combo, const juce::StringArray& texts);

namespace eqmic
{

// The mic distance slider (0..12 in): snaps to 0, 1, 2, 4, 6, 8, 12 in; with Alt held, or a touch
// held still for 350 ms before it moves, it moves in 0.1 in steps. Message thread.
class SnapDistSlider : public LinearBar
{
public:
    static constexpr int touchHoldMs = 350;
    static constexpr int touchMoveThreshold = 4; // px, rounded distance

    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    double snapValue(double attemptedValue, DragMode) override;

    bool touchDrag = false;
    bool fineDrag = false;
    bool dragMoved = false;
    uint32_t pressTimeMs = 0;
    // The clock of the touch hold; the framework's millisecond counter unless a test sets it.
    std::function<uint32_t()> clock;
};

} // namespace eqmic
} // namespace virn::ui
