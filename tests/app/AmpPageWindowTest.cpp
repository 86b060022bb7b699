// The AMP page in a real window on the test's Xvfb, its knobs handled through the window's own
// pointer path as a player handles them: drags up and to the right at several window sizes and
// on every guitar amp face, a wheel notch, a double-click and an Alt-click back to the default,
// the value the pop-up reads, a knob following the host's automation, and a drag taken back by
// the undo key.
#include <gtest/gtest.h>

#include "ui/editor/UndoHistory.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/widgets/BatToggle.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <functional>
#include <thread>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// An amp knob turns through its whole 0..10 in this many pixels of drag.
constexpr float dragPixelsFor10 = 220.0f;

struct AmpWindow : test::EditorWindow
{
    AmpWindow() : EditorWindow(ui::Page::amp) {}

    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    // Onto a window point, pressed, moved in even steps by an offset in the knob's own pixels
    // and released there.
    void drag(juce::Component& knob, juce::Point<float> local, juce::Point<float> by)
    {
        // A drag that moved nothing is made again: on a loaded machine the display can take the
        // first press after a resize away (see test::clickButton). A drag that moved the control
        // is never repeated.
        auto* slider = dynamic_cast<juce::Slider*>(&knob);
        const double before = slider != nullptr ? slider->getValue() : 0.0;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            test::sendDrag(peer(), inWindow(knob, local), inWindow(knob, local + by));
            if (slider == nullptr || slider->getValue() != before)
                break;
        }
    }
    void clickWith(juce::Point<float> at, juce::ModifierKeys extra) { test::sendClickWith(peer(), at, extra); }
    void wheel(juce::Point<float> at, float deltaY) { test::sendWheel(peer(), at, deltaY); }
    // The framework pairs clicks into a double-click by the clock: the next click is one of its own.
    void pastDoubleClickTime() { runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50); }
    // Set as above, and the control that shows it followed.
    void setShown(const char* id, float value, juce::Slider& shownBy)
    {
        setPlain(id, value);
        EXPECT_TRUE(pumpUntil([&] { return std::abs(shownBy.getValue() - value) < 1e-3; }, 5000)) << id;
    }

    ui::AmpPage* page = dynamic_cast<ui::AmpPage*>(shownPage);
};

const char* const knobIds[7] { "ampGain", "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" };

TEST(AmpPageWindow, AKnobDraggedInTheWindowTurnsByItsDragRuleOnEveryFaceAndSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    AmpWindow w;
    ASSERT_NE(w.page, nullptr);
    const char* const faceNames[4] { "dovudo", "dazu", "zozerozovo", "capture" };
    // Every face at the design size; the smallest and largest windows on two faces of
    // different knob art.
    const std::vector<std::pair<int, int>> views { { 0, 1280 }, { 1, 1280 }, { 2, 1280 }, { 3, 1280 },
                                                   { 0, 640 },  { 2, 640 },  { 0, 2560 }, { 2, 2560 } };
    for (const auto& [amp, width] : views)
    {
        w.setPlain("ampModel", float(amp));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        // What the window shows, for anyone to look at.
        w.screenshot(juce::String("amp-window-") + faceNames[amp] + "-" + juce::String(width));

        for (size_t k = 0; k < 7; ++k)
        {
            auto* knob = w.page->ampKnobs[k];
            SCOPED_TRACE(juce::String(faceNames[amp]) + ", window " + juce::String(width) + ", " + knobIds[k]);
            ASSERT_TRUE(knob->isShowing());
            const juce::Point<float> centre((float)(double)knob->getProperties()["cOffX"],
                                            (float)(double)knob->getProperties()["cOffY"]);
            // From 5: 44 px up is +2, then 22 px to the right +1, then 110 px up past the end
            // holds the end.
            w.setShown(knobIds[k], 5.0f, *knob);
            w.drag(*knob, centre, { 0, -44 });
            EXPECT_NEAR(w.raw(knobIds[k]), 7.0f, 0.06f) << "44 px up";
            w.drag(*knob, centre, { 22, 0 });
            EXPECT_NEAR(w.raw(knobIds[k]), 8.0f, 0.06f) << "22 px right";
            w.drag(*knob, centre, { 0, -dragPixelsFor10 * 0.5f });
            EXPECT_EQ(w.raw(knobIds[k]), 10.0f) << "past the end";
            w.drag(*knob, centre, { 0, 88 });
            EXPECT_NEAR(w.raw(knobIds[k]), 6.0f, 0.06f) << "88 px down";
        }
    }
}

// The bass head's knobs and the mode panel's knobs, whose ranges are stepped, skewed or
// choices: a drag moves the parameter's normalised value by the pixels over the full drag, then
// lands on a value the parameter can hold.
TEST(AmpPageWindow, TheBassHeadAndModePanelKnobsTurnByTheSameRule)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    AmpWindow w;
    ASSERT_NE(w.page, nullptr);
    struct Setup
    {
        const char* what;
        std::vector<std::pair<const char*, float>> params;
        std::function<std::vector<juce::Slider*>(ui::AmpPage&)> knobs;
    };
    const std::vector<Setup> setups {
        { "VIRIVU BX face",
          { { "ampModel", 4.0f }, { "bassOn", 1.0f }, { "keysOn", 0.0f } },
          [](ui::AmpPage& p) {
              std::vector<juce::Slider*> out(p.bxKnobs.begin(), p.bxKnobs.end());
              out.insert(out.end(), p.bassKnobs.begin(), p.bassKnobs.end());
              return out;
          } },
        { "KEYS panel",
          { { "ampModel", 0.0f }, { "bassOn", 0.0f }, { "keysOn", 1.0f } },
          [](ui::AmpPage& p) {
              return std::vector<juce::Slider*> { p.rotorDriveKnob, p.rotorBalanceKnob };
          } },
    };
    for (const auto& setup : setups)
        for (const int width : { 1280, 640 })
        {
            for (const auto& [id, v] : setup.params)
                w.setPlain(id, v);
            w.editor.setSize(width, width * 840 / 1280);
            runLoopFor(150);
            for (auto* knob : setup.knobs(*w.page))
            {
                const auto pid = knob->getProperties()["pid"].toString();
                SCOPED_TRACE(juce::String(setup.what) + ", window " + juce::String(width) + ", " + pid);
                ASSERT_TRUE(knob->isShowing());
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(w.processor.parameters.getParameter(pid));
                ASSERT_NE(parameter, nullptr);
                const auto& range = parameter->getNormalisableRange();
                const juce::Point<float> centre((float)(double)knob->getProperties()["cOffX"],
                                                (float)(double)knob->getProperties()["cOffY"]);
                for (const float dy : { -44.0f, 66.0f })
                {
                    const float start = range.snapToLegalValue(range.convertFrom0to1(0.5f));
                    w.setShown(pid.toRawUTF8(), start, *knob);
                    w.drag(*knob, centre, { 0, dy });
                    const float n = juce::jlimit(0.0f, 1.0f, range.convertTo0to1(start) - dy / dragPixelsFor10);
                    const float expected = range.snapToLegalValue(range.convertFrom0to1(n));
                    const float slack = std::abs(range.convertFrom0to1(juce::jmin(1.0f, n + 1.0f / dragPixelsFor10))
                                                 - range.convertFrom0to1(n));
                    const float got = parameter->convertFrom0to1(parameter->getValue());
                    EXPECT_NEAR(got, expected, std::max(slack, range.interval) + 1e-4f) << "moved " << dy;
                    EXPECT_EQ(knob->getTextFromValue(knob->getValue()), parameter->getCurrentValueAsText());
                }
            }
        }
}

// The bass head's graphic EQ faders do not jump to the pointer: a drag from anywhere on the slot
// moves the band by its own length over the framework's 250 px for the whole 24 dB, and a
// double-click sets the band flat; its switches flip by click.
TEST(AmpPageWindow, TheBassHeadFadersDragAndResetAndItsSwitchesClick)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    AmpWindow w;
    ASSERT_NE(w.page, nullptr);
    w.setPlain("ampModel", 4.0f);
    w.setPlain("qbEqOn", 1.0f);
    for (const int width : { 1280, 640 })
    {
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        for (int b = 0; b < 9; b += width == 1280 ? 1 : 8)
        {
            auto* fader = w.page->bxEqSliders[size_t(b)];
            const auto pid = fader->getProperties()["pid"].toString();
            SCOPED_TRACE(juce::String(width) + " " + pid);
            ASSERT_TRUE(fader->isShowing());
            // The cap at 0 dB sits on the 0 tick, page y 390.
            const juce::Point<float> cap(float(fader->getWidth()) * 0.5f, 390.0f - float(fader->getY()));
            for (const auto& [dy, db] : std::vector<std::pair<float, float>> { { -50.0f, 4.8f }, { 75.0f, -7.2f } })
            {
                w.setShown(pid.toRawUTF8(), 0.0f, *fader);
                w.drag(*fader, cap, { 0, dy });
                EXPECT_NEAR(w.raw(pid.toRawUTF8()), db, 0.25f) << dy << " px";
            }
            const auto at = w.inWindow(*fader, cap.translated(0, 10.0f));
            test::sendClick(w.peer(), at);
            test::sendClick(w.peer(), at);
            EXPECT_EQ(w.raw(pid.toRawUTF8()), 0.0f) << "double-click";
            w.pastDoubleClickTime();
        }
        for (auto* toggle : w.page->bxSwitches)
        {
            const auto pid = toggle->getProperties()["pid"].toString();
            const float before = w.raw(pid.toRawUTF8());
            test::sendClick(w.peer(), w.inWindow(*toggle, toggle->getLocalBounds().toFloat().getCentre()));
            EXPECT_EQ(w.raw(pid.toRawUTF8()), 1.0f - before) << pid;
            w.pastDoubleClickTime();
        }
    }
}

TEST(AmpPageWindow, WheelDoubleClickAltClickReadoutAutomationAndUndo)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    AmpWindow w;
    ASSERT_NE(w.page, nullptr);
    w.setPlain("ampModel", 0.0f);
    runLoopFor(150);
    auto* knob = w.page->ampKnobs[0];
    const juce::Point<float> centre((float)(double)knob->getProperties()["cOffX"],
                                    (float)(double)knob->getProperties()["cOffY"]);
    const auto at = w.inWindow(*knob, centre);

    // A notch up turns it up, a notch down back again.
    w.setShown("ampGain", 5.0f, *knob);
    w.wheel(at, 50.0f / 256.0f);
    const float up = w.raw("ampGain");
    EXPECT_GT(up, 5.0f);
    EXPECT_LT(up, 6.0f);
    w.wheel(at, -50.0f / 256.0f);
    EXPECT_NEAR(w.raw("ampGain"), 5.0f, 1e-3f);

    // Double-click and Alt-click give the default back.
    w.setShown("ampGain", 8.0f, *knob);
    test::sendClick(w.peer(), at);
    test::sendClick(w.peer(), at);
    EXPECT_NEAR(w.raw("ampGain"), 4.0f, 1e-4f);
    w.pastDoubleClickTime();
    w.setShown("ampGain", 8.0f, *knob);
    w.clickWith(at, juce::ModifierKeys::altModifier);
    EXPECT_NEAR(w.raw("ampGain"), 4.0f, 1e-4f);

    // The read-out is the parameter's own text.
    w.setShown("ampGain", 6.3f, *knob);
    EXPECT_EQ(knob->getTextFromValue(knob->getValue()),
              w.processor.parameters.getParameter("ampGain")->getCurrentValueAsText());
    EXPECT_EQ(knob->getTextFromValue(knob->getValue()), "6.3");

    // The host's automation, written from its own thread, moves the knob, and a change of amp
    // moves the knobs onto the new face, within the page's refresh.
    const auto fromHost = [&](const char* id, float v) {
        std::thread([&] {
            auto* p = w.processor.parameters.getParameter(id);
            p->setValueNotifyingHost(p->convertTo0to1(v));
        }).join();
    };
    for (const float v : { 1.25f, 9.5f, 0.0f, 10.0f })
    {
        fromHost("ampTreble", v);
        EXPECT_TRUE(pumpUntil([&] { return std::abs(w.page->ampKnobs[3]->getValue() - v) < 1e-4; }, 5000)) << v;
    }
    fromHost("ampModel", 2.0f);
    EXPECT_TRUE(
        pumpUntil([&] { return w.page->ampKnobs[0]->getBounds() == juce::Rectangle<int>(230, 346, 100, 100); }, 5000))
        << w.page->ampKnobs[0]->getBounds().toString();
    fromHost("ampModel", 0.0f);
    EXPECT_TRUE(
        pumpUntil([&] { return w.page->ampKnobs[0]->getBounds() == juce::Rectangle<int>(318, 359, 86, 86); }, 5000))
        << w.page->ampKnobs[0]->getBounds().toString();

    // A drag is one step of the history; the undo key takes it back.
    auto& history = *ui::editorSession(w.processor.editorModel()).undoHistory;
    runLoopFor(int(ui::UndoHistory::touchCountsForMs + ui::UndoHistory::commitAfterReleaseMs) + 200);
    w.setPlain("ampGain", 3.0f);
    runLoopFor(300);
    const int steps = history.undoableSteps();
    w.drag(*knob, centre, { 0, -44 });
    EXPECT_NEAR(w.raw("ampGain"), 5.0f, 0.06f);
    ASSERT_TRUE(pumpUntil([&] { return history.undoableSteps() > steps; }, 3000));
    EXPECT_TRUE(w.peer().handleKeyPress(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    runLoopFor(50);
    EXPECT_NEAR(w.raw("ampGain"), 3.0f, 1e-3f);
}

// The amp selector, the mode buttons, the KEYS banner and the ROVAVURAD face's painted switches,
// clicked in the window at its smallest and its design size.
TEST(AmpPageWindow, AmpsModesAndThePaintedSwitchesAnswerClicksInTheWindow)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    AmpWindow w;
    ASSERT_NE(w.page, nullptr);
    // Each click is made until what it sets has come (see test::clickUntil).
    const auto clickPage = [&](juce::Point<float> pagePoint, const std::function<bool()>& done) {
        return test::clickUntil(w.peer(), w.inWindow(*w.page, pagePoint), done);
    };
    const auto clickButton = [&](juce::Component& c, const std::function<bool()>& done) {
        return test::clickUntil(w.peer(), w.inWindow(c, c.getLocalBounds().toFloat().getCentre()), done);
    };
    for (const int width : { 640, 1280 })
    {
        SCOPED_TRACE(width);
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(100);
        for (const int amp : { 1, 2, 3, 0 })
        {
            EXPECT_TRUE(
                clickButton(*w.page->ampSelectButtons[size_t(amp)], [&] { return int(w.raw("ampModel")) == amp; }))
                << "amp " << amp;
            EXPECT_TRUE(pumpUntil([&] { return w.page->ampSelectButtons[size_t(amp)]->getToggleState(); }, 5000));
        }
        EXPECT_TRUE(clickButton(*w.page->modeButtons[1], [&] { return w.raw("bassOn") > 0.5f; }));
        EXPECT_EQ(int(w.raw("ampModel")), 4);
        EXPECT_TRUE(clickButton(*w.page->modeButtons[2], [&] { return w.raw("keysOn") > 0.5f; }));
        EXPECT_LT(w.raw("bassOn"), 0.5f);
        // The banner goes at a click on it.
        ASSERT_TRUE(pumpUntil([&] { return w.page->keysBannerStartMs > 0.0; }, 5000));
        EXPECT_TRUE(clickPage({ 640.0f, 290.0f }, [&] { return w.page->keysBannerStartMs == -1e9; }));
        EXPECT_TRUE(clickButton(*w.page->modeButtons[0], [&] { return w.raw("keysOn") < 0.5f; }));
        // On the CAPTURE face the banner lies over the nameplate, whose click imports a
        // capture: a press on the banner reaches the page instead.
        EXPECT_TRUE(clickButton(*w.page->ampSelectButtons[3], [&] { return int(w.raw("ampModel")) == 3; }));
        EXPECT_TRUE(clickButton(*w.page->modeButtons[2], [&] { return w.raw("keysOn") > 0.5f; }));
        ASSERT_TRUE(pumpUntil([&] { return w.page->keysBannerStartMs > 0.0; }, 5000));
        EXPECT_EQ(w.page->getComponentAt(juce::Point<int>(640, 290)), w.page);
        EXPECT_TRUE(clickButton(*w.page->modeButtons[0], [&] { return w.raw("keysOn") < 0.5f; }));
        EXPECT_NE(w.page->getComponentAt(juce::Point<int>(640, 290)), w.page) << "the nameplate takes clicks again";

        ASSERT_NE(w.page->familyButtons[3], nullptr);
        EXPECT_TRUE(clickButton(*w.page->familyButtons[3], [&] { return w.raw("anOn") > 0.5f; }));
        ASSERT_TRUE(pumpUntil([&] { return w.page->ampFaceIndex() == 4; }, 5000));
        const unsigned mask = ui::rovavuradMask();
        for (const auto& [row, y] : std::vector<std::pair<int, float>> { { 0, 400.0f }, { 1, 417.0f }, { 2, 433.0f } })
        {
            if (!ui::rovavuradChannelAvailable(mask, row))
                continue;
            const int wanted = row;
            EXPECT_TRUE(clickPage({ 300.0f, y }, [&] { return int(w.raw("anChannel")) == wanted; }))
                << "channel row " << row;
        }
        EXPECT_TRUE(clickButton(*w.page->ampSelectButtons[0], [&] { return w.raw("anOn") < 0.5f; }));
    }
}

} // namespace
