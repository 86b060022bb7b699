// What the pages print keeps clear of what sits beside it: the CABINET page's hints of the view
// tabs and its IR lines of the plate's screws, the side view's mics on their scale, the AMP
// page's rotary label of its plate's screw, the input set-up panel's "OR" of the cards and the
// list and its search lens over the field, and the header strip without screws of its own.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "tests/ui/EditorTestSupport.h"
#include "tests/ui/PageTestSupport.h"
#include "tests/ui/PanelShots.h"
#include "ui/editor/PageBase.h"
#include "ui/look/AssetImages.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/cab/CabGeometry.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/panels/InterfaceSetupPanel.h"

namespace
{
using namespace virn;
using namespace virn::ui;

bool clearOfScrews(juce::Rectangle<float> text, juce::Rectangle<float> plate)
{
    for (const auto& screw : plateScrews(plate))
        if (screw.intersects(text))
            return false;
    return true;
}

float textWidth(const juce::String& text, float height)
{
    return juce::Font(height, juce::Font::bold).getStringWidthFloat(text);
}

TEST(LayoutClearance, CabinetHintsAndIrLines)
{
    VirnProcessor p(false);
    test::RecordingServices services;
    CabPage page(p.editorModel(), services);
    for (auto* tab : { page.micDistanceTab, page.irEqTab, page.dualCabTab })
    {
        ASSERT_NE(tab, nullptr);
        EXPECT_FALSE(CabPage::distanceHintArea().intersects(tab->getBounds())) << tab->getButtonText();
        EXPECT_FALSE(CabPage::irEqHintArea().intersects(tab->getBounds())) << tab->getButtonText();
    }
    for (const auto& hint : { CabPage::distanceHintArea(), CabPage::irEqHintArea() })
        EXPECT_TRUE(clearOfScrews(hint.toFloat(), CabPage::leftViewPlate()));
    for (int mic = 0; mic < 2; ++mic)
    {
        const auto line = CabPage::irSpeakerLineArea(mic).toFloat();
        EXPECT_TRUE(CabPage::micStripPlate(mic).contains(line)) << mic;
        EXPECT_TRUE(clearOfScrews(line, CabPage::micStripPlate(mic))) << "mic " << mic << " IR line under a screw";
        EXPECT_LE(textWidth("UNKNOWN: speaker swap off, set IR SPK", 9.0f), line.getWidth());
    }
}

// The leftmost pixel of a mic's chrome head on its axis row near a page x (the other mic's
// stand may cross the row further off).
int headFront(const juce::Image& image, float scale, float row, float near)
{
    const int y = juce::roundToInt(row * scale);
    for (int x = juce::roundToInt((near - 24.0f) * scale); x < juce::roundToInt((near + 24.0f) * scale); ++x)
        if (const auto c = image.getPixelAt(x, y); c.getBrightness() > 0.45f && c.getSaturation() < 0.25f)
            return x;
    return -1;
}

TEST(LayoutClearance, SideViewMicsStandOnTheirMarks)
{
    test::ProgramLook look;
    VirnProcessor p(false);
    test::RecordingServices services;
    CabPage page(p.editorModel(), services);
    page.setBounds(0, 0, PageBase::designWidth, PageBase::designHeight);
    test::setPlain(p, "mic1On", 1.0f);
    test::setPlain(p, "mic2On", 1.0f);
    const struct
    {
        float mic1, mic2;
    } cases[] = { { 1.0f, 6.0f }, { 4.0f, 0.5f } };
    for (const auto& c : cases)
    {
        test::setPlain(p, "mic1Dist", c.mic1);
        test::setPlain(p, "mic2Dist", c.mic2);
        page.refreshFromState();
        page.distMarkerShown[0] = page.distMarkerShown[1] = -1.0f;
        for (const float scale : { 1.0f, 2.0f })
        {
            const auto image = test::renderPage(page, scale);
            for (int mic = 0; mic < 2; ++mic)
            {
                auto* dist = p.parameters.getParameter(mic == 0 ? "mic1Dist" : "mic2Dist");
                const float inches = mic == 0 ? c.mic1 : c.mic2;
                // Where the scale under the view prints that distance.
                const float mark = 126.0f + 362.0f * dist->convertTo0to1(inches);
                const int front = headFront(image, scale, mic == 0 ? 560.0f : 586.0f, mark);
                EXPECT_NEAR(float(front) / scale, mark, 3.0f)
                    << "mic " << mic + 1 << " at " << inches << " in, scale " << scale;
            }
        }
    }
}

TEST(LayoutClearance, RotaryBalanceLabelFitsBesideTheScrew)
{
    const auto label = AmpPage::hornDrumLabelArea().toFloat();
    EXPECT_TRUE(AmpPage::modePlateArea().contains(label));
    EXPECT_TRUE(clearOfScrews(label, AmpPage::modePlateArea()));
    EXPECT_LE(textWidth(AmpPage::hornDrumLabel, AmpPage::hornDrumLabelHeight), label.getWidth()) << "clipped";
}

TEST(LayoutClearance, InputSetupOrAndSearchLens)
{
    VirnProcessor p(false);
    InterfaceSetupPanel panel(p.editorModel());
    const auto orArea = InterfaceSetupPanel::orLabelArea();
    EXPECT_FALSE(orArea.intersects(panel.interfaceList.getBounds().toFloat())) << "the list and its scrollbar";
    for (int card = 0; card < 2; ++card)
        EXPECT_FALSE(orArea.intersects(InterfaceSetupPanel::optionCardArea(card))) << card;
    for (const char* letter : { "O", "R" })
        EXPECT_LE(textWidth(letter, 8.0f), orArea.getWidth());

    // The lens is seen on the field, not hidden under it.
    const auto field = panel.searchField.getBounds().toFloat();
    const juce::Rectangle<float> lens(field.getX() + 6.0f, field.getCentreY() - 7.0f, 14.0f, 14.0f);
    for (const float scale : { 1.0f, 2.0f })
    {
        const auto image = test::paintAt(panel, scale);
        EXPECT_GT(test::countPixels(image, lens, scale, [](juce::Colour c) { return c.getBrightness() > 0.3f; }),
                  int(6.0f * scale))
            << "scale " << scale;
    }
}

// The header's strip picture carries no screws: the header draws its own clear of the VIRN
// mark and its version label.
TEST(LayoutClearance, HeaderStripCarriesNoScrews)
{
    const auto& strip = getAssetImage("strip");
    ASSERT_TRUE(strip.isValid());
    const auto block = [&](int x0, int y0) {
        double sum = 0.0;
        for (int y = y0; y < y0 + 8; ++y)
            for (int x = x0; x < x0 + 8; ++x)
                sum += strip.getPixelAt(x, y).getBrightness();
        return sum / 64.0;
    };
    for (const int y : { 16, strip.getHeight() - 26 })
        for (const int x : { 16, strip.getWidth() - 24 })
            EXPECT_NEAR(block(x, y), block(x + 48 * (x < 100 ? 1 : -1), y), 0.06) << x << ", " << y;
}

} // namespace
