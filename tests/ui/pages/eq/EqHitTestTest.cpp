// Where the EQ page's painted elements lie and what a point hits; the hover help built on them.
#include <gtest/gtest.h>

#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/EqHelpTexts.h"

namespace
{
using namespace virn;
using namespace virn::ui;
using test::setPlain;

// Each row compares one point lookup with the band, column, row or flag it must give, many of them
// right on an edge or a fraction of a pixel beside it. A miss is -1, and where two bands are
// equally near, the lower one wins. The hover test further down meets some of the same edges
// again, there as a text or an empty string.
TEST(EqHitTest, EdgeTable)
{
    struct Case
    {
        const char* what;
        int got, expected;
    };
    const float atZero[10] = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    float freqs[10];
    for (int b = 0; b < 10; ++b)
        freqs[b] = TenEqModel::fixedCentres[b];
    const juce::Point<float> dot3(eqgeo::graphX(400), eqgeo::graphY(0));
    // The other eight bands are parked at 20 kHz, at the far end of the graph, so near the left
    // edge only bands 0 and 1 can be hit.
    float twoNear[10] = { 20, 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000, 20000 };
    twoNear[1] = 20; // bands 0 and 1 on the same spot
    // Left and top edges belong to a box, right and bottom edges do not: the card strip takes y
    // 474 but not 538, the power box x 98 but not 176. The dot radius is strict too, so 25.9 px
    // hits and 26 misses. The strip lookup has no such radius: x 1184 still gives band 9.
    const Case cases[] = {
        { "card 0 right edge lies in the gap", eqgeo::cardColumnAt({ 202.4f, 500 }), -1 },
        { "just past 207.2 is card 1", eqgeo::cardColumnAt({ 207.21f, 500 }), 1 },
        { "card strip bottom edge", eqgeo::cardColumnAt({ 150, 538 }), -1 },
        { "card strip top edge", eqgeo::cardColumnAt({ 150, 474 }), 0 },
        { "fader 0 left edge", eqgeo::faderColumnAt({ 104.4f, 400 }), 0 },
        { "fader 0 right edge", eqgeo::faderColumnAt({ 196.4f, 400 }), -1 },
        { "fader bottom edge", eqgeo::faderColumnAt({ 150.4f, 528 }), -1 },
        { "dot exactly 26 px away", eqgeo::dotAt(freqs, atZero, dot3.translated(26, 0)), -1 },
        { "dot 25.9 px away", eqgeo::dotAt(freqs, atZero, dot3.translated(0, 25.9f)), 3 },
        { "equally near dots: the lower band", eqgeo::dotAt(twoNear, atZero, { 96 + 10, 347 }), 0 },
        { "band below 20 Hz hit at the left edge", eqgeo::dotAt(twoNear, atZero, { 97, 347 }), 0 },
        { "outside the graph no dot", eqgeo::dotAt(freqs, atZero, { eqgeo::graphX(400), 466 }), -1 },
        { "strip between two markers: lower", eqgeo::stripMarkerAt(0.5f * (eqgeo::graphX(80) + eqgeo::graphX(120))),
          0 },
        { "strip far right: nearest", eqgeo::stripMarkerAt(1184), 9 },
        { "9-band y 211.6 outside", eqgeo::graphicBandAt({ 366.5f, 211.6f }), -1 },
        { "9-band y 457.6 outside", eqgeo::graphicBandAt({ 366.5f, 457.6f }), -1 },
        { "9-band x + 24 outside", eqgeo::graphicBandAt({ 366.5f + 24, 300 }), -1 },
        { "9-band x + 23.9 inside", eqgeo::graphicBandAt({ 366.5f + 23.9f, 300 }), 0 },
        { "9-band last band", eqgeo::graphicBandAt({ 879.5f, 300 }), 8 },
        { "power box right edge", eqgeo::holds(eqgeo::tenPowerBox, { 176, 190 }) ? 1 : 0, 0 },
        { "power box left edge", eqgeo::holds(eqgeo::tenPowerBox, { 98, 174 }) ? 1 : 0, 1 },
        { "card row 508 is frequency", static_cast<int>(eqgeo::cardRowAt(508)),
          static_cast<int>(eqgeo::CardRow::frequency) },
        { "card row 509 is gain", static_cast<int>(eqgeo::cardRowAt(509)), static_cast<int>(eqgeo::CardRow::gain) },
        { "card row 535 is none", static_cast<int>(eqgeo::cardRowAt(535)), static_cast<int>(eqgeo::CardRow::none) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.what;
    // The value fits a log axis with 20 Hz at x 96 and 20 kHz at x 1184: 96 + 1088 * log(80 / 20)
    // / log(1000) = 314.35.
    EXPECT_NEAR(eqgeo::graphX(80), 314.3f, 0.05f);
    EXPECT_NEAR(eqgeo::graphFrequency(eqgeo::graphX(1234)), 1234.0f, 0.5f);
    EXPECT_NEAR(eqgeo::graphY(18), 347.0f - 113.0f, 1e-4f);
}

TEST(EqHoverHelp, TextsUnderThePointer)
{
    test::FakeChain chain;
    test::RecordingServices services;
    ui::EqPage page(chain.editorModel(), services);

    const auto honk = page.helpTextAt({ 623.5f, 300 });
    EXPECT_TRUE(honk.startsWith("1 kHz: mids (honk / punch)")) << honk;
    EXPECT_TRUE(honk.endsWith("\nDrag up to boost, down to cut (+/-12 dB). Double-click = 0 dB."));
    // The help ends where the hit area does, 24 px beside the band's centre.
    EXPECT_TRUE(page.helpTextAt({ 623.5f + 24, 300 }).isEmpty());
    EXPECT_TRUE(page.helpTextAt({ 623.5f, 211.6f }).isEmpty());
    // The two top bands share one description; only the frequency before the colon differs.
    EXPECT_EQ(graphicBandHelpText(8).fromFirstOccurrenceOf(": ", false, false),
              graphicBandHelpText(7).fromFirstOccurrenceOf(": ", false, false));

    setPlain(chain, "teqOn", 1.0f);
    // The page was built with the TEN EQ off and so shows the 9-band view; help is given for the
    // shown view, hence the explicit switch.
    page.selectEqView(true);
    const auto cut = page.helpTextAt({ eqgeo::columnCentre(5), 400 });
    EXPECT_TRUE(cut.startsWith("CUT 1.6 kHz: upper mids (cut)")) << cut;
    EXPECT_TRUE(cut.endsWith("\nDrag the fader up to boost, down to cut. Double-click = 0 dB."));
    EXPECT_TRUE(page.helpTextAt(eqgeo::tenHpfBox.getCentre()).contains("(great for high gain). Click: on / off."));

    setPlain(chain, "teqMode", 1.0f);
    const float card3 = eqgeo::columnCentre(3);
    EXPECT_EQ(page.helpTextAt({ card3, 500 }), "Drag to set frequency. Click to type.");
    // 508 is the last y tested as the frequency row; 509 already counts as gain.
    EXPECT_EQ(page.helpTextAt({ card3, 508 }), "Drag to set frequency. Click to type.");
    EXPECT_EQ(page.helpTextAt({ card3, 515 }), "Drag to set gain. Click to type.");
    EXPECT_EQ(page.helpTextAt({ card3, 528 }), "Drag to set Q. Or scroll / pinch on the band dot.");
    // Parameter names count bands from 1 and columns from 0, so teqDyn4 belongs to column 3.
    setPlain(chain, "teqDyn4", 1.0f);
    EXPECT_TRUE(page.helpTextAt({ card3, 528 }).isEmpty()) << "a dynamic band's row holds its threshold";
    EXPECT_TRUE(page.helpTextAt({ eqgeo::columnCentre(0), 528 }).isEmpty()) << "the low shelf has no Q";
    setPlain(chain, "teqShelfLo", 0.0f);
    EXPECT_EQ(page.helpTextAt({ eqgeo::columnCentre(0), 528 }), "Drag to set Q. Or scroll / pinch on the band dot.");

    // The dot follows the parameter, and the text names the live frequency instead of the band's
    // fixed 1.6 kHz.
    setPlain(chain, "teqF6", 2000.0f);
    const auto moved = page.helpTextAt({ eqgeo::graphX(2000), eqgeo::graphY(0) });
    EXPECT_TRUE(moved.startsWith("CUT 2 kHz: upper mids (cut)")) << moved;
    EXPECT_TRUE(moved.endsWith("Scroll or pinch = width (Q)."));
    // The unit is chosen before rounding: 999.6 is below 1000, so it stays in Hz and then prints
    // as 1000.
    EXPECT_TRUE(tenBandHelpText("X", 999.6f, true).startsWith("X 1000 Hz: mids (honk"));
    EXPECT_TRUE(tenBandHelpText("X", 9000, false).startsWith("X 9 kHz: air"));
}

} // namespace
