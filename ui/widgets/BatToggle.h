#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace virn::ui
{

// The chrome bat-handle toggle of amp faces, pedals and the mixer. Clicking flips it and the handle
// swings in 90 ms; with fitBoundsToGlow it also draws a chrome nut with an amber glow and takes
// clicks only on its original area.
class BatToggle : public juce::Button, private juce::Timer
{
public:
    BatToggle(juce::Point<float> pivot, float handleScale, bool upState);

    void fitBoundsToGlow(float radius = 0.0f);

    bool hitTest(int x, int y) override;
    void clicked() override;
    void paintButton(juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;
    void timerCallback() override;
    bool isAnimating() const { return isTimerRunning(); }

    bool frontView = false;
    juce::Point<float> pivot;
    float handleScale;
    bool upState;
    float sizeScale = 1.0f;
    float position = -1.0f;
    double lastTickMs = 0.0;
    juce::Image backdrop;
    juce::Point<int> backdropPosition;
    bool glowEnabled = false;
    bool litWhenOn = true;
    bool alwaysLit = false;
    float glowRadius = 0.0f;
    juce::Rectangle<int> baseBounds;

private:
    float target() const { return getToggleState() == upState ? 1.0f : 0.0f; }
    float unit() const { return 13.0f * handleScale * sizeScale; }
    void startSwingIfNeeded();
};

// The side-view handle pictures; tight: the closer crop used for large handles.
const juce::Image& toggleHandleImage(bool tight, bool up);
const juce::Image& toggleHandleImageWide(bool up);

// The nut around the pivot (glowPass false) or the amber glow disc under it (glowPass true).
void drawBatMount(juce::Graphics& g, juce::Point<float> centre, float unit, float glow, bool glowPass,
                  float glowRadius);

} // namespace virn::ui
