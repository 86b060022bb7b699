/*
 * Checks the text and packed forms of the pedal and post orders. Parsing turns whatever text was
 * stored into a complete permutation, formatting writes it back as tokens, and packing squeezes
 * the codes into one integer. Since parsing repairs its input, the tests mostly compare the
 * repaired text.
 */
#include "rig/PedalOrder.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

juce::String pedalText(const juce::String& stored) { return formatPedalOrder(parsePedalOrder(stored)); }
juce::String postText(const juce::String& stored) { return formatPostOrder(parsePostOrder(stored)); }

TEST(PedalOrder, ParsesStoredTextsIntoFullPermutations)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // Tokens are trimmed and case-sensitive; unknown, empty and repeated ones are dropped. In "
    // cp, or ,hz,hz,wah" that leaves cp, or, hz in this order. The missing stages nc to pc3 follow
    // in default order, and rs and fz go in front. "HZ,NC,RS" matches nothing, so it gives the
    // default order.
    const Case cases[] {
        { "", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        // saved before REDSHIFT and the fuzz existed: both go in front
        { "hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { " cp, or ,hz,hz,wah", "rs,fz,cp,or,hz,nc,pu,qu,ec,pc0,pc1,pc2,pc3" },
        { "fz,rs", "fz,rs,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { "HZ,NC,RS", "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3" },
        { ",,pc3,", "rs,fz,pc3,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2" },
        { "pc3,pc2,pc1,pc0,cp,or,ec,qu,pu,nc,hz,fz,rs", "pc3,pc2,pc1,pc0,cp,or,ec,qu,pu,nc,hz,fz,rs" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(pedalText(c.stored), c.expected) << "stored: \"" << c.stored << "\"";
}

TEST(PedalOrder, PostOrderPutsMissingStagesLast)
{
    struct Case
    {
        const char* stored;
        const char* expected;
    };
    // Nothing is put in front here: "sd,sd" keeps one sd, then mg, mi and sg follow in default
    // order.
    const Case cases[] {
        { "", "mg,mi,sg,sd" },  { "sd,sd", "sd,mg,mi,sg" },   { "flanger", "mg,mi,sg,sd" },
        { ",", "mg,mi,sg,sd" }, { "sg , mi", "sg,mi,mg,sd" }, { "sd,sg,mi,mg", "sd,sg,mi,mg" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(postText(c.stored), c.expected) << "stored: \"" << c.stored << "\"";
}

TEST(PedalOrder, FormattingIsStableAndWritesEmptyTokensForBadCodes)
{
    const auto order = parsePedalOrder("cp,or,hz");
    EXPECT_EQ(parsePedalOrder(formatPedalOrder(order)), order);
    EXPECT_EQ(pedalText(formatPedalOrder(order)), formatPedalOrder(order));

    auto broken = defaultPedalOrder();
    // Codes run from 0 to 12, so 13 is the first one past the end. A bad code still gets its
    // comma, which keeps the later entries in their positions.
    broken[1] = 13;
    broken[2] = -1;
    EXPECT_EQ(formatPedalOrder(broken), "rs,,,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3");
    PostOrder post { 0, 4, 2, 3 };
    EXPECT_EQ(formatPostOrder(post), "mg,,sg,sd");
}

// A stored order comes from rig files and host states that others made. Only its first 64 tokens
// count (a real order has 13), so an order of 40,000 tokens is read as quickly as a real one.
TEST(PedalOrder, OnlyTheFirst64TokensOfAStoredOrderAreRead)
{
    // Unknown tokens use up the limit too: after 63 of them cp is still read, while or falls back
    // to its default place.
    juce::StringArray junk;
    for (int i = 0; i < 63; ++i)
        junk.add("xx");
    EXPECT_EQ(pedalText(junk.joinIntoString(",") + ",cp,or"), "rs,fz,cp,hz,nc,pu,qu,ec,or,pc0,pc1,pc2,pc3")
        << "the 64th token is read, the 65th is not";
    EXPECT_EQ(postText(junk.joinIntoString(",") + ",sd,sg"), "sd,mg,mi,sg");

    juce::MemoryOutputStream hostile;
    for (int i = 0; i < 40000; ++i)
        hostile << "pc3,";
    EXPECT_EQ(pedalText(hostile.toString()), "rs,fz,pc3,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2");
}

TEST(PedalOrder, PacksOneNibbleOrTwoBitsPerEntry)
{
    // Entry 0 sits in the lowest four bits. The default order starts with rs (11) and fz (12), so
    // the low byte is 0xCB. Thirteen entries fill 52 bits and the rest stay zero.
    const std::uint64_t word = packPedalOrder(defaultPedalOrder());
    const int expected[] { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    for (int i = 0; i < numPedalStages; ++i)
        EXPECT_EQ(int((word >> (4 * i)) & 15u), expected[i]) << "entry " << i;
    EXPECT_EQ(word >> 52, 0u);

    EXPECT_EQ(packPostOrder(defaultPostOrder()), std::uint16_t(0b11100100));
    // The parsed order is sd, mg, mi, sg, or 3, 0, 1, 2; written from the lowest pair of bits
    // upwards, that reads 10 01 00 11.
    EXPECT_EQ(packPostOrder(parsePostOrder("sd,mg")), std::uint16_t(0b10010011));
}

} // namespace
} // namespace virn
