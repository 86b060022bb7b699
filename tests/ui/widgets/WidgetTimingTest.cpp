/*
 * Checks the widgets' animation timing and one widget's rendering without waiting in real time. A
 * timing test installs a settable clock, changes a widget's state, moves the time forward and
 * calls the timer callback by hand, then compares the animated level with the value due at that
 * millisecond. The last test needs no clock: it sets the lever position directly and reads pixels
 * from snapshots.
 */
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/StompSwitch.h"
#include "ui/widgets/ThreeWayToggle.h"
#include "ui/widgets/WidgetClock.h"

#include <gtest/gtest.h>

namespace
{

// The widgets read this clock; the tests step it and call the timer callbacks themselves.
struct TestClock
{
    double now = 1000.0;
    TestClock()
    {
        // The lambda holds this object's address, so the destructor has to uninstall it. Tests
        // declare the clock before the widget, which is therefore destroyed while the clock still
        // stands.
        virn::ui::setWidgetClock([this] { return now; });
    }
    ~TestClock() { virn::ui::setWidgetClock({}); }
};

TEST(WidgetTiming, ThreeWayLeverSwingsOneDetentIn70Ms)
{
    TestClock clock;
    juce::AudioParameterInt parameter("sw", "Switch", 0, 2, 0);
    virn::ui::ThreeWayToggle toggle(parameter, { 12, 20 });
    EXPECT_EQ(toggle.index, 0);
    EXPECT_FLOAT_EQ(toggle.position, 1.0f); // placed at once, not animated
    EXPECT_FALSE(toggle.isAnimating());

    parameter.setValueNotifyingHost(parameter.convertTo0to1(2.0f));
    EXPECT_EQ(toggle.index, 2);
    EXPECT_TRUE(toggle.isAnimating());
    struct Step
    {
        double at;
        float position;
    };
    // Position runs against the index: 1.0 is index 0 and 0.0 is index 2. Two detents take 140 ms,
    // so 35 ms in gives 1 - 35/140 = 0.75.
    for (const auto& s : { Step { 1035, 0.75f }, Step { 1070, 0.5f }, Step { 1105, 0.25f }, Step { 1140, 0.0f } })
    {
        clock.now = s.at;
        toggle.timerCallback();
        EXPECT_NEAR(toggle.position, s.position, 1e-4f) << s.at;
    }
    EXPECT_FALSE(toggle.isAnimating());
}

TEST(WidgetTiming, ThreeWayClickTargets)
{
    struct Case
    {
        int index;
        float y;
        int expected;
    };
    // A click above the middle of the 40-pixel height steps the index down, one below steps it up,
    // and -1 means there is no detent further that way. Even from index 2, y = 19 moves one step,
    // to 1.
    for (const auto& c :
         { Case { 0, 5, -1 }, Case { 0, 30, 1 }, Case { 1, 5, 0 }, Case { 2, 35, -1 }, Case { 2, 19, 1 } })
        EXPECT_EQ(virn::ui::threeWayClickTarget(c.index, c.y, 40), c.expected) << c.index << " at " << c.y;
}

TEST(WidgetTiming, BatToggleSwingsIn90MsAfterItsFirstPaint)
{
    TestClock clock;
    virn::ui::BatToggle toggle({ 20, 20 }, 1.0f, true);
    toggle.setBounds(0, 0, 40, 40);
    toggle.setToggleState(true, juce::dontSendNotification);
    EXPECT_FALSE(toggle.isAnimating()); // not placed yet: no animation before the first paint
    (void)toggle.createComponentSnapshot(toggle.getLocalBounds());
    EXPECT_FLOAT_EQ(toggle.position, 1.0f);

    toggle.setToggleState(false, juce::dontSendNotification);
    EXPECT_TRUE(toggle.isAnimating());
    clock.now += 45;
    toggle.timerCallback();
    EXPECT_NEAR(toggle.position, 0.5f, 1e-4f);
    clock.now += 45;
    toggle.timerCallback();
    EXPECT_FLOAT_EQ(toggle.position, 0.0f);
    EXPECT_FALSE(toggle.isAnimating());
}

TEST(WidgetTiming, PressButtonStaysLitAfterAQuickTap)
{
    for (bool heldLit : { false, true })
    {
        TestClock clock;
        // The callback can keep the button lit after release; the loop runs the same tap with and
        // without it.
        virn::ui::PressButton button([&] { return heldLit; }, 4.0f);
        button.setSize(40, 24);
        button.setState(juce::Button::buttonDown);
        button.timerCallback();
        EXPECT_FLOAT_EQ(button.glow, 1.0f);
        clock.now = 1020; // released after 20 ms
        button.setState(juce::Button::buttonNormal);
        struct Tick
        {
            double at;
            float glow;
        };
        const float after = heldLit ? 1.0f : 0.0f;
        // Losing 0.55 in one 33 ms tick matches a linear 60 ms fade, so the next tick must already
        // read 0.
        for (const auto& t : { Tick { 1033, 1 }, Tick { 1066, 1 }, Tick { 1099, 1 },
                               Tick { 1132, heldLit ? 1.0f : 0.45f }, Tick { 1165, after }, Tick { 1198, after } })
        {
            clock.now = t.at;
            button.timerCallback();
            EXPECT_NEAR(button.glow, t.glow, 1e-4f) << "lit " << heldLit << " at " << t.at;
        }
    }
}

TEST(WidgetTiming, FootswitchFadesIn90MsAfterRelease)
{
    TestClock clock;
    virn::ui::StompSwitch stomp(20.0f);
    stomp.setSize(48, 48);
    stomp.setState(juce::Button::buttonDown);
    EXPECT_FLOAT_EQ(stomp.pressLevel, 1.0f);
    // 500 ms far exceeds the 90 ms fade, so this would fail if the fade were timed from the press.
    clock.now += 500; // a long hold keeps the level up
    stomp.timerCallback();
    EXPECT_FLOAT_EQ(stomp.pressLevel, 1.0f);
    stomp.setState(juce::Button::buttonNormal);
    clock.now += 45;
    stomp.timerCallback();
    EXPECT_NEAR(stomp.pressLevel, 0.5f, 1e-4f);
    clock.now += 45;
    stomp.timerCallback();
    EXPECT_FLOAT_EQ(stomp.pressLevel, 0.0f);
    EXPECT_FALSE(stomp.isTimerRunning());
}

TEST(WidgetRendering, BatToggleGlowBoundsAndLight)
{
    juce::Component parent;
    parent.setSize(200, 200);
    virn::ui::BatToggle toggle({ 100, 100 }, 1.0f, true);
    parent.addAndMakeVisible(toggle);
    toggle.setBounds(88, 88, 24, 24);
    toggle.fitBoundsToGlow();
    EXPECT_NEAR(toggle.glowRadius, 28.07f, 1e-3f);
    // The radius rounds up to 29 around the centre (100, 100): 100 - 29 = 71, and the side is 58.
    EXPECT_EQ(toggle.getBounds(), juce::Rectangle<int>(71, 71, 58, 58));
    EXPECT_FALSE(toggle.hitTest(2, 2));  // inside the glow, outside the base
    EXPECT_TRUE(toggle.hitTest(20, 20)); // inside the base

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        auto probe = [&](bool on) {
            toggle.setToggleState(on, juce::dontSendNotification);
            // Overrides any swing the state change began, so the snapshot shows the end position.
            toggle.position = on ? 1.0f : 0.0f;
            const auto img = toggle.createComponentSnapshot(toggle.getLocalBounds(), true, scale);
            // Local pivot (29, 29); the glow reaches 28 pixels, the nut 18.
            return img.getPixelAt(juce::roundToInt((29 + 21) * scale), juce::roundToInt(29 * scale));
        };
        const auto lit = probe(true), dark = probe(false);
        EXPECT_GT(lit.getAlpha(), 20) << lit.toString();
        EXPECT_GT(lit.getRed(), lit.getBlue());
        // With the light off, nothing may be painted in the ring between nut and glow edge.
        EXPECT_EQ(dark.getAlpha(), 0) << dark.toString();
    }
}

} // namespace
