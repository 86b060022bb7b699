#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The round footswitch of a pedal: its cap darkens while pressed and fades back over 90 ms.
class StompSwitch : public juce::Button, public juce::Timer
{
public:
    explicit StompSwitch(float radius);

    void buttonStateChanged() override;
    void timerCallback() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    float radius;
    float pressLevel = 0.0f;
    double lastTickMs = 0.0;
};

} // namespace virn::ui
