#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "processor/RadioVoice.h"

#include <vector>

namespace virn::ui
{

// An invisible, path-shaped touch zone over part of an amp face: pressing inside an outline
// and moving up and down plays the processor's radio voice (the gate opens, the pointer's height
// is the dial position, its speed how fast the dial turns). Releasing, leaving the outlines or
// hiding the zone closes the gate; a press that left the outlines needs a new press.
// Message thread; the voice's fields are atomics the audio thread reads.
class RozeruvRadioZone : public juce::Component, private juce::Timer
{
public:
    explicit RozeruvRadioZone(RadioVoice& voice);
    ~RozeruvRadioZone() override;

    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDrag(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

    // The tracked move at a time of the high-resolution clock (the handlers pass now).
    void trackAt(juce::Point<float> position, double nowMs);
    void release();
    bool isPressed() const { return pressed; }
    bool isTicking() const { return isTimerRunning(); }
    void tick() { timerCallback(); }

    std::vector<juce::Path> outlines; // closed, in zone coordinates

    static constexpr float maxSpeed = 20.0f;
    static constexpr int pressedTickMs = 25, releasedTickMs = 12;

private:
    void timerCallback() override;
    bool insideOutline(juce::Point<float> p) const;

    RadioVoice& voice;
    bool pressed = false;
    double lastMoveMs = -1.0;
    float lastPosition = 0.0f;
};

} // namespace virn::ui
