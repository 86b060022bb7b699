// Pointer editing on the EQ page, with a host that counts gesture begins and ends: every
// sequence, including the cut-short ones, leaves each gesture begun also ended.
#include <gtest/gtest.h>

#include "tests/ui/EqPageTestSupport.h"
#include "ui/pages/eq/EqGeometry.h"

#include <cmath>

namespace
{
using namespace virn;
using test::at;
using test::rawValue;
using test::setPlain;

// Drives the EQ page with synthetic presses, drags, releases, wheel steps and pinches, then reads
// the resulting parameter values back from the chain. Tests start on the 9-band view unless they
// call one of the two view helpers. Parameter ids count bands from one, while the page's band
// fields and the geometry helpers count from zero, so column 2 is teqG3. The page borrows the
// chain's editor model and the services, so both are declared ahead of it; the host is a separate
// member and can still be asked for its balance after the page is destroyed.
struct EqEditing : ::testing::Test
{
    test::FakeChain chain;
    test::RecordingServices services;
    std::unique_ptr<ui::EqPage> page = std::make_unique<ui::EqPage>(chain.editorModel(), services);
    test::GestureHost host { chain.host };

    // Switches the TEN EQ on with mode 1, then selects its view directly, so no pollState call is
    // needed before pointer input. The parameters are set first so that the view is selected with
    // the mode already in place.
    void parametric()
    {
        setPlain(chain, "teqOn", 1.0f);
        setPlain(chain, "teqMode", 1.0f);
        page->selectEqView(true);
    }
    void graphicTen()
    {
        setPlain(chain, "teqOn", 1.0f);
        setPlain(chain, "teqMode", 0.0f);
        page->selectEqView(true);
    }
    // Finds where a band's dot sits from the values the parameters hold now. The band is
    // zero-based, so dot(3) reads teqF4 and teqG4. A point taken before a drag goes stale once the
    // drag has moved the band.
    juce::Point<float> dot(int band)
    {
        return { ui::eqgeo::graphX(rawValue(chain, ("teqF" + std::to_string(band + 1)).c_str())),
                 ui::eqgeo::graphY(rawValue(chain, ("teqG" + std::to_string(band + 1)).c_str())) };
    }
};

TEST_F(EqEditing, NineBandCapDragThroughRealMouseEvents)
{
    // The real component callbacks, with events of the main mouse source.
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The current position and the press position are passed separately, because a drag is
    // measured from where it began. The click count is fixed at 1.
    auto event = [&](juce::Point<float> pos, juce::Point<float> down, juce::ModifierKeys mods = {}) {
        return juce::MouseEvent(source, pos, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, page.get(), page.get(),
                                juce::Time::getCurrentTime(), down, juce::Time::getCurrentTime(), 1, false);
    };
    // This x falls on zero-based band 4, which is parameter eq5. The band starts at 0 dB, so the
    // travel below reads directly as gain.
    const juce::Point<float> cap(623.5f, 300.0f);
    page->mouseDown(event(cap, cap));
    EXPECT_EQ(page->eqDragBand, 4);
    page->mouseDrag(event(cap.translated(0, -93), cap));
    EXPECT_NEAR(rawValue(chain, "eq5"), 12.0f, 1e-3f) << "93 px up is +12 dB";
    // At 93 px for 12 dB, or 7.75 px per dB, 150 px would give about 19.4 dB; the value is held at
    // 12.
    page->mouseDrag(event(cap.translated(0, -150), cap));
    EXPECT_NEAR(rawValue(chain, "eq5"), 12.0f, 1e-3f) << "and no further";
    page->mouseUp(event(cap.translated(0, -150), cap));
    EXPECT_EQ(page->eqDragBand, -1);
    EXPECT_TRUE(host.balanced());

    // Back to 0 dB so that the Shift drag starts from a known value: the same 93 px gives 12 / 4 =
    // 3 dB.
    setPlain(chain, "eq5", 0.0f);
    page->mouseDown(event(cap, cap));
    page->mouseDrag(event(cap.translated(0, -93), cap, juce::ModifierKeys::shiftModifier));
    EXPECT_NEAR(rawValue(chain, "eq5"), 3.0f, 1e-3f) << "Shift drags at a quarter";
    page->mouseUp(event(cap.translated(0, -93), cap));
    EXPECT_TRUE(host.balanced());

    // The Shift drag left the band at 3 dB, so reaching 0 here shows a real reset.
    page->mouseDoubleClick(event(cap, cap));
    EXPECT_NEAR(rawValue(chain, "eq5"), 0.0f, 1e-3f) << "double-click is 0 dB";

    page->pointerDown(at(623.5f, 457.6f));
    EXPECT_EQ(page->eqDragBand, -1) << "457.6 lies outside";
    // 24 px to the side of the cap misses it as well. Neither of these two presses is released, so
    // the balance below holds only if no gesture was begun.
    page->pointerDown(at(623.5f + 24.0f, 300));
    EXPECT_EQ(page->eqDragBand, -1);
    EXPECT_TRUE(host.balanced());
}

TEST_F(EqEditing, CutShortDragsEndTheirGestures)
{
    // A press during a drag (its release lost): the first drag's gesture ends.
    page->pointerDown(at(366.5f, 300));
    page->pointerDrag(at(366.5f, 280, { 366.5f, 300 }));
    // The fourth argument is the pointer source, so this press comes from a second pointer while
    // source 0 is still down. Source 0 is not released in this part.
    page->pointerDown(at(431, 300, {}, 1));
    // Looks at eq1 alone and before any release, which shows that the second press itself closed
    // the first gesture. The overall balance is checked only once the second pointer is up.
    EXPECT_EQ(host.open[chain.parameters.getParameter("eq1")->getParameterIndex()], 0);
    page->pointerUp(at(431, 300, {}, 1));
    EXPECT_TRUE(host.balanced()) << "press during a 9-band drag";

    // The host switches the TEN EQ on in the middle of a 9-band drag: the view switch ends it.
    page->pointerDown(at(495.5f, 300));
    // Proves that a gesture really is open; without this the balance check after the view switch
    // could pass with nothing to end.
    EXPECT_FALSE(host.balanced());
    setPlain(chain, "teqOn", 1.0f);
    // The page picks up the changed parameter in this poll, which both shows the TEN view and
    // closes the open drag.
    page->pollState();
    EXPECT_TRUE(page->tenViewShown);
    EXPECT_TRUE(host.balanced()) << "view switch while dragging";
    page->pointerUp(at(495.5f, 300));
    EXPECT_TRUE(host.balanced()) << "the late release ends nothing twice";

    // GRAPHIC TEN: a second touch that is not a pinch starts a press of its own.
    graphicTen();
    const float c2 = ui::eqgeo::columnCentre(2);
    page->pointerDown(at(c2, 400));
    EXPECT_EQ(page->tenDragKind, ui::faderGain);
    // Lands on another column, three to the right of the held fader. Only this second source is
    // released afterwards, so the balance also requires that the first press was ended.
    page->pointerDown(at(ui::eqgeo::columnCentre(5), 400, {}, 1));
    page->pointerUp(at(ui::eqgeo::columnCentre(5), 400, {}, 1));
    EXPECT_TRUE(host.balanced()) << "second touch that is not a pinch";

    // A TEN press open when the page goes.
    page->pointerDown(at(c2, 400));
    // 34 px up at 3.4 px per dB raises the gain from 0 to 10 dB. The press is left open on purpose
    // for the destruction below.
    page->pointerDrag(at(c2, 366, { c2, 400 }));
    EXPECT_NEAR(rawValue(chain, "teqG3"), 10.0f, 1e-3f) << "3.4 px per dB";
    EXPECT_FALSE(host.balanced());
    // The page is null from here on, so nothing after this may use it. The host and the chain
    // outlive it, which is why the balance can still be read.
    page.reset();
    EXPECT_TRUE(host.balanced()) << "destruction";
}

TEST_F(EqEditing, PinchHalvesQAndBothReleasesBalance)
{
    parametric();
    const auto d = dot(3);
    page->pointerDown(at(d.x, d.y));
    EXPECT_EQ(page->tenDragKind, ui::dotMove);
    // A second source pressed while the first holds a dot becomes a pinch, unlike the second touch
    // on a fader column. It starts 100 px from the dot.
    page->pointerDown(at(d.x + 100, d.y, {}, 1));
    EXPECT_EQ(page->pinchSource, 1);
    // A drag event with no travel, at the starting distance of 100 px. The next one doubles that
    // distance to 200 px, and Q goes from 1.0 to 1.0 / 2 = 0.5.
    page->pointerDrag(at(d.x + 100, d.y, { d.x + 100, d.y }, 1));
    page->pointerDrag(at(d.x + 200, d.y, { d.x + 100, d.y }, 1));
    EXPECT_NEAR(rawValue(chain, "teqQ4"), 0.5f, 0.01f);
    // The second finger lifts first, which ends the pinch alone; the balance is checked only after
    // the first finger is up too.
    page->pointerUp(at(d.x + 200, d.y, {}, 1));
    EXPECT_EQ(page->pinchSource, -1);
    page->pointerUp(at(d.x, d.y));
    EXPECT_TRUE(host.balanced());
    EXPECT_EQ(page->tenSelectedBand, 3);
}

TEST_F(EqEditing, DotDragMovesFrequencyAndGain)
{
    parametric();
    const auto d = dot(4); // 800 Hz, 0 dB
    page->pointerDown(at(d.x, d.y));
    // Half of 113 px upwards is 9 dB, about 6.3 px per dB. The press was exactly on the dot, so
    // the new frequency is the one the graph has at the pointer's x.
    page->pointerDrag(at(d.x + 50, d.y - 113.0f / 2, d));
    EXPECT_NEAR(rawValue(chain, "teqG5"), 9.0f, 0.05f);
    EXPECT_NEAR(rawValue(chain, "teqF5"), ui::eqgeo::graphFrequency(d.x + 50), 2.0f);
    page->pointerUp(at(d.x + 50, d.y - 113.0f / 2));
    EXPECT_TRUE(host.balanced());

    // Pressed where the drag left the dot, since the old point no longer lies on it. Both checks
    // come before the release: the toggle happens on the press.
    page->pointerDown(at(d.x + 50, d.y - 113.0f / 2, {}, 0, juce::ModifierKeys::altModifier));
    EXPECT_NEAR(rawValue(chain, "teqDyn5"), 1.0f, 1e-6f) << "Alt-click toggles dynamic";
    EXPECT_EQ(page->tenDragTarget, -1) << "and starts no drag";
    page->pointerUp(at(d.x + 50, d.y - 113.0f / 2));
    EXPECT_TRUE(host.balanced());
}

TEST_F(EqEditing, BoxesClickToggleAndDragMove)
{
    graphicTen();
    const auto hpf = ui::eqgeo::tenHpfBox.getCentre();
    page->pointerDown(at(hpf.x, hpf.y));
    page->pointerUp(at(hpf.x, hpf.y));
    EXPECT_NEAR(rawValue(chain, "teqHpfOn"), 1.0f, 1e-6f) << "a click toggles";
    const float before = rawValue(chain, "teqHpf");
    page->pointerDown(at(hpf.x, hpf.y));
    // 2 px stays below the 3 px threshold, so the value is compared exactly and not within a
    // tolerance.
    page->pointerDrag(at(hpf.x, hpf.y - 2, hpf));
    EXPECT_EQ(rawValue(chain, "teqHpf"), before) << "under 3 px nothing moves";
    page->pointerDrag(at(hpf.x, hpf.y - 36, hpf));
    EXPECT_GT(rawValue(chain, "teqHpf"), before);
    page->pointerUp(at(hpf.x, hpf.y - 36));
    // The switch was already on from the click above, so a toggle by this release would have
    // turned it to 0.
    EXPECT_NEAR(rawValue(chain, "teqHpfOn"), 1.0f, 1e-6f) << "a drag does not toggle";
    const auto out = ui::eqgeo::tenOutBox.getCentre();
    page->pointerDown(at(out.x, out.y));
    page->pointerUp(at(out.x, out.y));
    EXPECT_NEAR(rawValue(chain, "teqOut"), 0.0f, 1e-6f) << "a click on OUT changes nothing";
    page->pointerDoubleClick(at(hpf.x, hpf.y));
    EXPECT_NEAR(rawValue(chain, "teqHpf"), 80.0f, 0.5f) << "double-click restores the default";
    EXPECT_TRUE(host.balanced());

    // 1600 Hz is the sixth band's place on the graph, one octave above the 800 Hz of the fifth.
    // The press 37 px above y 271 means +15 dB, and it is checked before the release because no
    // drag is needed.
    const auto strip = juce::Point<float>(ui::eqgeo::graphX(1600.0f), 271.0f - 37.0f);
    page->pointerDown(at(strip.x, strip.y));
    EXPECT_NEAR(rawValue(chain, "teqG6"), 15.0f, 1e-3f) << "a strip press sets the gain at once";
    page->pointerUp(at(strip.x, strip.y));
    EXPECT_TRUE(host.balanced());
}

TEST_F(EqEditing, CardClickOpensTheValueEditorWithTheValue)
{
    parametric();
    // One row of the third card: the parameter to set, its value, the y of the row to click and
    // the text the editor should open with. Rows are at y 500 for frequency, 515 for gain and 528
    // for Q.
    struct Case
    {
        const char* id;
        float value;
        float y;
        const char* text;
    };
    // Covers the edges of the text format: a plus sign on positive gain, no sign on a gain that
    // rounds to zero, and the k form for frequencies in the thousands, with a decimal only where
    // one is needed.
    const Case cases[] = { { "teqG3", 3.5f, 515, "+3.5 dB" },  { "teqG3", -2.0f, 515, "-2.0 dB" },
                           { "teqG3", 0.03f, 515, "0.0 dB" },  { "teqF3", 2500.0f, 500, "2.5k Hz" },
                           { "teqF3", 6000.0f, 500, "6k Hz" }, { "teqF3", 12000.0f, 500, "12k Hz" },
                           { "teqF3", 250.0f, 500, "250 Hz" }, { "teqQ3", 0.7f, 528, "0.70" } };
    const float x = ui::eqgeo::columnCentre(2);
    for (const auto& c : cases)
    {
        setPlain(chain, c.id, c.value);
        page->pointerDown(at(x, c.y));
        page->pointerUp(at(x, c.y));
        ASSERT_TRUE(page->valueEditor->isVisible()) << c.text;
        EXPECT_EQ(page->valueEditor->getText(), c.text);
        // The editor starts 2 px left of the rounded column position: 98.4 + 217.6 = 316, so x is
        // 314.
        EXPECT_EQ(page->valueEditor->getX(), static_cast<int>(std::lround(98.4 + 108.8 * 2)) - 2);
        // Closes the editor without applying its text, so the next case opens it afresh on its own
        // value.
        page->cancelValueEditor();
    }
    // 2 px of travel still counts as a click; the value moved meanwhile.
    setPlain(chain, "teqG3", 0.0f);
    page->pointerDown(at(x, 515));
    // 2 px at 6 px per dB is 0.33 dB, stored as 0.3. Card rows follow the pointer at once, unlike
    // the HPF box, which ignores travel this small.
    page->pointerDrag(at(x, 513, { x, 515 }));
    EXPECT_NEAR(rawValue(chain, "teqG3"), 0.3f, 1e-3f) << "1/3 dB on the gain's 0.1 dB steps";
    page->pointerUp(at(x, 513));
    EXPECT_TRUE(page->valueEditor->isVisible());
    page->cancelValueEditor();
    EXPECT_TRUE(host.balanced());

    // The bottom row of the first card toggles the low shelf; the wheel steps gain and Q.
    page->pointerDown(at(ui::eqgeo::columnCentre(0), 528));
    page->pointerUp(at(ui::eqgeo::columnCentre(0), 528));
    EXPECT_NEAR(rawValue(chain, "teqShelfLo"), 0.0f, 1e-6f);
    setPlain(chain, "teqQ3", 1.0f);
    // Q moves by a factor: half a wheel unit multiplies 1.0 by e to the 0.6, about 1.82.
    page->pointerWheel(at(x, 528), 0.5f);
    EXPECT_NEAR(rawValue(chain, "teqQ3"), std::exp(0.6f), 0.01f);
    page->pointerWheel(at(x, 515, {}, 0, juce::ModifierKeys::shiftModifier), 1.0f);
    EXPECT_NEAR(rawValue(chain, "teqG3"), 0.4f, 1e-3f) << "a quarter step with Shift: 0.3 + 0.125";
    // This point is over no band, so the selected one, index 2, is changed: 1.82 / 2 is about
    // 0.91.
    page->pointerMagnify(at(10, 10), 2.0f);
    EXPECT_NEAR(rawValue(chain, "teqQ3"), std::exp(0.6f) / 2.0f, 0.01f) << "magnify falls back to the selection";
    EXPECT_TRUE(host.balanced());
}

TEST_F(EqEditing, LeavingTheValueEditorUntouchedKeepsTheFrequencyPlaying)
{
    // The editor shows a frequency rounded to its card text; closing it without typing, by
    // Return or by moving the focus away, must not turn the playing value into that text.
    parametric();
    struct Case
    {
        float hz;
        const char* shown;
    };
    // Each frequency differs from what its text reads back as: 1049 would become 1000, 1234 would
    // become 1200, 10600 would become 11000 and 80.4 would become 80. Writing the text back would
    // therefore show up in the exact comparison.
    const Case cases[] = { { 1049.0f, "1k Hz" }, { 1234.0f, "1.2k Hz" }, { 10600.0f, "11k Hz" }, { 80.4f, "80 Hz" } };
    const float x = ui::eqgeo::columnCentre(2);
    for (const auto& c : cases)
        for (const bool byReturn : { true, false })
        {
            setPlain(chain, "teqF3", c.hz);
            // Read back after setting, so the comparison uses the value the parameter actually
            // holds.
            const float before = rawValue(chain, "teqF3");
            page->pointerDown(at(x, 500));
            page->pointerUp(at(x, 500));
            // Counted after the click that opens the editor, so that only gestures begun by
            // closing it would show.
            const int begins = host.begins;
            ASSERT_TRUE(page->valueEditor->isVisible()) << c.shown;
            EXPECT_EQ(page->valueEditor->getText(), c.shown);
            if (byReturn)
                page->valueEditor->onReturnKey();
            else
                page->valueEditor->onFocusLost();
            EXPECT_FALSE(page->valueEditor->isVisible());
            EXPECT_EQ(rawValue(chain, "teqF3"), before) << c.shown << (byReturn ? " by Return" : " by focus loss");
            EXPECT_EQ(host.begins, begins) << "nothing is written";
            EXPECT_EQ(page->tenSelectedBand, 2);
        }

    // A typed text is still applied, also one that differs from the shown text only by its unit.
    page->pointerDown(at(x, 500));
    page->pointerUp(at(x, 500));
    // The last case left 80.4 Hz with "80 Hz" on show. Typing "80" must move the value to 80.0;
    // treating it as unchanged would leave 80.4 and fail the 0.01 tolerance.
    page->valueEditor->setText("80", juce::dontSendNotification);
    page->valueEditor->onFocusLost();
    EXPECT_NEAR(rawValue(chain, "teqF3"), 80.0f, 0.01f);
    EXPECT_TRUE(host.balanced());
}

TEST_F(EqEditing, ADoubleClickResetOnACardStaysWhenTheEditorItsClicksOpenedCloses)
{
    // The framework's order for a double-click: down, up, down, up, double-click. Each release
    // without movement opens the value editor over the row; the double-click then resets the
    // band behind it, and closing that editor untouched must not bring the old value back.
    parametric();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // The press position equals the current position, so each release counts as a click without
    // movement. The click count is passed in because the second press and the double-click carry
    // 2.
    auto event = [&](juce::Point<float> pos, int clicks) {
        return juce::MouseEvent(source, pos, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, page.get(), page.get(),
                                juce::Time::getCurrentTime(), pos, juce::Time::getCurrentTime(), clicks, false);
    };
    const float x = ui::eqgeo::columnCentre(2);
    for (const bool byReturn : { true, false })
    {
        // Both values start away from their defaults of 0 dB and 250 Hz, so the reset is visible
        // on each pass of the loop.
        setPlain(chain, "teqG3", 3.0f);
        setPlain(chain, "teqF3", 1200.0f);
        const juce::Point<float> row(x, 500); // the frequency row: a double-click resets gain and frequency
        page->mouseDown(event(row, 1));
        page->mouseUp(event(row, 1));
        page->mouseDown(event(row, 2));
        page->mouseUp(event(row, 2));
        page->mouseDoubleClick(event(row, 2));
        EXPECT_NEAR(rawValue(chain, "teqG3"), 0.0f, 1e-4f);
        EXPECT_NEAR(rawValue(chain, "teqF3"), 250.0f, 0.01f);
        // The editor must still be open here, or the closing step below would prove nothing. It
        // was opened while the band stood at 1200 Hz, the value that must not return.
        ASSERT_TRUE(page->valueEditor->isVisible());
        if (byReturn)
            page->valueEditor->onReturnKey();
        else
            page->valueEditor->onFocusLost();
        EXPECT_NEAR(rawValue(chain, "teqF3"), 250.0f, 0.01f) << (byReturn ? "Return" : "focus loss");
        EXPECT_NEAR(rawValue(chain, "teqG3"), 0.0f, 1e-4f);
    }
    EXPECT_TRUE(host.balanced());
}

} // namespace
