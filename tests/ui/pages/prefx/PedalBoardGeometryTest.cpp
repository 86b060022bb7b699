// Where the board puts its pedals: slot positions for pedal orders, the lower row for loop
// orders and loaded captures, its scroll limits and the hit tests. Expected values are worked
// out by hand from the board's strides (188.2 per pedal, 142.6 after CRESCENT; 184.2 per lower
// element, 542.0636 for MAGNETAR; lower faces 8.4 px left of their place).
#include <gtest/gtest.h>

#include "ui/pages/prefx/PedalBoardGeometry.h"

namespace
{
using virn::ui::PedalBoardGeometry;
using Rect = juce::Rectangle<float>;

// Compares edge by edge with a tolerance because the positions are sums of float strides; a
// whole-rectangle comparison would fail on rounding and not say which edge is off.
void expectRect(Rect actual, Rect expected, const std::string& what)
{
    EXPECT_NEAR(actual.getX(), expected.getX(), 1e-3f) << what;
    EXPECT_NEAR(actual.getY(), expected.getY(), 1e-3f) << what;
    EXPECT_NEAR(actual.getWidth(), expected.getWidth(), 1e-3f) << what;
    EXPECT_NEAR(actual.getHeight(), expected.getHeight(), 1e-3f) << what;
}

TEST(PedalBoardGeometry, UpperSlotsFollowThePedalOrder)
{
    struct Case
    {
        std::array<int, 7> order;
        // Indexed by pedal code, while order is indexed by position: in the second case code 0
        // stands second, so slotX[0] is 7.6 + 142.6 = 150.2.
        std::array<float, 7> slotX; // by code
    };
    // The row starts at 7.6 and each slot adds the stride of the pedal before it. Codes 5 and 6
    // keep 903 and 1091.2 in the first two cases, since moving code 4 among the pedals before them
    // leaves the sum unchanged.
    const Case cases[] = {
        { { 0, 1, 2, 3, 4, 5, 6 }, { 7.6f, 195.8f, 384.0f, 572.2f, 760.4f, 903.0f, 1091.2f } },
        // CRESCENT first: the pedal after it starts 142.6 later.
        { { 4, 0, 1, 2, 3, 5, 6 }, { 150.2f, 338.4f, 526.6f, 714.8f, 7.6f, 903.0f, 1091.2f } },
        // Reversed: CRESCENT third, the pedal after it 142.6 later.
        { { 6, 5, 4, 3, 2, 1, 0 }, { 1091.2f, 903.0f, 714.8f, 526.6f, 384.0f, 195.8f, 7.6f } },
        { { 6, 5, 3, 4, 2, 1, 0 }, { 1091.2f, 903.0f, 714.8f, 384.0f, 572.2f, 195.8f, 7.6f } },
    };
    for (const auto& c : cases)
    {
        PedalBoardGeometry g;
        g.builtinOrder = c.order;
        for (int code = 0; code < 7; ++code)
            EXPECT_NEAR(g.pedalSlotX(code), c.slotX[size_t(code)], 1e-3f) << "code " << code;
    }
}

TEST(PedalBoardGeometry, FacesGripsAndGlide)
{
    PedalBoardGeometry g;
    // A 198 wide face is centred on its body and so sticks out on both sides: 7.6 + 181.2 / 2 - 99
    // = -0.8 here, and 760.4 + 135.6 / 2 - 99 = 729.2 for code 4.
    expectRect(g.upperFace(0), { -0.8f, 12, 198, 282.6f }, "HORIZON face");
    expectRect(g.upperFace(4), { 729.2f, 12, 198, 282.6f }, "CRESCENT face, centred on its narrow body");
    expectRect(g.upperBody(4), { 760.4f, 12, 135.6f, 282.6f }, "CRESCENT body");
    EXPECT_EQ(g.gripBounds(0), juce::Rectangle<int>(76, 0, 44, 13)); // 7.6 + 90.6 - 22 = 76.2
    g.slideOffset[0] = 10.5f;                                        // rounded away from zero: 11
    EXPECT_NEAR(g.upperBody(0).getX(), 18.6f, 1e-3f);
    // The negative half is checked too, because rounding halves upwards would give -10 and an x of
    // -2.4 instead of 7.6 - 11 = -3.4.
    g.slideOffset[0] = -10.5f;
    EXPECT_NEAR(g.upperBody(0).getX(), -3.4f, 1e-3f);
}

TEST(PedalBoardGeometry, LowerRowForLoopOrdersAndLoadedSlots)
{
    struct Case
    {
        std::array<int, 4> post;
        std::array<bool, 4> loaded;
        float scroll;
        // REDSHIFT, SINGULARITY, MAGNETAR, MIRA, SPINAR, STARDUST, slots 0..3 (x of each rectangle)
        std::array<float, 10> x;
    };
    // The x of a capture slot that is not shown. Scrolling does not move it: it stays -2000 in the
    // case scrolled by 100.
    constexpr float off = -2000.0f;
    // Places start at 4. With MAGNETAR first in the loop its place is 4 + 2 * 184.2 = 372.4,
    // without the 8.4 shift; the next face is at 372.4 + 542.0636 - 8.4 = 906.0636. Slot 0 stays
    // at 1458.6636 for both loop orders, as the strides before it add up to the same sum.
    const Case cases[] = {
        { { 0, 1, 2, 3 },
          {},
          0,
          { -4.4f, 179.8f, 372.4f, 906.0636f, 1090.2636f, 1274.4636f, 1458.6636f, off, off, off } },
        { { 0, 1, 2, 3 },
          {},
          100,
          { -104.4f, 79.8f, 272.4f, 806.0636f, 990.2636f, 1174.4636f, 1358.6636f, off, off, off } },
        // MAGNETAR last: the narrow pedals move up, MAGNETAR's face starts at its place.
        { { 1, 2, 3, 0 }, {}, 0, { -4.4f, 179.8f, 925.0f, 364.0f, 548.2f, 732.4f, 1458.6636f, off, off, off } },
        // Slots 0 and 2 loaded: slot 1 is the first empty one and shows; slot 3 does not.
        { { 0, 1, 2, 3 },
          { true, false, true, false },
          0,
          { -4.4f, 179.8f, 372.4f, 906.0636f, 1090.2636f, 1274.4636f, 1458.6636f, 1642.8636f, 1827.0636f, off } },
        // All four loaded: all four show, none is empty.
        { { 0, 1, 2, 3 },
          { true, true, true, true },
          0,
          { -4.4f, 179.8f, 372.4f, 906.0636f, 1090.2636f, 1274.4636f, 1458.6636f, 1642.8636f, 1827.0636f,
            2011.2636f } },
    };
    // Same sequence as the columns of Case::x, so the two must change together. Loop pedals with
    // post codes 1 to 3 have ids 100 to 102, post code 0 has -1, and capture slots use their own
    // index.
    const int ids[10] = { 103, 104, -1, 100, 101, 102, 0, 1, 2, 3 };
    for (const auto& c : cases)
    {
        PedalBoardGeometry g;
        g.postOrderCache = c.post;
        g.slotLoaded = c.loaded;
        g.lowerScroll = c.scroll;
        for (int k = 0; k < 10; ++k)
        {
            const auto r = g.elementRect(ids[k]);
            EXPECT_NEAR(r.getX(), c.x[size_t(k)], 2e-3f) << "element " << ids[k] << " scroll " << c.scroll;
            EXPECT_NEAR(r.getY(), 310.6f, 1e-4f);
            EXPECT_NEAR(r.getWidth(), ids[k] == -1 ? 539.0636f : 198.0f, 1e-3f);
        }
    }
    PedalBoardGeometry g;
    EXPECT_EQ(g.elementRect(-7), g.elementRect(-1)) << "any negative id is MAGNETAR";
    EXPECT_EQ(g.elementRect(130), g.elementRect(102)) << "ids from 105 up are STARDUST";
    // An id between the capture slots and the loop pedals has no place and gets the x of a hidden
    // slot.
    EXPECT_NEAR(g.elementRect(50).getX(), -2000.0f, 1e-3f);
    // Code 3 stands twice and code 0 is absent; the fallback is 4 + 184.2 = 188.2, again without
    // the 8.4 shift.
    g.postOrderCache = { 1, 2, 3, 3 };
    EXPECT_NEAR(g.elementRect(-1).getX(), 188.2f, 1e-3f) << "a loop pedal missing from the order sits at start + 184.2";
}

TEST(PedalBoardGeometry, ScrollStaysInsideTheRow)
{
    PedalBoardGeometry g;
    // Six strides of 184.2 plus 542.0636, less 3 after the last element. The one empty capture
    // slot counts, because it is shown.
    EXPECT_NEAR(g.lowerRowWidth(), 1644.2636f, 1e-3f);
    // Scroll asked for, then scroll granted. The upper limit lies 1263.6 below the row width:
    // 1644.2636 - 1263.6 = 380.6636.
    const float cases[][2] = {
        { -5.0f, 0.0f }, { 0.0f, 0.0f }, { 200.0f, 200.0f }, { 380.0f, 380.0f }, { 10000.0f, 380.6636f }
    };
    for (const auto& c : cases)
    {
        g.lowerScroll = c[0];
        EXPECT_NEAR(g.clampedScroll(), c[1], 1e-3f) << c[0];
    }
    g.slotLoaded = { true, true, true, true };
    g.lowerScroll = 10000.0f;
    EXPECT_NEAR(g.clampedScroll(), 380.6636f + 3.0f * 184.2f, 2e-3f) << "four shown slots make the row longer";
}

// Faces are 198 wide on a 184.2 stride, so neighbouring faces overlap; a point over the overlap
// belongs to the element whose body it is on, never to two.
TEST(PedalBoardGeometry, NeighbouringLowerElementsNeverShareAPoint)
{
    PedalBoardGeometry g;
    // With all slots loaded each has a real place; hidden ones would share x = -2000 and tell
    // nothing about neighbours.
    g.slotLoaded = { true, true, true, true };
    for (int slot = 0; slot < 3; ++slot)
    {
        const auto left = g.elementRect(slot), right = g.elementRect(slot + 1);
        ASSERT_TRUE(left.intersects(right)) << "the faces do overlap";
        EXPECT_FALSE(g.elementBody(slot).intersects(g.elementBody(slot + 1)));
        // Walks the 198 - 184.2 = 13.8 wide overlap in half-pixel steps. It also crosses the gap
        // between the two bodies, where the expected slot is -1.
        for (float x = right.getX(); x < left.getRight(); x += 0.5f)
        {
            const juce::Point<float> p(x, 450.0f);
            const bool inLeft = g.elementBody(slot).contains(p), inRight = g.elementBody(slot + 1).contains(p);
            EXPECT_FALSE(inLeft && inRight) << x;
            EXPECT_EQ(g.captureSlotAt(p), inLeft ? slot : inRight ? slot + 1 : -1) << x;
        }
    }
    // The right edge is exclusive: just inside it hits, exactly on it misses.
    const auto singularity = g.elementBody(104);
    EXPECT_EQ(g.lowerItemAt({ singularity.getRight() - 0.01f, 400 }), 5);
    EXPECT_EQ(g.lowerItemAt({ singularity.getRight(), 400 }), -1) << "the gap between bodies";
}

TEST(PedalBoardGeometry, HitTestsAndInsertionBoundaries)
{
    PedalBoardGeometry g;
    struct Hit
    {
        float x, y;
        int pedal;
    };
    // Left and top edges belong to a body, right and bottom edges do not: 7.6 + 181.2 = 188.8 and
    // 12 + 282.6 = 294.6 both miss.
    for (const auto& h :
         { Hit { 7.6f, 100, 0 }, Hit { 188.8f, 100, -1 }, Hit { 188.79f, 100, 0 }, Hit { 195.8f, 11.99f, -1 },
           Hit { 195.8f, 12.0f, 1 }, Hit { 195.8f, 294.6f, -1 }, Hit { 760.4f, 200, 4 }, Hit { 896.0f, 200, -1 } })
        EXPECT_EQ(g.upperPedalAt({ h.x, h.y }), h.pedal) << h.x << ", " << h.y;

    // Boundaries 7.6, 188.8, 377, 565.2, 753.4, 896, 1084.2, 1272.4.
    for (const auto& c : { std::pair { 0.0f, 0 }, std::pair { 98.0f, 0 }, std::pair { 98.5f, 1 },
                           std::pair { 824.0f, 4 }, std::pair { 826.0f, 5 }, std::pair { 2000.0f, 7 } })
        EXPECT_EQ(g.upperInsertionIndex(c.first), c.second) << c.first;

    EXPECT_EQ(g.lowerItemAt({ 10, 400 }), 4) << "REDSHIFT";
    EXPECT_EQ(g.lowerItemAt({ 1470, 400 }), -1) << "the empty add tile is no item";
    EXPECT_EQ(g.postPedalAt({ 380, 400 }), 0) << "MAGNETAR answers over its whole face";
    EXPECT_EQ(g.postPedalAt({ 1000, 400 }), 1);
    // The height matters as well: 302.5, 8.1 above the faces' top, gives no index, while 609.2, 16
    // below their bottom at 593.2, still does.
    EXPECT_EQ(g.lowerInsertionIndex(372.0f, 302.5f), -1);
    EXPECT_EQ(g.lowerInsertionIndex(372.0f, 400.0f), 0);
    EXPECT_EQ(g.lowerInsertionIndex(1472.0f, 609.2f), 4);
}

TEST(PedalBoardGeometry, SingularityArtMapping)
{
    PedalBoardGeometry g;
    const auto R = g.elementRect(104); // (179.8, 310.6, 198, 282.6)
    // The smaller ratio wins so that the art fits both ways: 282.6 / 2026 = 0.1395 against 181.2 /
    // 1320 = 0.1373, so the width decides.
    const float k = 0.6f, s = std::min(282.6f / 2026.0f, 302.0f * k / 1320.0f);
    // Puts art point (864, 1113) on the face's centre, as 165 * 0.6 = 99 is half of 198 and 141.3
    // half of 282.6.
    const float ox = R.getX() + 165.0f * k - s * 864.0f, oy = R.getY() + 141.3f - s * 1113.0f;
    const auto fuzz = g.singularityPlace(1);
    EXPECT_NEAR(fuzz.scale, s, 1e-6f);
    EXPECT_NEAR(fuzz.centre.x, ox + s * 860.0f, 1e-3f);
    EXPECT_NEAR(fuzz.centre.y, oy + s * 557.0f, 1e-3f);
    // The last 4 is in pixels and not scaled: 163 * 0.1373 + 4 = 26.38, which makes the bounds 53
    // wide.
    const float r = 298.0f / 2.0f * s + 14.0f * s + 4.0f;
    EXPECT_EQ(fuzz.bounds.getWidth(), juce::roundToInt(2.0f * r));
    const auto foot = g.singularityPlace(7);
    EXPECT_NEAR(foot.centre.y, oy + s * 1991.36f, 1e-3f);
    // No margin is added here: 2 * 109.74 * 0.1373 = 30.1, so 30.
    EXPECT_EQ(foot.bounds.getWidth(), juce::roundToInt(2.0f * 109.74f * s));
}

} // namespace
