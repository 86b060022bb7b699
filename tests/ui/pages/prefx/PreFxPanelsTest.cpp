// The parts of the PRE FX board without a photograph: the signal-path line read from the orders
// and switches (a table of cases), and the DAVODO panel, the FX LOOP switch and the move overlay
// painted headless, probed at scale 1 and under a 2x transform.
#include <gtest/gtest.h>

#include "tests/ui/PageTestSupport.h"

#include "support/AmpCaptureFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/look/Palette.h"
#include "ui/look/VirnLookAndFeel.h"
#include "ui/pages/prefx/PedalFaceTable.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/pages/prefx/SignalPathLine.h"

namespace
{
using namespace virn;

// Text in full amber (the lit words), as opposed to dimmed amber or grey.
bool isLitAmber(juce::Colour c)
{
    // Amber at half opacity over a dark body has its red roughly halved, so it falls under 200 and
    // counts as not lit.
    return c.getRed() > 200 && c.getGreen() > 130 && c.getGreen() < 200 && c.getBlue() < 110;
}

juce::Colour pixelAt(const juce::Image& image, juce::Point<float> p, float scale)
{
    // The point is in page units; it is scaled and then cut down to the pixel that contains it, so
    // y = 2.5 reads row 2 at scale 1 and row 5 at scale 2.
    return image.getPixelAt(int(p.x * scale), int(p.y * scale));
}

// Colour a over b at an opacity, the way an opaque fill at reduced opacity lands.
juce::Colour over(juce::Colour a, juce::Colour b, float opacity)
{
    auto mix = [opacity](juce::uint8 x, juce::uint8 y) {
        // Each channel is rounded on its own: red 154 over 38 at 0.85 is 130.9 + 5.7, which gives
        // 137.
        return juce::uint8(juce::roundToInt(opacity * float(x) + (1.0f - opacity) * float(y)));
    };
    return juce::Colour(mix(a.getRed(), b.getRed()), mix(a.getGreen(), b.getGreen()), mix(a.getBlue(), b.getBlue()));
}

bool near(juce::Colour a, juce::Colour b, int tolerance)
{
    // Each channel must be within the tolerance by itself, the limit included; alpha is not
    // compared.
    return std::abs(a.getRed() - b.getRed()) <= tolerance && std::abs(a.getGreen() - b.getGreen()) <= tolerance
           && std::abs(a.getBlue() - b.getBlue()) <= tolerance;
}

juce::String joined(std::initializer_list<const char*> parts)
{
    juce::StringArray a;
    for (const char* p : parts)
        a.add(p);
    // The separator stands only between names, so the expected texts below add their own " > "
    // where two parts meet.
    return a.joinIntoString(" > ");
}

PedalOrder order(std::initializer_list<int> codes)
{
    // The copy has no bound of its own, so a list must not be longer than the order. A shorter one
    // would leave zeros at the end, which read as code 0 again; the lists here give all 13 codes.
    PedalOrder o {};
    std::copy(codes.begin(), codes.end(), o.begin());
    return o;
}

TEST(SignalPathLine, ReadsTheChainInPlayOrder)
{
    const auto factory = defaultPedalOrder(); // REDSHIFT, SINGULARITY, 0..10
    // Code 0 is HORIZON, moved behind code 6, CEPHEID. The slot codes 7 to 10 follow it but print
    // nothing while their slots are empty.
    const auto horizonLast = order({ 11, 12, 1, 2, 3, 4, 5, 6, 0, 7, 8, 9, 10 });
    // Codes 7 to 10 are the four capture slots, so code 9 is slotLoaded[2] and prints as CAPTURE
    // 3.
    const auto slot3First = order({ 9, 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10 });
    struct Case
    {
        const char* what;
        ui::SignalPathInputs in;
        juce::String expected;
    };
    // Each case starts from fresh default inputs with the factory order, so nothing carries over
    // from one case to the next. The change runs last and may therefore replace the order.
    auto with = [&](auto change) {
        ui::SignalPathInputs in;
        in.pedalOrder = factory;
        change(in);
        return in;
    };
    const juce::String frontAll =
        joined({ "REDSHIFT", "SINGULARITY", "HORIZON", "NEUTRON", "PULSAR", "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID" });
    const juce::String post = joined({ "MAGNETAR", "MIRA", "SPINAR", "STARDUST" });
    // The first case changes nothing, so it also pins the defaults: amp on, no loop, no bass or
    // keys, DAVODO off and no slot loaded. The other cases state only what differs from that.
    const Case cases[] = {
        { "factory order, amp on", with([](auto&) {}), "SIGNAL: " + frontAll + " > AMP > CAB > " + post },
        { "fx loop", with([](auto& in) { in.fxLoop = true; }),
          "SIGNAL: " + joined({ "REDSHIFT", "SINGULARITY", "HORIZON", "NEUTRON", "PULSAR" })
              + " > AMP > CAB > LOOP: " + joined({ "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID" }) + " > " + post },
        { "bass mode with the loop: VIRIVU only first", with([](auto& in) {
              // VIRIVU would belong to the loop, but bass mode takes it to the front as the clean
              // DI. It must then be gone from the LOOP part, not printed twice.
              in.bass = true;
              in.fxLoop = true;
          }),
          "SIGNAL: " + joined({ "VIRIVU (clean DI)", "REDSHIFT", "SINGULARITY", "HORIZON", "NEUTRON", "PULSAR" })
              + " > AMP > CAB (+ BASS LOWS / DI) > LOOP: " + joined({ "CRESCENT", "ORBIT", "CEPHEID" }) + " > "
              + post },
        { "keys replace the amp part whatever ampOn says", with([](auto& in) {
              // ampOn is false here to show that keys win: the line prints the keys note, and CAB
              // goes as well, unlike in the plain amp-off case.
              in.keys = true;
              in.ampOn = false;
          }),
          "SIGNAL: " + frontAll + " (KEYS: no amp / cab) > " + post },
        { "amp off", with([](auto& in) { in.ampOn = false; }), "SIGNAL: " + frontAll + " > CAB > " + post },
        { "pre-amp DAVODO after the later dynamics pedal", with([&](auto& in) {
              // With HORIZON moved to the end, DAVODO must follow it there instead of staying at a
              // fixed place in the line.
              in.pedalOrder = horizonLast;
              in.davodoOn = in.davodoPre = true;
          }),
          "SIGNAL: "
              + joined({ "REDSHIFT", "SINGULARITY", "NEUTRON", "PULSAR", "VIRIVU", "CRESCENT", "ORBIT", "CEPHEID",
                         "HORIZON", "DAVODO" })
              + " > AMP > CAB > " + post },
        { "post DAVODO after the amp part and the bass note", with([](auto& in) {
              // davodoPre stays false, so DAVODO lands behind the cab and its bass note but still
              // ahead of the post effects.
              in.davodoOn = true;
              in.bass = true;
          }),
          "SIGNAL: "
              + joined({ "VIRIVU (clean DI)", "REDSHIFT", "SINGULARITY", "HORIZON", "NEUTRON", "PULSAR", "CRESCENT",
                         "ORBIT", "CEPHEID" })
              + " > AMP > CAB (+ BASS LOWS / DI) > DAVODO > " + post },
        { "DAVODO off is nowhere", with([](auto& in) { in.davodoPre = true; }),
          "SIGNAL: " + frontAll + " > AMP > CAB > " + post },
        { "a loaded slot 3 placed first, empty slots left out", with([&](auto& in) {
              in.pedalOrder = slot3First;
              in.slotLoaded = { false, false, true, false };
          }),
          "SIGNAL: CAPTURE 3 > " + frontAll + " > AMP > CAB > " + post },
        { "the post order as stored", with([](auto& in) {
              // The entries are indices into MAGNETAR, MIRA, SPINAR, STARDUST, so 3, 0, 2, 1
              // prints STARDUST, MAGNETAR, SPINAR, MIRA.
              in.postOrder = { 3, 0, 2, 1 };
          }),
          "SIGNAL: " + frontAll + " > AMP > CAB > " + joined({ "STARDUST", "MAGNETAR", "SPINAR", "MIRA" }) },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ui::signalPathText(c.in), c.expected) << c.what;
}

TEST(PreFxPanels, FxLoopCornerFollowsTheButtonHeight)
{
    // 11.52 is 0.32 of the height 36. The same ratio would give 3.2 for height 10 and 32 for
    // height 100, so the two lines below pin the values at the small and large ends, where it does
    // not hold.
    EXPECT_FLOAT_EQ(ui::fxLoopCornerLimit(36.0f), 11.52f);
    EXPECT_FLOAT_EQ(ui::fxLoopCornerLimit(10.0f), 5.0f);
    EXPECT_FLOAT_EQ(ui::fxLoopCornerLimit(100.0f), 12.0f);
}

TEST(PreFxPanels, PageReadsTheLineFromItsProcessor)
{
    test::ProgramLook look;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    const auto reordered = order({ 0, 11, 12, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 });
    processor.setPedalOrder(reordered);
    test::setPlain(processor, "fxLoop", 1.0f);
    test::setPlain(processor, "auOn", 1.0f);
    // No poll comes first: the inputs have to reflect the processor's order and parameters at the
    // moment they are asked for.
    const auto in = page.signalPathInputs();
    EXPECT_EQ(in.pedalOrder, reordered);
    EXPECT_TRUE(in.fxLoop);
    EXPECT_TRUE(in.davodoOn);
    // Nothing has been loaded into this processor, so all four slots must read as empty.
    EXPECT_EQ(in.slotLoaded, (std::array<bool, 4> {}));
    EXPECT_TRUE(ui::signalPathText(in).startsWith("SIGNAL: HORIZON > REDSHIFT"));

    // The line is printed along the foot of the page, in the dim text colour.
    const auto image = test::renderPage(page, 1.0f);
    // The strip runs from x 200 to 1080 and y 702 to 716. The tolerance of 12 lets slightly
    // blended text pixels count, and the bound of 100 asks for a line of text, not a few stray
    // dots.
    EXPECT_GT(test::countPixels(image, { 200, 702, 880, 14 }, 1.0f,
                                [](juce::Colour c) { return near(c, ui::Palette::textDim, 12); }),
              100);
}

TEST(PreFxPanels, DavodoPanelAndLoopSwitchShowTheirStateAtBothScales)
{
    test::ProgramLook look;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.setVisible(true);
    const auto P = page.davodoPanel;
    const auto F = page.fxLoopSwitchArea;
    const juce::Point<float> ringPoint(P.getX() + 46.0f + 25.0f, P.getY() + 60.0f);
    // Taken at half the panel's width because the colour it is compared with is that of the
    // strip's middle.
    const juce::Point<float> stripPoint(P.getX() + 0.5f * P.getWidth(), P.getY() + 2.5f);
    const juce::Colour bodyTop(0xff262932), stripMiddle(0xff9a6cff);
    const juce::Rectangle<float> nameArea(P.getX() + 178, P.getY() + 16, 124, 28);
    const juce::Rectangle<float> preWord(P.getX() + 301, P.getY() + 5, 32, 10),
        postWord(P.getX() + 301, P.getY() + 57, 32, 10);
    // Each button is one half of the switch area less 2 units on either side, so lit text in one
    // half is not counted for the other.
    const juce::Rectangle<float> preButton(F.getX() + 2, F.getY(), F.getWidth() / 2 - 4, F.getHeight());
    const auto loopButton = preButton.translated(F.getWidth() / 2, 0);

    struct State
    {
        bool on, pre, loop;
    };
    // The two states flip all three switches, so every probe below is seen both lit and unlit with
    // only two rounds.
    for (const auto& s : { State { true, true, false }, State { false, false, true } })
    {
        test::setPlain(processor, "auOn", s.on ? 1.0f : 0.0f);
        test::setPlain(processor, "auPre", s.pre ? 1.0f : 0.0f);
        test::setPlain(processor, "fxLoop", s.loop ? 1.0f : 0.0f);
        page.pollState();
        for (float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE(juce::String("on ") + (s.on ? "1" : "0") + " scale " + juce::String(scale));
            const auto image = test::renderPage(page, scale);
            const auto ring = pixelAt(image, ringPoint, scale);
            EXPECT_TRUE(s.on ? isLitAmber(ring) : near(ring, juce::Colour(0xff4a3a22), 10))
                << ring.toDisplayString(false);
            // The colour strip across the top, at 85 % over the body when on and 35 % when off.
            const auto strip = pixelAt(image, stripPoint, scale);
            // In red, 154 over 38 gives about 137 at 85 % and about 79 at 35 %, so a tolerance of
            // 8 cannot confuse the two states.
            EXPECT_TRUE(near(strip, over(stripMiddle, bodyTop, s.on ? 0.85f : 0.35f), 8))
                << strip.toDisplayString(false);
            const int litName = test::countPixels(image, nameArea, scale, isLitAmber);
            if (s.on)
                EXPECT_GT(litName, 10) << "the voice name in full amber";
            else
                EXPECT_EQ(litName, 0) << "the voice name dimmed";
            // Exactly one of the two words is lit in either state, and this does not depend on
            // DAVODO being on: in the second state the panel is off and POST must still be lit.
            EXPECT_EQ(test::countPixels(image, preWord, scale, isLitAmber) > 0, s.pre);
            EXPECT_EQ(test::countPixels(image, postWord, scale, isLitAmber) > 0, !s.pre);
            // The loop switch follows the same pattern: its left button is lit while fxLoop is
            // off, its right one while it is on.
            EXPECT_EQ(test::countPixels(image, preButton, scale, isLitAmber) > 0, !s.loop);
            EXPECT_EQ(test::countPixels(image, loopButton, scale, isLitAmber) > 0, s.loop);
        }
    }
}

TEST(PreFxPanels, APedalMovedWithoutALiftIsOutlinedWithItsDropBar)
{
    test::ProgramLook look;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.setVisible(true);
    // The move is set up by hand instead of through beginLift, with liftState at 0, so the page
    // has a pedal being moved that is not floating.
    page.liftedCode = 2;
    page.liftState = 0;
    const auto body = page.board.upperBody(2);
    // A strip 1.5 units wide just inside the body's left edge, short enough in height to meet only
    // the straight side of the outline.
    const juce::Rectangle<float> outlineLeft(body.getX() + 0.5f, 120, 1.5f, 40);
    struct Case
    {
        int target;
        float barX;
    };
    // Targets are gaps between pedals, not pedals: 0 is before the first of the seven and 7 is
    // after the last. At both ends the bar is centred 3.5 units outside the body.
    const float first = page.board.upperBody(page.board.builtinOrder[0]).getX() - 3.5f;
    const float last = page.board.upperBody(page.board.builtinOrder[6]).getRight() + 3.5f;
    for (const auto& c : { Case { 0, first }, Case { 7, last } })
    {
        page.liftTargetIndex = c.target;
        for (float scale : { 1.0f, 2.0f })
        {
            const auto image = test::renderPage(page, scale);
            EXPECT_GT(test::countPixels(image, outlineLeft, scale, isLitAmber), 0) << "outline at scale " << scale;
            // The box holds 400 pixels at scale 1, of which more than 300 must be lit, and 1600 at
            // scale 2, of which more than 600 must be. The bound grows with the bar's length, not
            // with its area.
            EXPECT_GT(test::countPixels(image, { c.barX - 1.0f, 30, 2, 200 }, scale, isLitAmber), int(300 * scale))
                << "drop bar for target " << c.target << " at scale " << scale;
        }
    }
    page.liftedCode = -1;
    const auto image = test::renderPage(page, 1.0f);
    EXPECT_LT(test::countPixels(image, { first - 1.0f, 30, 2, 200 }, 1.0f, isLitAmber), 20);
}

} // namespace

namespace
{
using namespace virn;

TEST(PreFxPanels, TallLayoutShowsTheBoardInFourRows)
{
    test::ProgramLook look;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    const auto rows = page.tallLayoutSections();
    // These counts stop the test when they fail, because the checks below index into the rows.
    ASSERT_EQ(rows.size(), 4u);
    ASSERT_EQ(rows[0].size(), 4u);
    ASSERT_EQ(rows[1].size(), 3u);
    // Factory order: HORIZON at 7.6, then 188.2 further per pedal; CRESCENT (code 4) is narrower.
    EXPECT_FLOAT_EQ(rows[0][0].x, 7.6f - 3.0f);
    // One unit less than the advance of 188.2, so a section ends 1 unit before the next begins:
    // the first spans 4.6 to 191.8 and the second starts at 192.8.
    EXPECT_FLOAT_EQ(rows[0][0].width, 187.2f);
    EXPECT_FLOAT_EQ(rows[0][3].x, 7.6f + 3 * 188.2f - 3.0f);
    EXPECT_FLOAT_EQ(rows[1][0].width, 141.6f) << "CRESCENT";
    // This comes to 900.0. CRESCENT starts at 757.4 and is 141.6 wide, so it ends at 899 and the
    // same 1 unit gap is kept.
    EXPECT_FLOAT_EQ(rows[1][1].x, 7.6f + 4 * 188.2f + 142.6f - 3.0f) << "after CRESCENT's shorter advance";
    for (const auto* row : { &rows[0], &rows[1] })
        for (const auto& s : *row)
        {
            EXPECT_FLOAT_EQ(s.y, 0.0f);
            EXPECT_FLOAT_EQ(s.height, 300.0f);
            // At this limit a 300 unit high section grows to 500 at most.
            EXPECT_FLOAT_EQ(s.maxScale, 1.6666666f);
        }
    // The third row starts where the upper two end, and its 392 units lead to 692, where the
    // fourth starts, so no strip of the board is left out between them.
    EXPECT_FLOAT_EQ(rows[2][0].y, 300.0f);
    EXPECT_FLOAT_EQ(rows[2][0].height, 392.0f);
    EXPECT_FLOAT_EQ(rows[2][0].maxScale, 1.78f);
    EXPECT_FLOAT_EQ(rows[3][0].y, 692.0f);
    EXPECT_FLOAT_EQ(rows[3][0].maxScale, 0.0f);

    // Laid out tall, the page paints its sections over its own black and nothing is lost.
    page.applyTallLayout(true, 1400.0f, 1.0f);
    // The placements exist only while the tall layout is on; turning it off again below must clear
    // them.
    EXPECT_FALSE(page.getPlacements().empty());
    const auto image = test::renderPage(page, 1.0f);
    EXPECT_EQ(image.getPixelAt(0, 0), juce::Colour(0xff000000));
    page.applyTallLayout(false, 0.0f, 1.0f);
    EXPECT_TRUE(page.getPlacements().empty());
}

} // namespace

namespace
{
using namespace virn;

float meanLuma(const juce::Image& image, juce::Rectangle<float> area, float scale)
{
    // Page units become whole pixels and are cut to the image, so an area reaching over the edge
    // is averaged only over what exists.
    const auto a = (area * scale).toNearestInt().getIntersection(image.getBounds());
    double sum = 0.0;
    for (int y = a.getY(); y < a.getBottom(); ++y)
        for (int x = a.getX(); x < a.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            // The weights add up to 1, so the result stays between 0 and 255 like the channels
            // themselves.
            sum += 0.299 * c.getRed() + 0.587 * c.getGreen() + 0.114 * c.getBlue();
        }
    // An area wholly outside the image has no pixels; dividing by at least 1 then gives 0 instead
    // of a division by zero.
    return float(sum / std::max(1, a.getWidth() * a.getHeight()));
}

TEST(PreFxPanels, LampsAndKnobPointersFollowTheirParametersAtBothScales)
{
    test::ProgramLook look;
    VirnProcessor processor(false);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.setVisible(true);

    // HORIZON's lamp and its THRESH knob, where the face table puts them on the board.
    const auto face = page.board.upperFace(0);
    const auto& row = ui::pedalFaceTable[ui::horizonFace];
    // The face table has its own units: the board draws them at 0.6 of their size, with the upper
    // faces starting at y = 12.
    const juce::Point<float> lamp(face.getX() + 0.6f * row.ledX, 12.0f + 0.6f * row.ledY);
    const juce::Point<float> knob(face.getX() + 0.6f * row.knobX[0], 12.0f + 0.6f * row.knobY);
    const float reach = 0.6f * 16.38f; // along the pointer, inside the cap
    // Radians clockwise from straight up. 3.7176 is about 213 degrees, down and to the left;
    // 8.8488 is about 507, one full turn plus 147, down and to the right.
    const float lowAngle = 3.7176f, highAngle = 8.8488f;
    auto pointerBox = [&](float angle) {
        // The cosine is subtracted because y grows downwards in the image. At the low end the tip
        // lies about 5.4 left of the knob's centre and 8.2 below it.
        const juce::Point<float> tip(knob.x + reach * std::sin(angle), knob.y - reach * std::cos(angle));
        return juce::Rectangle<float>(4, 4).withCentre(tip);
    };
    struct State
    {
        bool on;
        float thresh;
    };
    for (float scale : { 1.0f, 2.0f })
    {
        // Index 0 holds the readings with the pedal on and the knob at its low end, index 1 those
        // with it off and the knob at its high end.
        float lit[2] {}, atLow[2] {}, atHigh[2] {};
        int i = 0;
        for (const auto& s : { State { true, 0.0f }, State { false, 1.0f } })
        {
            test::setPlain(processor, "hzOn", s.on ? 1.0f : 0.0f);
            auto* thresh = processor.parameters.getParameter("hzThresh");
            // This takes the normalised value, so 0 and 1 are the ends of the knob's travel
            // whatever range the parameter has.
            thresh->setValueNotifyingHost(s.thresh);
            page.pollState();
            const auto image = test::renderPage(page, scale);
            lit[i] = meanLuma(image, juce::Rectangle<float>(3, 3).withCentre(lamp), scale);
            atLow[i] = meanLuma(image, pointerBox(lowAngle), scale);
            atHigh[i] = meanLuma(image, pointerBox(highAngle), scale);
            ++i;
        }
        EXPECT_GT(lit[0], lit[1] + 50.0f) << "the lamp lit while HORIZON is on, scale " << scale;
        // The pointer stands at the low end of the sweep, then at the high end.
        EXPECT_GT(std::abs(atLow[0] - atLow[1]), 25.0f) << "scale " << scale;
        EXPECT_GT(std::abs(atHigh[0] - atHigh[1]), 25.0f) << "scale " << scale;
        // A negative product means one box got brighter while the other got darker. A change over
        // the whole face, such as from switching the pedal off, would move both the same way and
        // fail here. It holds for a light mark or a dark one.
        EXPECT_LT((atLow[0] - atLow[1]) * (atHigh[0] - atHigh[1]), 0.0f) << "the mark moved from one end to the other";
    }
}

} // namespace

namespace
{
using namespace virn;

TEST(PreFxPanels, ACaptureThatCannotRunLiteShowsItsModelClassAndNoPills)
{
    test::ProgramLook look;
    test::CaptureFolder folder;
    const auto file = test::writeLinearCapture(folder.dir, "Plain.nam", { 1.0f, 0.1f }, "\"name\": \"Plain\"");
    VirnProcessor processor(false);
    processor.prepareToPlay(48000.0, 128);
    test::RecordingServices services;
    ui::PreFxPage page(processor.editorModel(), services);
    page.setVisible(true);
    // The drop position lies outside the page, so no slot is aimed at; the capture is expected in
    // the first slot, as checked below.
    ASSERT_TRUE(page.fileDropped(file, { -1, -1 }));
    // Loading is not taken as done when the drop returns. The wait needs both a reported status
    // and an idle loader, and running out of time ends the test.
    ASSERT_TRUE(test::pumpUntil([&] { return services.statuses.size() > 0 && page.loaderIdle(); }));
    ASSERT_TRUE(processor.pedalSlots[0].hasCapture.load());
    page.pollState();
    page.board.lowerScroll = 10000.0f;
    page.board.lowerScroll = page.board.clampedScroll();
    page.relayoutLowerRow();

    const auto R = page.board.elementRect(0);
    // The offsets below are given for an element of 330 by 471 units; these factors carry them
    // over to the size it really has on the board.
    const float sx = R.getWidth() / 330.0f, sy = R.getHeight() / 471.0f;
    // The height is zero because only the left edge, top and width are used. The 2 units added on
    // the left are matched by 4 taken off the width, which keeps the centre in place.
    const juce::Rectangle<float> W(R.getX() + 47.5f * sx + 2.0f, R.getY() + 50.0f * sy + 2.0f, 237.5f * sx - 4.0f,
                                   0.0f);
    const float y0 = W.getY() + 31.0f, cx = W.getX() + W.getWidth() / 2.0f;
    // The box reaches 12 units to each side of the centre, while the pill edges are probed from 29
    // to 31 units out, so the class text cannot be mistaken for a pill.
    const juce::Rectangle<float> classLine(cx - 12.0f, y0 + 2.0f, 24.0f, 11.0f);
    // Where the pills' outer edges would stand.
    const juce::Rectangle<float> fullEdge(cx - 31.0f, y0, 2.0f, 15.0f), liteEdge(cx + 29.0f, y0, 2.0f, 15.0f);
    // Much looser than isLitAmber: red over 90 is enough, so even a dimmed pill outline would be
    // found, which makes the two zero counts below stricter.
    auto amberInk = [](juce::Colour c) {
        return c.getRed() > 90 && c.getRed() > c.getBlue() + 50 && c.getGreen() > 40;
    };
    for (float scale : { 1.0f, 2.0f })
    {
        const auto image = test::renderPage(page, scale);
        EXPECT_GT(test::countPixels(image, classLine, scale, amberInk), 3) << "the model class, scale " << scale;
        EXPECT_EQ(test::countPixels(image, fullEdge, scale, amberInk), 0) << "no FULL pill, scale " << scale;
        EXPECT_EQ(test::countPixels(image, liteEdge, scale, amberInk), 0) << "no LITE pill, scale " << scale;
    }
}

} // namespace
