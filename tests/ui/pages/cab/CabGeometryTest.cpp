// The CABINET page's geometry: values worked out by hand from the drawing's layout (cab body
// rectangles, the single and dual transforms, mic anchors) and the drag and snap rules.
#include <gtest/gtest.h>

#include "ui/look/AssetImages.h"
#include "ui/pages/cab/CabGeometry.h"

namespace
{
using namespace virn::ui::cabgeo;

void expectRect(juce::Rectangle<float> r, float x, float y, float w, float h)
{
    EXPECT_NEAR(r.getX(), x, 1e-3f);
    EXPECT_NEAR(r.getY(), y, 1e-3f);
    EXPECT_NEAR(r.getWidth(), w, 1e-3f);
    EXPECT_NEAR(r.getHeight(), h, 1e-3f);
}

TEST(CabGeometry, CabRectanglesInTheSingleAndDualViews)
{
    // The 4x12 measures 720 x 656 drawing units: times 0.6 that is 432 x 393.6 here, times 0.47 it
    // is 338.4 x 308.32 in the dual view. Both dual cabs stand on the same floor, y = 388 (79.68 +
    // 308.32 and 186.84 + 201.16).
    expectRect(cabRect(false, 0, 0), 192.0f, 23.6f, 432.0f, 393.6f);
    expectRect(cabRect(false, 0, 1), 190.8f, 92.0f, 432.0f, 256.8f);
    expectRect(cabRect(false, 0, 2), 291.6f, 92.0f, 243.6f, 256.8f);
    expectRect(cabRect(true, 0, 0), 44.8f, 79.68f, 338.4f, 308.32f);
    expectRect(cabRect(true, 1, 1), 432.8f, 186.84f, 338.4f, 201.16f);
    EXPECT_EQ(clampType(5.0f), 2) << "drawn as 1x12";
    EXPECT_EQ(clampType(-1.0f), 0) << "drawn as 4x12";
    // Zoom is relative to the single view, so the dual view gives 0.47 / 0.6, about 0.783, and not
    // 0.47.
    EXPECT_NEAR(cabZoom(cabTransform(true, 1, 0)), 0.47f / 0.6f, 1e-6f);
}

TEST(CabGeometry, MicPointsFollowPositionAndDistance)
{
    MicScene s;
    s.pos = { 0.3f, 0.55f };
    EXPECT_NEAR(micPoint(s, 0).x, 300.6f, 1e-3f);
    EXPECT_NEAR(micPoint(s, 0).y, 143.0f, 1e-3f);
    EXPECT_NEAR(micPoint(s, 1).x, 523.2f, 1e-3f);
    EXPECT_NEAR(micPoint(s, 1).y, 143.6f, 1e-3f);

    // The shown distance is a fraction from 0 at the grille to 1 at the far end. The far mic's
    // body is drawn 26 px right of and 96 px below its capsule point, at three quarters of the
    // sprite's size.
    s.shownDist = { 0.0f, 1.0f };
    EXPECT_EQ(micBodyPoint(s, 0), micPoint(s, 0)) << "at the grille the tip sits on the capsule";
    const auto off = micBodyPoint(s, 1) - micPoint(s, 1);
    EXPECT_NEAR(off.x, 26.0f, 1e-4f);
    EXPECT_NEAR(off.y, 96.0f, 1e-4f);
    EXPECT_NEAR(micSpriteScale(s, 1), 0.32f * 0.75f, 1e-6f);

    s.drawing = Drawing::cab1x12;
    s.pos = { 0.0f, 0.0f };
    s.shownDist = { 0.2f, 0.2f };
    // The 1x12 has one speaker, so at position 0 both mics share a point and the order of testing
    // decides who is grabbed.
    EXPECT_EQ(micPoint(s, 0), micPoint(s, 1));
    EXPECT_EQ(hitMic(s, micPoint(s, 0), 20.0f, 14.0f, nullptr), 1) << "mic 2 wins where they overlap";
    s.mic2Grabbable = false;
    EXPECT_EQ(hitMic(s, micPoint(s, 0), 20.0f, 14.0f, nullptr), 0);
    // The page's pagePointToDesign gives this far-off point for a pointer in the gaps of a tall
    // window, so it must never land on a mic.
    EXPECT_EQ(hitMic(s, { -10000.0f, -10000.0f }, 20.0f, 14.0f, nullptr), -1);
}

TEST(CabGeometry, SpriteHitsUseTheGeneratedSpritesAlpha)
{
    // Gives 0 to 255 for a real pixel and -1 where there is none, so that a missing sprite can be
    // told from a transparent pixel.
    const SpriteAlpha alpha = [](int voice, int mic, int column, int row) {
        const auto& image = virn::ui::getMicSpriteImage(voice, mic);
        if (!image.isValid() || column < 0 || row < 0 || column >= image.getWidth() || row >= image.getHeight())
            return -1;
        return int(image.getPixelAt(column, row).getAlpha());
    };
    MicScene s;
    s.shownDist = { 0.5f, 0.5f };
    const auto body = micBodyPoint(s, 0);
    const float k = micSpriteScale(s, 0);
    const auto& sprite = virn::ui::getMicSpriteImage(0, 0);
    ASSERT_TRUE(sprite.isValid());
    // Up the sprite's body, 200 sprite pixels above the tip, lies opaque metal; far to the side of
    // the tip's column in the top rows, transparent margin.
    int solidRow = -1, solidColumn = -1;
    // The break leaves just the inner loop; the test on solidRow in the outer condition ends the
    // search at the first fully opaque pixel.
    for (int row = 300; row < 600 && solidRow < 0; row += 10)
        for (int column = 0; column < sprite.getWidth(); column += 4)
            if (sprite.getPixelAt(column, row).getAlpha() == 255)
            {
                solidRow = row;
                solidColumn = column;
                break;
            }
    ASSERT_GE(solidRow, 0);
    // Sprite pixels become page points by their offset from the tip times the drawn scale. The
    // tip's column depends on voice and mic, its row does not.
    const juce::Point<float> onMetal(body.x + (float(solidColumn) - spriteTipX(0, 0)) * k,
                                     body.y + (float(solidRow) - spriteTipY) * k);
    // A point within a radius would count as a hit without the sprite, and the two checks below
    // would no longer tell the cases apart.
    ASSERT_GT(onMetal.getDistanceFrom(body), 20.0f) << "outside both radii";
    EXPECT_EQ(hitMic(s, onMetal, 20.0f, 14.0f, &alpha), 0);
    EXPECT_EQ(hitMic(s, onMetal, 20.0f, 14.0f, nullptr), -1) << "without the sprite test only the radii count";
    const juce::Point<float> margin(body.x + (0.0f - spriteTipX(0, 0)) * k, body.y + (2.0f - spriteTipY) * k);
    EXPECT_EQ(hitMic(s, margin, 20.0f, 14.0f, &alpha), -1) << "a transparent margin passes through";
}

TEST(CabGeometry, DualViewCabAndLabelHits)
{
    const std::array<int, 2> types { 0, 1 };
    EXPECT_EQ(hitCab(true, types, { 200.0f, 200.0f }), 0);
    EXPECT_EQ(hitCab(true, types, { 600.0f, 300.0f }), 1);
    // The cab's rectangle ends at y = 388, so y = 410 can hit only through the label below it.
    EXPECT_EQ(hitCab(true, types, { 520.0f, 410.0f }), 1) << "the label plate counts";
    EXPECT_EQ(hitCab(true, types, { 400.0f, 50.0f }), -1);
    EXPECT_EQ(hitCab(false, types, { 200.0f, 200.0f }), -1) << "single view";
}

TEST(CabGeometry, SnapTableAndDragMaths)
{
    struct Case
    {
        float in, snapped;
    };
    // A tie goes to the smaller stop: 3 lies midway between 2 and 4 and gives 2, 10 lies midway
    // between 8 and 12 and gives 8. Input beyond 0 to 12 lands on the nearer end.
    for (auto c : { Case { 3.0f, 2.0f }, Case { 5.0f, 4.0f }, Case { 10.0f, 8.0f }, Case { 0.5f, 0.0f },
                    Case { 0.51f, 1.0f }, Case { 11.0f, 12.0f }, Case { 20.0f, 12.0f }, Case { -3.0f, 0.0f } })
        EXPECT_EQ(dragDistance(c.in, false), c.snapped) << c.in;
    EXPECT_NEAR(dragDistance(3.86f, true), 3.9f, 1e-6f);

    // One inch is 7 px at zoom 1: 1 + 21 / 7 = 4. The fine drag of 20 px gives 1 + 2.857 = 3.857,
    // rounded to tenths as 3.9.
    EXPECT_EQ(draggedDistInches(1.0f, 21.0f, 1.0f, false), 4.0f);
    EXPECT_EQ(draggedDistInches(1.0f, 14.0f, 1.0f, false), 2.0f) << "3 is as near 2 as 4: the smaller wins";
    EXPECT_NEAR(draggedDistInches(1.0f, 20.0f, 1.0f, true), 3.9f, 1e-6f);
    EXPECT_EQ(draggedDistInches(1.0f, 21.0f * 0.47f / 0.6f, 0.47f / 0.6f, false), 4.0f) << "dual view zoom";

    // A position unit is 100 drawing units, 60 px at scale 0.6, so 30 px adds 0.5. The sign of the
    // movement is turned round for mic 1.
    EXPECT_NEAR(draggedPos(0.2f, -30.0f, 0, Drawing::cab4x12, 0.6f), 0.7f, 1e-5f) << "mic 1 outward is left";
    EXPECT_NEAR(draggedPos(0.2f, 30.0f, 1, Drawing::cab4x12, 0.6f), 0.7f, 1e-5f);
    // 0.2 + 47 / 47 = 1.2, which is held at 1, the end of the range.
    EXPECT_NEAR(draggedPos(0.2f, 47.0f, 1, Drawing::cab4x12, 0.47f), 1.0f, 1e-5f) << "47 px per unit in the dual view";
    EXPECT_EQ(draggedPos(0.9f, 500.0f, 1, Drawing::bass8x10, 0.6f), 1.0f);
}

TEST(CabGeometry, DistanceMarkersAndEqAxes)
{
    EXPECT_EQ(distMarkerPoint(0, 0.0f), juce::Point<float>(126.0f, 560.0f));
    // The track runs 362 px from x = 126, so a fraction of 2 is held at 1 and lands on 126 + 362 =
    // 488.
    EXPECT_EQ(distMarkerPoint(1, 2.0f), juce::Point<float>(488.0f, 586.0f));
    EXPECT_EQ(distFractionAt(307.0f), 0.5f);
    const std::array<float, 2> fractions { 0.0f, 0.0f };
    EXPECT_EQ(hitDistMarker(0, fractions, { 127.0f, 584.0f }), 1) << "mic 2 first";
    EXPECT_EQ(hitDistMarker(1, fractions, { 127.0f, 584.0f }), -1) << "only in the MIC DISTANCE view";

    // Each graph is 342 px wide for the three decades from 20 Hz to 20 kHz, which makes 114 px a
    // decade.
    EXPECT_NEAR(eqGraphX(0, 20.0f), 44.0f, 1e-4f);
    EXPECT_NEAR(eqGraphX(1, 20000.0f), 420.0f + 342.0f, 1e-3f);
    // At 3 px per dB above the 0 dB line at 561, 516 stands for +15 dB, so 20 dB is held at the
    // top of the graph.
    EXPECT_EQ(eqGraphY(20.0f), 516.0f);
    EXPECT_NEAR(eqFrequencyAt(0, 200.0f, 114.0f), 2000.0f, 0.5f) << "114 px is a decade";

    // Value-initialised entries are empty, so a handle that is not drawn cannot be hit. The first
    // argument of hitEqHandle is the view, and handles answer in view 1.
    EqHandlePoints handles {};
    handles[0][0] = juce::Point<float>(100.0f, 561.0f);
    handles[0][1] = juce::Point<float>(100.0f, 561.0f);
    EXPECT_EQ(hitEqHandle(1, handles, { 105.0f, 561.0f }, false), (EqHandleRef { 0, 0 })) << "lower index wins";
    EXPECT_EQ(hitEqHandle(1, handles, { 115.0f, 561.0f }, false), EqHandleRef {});
    EXPECT_EQ(hitEqHandle(1, handles, { 115.0f, 561.0f }, true), (EqHandleRef { 0, 0 })) << "touch radius 22";
    EXPECT_EQ(hitEqHandle(0, handles, { 100.0f, 561.0f }, false), EqHandleRef {});
    EXPECT_EQ(eqPanelArea(1), juce::Rectangle<int>(406, 482, 370, 222));
}

} // namespace
