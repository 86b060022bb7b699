/*
 * Runs the two preset tables through their apply functions and looks at the parameter writes that
 * come out. Most tests hand in a recorder that keeps the id and value pairs in order, so the
 * sequence is checked as well as the numbers. The last test writes into a real parameter tree and
 * reads the values back.
 */
#include "rig/ModulePresets.h"
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace virn
{
namespace
{

using test::RecordingSetter;

TEST(ModulePresets, TablesHoldTheirRowsInOrder)
{
    // ASSERT stops the test on a short table, because the lines below index up to the last row.
    ASSERT_EQ(timeLabPresets().size(), 11u);
    ASSERT_EQ(spaceLabPresets().size(), 10u);
    EXPECT_STREQ(timeLabPresets()[2].name, "DOTTED EIGHTH");
    EXPECT_STREQ(timeLabPresets()[10].name, "STEREO PING-PONG");
    EXPECT_STREQ(spaceLabPresets()[8].name, "SMALL STUDIO");
    EXPECT_STREQ(spaceLabPresets()[9].name, "FROZEN PAD");
}

TEST(ModulePresets, ZadaZazPresetWritesElevenValuesEndingWithTheSwitch)
{
    RecordingSetter rec;
    applyTimeLabPreset(rec.setter(), 2);
    const std::pair<const char*, float> expected[] {
        { "tlSync", 1.0f },
        { "tlTime", 375.0f },
        { "tlNote", 6.0f },
        { "tlFb", 0.32f },
        { "tlMix", 0.25f },
        { "tlMod", 0.1f },
        { "tlHiCut", 1000.0f * std::pow(20.0f, 0.7f) },
        { "tlLoCut", 20.0f * std::pow(50.0f, 0.2f) },
        { "tlPingPong", 0.0f },
        { "tlWidth", 100.0f },
        { "tlOn", 1.0f },
    };
    // The sizes must match before the loop, which indexes the expected array by the number of
    // recorded writes.
    ASSERT_EQ(rec.writes.size(), std::size(expected));
    for (size_t i = 0; i < rec.writes.size(); ++i)
    {
        EXPECT_EQ(rec.writes[i].first, expected[i].first) << i;
        EXPECT_FLOAT_EQ(rec.writes[i].second, expected[i].second) << expected[i].first;
    }
    // Plain figures check the two curves apart from the formulas above: 20^0.7 is about 8.14,
    // giving 8142, and 50^0.2 is about 2.19, giving 43.7.
    EXPECT_NEAR(rec.last("tlHiCut"), 8140.0f, 5.0f);
    EXPECT_NEAR(rec.last("tlLoCut"), 43.7f, 0.1f);
}

TEST(ModulePresets, DaruvEdoPresetScalesPreDelayAndEndsWithTheSwitch)
{
    RecordingSetter frozen;
    applySpaceLabPreset(frozen.setter(), 9);
    ASSERT_EQ(frozen.writes.size(), 9u);
    EXPECT_EQ(frozen.last("slFreeze"), 1.0f);
    EXPECT_FLOAT_EQ(frozen.last("slPre"), 25.0f);
    EXPECT_EQ(frozen.last("slDecay"), 15.0f);
    // The switch has to be the final write, after the values it turns on.
    EXPECT_EQ(frozen.writes.back(), std::make_pair(juce::String("slOn"), 1.0f));

    RecordingSetter spring;
    applySpaceLabPreset(spring.setter(), 5);
    EXPECT_EQ(spring.last("slPre"), 0.0f);
    EXPECT_EQ(spring.last("slAlgo"), 3.0f);
}

TEST(ModulePresets, IndexesOutsideTheTablesAreClamped)
{
    RecordingSetter low, high, lowRoom, highPad;
    // Below the range means row 0; 99 means row 10 of the time table but row 9 of the shorter
    // space table.
    applyTimeLabPreset(low.setter(), -5);
    applyTimeLabPreset(high.setter(), 99);
    applySpaceLabPreset(lowRoom.setter(), -5);
    applySpaceLabPreset(highPad.setter(), 99);
    EXPECT_EQ(low.last("tlTime"), 110.0f);    // SLAPBACK
    EXPECT_EQ(high.last("tlPingPong"), 1.0f); // STEREO PING-PONG
    EXPECT_EQ(high.last("tlNote"), 6.0f);
    EXPECT_EQ(lowRoom.last("slDecay"), 0.7f);  // ROOM
    EXPECT_EQ(highPad.last("slFreeze"), 1.0f); // FROZEN PAD
}

TEST(ModulePresets, AnEmptySetterThrowsAtTheFirstWrite)
{
    // Calling an empty std::function throws, and the apply functions let that exception through to
    // the caller.
    EXPECT_THROW(applyTimeLabPreset(ParameterSetter {}, 0), std::bad_function_call);
    EXPECT_THROW(applySpaceLabPreset(ParameterSetter {}, 0), std::bad_function_call);
}

TEST(ModulePresets, TreeSetterWritesPlainValuesAndIgnoresUnknownIds)
{
    test::LayoutHost host;
    const auto set = applyPresetSetter(host.tree);
    applyTimeLabPreset(set, 5);
    // Values go in as plain units, 250 and not a 0 to 1 fraction; the tolerance leaves room for
    // rounding.
    EXPECT_NEAR(*host.tree.getRawParameterValue("tlTime"), 250.0f, 0.01f);
    EXPECT_EQ(*host.tree.getRawParameterValue("tlPingPong"), 1.0f);
    EXPECT_EQ(*host.tree.getRawParameterValue("tlNote"), 4.0f);
    EXPECT_NO_THROW(set("noSuchParameter", 1.0f));
}

} // namespace
} // namespace virn
