#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace virn::ui
{

// A chrome lever with three positions (0 up, 1 middle, 2 down) bound to a three-valued parameter.
// A click in the upper half moves it one position up, in the lower half one down; every change of
// the parameter swings the lever, half a swing (one detent) in 70 ms.
class ThreeWayToggle : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    ThreeWayToggle(juce::RangedAudioParameter& parameter, juce::Point<float> centre);

    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;
    void timerCallback() override;
    bool isAnimating() const { return isTimerRunning(); }

    std::function<void()> onChange;
    juce::Point<float> centre;
    float scale = 0.54f;
    float position = -1.0f;
    int index = 0;
    double lastTickMs = 0.0;

private:
    void valueChanged(float value);
    std::unique_ptr<juce::ParameterAttachment> attachment;
};

// The same lever unbound: it reports the chosen position and its owner sets index.
class ThreeWayChoiceToggle : public juce::Component, public juce::SettableTooltipClient
{
public:
    void mouseUp(const juce::MouseEvent& e) override;
    void paint(juce::Graphics& g) override;

    std::function<void(int)> onPick;
    juce::Point<float> centre;
    float scale = 0.7f;
    float position = -1.0f;
    int index = 0;
};

// The lever at a position (1 up, 0.5 middle, 0 down), cross-faded between its three pictures.
void drawThreeWaySwitch(juce::Graphics& g, juce::Point<float> centre, float scale, float position);

// The index a click at height y of a switch of that height asks for, or -1 for no change.
int threeWayClickTarget(int index, float y, int height);

} // namespace virn::ui
