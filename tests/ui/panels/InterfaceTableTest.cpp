/*
 * Checks how interface names are looked up, normalised, recognised in device names and searched,
 * and which trims some rows imply. Lookup needs the exact table name, while recognition and search
 * compare normalised words. Row numbers are written into the expectations, so adding or moving a
 * table row means renumbering them.
 */
#include "ui/panels/InterfaceTable.h"

#include <gtest/gtest.h>

using namespace virn::ui;

TEST(InterfaceTable, NamesAndLookupByName)
{
    const auto& table = interfaceTable();
    ASSERT_EQ(table.size(), 54u);
    EXPECT_EQ(interfaceDisplayName(table[20]), "MOTU M2");
    EXPECT_EQ(interfaceDisplayName(table[0]), table[0].model);
    EXPECT_EQ(interfaceDisplayName(table[53]), "Other / not listed");
    EXPECT_TRUE(isModelerEntry(table[0].model));
    EXPECT_FALSE(isModelerEntry(nullptr));
    EXPECT_FALSE(isModelerEntry(table[1].model));

    EXPECT_EQ(findInterfaceIndex("Focusrite Scarlett 2i2 (4th Gen)"), 2);
    // This lookup is case-sensitive, unlike matchInterfaceName, which takes a device name in any
    // case.
    EXPECT_EQ(findInterfaceIndex("focusrite scarlett 2i2 (4th gen)"), -1);
    EXPECT_EQ(findInterfaceIndex("PLAY TEST"), -1);
    EXPECT_EQ(findInterfaceIndex(""), -1);
}

TEST(InterfaceTable, NormalisesTextForComparison)
{
    EXPECT_EQ(normaliseForMatch("Scarlett 2i2 USB"), "scarlett 2i2 usb");
    EXPECT_EQ(normaliseForMatch("Analogue 1 + 2 (Focusrite USB Audio)"), "analogue 1 2 focusrite usb audio");
    EXPECT_EQ(normaliseForMatch("UltraLite-mk5"), "ultralite mk5");
    EXPECT_EQ(normaliseForMatch("--"), "");
    // A run of blanks, tabs and punctuation becomes one blank, and none is left at the ends.
    EXPECT_EQ(normaliseForMatch("  A\t=B  "), "a b");
}

TEST(InterfaceTable, RecognisesDeviceNames)
{
    const struct
    {
        const char* device;
        int row;
    } cases[] = {
        { "Focusrite USB ASIO", -1 },
        { "Scarlett 2i2 4th Gen", 2 },
        { "Scarlett Solo USB", 4 },
        { "M2", 20 },
        { "MOTU M2", 20 },
        { "M2 Audio", -1 },
        { "SSL 2+ MKII", 42 },
        { "Apollo Twin X USB", 14 },
        { "Line 6 POD Go", 0 },
        { "UMC202HD 192k", 45 },
        { "", -1 },
        { "    ", -1 },
        { "hw:CARD=M4,DEV=0", -1 },
        { "Babyface Pro (23456789)", 49 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchInterfaceName(c.device), c.row) << c.device;
}

TEST(InterfaceTable, SearchListsRowsWhoseWordsStartWithTheSearch)
{
    const auto listed = [](const char* search) {
        std::vector<int> rows;
        const auto& table = interfaceTable();
        for (size_t i = 0; i < table.size(); ++i)
            if (interfaceMatchesSearch(table[i], search))
                rows.push_back(int(i));
        return rows;
    };
    EXPECT_EQ(listed("").size(), 54u);
    EXPECT_EQ(listed("zen"), (std::vector<int> { 51, 52, 53 }));
    EXPECT_EQ(listed("2i2"), (std::vector<int> { 2, 5, 53 }));
    EXPECT_EQ(listed("motu m"), (std::vector<int> { 20, 21, 22, 23, 53 }));
    EXPECT_EQ(listed("fractal"), (std::vector<int> { 0, 53 }));
    // The hyphen splits this into umc and 202. UMC202HD is a single word, so no word starts with
    // 202 and just the last row remains.
    EXPECT_EQ(listed("UMC-202"), (std::vector<int> { 53 }));
}

TEST(InterfaceTable, ImpliedTrims)
{
    const auto& table = interfaceTable();
    const auto trim = [&](int row) {
        // 99 is far from the expected trims, so a call that returns true without writing t fails
        // the comparison.
        float t = 99.0f;
        EXPECT_TRUE(impliedInterfaceTrim(table[size_t(row)], t));
        return t;
    };
    EXPECT_EQ(trim(1), 0.0f);
    EXPECT_EQ(trim(20), 4.0f);
    EXPECT_EQ(trim(45), -15.0f);
    EXPECT_EQ(trim(0), 2.0f);
    // Compared as text with one decimal, so digits beyond it don't matter.
    EXPECT_EQ(juce::String::formatted("%+.1f", trim(14)), "+0.2");
    EXPECT_EQ(juce::String::formatted("%+.1f", trim(33)), "-0.8");
    float none = 0.0f;
    EXPECT_FALSE(impliedInterfaceTrim(table[53], none));
}
