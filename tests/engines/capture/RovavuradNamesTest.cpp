#include "engines/capture/RovavuradNames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace virn;

TEST(RovavuradNames, ModelNamesGiveChannelAndLevel)
{
    struct Case
    {
        const char* name;
        bool ok;
        int channel, slot;
    };
    const Case cases[] = {
        { "ROVAVURAD_Clean1_g010.nam", true, 0, 0 }, { "rovavurad-crunch-100.nam", true, 2, 5 },
        { "Blast 2 075.nam", true, 4, 4 },           { "blast1_preset.nam", true, 3, 1 },
        { "blast3_050.nam", false, -1, -1 },         { "clean1_g030.nam", false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        int channel = 7, slot = 7;
        EXPECT_EQ(parseRovavuradModelName(c.name, channel, slot), c.ok) << c.name;
        EXPECT_EQ(channel, c.channel) << c.name;
        EXPECT_EQ(slot, c.slot) << c.name;
    }
}

// A level file's values are stored negated; values beyond the trim range or not finite are
// refused and leave their level untrimmed, so a damaged file cannot ask for +400 dB.
TEST(RovavuradNames, LevelMetaTrimsAreNegatedAndRangeChecked)
{
    auto* object = new juce::DynamicObject();
    object->setProperty("g010", 3.5);
    object->setProperty("g025", -2);
    object->setProperty("g050", -400.0);
    object->setProperty("g075", std::numeric_limits<double>::infinity());
    object->setProperty("g100", std::numeric_limits<double>::quiet_NaN());
    object->setProperty("nonsense", 5.0);
    const juce::var meta(object);

    float levels[5][6] {};
    levels[3][3] = 7.0f;
    juce::StringArray refused;
    applyRovavuradLevelMeta(levels, meta, 3, &refused);
    EXPECT_FLOAT_EQ(levels[3][0], -3.5f);
    EXPECT_FLOAT_EQ(levels[3][2], 2.0f);
    EXPECT_FLOAT_EQ(levels[3][3], 0.0f);
    EXPECT_FLOAT_EQ(levels[3][4], 0.0f);
    EXPECT_FLOAT_EQ(levels[3][5], 0.0f);
    EXPECT_EQ(refused.size(), 3);
    for (int c = 0; c < 5; ++c)
    {
        if (c == 3)
            continue;
        for (const float v : levels[c])
            EXPECT_EQ(v, 0.0f);
    }

    // The edge of the range is accepted; a bad channel or a non-object changes nothing.
    auto* edge = new juce::DynamicObject();
    edge->setProperty("g050", rovavuradMaxLevelTrimDb);
    applyRovavuradLevelMeta(levels, juce::var(edge), 1);
    EXPECT_FLOAT_EQ(levels[1][3], -static_cast<float>(rovavuradMaxLevelTrimDb));
    applyRovavuradLevelMeta(levels, meta, 5);
    applyRovavuradLevelMeta(levels, juce::var(12.0), 0);
    EXPECT_EQ(levels[0][0], 0.0f);
}
