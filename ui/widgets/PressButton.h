#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace virn::ui
{

// A momentary button drawn over art the page paints itself: it darkens and glows while pressed,
// stays lit at least 110 ms after a press so that a quick tap shows, and while isLit holds.
class PressButton : public juce::Button, public juce::Timer
{
public:
    PressButton(std::function<bool()> isLit, float cornerRadius);

    void buttonStateChanged() override;
    void timerCallback() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<bool()> isLit;
    float cornerRadius;
    float glow = 0.0f;
    double lastTickMs = 0.0;
    double holdUntilMs = 0.0;
};

// A press button with a pad of its own captioned "HOLD", "TAP" or "HOLD / TAP".
class HoldTapPad : public PressButton
{
public:
    using PressButton::PressButton;

    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    std::function<bool()> isActive;
    std::function<int()> mode;
};

} // namespace virn::ui
