#include "dsp/delay/PowerOfTwoLine.h"

#include <gtest/gtest.h>

namespace
{

// The audio thread wraps a line by its mask, so a line shorter than the span it was sized for
// would wrap inside the span.
TEST(PowerOfTwoLine, IsTheSmallestPowerOfTwoThatHoldsTheSpan)
{
    struct Case
    {
        int needed, length;
    };
    const Case cases[] = {
        { 0, 1 },       { 1, 1 },       { 2, 2 },           { 3, 4 },           { 1024, 1024 },     { 1025, 2048 },
        { 1716, 2048 }, { 2916, 4096 }, { 114664, 131072 }, { 124804, 131072 }, { 249604, 262144 },
    };
    for (const auto c : cases)
    {
        virn::PowerOfTwoLine line;
        line.position = 7;
        line.prepare(c.needed);
        EXPECT_EQ(line.length(), c.length) << c.needed;
        EXPECT_EQ(virn::PowerOfTwoLine::lengthFor(c.needed), c.length) << c.needed;
        EXPECT_EQ(line.mask, c.length - 1) << c.needed;
        EXPECT_EQ(line.position, 0);
        for (float x : line.data)
            ASSERT_EQ(x, 0.0f);
    }
}

} // namespace
