/*
 * Checks moving one stage within a pedal order and the helpers that compare file names. Each move
 * parses an order, inserts by stage code and formats the result, so a wrong position shows as
 * plain text.
 */
#include "rig/PedalOrderEdit.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

TEST(PedalOrderEdit, InsertsWhereThePageDroppedIt)
{
    struct Case
    {
        const char* order;
        int code, builtinsBefore;
        const char* expected;
    };
    const char* standard = "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3";
    // The count covers the stages hz to cp, not rs, fz or pc0 to pc3. Code 8 is pc1: with count 2
    // it leaves its old place and lands behind hz and nc. Count 9 exceeds the seven that exist, so
    // it goes last.
    const Case cases[] {
        { standard, 7, 0, "rs,fz,pc0,hz,nc,pu,qu,ec,or,cp,pc1,pc2,pc3" },
        { standard, 11, 0, "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { standard, 12, 0, "fz,rs,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { standard, 8, 2, "rs,fz,hz,nc,pc1,pu,qu,ec,or,cp,pc0,pc2,pc3" },
        { standard, 8, 9, "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc2,pc3,pc1" },
        { "pc3,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,rs,fz", 0, -1, "hz,pc3,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,rs,fz" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatPedalOrder(insertIntoPedalOrder(parsePedalOrder(c.order), c.code, c.builtinsBefore)),
                  c.expected)
            << c.order << " code " << c.code << " after " << c.builtinsBefore;
}

TEST(PedalOrderEdit, FileNameTests)
{
    EXPECT_TRUE(haveSameFileName("", nullptr));
    EXPECT_FALSE(haveSameFileName("/a/Cab.wav", nullptr));
    EXPECT_TRUE(haveSameFileName("/a/b/Cab.wav", "Cab.wav"));
    // Both kinds of slash end a folder name, whatever the platform.
    EXPECT_TRUE(haveSameFileName("C:\\irs\\Cab.wav", "x/Cab.wav"));
    EXPECT_FALSE(haveSameFileName("/a/b/cab.wav", "Cab.wav"));
    EXPECT_TRUE(isBassCabName("/irs/Ampeg 8X10 SM57.wav"));
    EXPECT_TRUE(isBassCabName("/irs/my BASS cab.wav"));
    EXPECT_FALSE(isBassCabName("/bass/4x12 V30.wav")) << "only the file name counts";
}

} // namespace
} // namespace virn
