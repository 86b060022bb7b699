// The art generator's preparation of the pedal faces, on a drawn pedal: a grey enclosure with
// white knob caps on the dark backdrop it was photographed on, at the photos' size (twice the
// face art units).
#include <gtest/gtest.h>

#include "assets/generators/art/PedalFacePrep.h"

namespace
{
using namespace art;

// The PULSAR face's knob row in its art units.
struct KnobRow
{
    float width;
    int knobCount;
    float knobX[3];
    float knobY, knobRadius;
};
// In photo pixels the knob centres are near x = 158, 336 and 515 on row 196, with a radius of
// 52.8.
const KnobRow pulsar { 330.0f, 3, { 79.1f, 168.1f, 257.5f }, 98.2f, 26.4f };

const juce::Colour enclosure(120, 110, 100), cap(235, 235, 235);

juce::Image drawnPedal(bool withKnobs, bool withStreak = false)
{
    juce::Image photo(juce::Image::RGB, 660, 942, true); // black backdrop
    juce::Graphics g(photo);
    g.setColour(enclosure);
    // Covers x 60 to 599 and y 60 to 879, so (61, 61) and (599, 879) in the cut-out test sit at
    // opposite corners just inside the edge.
    g.fillRect(60, 60, 540, 820);
    g.setColour(juce::Colour(20, 20, 20));
    g.fillRect(300, 500, 60, 60); // a dark jack hole inside the pedal
    const auto& face = pulsar;
    if (withKnobs)
    {
        // One factor of 2 turns units into pixels, the other turns the radius into a diameter:
        // 26.4 units make a cap 105.6 px across.
        g.setColour(cap);
        for (int i = 0; i < face.knobCount; ++i)
            g.fillEllipse(juce::Rectangle<float>(2 * 2 * face.knobRadius, 2 * 2 * face.knobRadius)
                              .withCentre({ 2 * face.knobX[i], 2 * face.knobY }));
    }
    if (withStreak)
    {
        // A glint on the enclosure just right of knob 1, where the erase pulls its colour from.
        const float cx = 2 * face.knobX[1], cy = 2 * face.knobY, R = 2 * face.knobRadius;
        // The glint runs from 1.36 R to 1.66 R, about 72 to 88 px right of the centre, so it lies
        // clear of the cap and is only 3 px high.
        g.setColour(juce::Colours::white);
        g.fillRect(juce::Rectangle<float>(cx + 1.36f * R, cy - 1.5f, 0.3f * R, 3.0f));
    }
    return photo;
}

TEST(PedalFacePrep, CutOutKeepsThePedalAndDropsTheBackdrop)
{
    const auto photo = drawnPedal(true);
    const auto cut = cutOutPedalPhoto(photo);
    ASSERT_TRUE(cut.isValid());
    EXPECT_EQ(cut.getWidth(), 660);
    EXPECT_EQ(cut.getHeight(), 942);

    // The last point is the centre of knob 0, so a bright cap has to survive as well as the grey
    // enclosure.
    for (const auto& p : { juce::Point<int>(330, 300), juce::Point<int>(61, 61), juce::Point<int>(599, 879),
                           juce::Point<int>(158, 196) })
    {
        EXPECT_EQ(cut.getPixelAt(p.x, p.y).getAlpha(), 255) << p.toString();
        EXPECT_EQ(cut.getPixelAt(p.x, p.y).withAlpha(1.0f), photo.getPixelAt(p.x, p.y)) << p.toString();
    }
    EXPECT_EQ(cut.getPixelAt(330, 530).getAlpha(), 255) << "a dark hole inside the pedal stays";
    EXPECT_EQ(cut.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_LT(cut.getPixelAt(30, 470).getAlpha(), 8) << "left of the pedal the shadow barely reaches";

    // The shadow falls down and to the right (4 px, 12 px for a 660 px photo).
    const auto below = cut.getPixelAt(330, 885), above = cut.getPixelAt(330, 55);
    // The two points lie 5 or 6 px outside the bottom and top edges; only the shadow's downward
    // offset makes their alphas differ.
    EXPECT_GT(below.getAlpha(), 60);
    EXPECT_LT(below.getBrightness(), 0.05f) << "a black shadow";
    EXPECT_GT(below.getAlpha(), above.getAlpha() + 40);
}

TEST(PedalFacePrep, APhotoWithoutADarkBorderStaysWhole)
{
    juce::Image photo(juce::Image::RGB, 200, 300, false);
    photo.clear(photo.getBounds(), enclosure);
    const auto cut = cutOutPedalPhoto(photo);
    // Colour equality includes alpha, so the corners must be fully opaque as well as unchanged in
    // colour.
    for (const auto& p : { juce::Point<int>(0, 0), juce::Point<int>(100, 150), juce::Point<int>(199, 299) })
        EXPECT_EQ(cut.getPixelAt(p.x, p.y), enclosure) << p.toString();
    EXPECT_FALSE(cutOutPedalPhoto({}).isValid());
}

TEST(PedalFacePrep, PrintedKnobsArePaintedOut)
{
    const auto& face = pulsar;
    const auto photo = drawnPedal(true);
    const auto clean = removePhotoKnobs(photo, face.knobX, face.knobCount, face.knobY, face.knobRadius, face.width);
    for (int i = 0; i < face.knobCount; ++i)
    {
        const int cx = juce::roundToInt(2 * face.knobX[i]), cy = juce::roundToInt(2 * face.knobY);
        EXPECT_EQ(photo.getPixelAt(cx, cy), cap);
        EXPECT_EQ(clean.getPixelAt(cx, cy), enclosure) << "knob " << i;
        // The offset (40, -30) is 50 px from the centre, just inside the 52.8 px radius, so this
        // catches a cap erased in the middle but left at its rim.
        EXPECT_EQ(clean.getPixelAt(cx + 40, cy - 30), enclosure) << "knob " << i;
    }
    EXPECT_EQ(clean.getPixelAt(330, 700), photo.getPixelAt(330, 700)) << "away from the knobs nothing changes";

    // A radius of 3 units is 6 px in this photo.
    const auto tiny = removePhotoKnobs(photo, face.knobX, face.knobCount, face.knobY, 3.0f, face.width);
    EXPECT_EQ(tiny.getPixelAt(juce::roundToInt(2 * face.knobX[0]), juce::roundToInt(2 * face.knobY)), cap)
        << "knobs under 8 photo pixels are left alone";
    // With a face 1 unit wide the photo would have 660 px per unit, which puts knob 0 near x =
    // 52206, far off the picture; the photo must come back with its caps.
    const auto unchanged = removePhotoKnobs(photo, face.knobX, face.knobCount, face.knobY, face.knobRadius, 1.0f);
    EXPECT_EQ(unchanged.getPixelAt(158, 196), cap);
}

TEST(PedalFacePrep, ANarrowGlintPulledIntoAKnobIsRepaired)
{
    const auto& face = pulsar;
    const auto photo = drawnPedal(true, true);
    const auto clean = removePhotoKnobs(photo, face.knobX, face.knobCount, face.knobY, face.knobRadius, face.width);
    const float cx = 2 * face.knobX[1], cy = 2 * face.knobY, R = 2 * face.knobRadius;
    // Fractions of the knob radius, about 37, 45 and 53 px from the centre: these pixels belonged
    // to the cap, so white here can only be cap left behind or glint carried inwards.
    for (float rho : { 0.7f, 0.85f, 1.0f })
    {
        const auto c = clean.getPixelAt(juce::roundToInt(cx + rho * R), juce::roundToInt(cy));
        // The enclosure's brightness is 120 / 255, about 0.47, while the cap's is 0.92 and the
        // glint's 1.0, so 0.6 separates a repaired pixel from either.
        EXPECT_LT(c.getBrightness(), 0.6f) << "no white streak left at " << rho << ": " << c.toString();
    }
}

TEST(PedalFacePrep, CepheidRetouchStaysInsideItsBox)
{
    juce::Image photo(juce::Image::RGB, 660, 942, false);
    {
        juce::Graphics g(photo);
        g.fillAll(enclosure);
        // Stripes make neighbouring columns differ, so pixels copied sideways beyond the box show
        // up as changes; on a plain enclosure they would go unnoticed.
        for (int x = 0; x < 660; x += 7)
        {
            g.setColour(juce::Colour(uint8_t(60 + x % 50), 70, 80));
            g.fillRect(x, 0, 3, 942);
        }
        g.setColour(juce::Colour(210, 210, 205)); // the reflection: bright and unsaturated
        // Centred on (328, 582) and 60 px across, the reflection lies wholly inside the box of x
        // 272 to 380 and y 486 to 630.
        g.fillEllipse(298.0f, 552.0f, 60.0f, 60.0f);
    }
    const auto retouched = retouchCepheidPhoto(photo);
    int changedOutside = 0;
    for (int y = 0; y < 942; ++y)
        for (int x = 0; x < 660; ++x)
            if ((x < 272 || x > 380 || y < 486 || y > 630) && retouched.getPixelAt(x, y) != photo.getPixelAt(x, y))
                ++changedOutside;
    EXPECT_EQ(changedOutside, 0);
    EXPECT_EQ(retouched.getPixelAt(328, 582), photo.getPixelAt(250, 582)) << "filled from 78 px to the left";
    // Copies of a juce::Image share their pixels, so a retouch that drew into a plain copy would
    // alter the source too.
    EXPECT_EQ(photo.getPixelAt(328, 582), juce::Colour(210, 210, 205)) << "the original is not touched";
    // Row 486 belongs to the box, so the count of outside changes skips it and it needs its own
    // check.
    for (int x = 272; x <= 380; ++x)
        EXPECT_EQ(retouched.getPixelAt(x, 486), photo.getPixelAt(x, 486)) << "row 486 is never marked";
    EXPECT_FALSE(retouchCepheidPhoto({}).isValid());
}

} // namespace
