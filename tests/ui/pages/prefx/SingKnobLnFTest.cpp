// SINGULARITY's knobs: cut-outs of its photo turned about their pivots, CIRCUIT on six angles.
#include <gtest/gtest.h>

#include "ui/pages/prefx/SingKnobLnF.h"

namespace
{
using virn::ui::SingKnobLnF;

TEST(SingKnobLnF, CircuitSnapsToItsSixAnglesTheOthersFollowTheArc)
{
    // Knob 3 goes by its value, not its arc position: on an arc from 0 to 1, position 0 would give
    // 0 radians.
    EXPECT_FLOAT_EQ(SingKnobLnF::knobAngle(3, 2.5, 0.0f, 0.0f, 1.0f), juce::degreesToRadians(18.6f))
        << "2.5 rounds away from zero to BENDER";
    // Values past either end hold the end angle: 7 gives the last one, -1 the first.
    EXPECT_FLOAT_EQ(SingKnobLnF::knobAngle(3, 7.0, 0.0f, 0.0f, 1.0f), juce::degreesToRadians(93.2f));
    EXPECT_FLOAT_EQ(SingKnobLnF::knobAngle(3, -1.0, 0.0f, 0.0f, 1.0f), juce::degreesToRadians(-93.2f));
    // The other knobs interpolate along the arc: 2 + 0.25 * (6 - 2) = 3.
    EXPECT_FLOAT_EQ(SingKnobLnF::knobAngle(0, 0.0, 0.25f, 2.0f, 6.0f), 3.0f);
}

TEST(SingKnobLnF, DrawsTheCutOutAtItsPivotAndNothingForAnUnknownKnob)
{
    std::array<juce::Image, 7> cutOuts;
    // Each disc is 200 wide and centred at (112, 111), the middle of its image.
    for (auto& image : cutOuts)
    {
        image = juce::Image(juce::Image::ARGB, 224, 222, true);
        juce::Graphics g(image);
        g.setColour(juce::Colours::white);
        g.fillEllipse(12, 11, 200, 200);
    }
    SingKnobLnF look(cutOuts);
    juce::Slider knob(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setBounds(0, 0, 80, 80);
    knob.getProperties().set("singWhich", 0);
    // At a quarter size the disc is 50 wide. Around (40, 40) it spans 15 to 65, so (40, 10) lies
    // above it and (59, 59), about 27 from the centre, lies outside its radius of 25.
    knob.getProperties().set("singScale", 0.25);
    knob.getProperties().set("cOffX", 40.0);
    knob.getProperties().set("cOffY", 40.0);
    knob.setLookAndFeel(&look);
    auto paint = [&] {
        juce::Image out(juce::Image::ARGB, 80, 80, true);
        juce::Graphics g(out);
        knob.paintEntireComponent(g, true);
        return out;
    };
    const auto drawn = paint();
    EXPECT_EQ(drawn.getPixelAt(40, 40).getAlpha(), 255) << "the cut-out sits on its pivot";
    EXPECT_EQ(drawn.getPixelAt(2, 2).getAlpha(), 0);
    EXPECT_GT(drawn.getPixelAt(59, 59).getAlpha(), 0) << "its shadow falls down and right, past the disc";
    EXPECT_EQ(drawn.getPixelAt(40, 10).getAlpha(), 0) << "nothing above the disc";
    // The valid indices are 0 to 6, so 7 is the first one past the array.
    knob.getProperties().set("singWhich", 7);
    const auto none = paint();
    EXPECT_EQ(none.getPixelAt(40, 40).getAlpha(), 0);
    knob.setLookAndFeel(nullptr);
}

} // namespace
