// The PRE FX board painted headless: pixels probed where the board draws state (lit rings,
// the OTA label, the add tile, printed captions, the lift), at scale 1 and under a 2x transform,
// the lamp rules on their own, and a screenshot of the page written into the build folder.
#include <gtest/gtest.h>

#include "tests/ui/FakeChain.h"
#include "tests/ui/PageTestSupport.h"

#include "tests/ui/EditorTestSupport.h"
#include "ui/look/PrintedText.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/pages/prefx/PedalLamps.h"
#include "ui/pages/prefx/PreFxPage.h"

namespace
{
using namespace virn;

using QuietServices = test::RecordingServices; // answers nothing, records what is asked

// White and grey fail on blue and deep orange fails on green, which must lie between 131 and 199.
// Amber at half strength over black fails too, since its red drops to about half and misses 200.
bool isAmber(juce::Colour c)
{
    return c.getRed() > 200 && c.getGreen() > 130 && c.getGreen() < 200 && c.getBlue() < 110;
}

TEST(PreFxPaint, LampRules)
{
    // The second argument dims the lamp as it grows, but 10 still leaves 0.6 and a negative value
    // stays at full brightness.
    EXPECT_FLOAT_EQ(ui::neutronLampBrightness(true, 10.0f), 0.6f);
    EXPECT_FLOAT_EQ(ui::neutronLampBrightness(true, 2.0f), 0.875f);
    EXPECT_FLOAT_EQ(ui::neutronLampBrightness(true, -3.0f), 1.0f);
    EXPECT_FLOAT_EQ(ui::neutronLampBrightness(false, 0.0f), 0.0f);
    // This one runs the other way: off gives a fully opaque patch. While on, -1 gives the same 0.3
    // as 0, so values below zero add nothing.
    EXPECT_FLOAT_EQ(ui::crescentPatchOpacity(true, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ(ui::crescentPatchOpacity(true, 0.0f), 0.3f);
    EXPECT_FLOAT_EQ(ui::crescentPatchOpacity(true, -1.0f), 0.3f);
    EXPECT_FLOAT_EQ(ui::crescentPatchOpacity(false, 0.5f), 1.0f);

    // The lamp function updates this through a reference, so the calls below depend on each other
    // and must stay in this order.
    float peak = 0.0f;
    EXPECT_FLOAT_EQ(ui::cepheidLampBrightness(true, 0.0f, 0.5f, peak), 0.6f) << "never dark while on";
    EXPECT_FLOAT_EQ(ui::cepheidLampBrightness(true, 0.8f, 0.0f, peak), 1.0f);
    EXPECT_FLOAT_EQ(peak, 0.8f);
    // The level is below the held peak, so the peak decays to 0.8 * 0.985 = 0.788 first, and the
    // lamp then shows 0.6 + 0.4 * 0.4 / 0.788, about 0.803.
    const float next = ui::cepheidLampBrightness(true, 0.4f, 0.0f, peak);
    EXPECT_FLOAT_EQ(peak, 0.8f * 0.985f) << "the peak decays per frame";
    EXPECT_NEAR(next, 0.6f + 0.4f * 0.4f / (0.8f * 0.985f), 1e-6f);
    EXPECT_FLOAT_EQ(ui::cepheidLampBrightness(false, 0.9f, 1.0f, peak), 0.0f);
    EXPECT_FLOAT_EQ(peak, 0.0f) << "bypass resets the peak";
}

TEST(PreFxPaint, LabelsFitBetweenTheKnobs)
{
    const auto roomy = ui::fitKnobLabels({ "RATE", "MIX" }, 200.0f);
    EXPECT_FLOAT_EQ(roomy.height, 11.5f);
    EXPECT_FLOAT_EQ(roomy.kerning, 0.03f);
    // The caption cannot fit in 20 units, so both values stop at their floors instead of shrinking
    // until it does.
    const auto tight = ui::fitKnobLabels({ "A VERY LONG CAPTION INDEED" }, 20.0f);
    EXPECT_FLOAT_EQ(tight.height, 9.5f) << "never below 9.5";
    EXPECT_FLOAT_EQ(tight.kerning, -0.02f) << "letter spacing goes first, to -0.02";
    // Measuring the caption first and offering one unit less keeps this case just too wide
    // whatever the font's metrics are.
    const float width = ui::widestLabelWidth({ "INTENSITY" }, 11.5f, 0.03f);
    const auto fitted = ui::fitKnobLabels({ "INTENSITY" }, width - 1.0f);
    EXPECT_LT(fitted.kerning, 0.03f);
    EXPECT_FLOAT_EQ(fitted.height, 11.5f) << "a little too wide: only the spacing tightens";
}

TEST(PreFxPaint, BoardShowsItsStateAtBothScales)
{
    test::ProgramLook look;
    test::FakeChain chain;
    QuietServices services;
    ui::PreFxPage page(chain.editorModel(), services);
    page.setVisible(true);
    test::setPlain(chain, "cpOn", 1.0f);
    test::setPlain(chain, "cpDeep", 1.0f);
    test::setPlain(chain, "ncClassic", 1.0f);
    // The parameters are set before the poll and the poll comes before rendering, so the page has
    // taken in the new state when it is painted.
    page.pollState();

    const auto cepheid = page.board.upperFace(6);
    const juce::Point<float> ring(cepheid.getX() + 128.4f, 186.6f);
    const juce::Rectangle<float> ota(page.board.upperFace(1).getX() + 24.8f, 178, 32, 14);
    const auto caption = juce::Rectangle<float>(20, 84, 50, 14); // under HORIZON's THRESH knob
    page.board.lowerScroll = 10000.0f;                           // the add tile at the row's end, scrolled into view
    // 10000 overshoots on purpose; the clamp brings it back to the row's real end, and the row is
    // laid out again before the tile's rectangle is read.
    page.board.lowerScroll = page.board.clampedScroll();
    page.relayoutLowerRow();
    const auto tile = page.board.elementRect(0).reduced(6.0f);
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = test::renderPage(page, scale);
        // A 4 by 4 box from 7.5 to 11.5 units right of the ring's centre, so it meets the ring's
        // edge and not its middle.
        const auto ringEdge = juce::Rectangle<float>(ring.x + 7.5f, ring.y - 2, 4, 4);
        EXPECT_GT(test::countPixels(image, ringEdge, scale, isAmber), 0) << "DEEP's lit ring at scale " << scale;
        EXPECT_GT(test::countPixels(image, ota, scale, isAmber), 0) << "OTA printed amber at scale " << scale;
        const auto plus = juce::Rectangle<float>(2, 20).withCentre(tile.getCentre());
        // Only the plus's upright is counted, by exact colour. Its box holds 40 pixels at scale 1
        // and 160 at scale 2, so at least 32 and 128 must match, which leaves room for softened
        // edges.
        EXPECT_GE(test::countPixels(image, plus, scale, [](juce::Colour c) { return c == juce::Colour(0xffcfcfd6); }),
                  juce::roundToInt(0.8f * 2 * scale * 20 * scale))
            << "the add tile's plus at scale " << scale;
        EXPECT_GT(test::countPixels(image, caption, scale, [](juce::Colour c) { return c.getBrightness() > 0.85f; }), 4)
            << "THRESH printed at scale " << scale;
    }

    // cpOn stays on, so a missing ring here is due to DEEP alone and not to the whole pedal being
    // off.
    test::setPlain(chain, "cpDeep", 0.0f);
    test::setPlain(chain, "ncClassic", 0.0f);
    page.pollState();
    const auto image = test::renderPage(page, 1.0f);
    EXPECT_EQ(test::countPixels(image, juce::Rectangle<float>(ring.x + 7.5f, ring.y - 2, 4, 4), 1.0f, isAmber), 0)
        << "no ring while DEEP is off";
    EXPECT_EQ(test::countPixels(image, ota, 1.0f, isAmber), 0);
}

TEST(PreFxPaint, ALiftedPedalFloatsRaisedAndOutlined)
{
    test::ProgramLook look;
    test::FakeChain chain;
    QuietServices services;
    ui::PreFxPage page(chain.editorModel(), services);
    page.setVisible(true);
    page.beginLift(2, { 450.0f, 150.0f });
    // Set by hand so that the pedal is painted fully raised without waiting for time to pass.
    page.liftAmount = 1.0f;
    ASSERT_TRUE(page.liftSnapshot.isValid());
    const auto image = test::renderPage(page, 1.0f);
    // Grown 5 % about its centre: its amber outline stands outside the body's left edge.
    const float x = page.board.pedalSlotX(2);
    // Looser than isAmber: red over 60 and well above blue is enough, so a faint or blended
    // outline still counts.
    EXPECT_GT(test::countPixels(image, { x - 6, 100, 6, 100 }, 1.0f,
                                [](juce::Colour c) { return c.getRed() > c.getBlue() + 30 && c.getRed() > 60; }),
              10);
    // Escape must move liftState to 2 within the key press itself, with no poll in between.
    page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_EQ(page.liftState, 2);
}

TEST(PreFxPaint, ScreenshotOfThePage)
{
    test::ProgramLook look;
    test::FakeChain chain;
    QuietServices services;
    ui::PreFxPage page(chain.editorModel(), services);
    page.setVisible(true);
    test::setPlain(chain, "hzOn", 1.0f);
    test::setPlain(chain, "orOn", 1.0f);
    test::setPlain(chain, "syOn", 1.0f);
    page.pollState();
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = test::renderPage(page, scale);
        const auto file =
            juce::File(VIRN_BINARY_DIR).getChildFile(scale == 1.0f ? "prefx-page.png" : "prefx-page-2x.png");
        // A JUCE file stream opened on an existing file writes after its old content, so the image
        // of an earlier run has to go first.
        file.deleteFile();
        {
            // The inner scope closes the stream, which flushes it, before the file's size is read
            // below.
            juce::FileOutputStream out(file);
            ASSERT_TRUE(out.openedOk());
            juce::PNGImageFormat png;
            ASSERT_TRUE(png.writeImageToStream(image, out));
        }
        // Only the size is checked, as a sign that something was written; how the page looks is
        // left to the eye.
        EXPECT_GT(file.getSize(), 10000);
    }
}

} // namespace
