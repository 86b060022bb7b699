// The radio zone plays the processor's radio voice from presses inside its outlines.
#include <gtest/gtest.h>

#include "ui/pages/amp/RozeruvRadioZone.h"

namespace
{
using namespace virn;

struct Zone
{
    // The voice comes first because members are destroyed in reverse order: the zone's destructor
    // still writes to the voice's gate.
    RadioVoice voice;
    ui::RozeruvRadioZone zone { voice };
    Zone()
    {
        juce::Path box;
        // The zone is 100 wide but this outline ends at x = 51, so x = 75 lies inside the
        // component and outside the outline.
        box.addRectangle(-1, -1, 52, 102); // the zone's whole height, edges included
        zone.outlines.push_back(box);
        zone.setBounds(0, 0, 100, 100);
    }
    void press(float y, double now)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        // The event carries the real time, so its speed would vary from run to run; trackAt then
        // repeats the point with a time in ms that the test picks.
        zone.mouseDown(juce::MouseEvent(source, { 10, y }, {}, 0, 0, 0, 0, 0, &zone, &zone,
                                        juce::Time::getCurrentTime(), { 10, y }, juce::Time::getCurrentTime(), 1,
                                        false));
        zone.trackAt({ 10, y }, now); // the press itself, at the test's clock
    }
};

TEST(RozeruvRadioZone, HeightIsTheDialAndSpeedIsClamped)
{
    Zone z;
    z.press(0.0f, 1000.0);
    EXPECT_TRUE(z.voice.gate.load());
    EXPECT_FLOAT_EQ(z.voice.position.load(), 1.0f) << "the top edge";
    z.zone.trackAt({ 10, 100 }, 1010.0);
    EXPECT_FLOAT_EQ(z.voice.position.load(), 0.0f) << "the bottom edge";
    EXPECT_FLOAT_EQ(z.voice.speed.load(), 20.0f) << "a full sweep in 10 ms is clamped, not 100";
    // Up half the height in 500 ms is 0.5 / 0.5 s = 1. The earlier sweep went down and also read
    // positive, so speed has no sign.
    z.zone.trackAt({ 10, 50 }, 1510.0);
    EXPECT_NEAR(z.voice.speed.load(), 1.0f, 1e-4) << "half the height in half a second";
}

TEST(RozeruvRadioZone, LeavingTheOutlineEndsThePress)
{
    Zone z;
    z.press(50.0f, 1000.0);
    EXPECT_FLOAT_EQ(z.voice.speed.load(), 0.0f) << "the first move has no speed";
    EXPECT_FALSE(z.zone.hitTest(75, 50)) << "outside the outline clicks fall through";
    z.zone.trackAt({ 75, 50 }, 1020.0);
    EXPECT_FALSE(z.voice.gate.load());
    z.zone.trackAt({ 10, 50 }, 1040.0);
    EXPECT_FALSE(z.voice.gate.load()) << "coming back needs a new press";
    EXPECT_TRUE(z.zone.isTicking()) << "the timer runs until the voice has died away";
    // The test sets the level to zero by hand, and one tick is then enough to stop the timer.
    z.voice.level.store(0.0f);
    z.zone.tick();
    EXPECT_FALSE(z.zone.isTicking());
}

TEST(RozeruvRadioZone, HidingOrDestroyingClosesTheGate)
{
    auto z = std::make_unique<Zone>();
    // JUCE components start hidden, and hiding a hidden one changes nothing, so the zone must be
    // shown first.
    z->zone.setVisible(true);
    z->press(20.0f, 1000.0);
    ASSERT_TRUE(z->voice.gate.load());
    z->zone.setVisible(false);
    EXPECT_FALSE(z->voice.gate.load());
    EXPECT_FALSE(z->zone.isPressed());

    RadioVoice voice;
    {
        // This voice outlives the zone, so its gate can still be read after the destructor has
        // run.
        ui::RozeruvRadioZone zone(voice);
        voice.gate.store(true);
    }
    EXPECT_FALSE(voice.gate.load());
}

} // namespace
