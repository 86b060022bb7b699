#include "engines/capture/RovavuradNames.h"
#include "storage/EmbeddedAssets.h"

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
    // "Blast 2 075" reads as "blast" with the level part "2_075", which is no tag.
    const Case cases[] = {
        { "ROVAVURAD_Clean1_g010.nam", true, 0, 0 },
        { "rovavurad-crunch-100.nam", true, 2, 5 },
        { "Blast 2 075.nam", false, -1, -1 },
        { "blast1_preset.nam", true, 3, 1 },
        { "blast3_050.nam", false, -1, -1 },
        { "clean1_g030.nam", false, -1, -1 },
        { "rovavurad_blast2_g075.nam", true, 4, 4 },
        { "Crunch 50%.nam", true, 2, 3 },
        { "HighGain1.nam", true, 3, 1 },
        { "Crunch-1 50%.nam", false, -1, -1 },
        { "blast1_g050_take2.nam", true, 3, 3 },
        { "rovavurad_clean.nam", true, 0, 1 },
        { "rovavurad_lead_g050.nam", false, -1, -1 },
        { "highgain10.nam", false, -1, -1 },
        { "highgain2_g100.nam", true, 4, 5 },
        { "HighGain_25.nam", true, 3, 2 },
        { "hot1_g075.nam", true, 3, 4 },
        { "hot2.nam", true, 4, 1 },
        { "clean2_sweet.nam", true, 1, 1 },
        { "crunch2_g010.nam", true, 2, 0 },
        { "crunch1_pre.nam", true, 2, 1 },
        { "vexor_g025.nam", true, 4, 2 },
        { "chunk-75%.nam", true, 4, 4 },
        { "__Clean1__G010__.nam", true, 0, 0 },
        { "C:\\models\\rovavurad_clean2_g050.nam", true, 1, 3 },
        { "/models/crunch.g100.nam", true, 2, 5 },
        { "rovavurad_.nam", false, -1, -1 },
        { ".nam", false, -1, -1 },
        { "", false, -1, -1 },
        { "rovavurad_crunch_g050_g075.nam", true, 2, 3 },
        { "clean1_x_g050.nam", false, -1, -1 },
    };
    for (const auto& c : cases)
    {
        int channel = 7, slot = 7;
        EXPECT_EQ(parseRovavuradModelName(c.name, channel, slot), c.ok) << c.name;
        EXPECT_EQ(channel, c.channel) << c.name;
        EXPECT_EQ(slot, c.slot) << c.name;
    }
}

TEST(RovavuradNames, LevelTagsAreExact)
{
    struct Case
    {
        const char* tag;
        int level;
    };
    const Case cases[] = {
        { "010", 0 },   { "g10", 0 },    { "preset", 1 }, { "gpre", 1 },    { "sweet", 1 },
        { "025", 2 },   { " g25% ", 2 }, { "50%%", 3 },   { "g075", 4 },    { "75", 4 },
        { "100", 5 },   { "g100%", 5 },  { "G010", -1 },  { "ggg010", -1 }, { "1", -1 },
        { "0100", -1 }, { "", -1 },      { "g", -1 },     { "PRESET", -1 }, { "%50", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseRovavuradLevel(c.tag), c.level) << "'" << c.tag << "'";
}

// A channel counts as present once its five gain steps are; the preset level is optional and
// names outside the family's pattern do not count.
TEST(RovavuradNames, ScanFindsCompleteChannels)
{
    juce::StringArray all;
    for (const char* word : { "clean1", "clean2", "crunch", "blast1", "blast2" })
        for (const char* level : { "010", "025", "050", "075", "100" })
            all.add(juce::String("rovavurad_") + word + "_g" + level + "_nam");
    EXPECT_EQ(scanRovavuradModelNames(all), 31u);

    auto partial = all;
    partial.removeString("rovavurad_crunch_g075_nam");
    partial.add("rovavurad_crunch_gpreset_nam");
    partial.add("crunch_g075_nam");            // no family prefix
    partial.add("rovavurad_crunch_g075_json"); // not a model
    EXPECT_EQ(scanRovavuradModelNames(partial), 31u & ~(1u << 2));
    EXPECT_EQ(scanRovavuradModelNames({}), 0u);

    // The embedded scan agrees with looking each model up by name: a channel counts once the
    // build carries all five of its levels.
    unsigned expected = 0;
    int channel = 0;
    for (const char* word : { "clean1", "clean2", "crunch", "blast1", "blast2" })
    {
        bool all = true;
        for (const char* level : { "010", "025", "050", "075", "100" })
        {
            size_t size = 0;
            const auto name = juce::String("rovavurad_") + word + "_g" + level + "_nam";
            all = all && findEmbeddedResource(name.toRawUTF8(), size) != nullptr && size > 0;
        }
        expected |= all ? 1u << channel : 0u;
        EXPECT_EQ(rovavuradModelsEmbedded(channel), all) << word;
        ++channel;
    }
    EXPECT_EQ(scanEmbeddedRovavuradModels(), expected);
    EXPECT_FALSE(rovavuradModelsEmbedded(5));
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
