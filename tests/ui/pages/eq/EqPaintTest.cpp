// The EQ page painted headless: the TEN curve computed from the audio path's sections (flat at
// zero gain, peaking at its band), pixels of both views at scale 1 and under a 2x transform, the
// TEN key's lamp, and a screenshot of every view written into the build folder.
#include <gtest/gtest.h>

#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/EqCurves.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/TenKey.h"

#include <cmath>

namespace
{
using namespace virn;
using test::setPlain;

bool amberish(juce::Colour c) { return c.getRed() > 190 && c.getGreen() > 110 && c.getBlue() < 150; }

// Any pixel of a small square around a design point that passes the test.
bool near(const juce::Image& image, float scale, float x, float y, bool (*test)(juce::Colour), int r = 1)
{
    const int cx = static_cast<int>(x * scale), cy = static_cast<int>(y * scale);
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            if (test(image.getPixelAt(cx + dx, cy + dy)))
                return true;
    return false;
}

TEST(TenCurve, FlatAtZeroGainAndPeakingAtItsBand)
{
    for (const bool parametric : { false, true })
    {
        TenEqModel model;
        model.parametric = parametric;
        for (float f : { 20.0f, 80.0f, 440.0f, 1000.0f, 5000.0f, 19000.0f })
            EXPECT_NEAR(ui::tenResponseDb(model, f), 0.0f, 0.01f) << f << " " << parametric;
    }
    TenEqModel model;
    model.parametric = true;
    model.bands[4].frequency = 1000.0f;
    model.bands[4].gain = 9.0f;
    EXPECT_NEAR(ui::tenResponseDb(model, 1000.0f), 9.0f, 0.05f);
    for (float f : { 500.0f, 700.0f, 1400.0f, 2000.0f })
        EXPECT_LT(ui::tenResponseDb(model, f), ui::tenResponseDb(model, 1000.0f)) << f;
    // An octave away a Q 1 bell keeps a share of its gain that the analogue prototype gives:
    // |H| at w = 2 with A^2 = gain: sqrt(((1 - 4)^2 + (2A)^2) / ((1 - 4)^2 + (2 / A)^2)).
    const double A = std::pow(10.0, 9.0 / 40.0);
    const double octave = 10.0 * std::log10((9.0 + 4.0 * A * A) / (9.0 + 4.0 / (A * A)));
    EXPECT_NEAR(ui::tenResponseDb(model, 2000.0f), octave, 0.3);

    // GRAPHIC mode: fixed centres; the pass filters pull the ends down.
    TenEqModel graphic;
    graphic.bands[9].gain = -6.0f;
    EXPECT_NEAR(ui::tenResponseDb(graphic, 10000.0f), -6.0f, 0.1f);
    graphic.highPassOn = true;
    graphic.highPassFrequency = 200.0f;
    EXPECT_NEAR(ui::tenResponseDb(graphic, 200.0f), -3.0f, 0.2f);
    EXPECT_LT(ui::tenResponseDb(graphic, 50.0f), -20.0f);
}

TEST(GraphicCurve, FlatLineAndCutSkirts)
{
    const float flat[9] = {};
    EXPECT_EQ(ui::graphicCurveY(ui::graphicCurveLevel(flat, 20, 20000, 1000)), 190.0f);
    EXPECT_EQ(ui::graphicCurveLevel(flat, 21, 19900, 20), 0.0f) << "21 Hz and 19900 Hz draw no cut";
    EXPECT_EQ(ui::graphicCurveY(-14.0f), 212.0f);
    EXPECT_EQ(ui::graphicCurveY(-30.0f), 212.0f);
    EXPECT_EQ(ui::graphicCurveY(20.0f), 168.0f);
    const float boost[9] = { 0, 0, 0, 0, 12, 0, 0, 0, 0 };
    EXPECT_NEAR(ui::graphicCurveLevel(boost, 20, 20000, 1000), 12.0f, 1e-4f);
    EXPECT_NEAR(ui::graphicCurveLevel(flat, 100, 20000, 100), -3.0f, 1e-4f) << "3 dB at the corner";
}

struct EqPaint : ::testing::Test
{
    VirnProcessor processor { false };
    VirnEditor editor { processor };
    ui::EqPage* page = nullptr;

    void SetUp() override
    {
        editor.setSize(1280, 840);
        editor.selectPage(3);
        page = dynamic_cast<ui::EqPage*>(editor.pages[3]);
        ASSERT_NE(page, nullptr);
    }
    juce::Image paint(float scale)
    {
        page->pollState();
        return page->createComponentSnapshot(page->getLocalBounds(), true, scale);
    }
    void screenshot(const char* name)
    {
        page->pollState();
        const auto image = editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f);
        ASSERT_TRUE(test::writeBuildPicture(image, juce::String("ui-eq-") + name + ".png"));
    }
};

TEST_F(EqPaint, NineBandFaceDrawsItsCurveAndKey)
{
    setPlain(processor, "eqOn", 1.0f);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = paint(scale);
        EXPECT_TRUE(near(image, scale, 600, 190, amberish)) << "the flat curve at y 190, scale " << scale;
        EXPECT_FALSE(near(image, scale, 600, 175, amberish, 0)) << scale;
        EXPECT_TRUE(near(image, scale, 994, 474, amberish, 1)) << "the ON lamp";
    }
    setPlain(processor, "eq5", 12.0f);
    const auto image = paint(1.0f);
    const float x = 350.0f + 560.0f * std::log(1000.0f / 20.0f) / std::log(1000.0f);
    EXPECT_FALSE(near(image, 1.0f, x, 190, amberish, 0)) << "the curve has left the 0 dB line at 1 kHz";
    EXPECT_TRUE(near(image, 1.0f, x, 190.0f - 44.0f * 12.0f / 28.0f, amberish, 2)) << "and peaks 12 dB up";
    screenshot("9band");
}

TEST_F(EqPaint, TenPanelCurveFlatThenPeakingInBothModes)
{
    setPlain(processor, "teqOn", 1.0f);
    page->selectEqView(true);
    // GRAPHIC: the strip's 0 dB line is y 271, 37 px for 15 dB.
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = paint(scale);
        EXPECT_TRUE(near(image, scale, 300, 271, amberish)) << scale;
        EXPECT_FALSE(near(image, scale, 300, 250, amberish, 0)) << scale;
    }
    setPlain(processor, "teqG5", 12.0f);
    {
        const auto image = paint(1.0f);
        const float x = ui::eqgeo::graphX(800.0f);
        EXPECT_TRUE(near(image, 1.0f, x, 271.0f - 12.0f * 37.0f / 15.0f, amberish, 2)) << "the peak at its band";
        EXPECT_FALSE(near(image, 1.0f, x, 271, amberish, 0));
    }
    screenshot("ten-graphic");

    // PARAMETRIC: the graph's 0 dB line is y 347, 113 px for 18 dB; the dots ride on the curve.
    setPlain(processor, "teqG5", 0.0f);
    setPlain(processor, "teqMode", 1.0f);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = paint(scale);
        EXPECT_TRUE(near(image, scale, 620, 347, amberish)) << scale;
        EXPECT_FALSE(near(image, scale, 620, 300, amberish, 0)) << scale;
    }
    setPlain(processor, "teqG5", -9.0f);
    page->tenSelectedBand = 4;
    page->tenDragKind = ui::dotMove;
    screenshot("ten-parametric");
    page->tenDragKind = ui::noPress;

    setPlain(processor, "teqOn", 0.0f);
    const auto image = paint(1.0f);
    EXPECT_FALSE(near(image, 1.0f, 620, 347, amberish)) << "off: the curve is grey";
    page->showTenPresetMenu(true);
    ASSERT_TRUE(test::settle(*page));
    screenshot("ten-preset-menu");
}

TEST(TenKey, LampAndPressedLook)
{
    juce::Image image(juce::Image::ARGB, 200, 60, true);
    {
        juce::Graphics g(image);
        ui::drawTenKey(g, { 0, 0, 100, 44 }, "HPF", "120", true, 1, false);
        ui::drawTenKey(g, { 100, 0, 100, 44 }, {}, "POWER", true, 0, true);
    }
    // The lamp sits at k.x + 13 of the key body (area reduced by 2), centred on the sunk body.
    EXPECT_TRUE(amberish(image.getPixelAt(15, 23))) << image.getPixelAt(15, 23).toString();
    const auto dark = image.getPixelAt(115, 23);
    EXPECT_LT(dark.getRed(), 80) << "a dark lamp " << dark.toString();
    juce::Image tiny(juce::Image::ARGB, 10, 10, true);
    {
        juce::Graphics g(tiny);
        ui::drawTenKey(g, { 2, 2, 3, 3 }, "A", "B", false, 1, false);
    }
    SUCCEED() << "a key smaller than its margins draws without fault";
}

} // namespace
