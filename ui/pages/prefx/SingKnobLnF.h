#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace virn::ui
{

// The look of SINGULARITY's seven knobs: each is a cut-out of the pedal's own photo, turned
// about its pivot and given a drop shadow. The knob's properties say which cut-out ("singWhich"),
// at what scale ("singScale") and where its pivot lands ("cOffX", "cOffY"). CIRCUIT, a
// chicken-head over six printed circuit names, snaps to their six angles. Message thread.
class SingKnobLnF : public juce::LookAndFeel_V4
{
public:
    // LEVEL, FUZZ, TONE, CIRCUIT, BIAS, TEMP, GATE.
    explicit SingKnobLnF(const std::array<juce::Image, 7>& cutOuts);
    ~SingKnobLnF() override;

    void drawRotarySlider(juce::Graphics& g, int x, int y, int width, int height, float position, float startAngle,
                          float endAngle, juce::Slider& slider) override;

    // The angle a knob's cut-out is turned by, radians clockwise from its photo.
    static float knobAngle(int which, double value, float position, float startAngle, float endAngle);

    std::array<juce::Image, 7> images;
};

} // namespace virn::ui
