/*
 * Checks the lookups laid over the factory rig table: by current or older name, by reference rig,
 * by output trim, by menu order and by category. They all meet in the row index, where -1 stands
 * for no rig, and what an index out of range gives differs from one lookup to the next.
 */
#include "rig/FactoryRigTrims.h"
#include "tests/rig/RigTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace virn
{
namespace
{

using test::rigIndex;

juce::StringArray namesOf(const std::vector<int>& order)
{
    juce::StringArray names;
    for (int i : order)
        names.add(factoryRigs()[size_t(i)].name);
    return names;
}

// Matching is exact: a change of case or a trailing blank gives -1. currentNameForLegacyRig knows
// the older names alone, so a current name such as CHUGS gives an empty string.
TEST(FactoryRigLookup, FindsRigsByExactOrOlderName)
{
    EXPECT_EQ(findFactoryRigIndex("CHUG - UNDERWATER"), rigIndex("CHUG - DROWNING"));
    EXPECT_EQ(findFactoryRigIndex("MODERN HIGH GAIN"), rigIndex("MODERN LEAD"));
    EXPECT_EQ(findFactoryRigIndex("chugs"), -1);
    EXPECT_EQ(findFactoryRigIndex(""), -1);
    EXPECT_EQ(findFactoryRigIndex("CHUGS "), -1);
    EXPECT_EQ(currentNameForLegacyRig("CHUG - CLASSIC TIGHT"), "CHUG - TIGHT WAD");
    EXPECT_EQ(currentNameForLegacyRig("CHUGS"), "");
    EXPECT_EQ(defaultFactoryRigIndex(), 2);
}

// The two forms differ when a rig has no reference: the name form gives the name back, the index
// form gives -1. Row 76, COMET DUST, refers to row 14, BASSMAN CRUNCH.
TEST(FactoryRigLookup, ReferenceRigs)
{
    EXPECT_EQ(currentRigName("BLUES CRUNCH"), "BLUES CRUNCH");
    EXPECT_EQ(currentRigName("ION STORM"), "CLEAN SPARKLE");
    EXPECT_EQ(currentRigIndex(76), 14);
    EXPECT_EQ(currentRigIndex(rigIndex("EVENT HORIZON")), rigIndex("METAL - BRUTAL V30"));
    for (int index : { 2, 87, -1 })
        EXPECT_EQ(currentRigIndex(index), -1) << index;
}

TEST(FactoryRigLookup, OutputTrimsComeFromTheTrimTableElseTheRigsOwnOutput)
{
    // Every row of the map (written by the level tool) is some rig's trim, 2 dB under the row.
    int rows = 0;
    for (const auto& row : factoryRigTrimMap())
    {
        const int index = findFactoryRigIndex(row.name);
        ASSERT_GE(index, 0) << row.name << " is no factory rig";
        // A map row of -6 dB, for example, must come out as a trim of -8 dB.
        EXPECT_NEAR(factoryRigTrimDb(index), row.db - 2.0f, 1e-5f) << row.name;
        ++rows;
    }
    EXPECT_EQ(rows, int(factoryRigs().size())) << "every factory rig is levelled";
    // Out of range, the nearest rig's.
    EXPECT_EQ(factoryRigTrimDb(-3), factoryRigTrimDb(0));
    EXPECT_EQ(factoryRigTrimDb(500), factoryRigTrimDb(86));
}

TEST(FactoryRigLookup, MenuOrderPutsAppendedRigsBehindTheirCompanions)
{
    // The guitar list starts with old content to show that the call replaces what it is given. The
    // two menus together hold each row once: 68 + 19 = 87.
    std::vector<int> guitar { 1, 2, 3 }, bass;
    factoryRigMenuOrder(guitar, false);
    factoryRigMenuOrder(bass, true);
    EXPECT_EQ(guitar.size(), 68u);
    EXPECT_EQ(bass.size(), 19u);
    EXPECT_TRUE(std::is_sorted(bass.begin(), bass.end()));

    const auto names = namesOf(guitar);
    const int hot = names.indexOf("HOT CHICKEN SOLO");
    ASSERT_GE(hot, 0);
    const char* const following[] { "CHIME TOWN", "BROWNFACE SOUL", "NASHVILLE SESSION LEAD", "ARENA COUNTRY",
                                    "COMET DUST" };
    // Four of these were appended to the table long after HOT CHICKEN SOLO, and COMET DUST, the
    // next table row, has to come after them.
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(names[hot + 1 + k], following[k]);
    EXPECT_EQ(names[names.indexOf("SHIMMER CLEAN") + 1], "AQUA CLEAN");
    EXPECT_EQ(names[names.indexOf("SLAPBACK SUNDAY") + 1], "ROCKABILLY TAPE ECHO");
    EXPECT_EQ(names[0], "CHUGS");
    EXPECT_EQ(names.indexOf("BASS DI"), -1);
}

TEST(FactoryRigLookup, CategoriesHoldTheirCounts)
{
    int counts[4] {};
    for (int i = 0; i < int(factoryRigs().size()); ++i)
        ++counts[factoryRigCategory(i)];
    // The counts add up to the 87 rows. Category bass has 20 against 19 in the bass menu, because
    // BASSMAN BASS has the category but is not a bass rig.
    EXPECT_EQ(counts[categoryClean], 19);
    EXPECT_EQ(counts[categoryCrunchLead], 21);
    EXPECT_EQ(counts[categoryHighGain], 27);
    EXPECT_EQ(counts[categoryBass], 20);

    EXPECT_EQ(factoryRigCategory(rigIndex("BASSMAN BASS")), categoryBass);
    EXPECT_FALSE(isBassFactoryRig(rigIndex("BASSMAN BASS")));
    EXPECT_EQ(factoryRigCategory(rigIndex("FX ONLY")), categoryClean);
    EXPECT_EQ(factoryRigCategory(rigIndex("ION STORM")), categoryCrunchLead);
    EXPECT_EQ(factoryRigCategory(rigIndex("EVENT HORIZON")), categoryHighGain);
    // An index out of range falls into the high-gain category, so callers that need to know
    // whether a rig exists must check the index themselves.
    EXPECT_EQ(factoryRigCategory(-1), categoryHighGain);
    EXPECT_EQ(factoryRigCategory(87), categoryHighGain);
    EXPECT_FALSE(isBassFactoryRig(-1));
    EXPECT_FALSE(isBassFactoryRig(87));
    EXPECT_FALSE(isBassFactoryRig(rigIndex("CHUG - CHUNKY")));
}

} // namespace
} // namespace virn
