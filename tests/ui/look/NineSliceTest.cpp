#include "ui/look/AssetImages.h"

#include <gtest/gtest.h>

namespace
{

using virn::ui::drawNineSlice;

const juce::Colour cornerColour(0xffff0000), edgeColour(0xff00ff00), middleColour(0xff0000ff);

// A 30 x 30 source with a 10-pixel border: red corners, green edges, blue middle.
juce::Image zonedSource(juce::Colour middle = middleColour)
{
    juce::Image img(juce::Image::ARGB, 30, 30, true);
    juce::Graphics g(img);
    g.fillAll(edgeColour);
    g.setColour(middle);
    g.fillRect(10, 10, 10, 10);
    g.setColour(cornerColour);
    for (int x : { 0, 20 })
        for (int y : { 0, 20 })
            g.fillRect(x, y, 10, 10);
    return img;
}

juce::Colour drawAndProbe(const juce::Image& source, juce::Rectangle<float> area, float maxCorner, float scale,
                          juce::Point<int> devicePixel)
{
    juce::Image target(juce::Image::ARGB, juce::roundToInt(area.getRight() * scale) + 2,
                       juce::roundToInt(area.getBottom() * scale) + 2, true);
    juce::Graphics g(target);
    g.addTransform(juce::AffineTransform::scale(scale));
    drawNineSlice(g, source, area, 10, maxCorner);
    return target.getPixelAt(devicePixel.x, devicePixel.y);
}

TEST(NineSlice, CornerSizeFollowsAreaMaxCornerAndScale)
{
    virn::ui::clearNineSliceCache();
    const auto source = zonedSource();
    struct Case
    {
        juce::Rectangle<float> area;
        float maxCorner, scale;
        juce::Point<int> probe;
        juce::Colour expected;
    };
    const Case cases[] = {
        // 600 x 20, corner 7: the left edge ends at device pixel 7, the middle follows.
        { { 0, 0, 600, 20 }, 7, 1, { 5, 10 }, edgeColour },
        { { 0, 0, 600, 20 }, 7, 1, { 9, 10 }, middleColour },
        { { 0, 0, 600, 20 }, 7, 1, { 3, 3 }, cornerColour },
        // 10 x 10: the corner is half the side, so the corners meet and there is no middle.
        { { 0, 0, 10, 10 }, 7, 1, { 3, 3 }, cornerColour },
        { { 0, 0, 10, 10 }, 7, 1, { 6, 6 }, cornerColour },
        // The same at 2x: 20 x 20 device pixels with a corner of 10.
        { { 0, 0, 10, 10 }, 7, 2, { 7, 7 }, cornerColour },
        { { 0, 0, 10, 10 }, 7, 2, { 12, 12 }, cornerColour },
        { { 0, 0, 600, 20 }, 7, 2, { 11, 20 }, edgeColour },
        { { 0, 0, 600, 20 }, 7, 2, { 16, 20 }, middleColour },
        // Below 1 the scale counts as 1: still a 7-pixel corner.
        { { 0, 0, 600, 20 }, 7, 0.5f, { 2, 5 }, edgeColour },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.area.toString() + " scale " + juce::String(c.scale) + " at " + c.probe.toString());
        const auto pixel = drawAndProbe(source, c.area, c.maxCorner, c.scale, c.probe);
        EXPECT_EQ(pixel.getARGB(), c.expected.getARGB());
    }
}

TEST(NineSlice, EmptyAreaOrSourceDrawsNothingAndCachesNothing)
{
    virn::ui::clearNineSliceCache();
    const auto source = zonedSource();
    juce::Image target(juce::Image::ARGB, 20, 20, true);
    juce::Graphics g(target);
    drawNineSlice(g, source, { 0, 0, 0, 10 }, 10, 7);
    drawNineSlice(g, source, { 0, 0, 10, 0 }, 10, 7);
    drawNineSlice(g, juce::Image(), { 0, 0, 10, 10 }, 10, 7);
    EXPECT_EQ(virn::ui::nineSliceCacheSize(), 0u);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            ASSERT_EQ(target.getPixelAt(x, y).getAlpha(), 0);
}

TEST(NineSlice, CacheIsEmptiedWhenAMissFindsItFull)
{
    virn::ui::clearNineSliceCache();
    const auto source = zonedSource();
    juce::Image target(juce::Image::ARGB, 8, 8, true);
    juce::Graphics g(target);
    for (int i = 0; i <= static_cast<int>(virn::ui::nineSliceCacheLimit); ++i)
        drawNineSlice(g, source, { 0, 0, 20.0f + static_cast<float>(i), 20 }, 10, 7);
    EXPECT_EQ(virn::ui::nineSliceCacheSize(), virn::ui::nineSliceCacheLimit + 1);
    drawNineSlice(g, source, { 0, 0, 20, 20 }, 10, 7); // a hit changes nothing
    EXPECT_EQ(virn::ui::nineSliceCacheSize(), virn::ui::nineSliceCacheLimit + 1);
    drawNineSlice(g, source, { 0, 0, 10, 30 }, 10, 7);
    EXPECT_EQ(virn::ui::nineSliceCacheSize(), 1u);
}

// A picture freed after its panel was cached must not hand that panel to a new picture that the
// allocator happens to place at the same address.
TEST(NineSlice, ANewPictureNeverGetsThePanelOfAFreedOne)
{
    virn::ui::clearNineSliceCache();
    for (int round = 0; round < 20; ++round)
    {
        const auto colour = (round % 2 == 0) ? juce::Colour(0xff0000ff) : juce::Colour(0xffffff00);
        const auto pixel = drawAndProbe(zonedSource(colour), { 0, 0, 60, 60 }, 7, 1, { 30, 30 });
        ASSERT_EQ(pixel.getARGB(), colour.getARGB()) << "round " << round;
    }
}

TEST(AssetPictures, MicrophoneNamesAreClampedAndMissingPicturesAreNull)
{
    EXPECT_EQ(&virn::ui::getMicSpriteImage(-3, 0), &virn::ui::getAssetImage("micspr_0_0"));
    EXPECT_EQ(&virn::ui::getMicSpriteImage(12, 5), &virn::ui::getAssetImage("micspr_8_1"));
    EXPECT_TRUE(virn::ui::getAssetImage("micspr_8_1").isValid());
    EXPECT_TRUE(virn::ui::getAssetImage("no_such_picture").isNull());
    EXPECT_TRUE(virn::ui::getAssetImage("").isNull());
}

TEST(AssetPictures, ThumbnailAndHeaderStripDraw)
{
    juce::Image target(juce::Image::ARGB, 64, 64, true);
    juce::Graphics g(target);
    virn::ui::drawMicThumb(g, { 0, 0, 64, 64 }, -1);
    // The thumbnail of voice 8 was drawn, centred.
    EXPECT_GT(target.getPixelAt(32, 32).getAlpha(), 0);
    juce::Image strip(juce::Image::ARGB, 200, 40, true);
    juce::Graphics gs(strip);
    virn::ui::drawStripBackground(gs, { 0, 0, 200, 40 });
    EXPECT_EQ(strip.getPixelAt(100, 20).getAlpha(), 255);
}

} // namespace
