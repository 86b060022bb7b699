/*
 * Draws sliders, knobs, buttons and fitted text into off-screen images and judges the look by
 * sampled pixels instead of stored reference pictures. Most drawing tests go through one helper
 * that scales the graphics context, so the same logical coordinates serve at 1x and 2x as long as
 * the sampled positions are multiplied by the scale too. Variants of a control are chosen through
 * named component properties, which have to be set before the draw call. A few tests draw nothing
 * and check returned sizes or indices directly.
 */
#include "ui/look/EmbeddedImage.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/look/VirnLookAndFeel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using virn::ui::VirnLookAndFeel;

// Radians clockwise from twelve o'clock, the convention of JUCE's rotary sliders. The travel is
// 5.1312, about 294 degrees, and its middle is 3.7176 + 2.5656 = 6.2832, one full turn, so
// position 0.5 points straight up. Tests below rely on that symmetry.
constexpr float startAngle = 3.7176f, endAngle = 8.8488f;

// Calls paint with logical coordinates on a cleared, transparent image of w x h times scale
// pixels. Because the image starts transparent, an alpha of 0 in the result means that nothing was
// drawn there.
juce::Image paintAt(float scale, int w, int h, const std::function<void(juce::Graphics&)>& paint)
{
    juce::Image img(juce::Image::ARGB, juce::roundToInt(static_cast<float>(w) * scale),
                    juce::roundToInt(static_cast<float>(h) * scale), true);
    juce::Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(scale));
    paint(g);
    return img;
}

// The red-over-blue margin rejects white and grey however bright they are, and the alpha limit
// rejects faint glow and pixels that were never painted. A colour of 200, 120, 40 at full alpha
// passes; 255, 255, 255 does not.
bool looksAmber(juce::Colour c) { return c.getRed() > 150 && c.getRed() > c.getBlue() + 60 && c.getAlpha() > 100; }

TEST(LookAndFeel, FittedTextShrinksUniformlyWithAFloor)
{
    struct Case
    {
        float width;
        int box;
        float factor;
    };
    // Two pixels of the box stay free: 120 in 100 gives 98 / 120, and 98 in 100 still fits at full
    // size. 300 in 100 would need 0.327 and stops at the floor of 0.6. A zero width gives 1
    // instead of a division by zero.
    const Case cases[] = { { 120, 100, 98.0f / 120.0f }, { 300, 100, 0.6f }, { 98, 100, 1.0f }, { 0, 100, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR(virn::ui::uniformFitFactor(c.width, c.box), c.factor, 1e-5f) << c.width << " in " << c.box;

    juce::Image img(juce::Image::ARGB, 200, 40, true);
    juce::Graphics g(img);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.setColour(juce::Colours::white);
    virn::ui::drawFittedTextUniform(g, "A VERY LONG CAPTION INDEED", { 0, 0, 60, 40 }, juce::Justification::centred, 1);
    // The caption is far wider than its 60 pixel box, so it has to be drawn with a smaller font.
    // The caller's font must be back afterwards, or whatever is drawn next with the same context
    // would shrink as well.
    EXPECT_FLOAT_EQ(g.getCurrentFont().getHeight(), 20.0f);
    EXPECT_TRUE(g.getCurrentFont().isBold());
}

TEST(LookAndFeel, HorizontalFaderTrackCapAndDimming)
{
    VirnLookAndFeel lnf;
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE(scale);
        struct Case
        {
            bool bipolar, unlit;
        };
        for (const auto& c : { Case { false, false }, Case { true, false }, Case { false, true } })
        {
            juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
            slider.getProperties().set("bipolar", c.bipolar);
            slider.getProperties().set("unlit", c.unlit);
            // A 300 x 40 fader at value position 250: track height 16 centred on y 20, cap 26 high.
            const auto img = paintAt(scale, 320, 40, [&](juce::Graphics& g) {
                // The value position 250 is a pixel coordinate between the ends 10 and 310, so it
                // stands for 0.8 of the travel.
                lnf.drawLinearSlider(g, 10, 0, 300, 40, 250.0f, 10.0f, 310.0f, juce::Slider::LinearHorizontal, slider);
            });
            // Takes logical coordinates and reads the physical pixel, undoing what the scaled
            // context did.
            auto at = [&](float x, float y) {
                return img.getPixelAt(juce::roundToInt(x * scale), juce::roundToInt(y * scale));
            };
            // The lit part begins at the left end, 10, or for a bipolar fader at the centre, (10 +
            // 310) / 2 = 160. Each probe sits 10 pixels past that beginning and well short of the
            // cap at 250, so the cap can't hide the track.
            const auto trackStart = at(c.bipolar ? 170 : 20, 20);
            const auto beyondCap = at(290, 20);
            if (c.unlit)
                EXPECT_FALSE(looksAmber(trackStart));
            else
                EXPECT_TRUE(looksAmber(trackStart)) << trackStart.toString();
            EXPECT_FALSE(looksAmber(beyondCap)) << beyondCap.toString();
            // Bipolar: nothing of the track on the left of the centre, and the centre tick above it.
            if (c.bipolar)
            {
                EXPECT_FALSE(looksAmber(at(100, 20)));
                // The track's top edge is at 20 - 8 = 12, so a painted pixel at 9.5 can't belong
                // to the track itself.
                EXPECT_GT(at(160, 9.5f).getAlpha(), 0);
            }
            // The slot spans 8 pixels beyond each end and nothing is drawn above the track.
            EXPECT_GT(at(4, 20).getAlpha(), 0);
            EXPECT_EQ(at(100, 2).getAlpha(), 0);
        }
    }
}

// Without the property the radius is half the slider's height, capped at 12: height 30 gives 12
// and height 20 gives 10. The property wins over both limits, which is why 18 is expected while
// the height is still 20.
TEST(LookAndFeel, ThumbRadiusFromPropertyOrFramework)
{
    VirnLookAndFeel lnf;
    juce::Slider slider(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider.setSize(200, 30);
    EXPECT_EQ(lnf.getSliderThumbRadius(slider), 12);
    slider.setSize(200, 20);
    EXPECT_EQ(lnf.getSliderThumbRadius(slider), 10);
    slider.getProperties().set("thumbR", 18);
    EXPECT_EQ(lnf.getSliderThumbRadius(slider), 18);
}

// Which of the strip's 64 frames best matches what was drawn in the knob's area.
int matchingFrame(const juce::Image& drawn, juce::Rectangle<int> area, const juce::Image& strip)
{
    // Frames are square and stacked downwards, so the strip's width is also the height of one
    // frame and frame f starts at row f * S.
    const int S = strip.getWidth();
    int best = -1;
    double bestError = 1e30;
    for (int f = 0; f < 64; ++f)
    {
        double error = 0;
        for (int y = 0; y < S; y += 3)
            for (int x = 0; x < S; x += 3)
            {
                // Strip coordinates are mapped proportionally into the drawn area, so the two need
                // not have the same size. Only every third row and column is compared, which is
                // enough to tell frames apart.
                const auto a =
                    drawn.getPixelAt(area.getX() + x * area.getWidth() / S, area.getY() + y * area.getHeight() / S);
                const auto b = strip.getPixelAt(x, f * S + y);
                error += std::abs(a.getRed() - b.getRed()) + std::abs(a.getGreen() - b.getGreen())
                         + std::abs(a.getAlpha() - b.getAlpha());
            }
        // The strict comparison keeps the lowest frame number when two frames match equally well.
        if (error < bestError)
        {
            bestError = error;
            best = f;
        }
    }
    return best;
}

TEST(LookAndFeel, FilmStripKnobShowsTheFrameOfItsPosition)
{
    VirnLookAndFeel lnf;
    juce::Slider slider;
    slider.getProperties().set("style", "amp");
    slider.getProperties().set("whiteStrip", true);
    const auto strip1x = virn::ui::loadEmbeddedImage("knob_white_strip64_1x_png");
    const auto strip2x = virn::ui::loadEmbeddedImage("knob_white_strip64_2x_png");
    ASSERT_TRUE(strip1x.isValid());
    ASSERT_TRUE(strip2x.isValid());
    struct Case
    {
        float position;
        int frame;
    };
    // The frame is the position times 63, rounded: 0.5 gives 31.5 and so frame 32. Positions
    // outside 0 to 1 must stop at the first or last frame, because an index past either end would
    // read outside the strip.
    for (float scale : { 1.0f, 2.0f })
        for (const auto& c : { Case { 0, 0 }, Case { 0.5f, 32 }, Case { 1, 63 }, Case { -0.2f, 0 }, Case { 1.3f, 63 } })
        {
            SCOPED_TRACE("scale " + juce::String(scale) + " position " + juce::String(c.position));
            // Knob centre (60, 60): the frame lands on (17, 15, 86, 86).
            const auto img = paintAt(scale, 120, 120, [&](juce::Graphics& g) {
                lnf.drawRotarySlider(g, 0, 0, 120, 120, c.position, startAngle, endAngle, slider);
            });
            // At 2x this becomes (34, 30, 172, 172), in physical pixels like the image, and the
            // result is compared with the strip made for that scale.
            const auto area = (juce::Rectangle<float>(17, 15, 86, 86) * scale).toNearestInt();
            EXPECT_EQ(matchingFrame(img, area, scale > 1 ? strip2x : strip1x), c.frame);
        }
}

TEST(LookAndFeel, LedRingLightsLedsUpToItsPosition)
{
    VirnLookAndFeel lnf;
    juce::Slider slider;
    slider.getProperties().set("style", "amp");
    struct Case
    {
        float position;
        int lit;
    };
    // LED i lights once the position reaches i / 16, so 0 already lights the first and 0.5 lights
    // 0 to 8, nine in all. A small tolerance applies near a threshold: 0.998 * 16 = 15.968 leaves
    // the last LED dark, while 15.992 from 0.9995 lights it.
    for (float scale : { 1.0f, 2.0f })
        for (const auto& c :
             { Case { 0, 1 }, Case { 0.5f, 9 }, Case { 0.998f, 16 }, Case { 0.9995f, 17 }, Case { 1, 17 } })
        {
            SCOPED_TRACE("scale " + juce::String(scale) + " position " + juce::String(c.position));
            // Radius 54 round (60, 60): LEDs at distance 50.
            const auto img = paintAt(scale, 120, 120, [&](juce::Graphics& g) {
                lnf.drawRotarySlider(g, 6, 6, 108, 108, c.position, startAngle, endAngle, slider);
            });
            int lit = 0;
            for (int i = 0; i <= 16; ++i)
            {
                const float a = startAngle + (endAngle - startAngle) * static_cast<float>(i) / 16.0f;
                // Sine for x and minus cosine for y turn a clockwise angle from twelve o'clock
                // into image coordinates, where y grows downwards. LED 8 has the angle 6.2832 and
                // is sampled at (60, 10).
                const auto p = img.getPixelAt(juce::roundToInt((60 + 50 * std::sin(a)) * scale),
                                              juce::roundToInt((60 - 50 * std::cos(a)) * scale));
                lit += looksAmber(p) ? 1 : 0;
            }
            EXPECT_EQ(lit, c.lit);
        }
}

TEST(LookAndFeel, PlainRingKnobArcAndUnlitColour)
{
    VirnLookAndFeel lnf;
    for (bool unlit : { false, true })
    {
        juce::Slider slider;
        slider.getProperties().set("unlit", unlit);
        // 60 x 40 at position 0.5: arc radius 17.2 round (30, 20), value arc from the start to twelve o'clock.
        const auto img = paintAt(1, 60, 40, [&](juce::Graphics& g) {
            lnf.drawRotarySlider(g, 0, 0, 60, 40, 0.5f, startAngle, endAngle, slider);
        });
        // Nine o'clock lies about 0.19 along the travel, before the value 0.5, and three o'clock
        // about 0.81, after it. One probe therefore hits the value arc and the other the bare
        // track.
        const auto left = img.getPixelAt(juce::roundToInt(30 - 17.2f), 20);  // inside the value arc
        const auto right = img.getPixelAt(juce::roundToInt(30 + 17.2f), 20); // track only
        EXPECT_EQ(looksAmber(left), !unlit) << left.toString();
        EXPECT_FALSE(looksAmber(right)) << right.toString();
        if (unlit)
        {
            // The amber check alone would also pass if no arc were drawn, since a transparent
            // pixel has no red. This pins the unlit arc to its own dark colour.
            EXPECT_NEAR(left.getRed(), 0x3a, 8);
        }
    }
}

// The layered knob's pointer stands where the value says: found as the pixels of each picture
// that differ from both others, inside the knob's body, their centroid's direction from the
// pivot is the angle of 0, 0.5 and 1 on the rotary travel, at 1x and 2x.
TEST(LookAndFeel, LayeredKnobPointerFollowsItsValue)
{
    VirnLookAndFeel lnf;
    juce::Slider slider;
    for (const auto& [key, value] : { std::pair<const char*, juce::var> { "style", "arc" },
                                      { "sprite", true },
                                      { "knurl", true },
                                      { "skirt", 34 } })
        slider.getProperties().set(key, value);
    slider.setBounds(0, 0, 100, 100);
    for (const float scale : { 1.0f, 2.0f })
    {
        juce::Image pictures[3];
        const float positions[3] = { 0.0f, 0.5f, 1.0f };
        for (int i = 0; i < 3; ++i)
            pictures[i] = paintAt(scale, 100, 100, [&](juce::Graphics& g) {
                lnf.drawRotarySlider(g, 0, 0, 100, 100, positions[i], startAngle, endAngle, slider);
            });
        // Both thresholds ignore small differences such as those of antialiased edges, so that
        // they don't pull the centroid away from the pointer.
        const auto differs = [](juce::Colour a, juce::Colour b) {
            return std::abs(a.getBrightness() - b.getBrightness()) > 0.15f
                   || std::abs(a.getAlpha() - b.getAlpha()) > 40;
        };
        for (int i = 0; i < 3; ++i)
        {
            double sx = 0.0, sy = 0.0;
            int count = 0;
            const auto& mine = pictures[i];
            const auto& a = pictures[(i + 1) % 3];
            const auto& b = pictures[(i + 2) % 3];
            for (int y = 0; y < mine.getHeight(); ++y)
                for (int x = 0; x < mine.getWidth(); ++x)
                {
                    // Measures from the pixel's centre, in logical units relative to the pivot
                    // (50, 50), so the radius limit is the same at both scales.
                    const double dx = (x + 0.5) / scale - 50.0, dy = (y + 0.5) / scale - 50.0;
                    if (dx * dx + dy * dy > 30.0 * 30.0)
                        continue; // the value ring lies outside the body
                    const auto c = mine.getPixelAt(x, y);
                    // A pixel under another picture's pointer differs from that picture only, so
                    // requiring both differences leaves just this picture's pointer.
                    if (differs(c, a.getPixelAt(x, y)) && differs(c, b.getPixelAt(x, y)))
                    {
                        sx += dx;
                        sy += dy;
                        ++count;
                    }
                }
            // Has to stop the test here, because the centroid below divides by count and a handful
            // of stray pixels would give a meaningless direction.
            ASSERT_GT(count, 20) << "no pointer at " << positions[i] << " scale " << scale;
            const double expected = startAngle + positions[i] * (endAngle - startAngle);
            const double found = std::atan2(sx / count, -sy / count);
            // atan2 returns at most half a turn either way while the expected angle runs up to
            // 8.8488. Position 1 is found near 2.5656, a full turn less, and the remainder brings
            // that difference back to about 0.
            const double error = std::remainder(found - expected, 2.0 * juce::MathConstants<double>::pi);
            EXPECT_LT(std::abs(error), juce::degreesToRadians(6.0))
                << "at " << positions[i] << " scale " << scale << ": " << juce::radiansToDegrees(found) << " deg";
        }
    }
}

TEST(LookAndFeel, ButtonAndToggleLooks)
{
    VirnLookAndFeel lnf;
    juce::TextButton invisible("HIDDEN");
    invisible.getProperties().set("invisible", true);
    invisible.setSize(80, 30);
    invisible.setLookAndFeel(&lnf);
    const auto hidden = invisible.createComponentSnapshot(invisible.getLocalBounds());
    // An invisible button must leave every pixel untouched, its caption included; the first
    // painted pixel ends the test.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(hidden.getPixelAt(x, y).getAlpha(), 0);

    juce::TextButton button("PHASE B");
    button.getProperties().set("glow", true);
    button.setClickingTogglesState(true);
    button.setSize(100, 30);
    button.setLookAndFeel(&lnf);
    for (float scale : { 1.0f, 2.0f })
    {
        button.setToggleState(true, juce::dontSendNotification);
        const auto on = button.createComponentSnapshot(button.getLocalBounds(), true, scale);
        button.setToggleState(false, juce::dontSendNotification);
        const auto off = button.createComponentSnapshot(button.getLocalBounds(), true, scale);
        // The LED centre (14.5, 15) carries the two bright dots when on.
        const auto ledOn = on.getPixelAt(juce::roundToInt(14.5f * scale), juce::roundToInt(15 * scale));
        const auto ledOff = off.getPixelAt(juce::roundToInt(14.5f * scale), juce::roundToInt(15 * scale));
        EXPECT_GT(ledOn.getBrightness(), 0.9f) << ledOn.toString();
        EXPECT_LT(ledOff.getBrightness(), 0.6f) << ledOff.toString();
    }
    // The buttons only refer to the look and don't own it, so they let go of it while it still
    // exists.
    invisible.setLookAndFeel(nullptr);
    button.setLookAndFeel(nullptr);
}

TEST(LookAndFeel, MicrophoneMenuItemsAreTallerAndMatchExactly)
{
    VirnLookAndFeel lnf;
    struct Case
    {
        const char* text;
        int voice;
    };
    // The whole text must match, case and trailing space included. "CONDENSER" and "CONDENSER 414"
    // are different voices, so comparing only the beginning would mix them up; -1 means no
    // microphone.
    for (const auto& c : { Case { "CONDENSER", 7 }, Case { "CONDENSER 414", 3 }, Case { "DYN", 2 },
                           Case { "condenser", -1 }, Case { "DYN ", -1 } })
        EXPECT_EQ(virn::ui::micVoiceIndex(c.text), c.voice) << c.text;
    int w = 0, h = 0;
    lnf.getIdealPopupMenuItemSize("RIBBON 121", false, 24, w, h);
    EXPECT_EQ(h, 44);
    int w2 = 0, h2 = 0;
    // One digit away from a known name, so the item must not get the taller row.
    lnf.getIdealPopupMenuItemSize("RIBBON 122", false, 24, w2, h2);
    EXPECT_NE(h2, 44);
}

} // namespace
