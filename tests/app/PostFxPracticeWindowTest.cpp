// The POST FX and practice pages in a real window on the test's Xvfb, handled through the
// window's own pointer path as a player handles them, at several window sizes: FREEZE clicked
// and held, the rack's press buttons and steppers, knobs dragged and double-clicked back, a
// voice dragged on the harmony pad, the practice page's tempo steps, metronome and SPEED knob,
// and what both pages show after the host changes their parameters.
#include <gtest/gtest.h>

#include "processor/interfaces/EditorModel.h"
#include "support/WavFiles.h"
#include "ui/pages/postfx/PostFxPage.h"
#include "ui/pages/practice/PracticePage.h"
#include "ui/widgets/PressButton.h"

#include <functional>
#include <typeinfo>

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

const int windowWidths[] { 1280, 640, 2560 };

struct PageWindow : test::EditorWindow
{
    explicit PageWindow(ui::Page shown) : EditorWindow(shown, 48000.0) {}

    juce::Point<float> inWindow(juce::Point<float> pagePoint)
    {
        return peer().getComponent().getLocalPoint(page, pagePoint);
    }
    void click(juce::Point<float> pagePoint)
    {
        // A text button that can take the click is clicked until it saw it (see clickButton);
        // anything else once, as its own test counts what a press does.
        auto* b = dynamic_cast<juce::TextButton*>(page->getComponentAt(pagePoint.roundToInt()));
        if (b != nullptr && b->isEnabled())
            EXPECT_EQ(test::clickButton(peer(), *b, b->getLocalPoint(page, pagePoint)), 1) << b->getButtonText();
        else
            test::sendClick(peer(), inWindow(pagePoint));
        // The next click is one of its own, not the second of a double-click.
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
    }
    // A click made until what it sets has come (see test::clickUntil); whether it came.
    bool clickUntil(juce::Point<float> pagePoint, const std::function<bool()>& done)
    {
        const bool came = test::clickUntil(peer(), inWindow(pagePoint), done);
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        return came;
    }
    void doubleClick(juce::Point<float> pagePoint)
    {
        test::sendClick(peer(), inWindow(pagePoint));
        test::sendClick(peer(), inWindow(pagePoint));
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
    }
    void drag(juce::Point<float> from, juce::Point<float> to) { test::sendDrag(peer(), inWindow(from), inWindow(to)); }
    juce::Point<float> centreOf(juce::Component& c)
    {
        return page->getLocalPoint(&c, c.getLocalBounds().getCentre().toFloat());
    }
    juce::Point<float> knobCentre(juce::Slider& knob)
    {
        const auto& props = knob.getProperties();
        if (props.contains("cOffX"))
            return page->getLocalPoint(
                &knob, juce::Point<float>((float)(double)props["cOffX"], (float)(double)props["cOffY"]));
        return centreOf(knob);
    }
    void resize(int width)
    {
        editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
    }
    juce::Component* page = shownPage;
};

// The buttons and combos of a page that a press inside them, away from their edges, does not
// reach because another control lies over them there. Page points where the window delivers it.
juce::StringArray controlsCoveredOnPage(PageWindow& w)
{
    juce::StringArray covered;
    auto& top = w.peer().getComponent();
    for (auto* c : w.page->getChildren())
    {
        if (!c->isVisible()
            || (dynamic_cast<juce::Button*>(c) == nullptr && dynamic_cast<juce::ComboBox*>(c) == nullptr))
            continue;
        const auto area = c->getBounds().toFloat().reduced(2.0f);
        for (float y = area.getY(); y <= area.getBottom(); y += 2.0f)
            for (float x = area.getX(); x <= area.getRight(); x += 2.0f)
            {
                const auto pixel = w.inWindow({ x, y }).roundToInt();
                auto* reached = top.getComponentAt(pixel);
                // Only where the control's own shape takes presses (not a switch's glow), at the
                // window pixel's own point.
                const auto local = c->getLocalPoint(&top, pixel.toFloat()).roundToInt();
                if (!c->hitTest(local.x, local.y))
                    continue;
                if (reached != c && !c->isParentOf(reached))
                {
                    const auto* button = dynamic_cast<juce::Button*>(c);
                    covered.add((button != nullptr ? button->getButtonText()
                                                   : "combo " + dynamic_cast<juce::ComboBox*>(c)->getText())
                                + " at " + juce::String(x) + ", " + juce::String(y) + " by "
                                + (reached != nullptr ? juce::String(typeid(*reached).name()) + " "
                                                            + reached->getProperties()["pid"].toString()
                                                      : juce::String("nothing")));
                    y = area.getBottom() + 1.0f; // one report per control
                    break;
                }
            }
    }
    return covered;
}

// A short click latches freeze, a second one releases it; a press held past the hold time
// freezes only while held. The plain column's FREEZE toggle and the host's writes light the
// rack's button.
TEST(PostFxWindow, FreezeLatchesOnAClickAndHoldsOnlyWhilePressed)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::postFx);
    auto* page = dynamic_cast<ui::PostPage*>(w.page);
    ASSERT_NE(page, nullptr);
    for (const int width : windowWidths)
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.resize(width);
        w.setPlain("slOn", 1.0f);
        w.setPlain("slFreeze", 0.0f);
        const auto freeze = w.centreOf(*page->freezeButton);
        // The button acts on the press, which a loaded display can take away (see clickUntil).
        EXPECT_TRUE(w.clickUntil(freeze, [&] { return w.raw("slFreeze") == 1.0f; })) << "a click latches";
        EXPECT_TRUE(w.clickUntil(freeze, [&] { return w.raw("slFreeze") == 0.0f; })) << "a second click releases";

        for (int attempt = 0; attempt < 3 && w.raw("slFreeze") != 1.0f; ++attempt)
        {
            test::sendPointer(w.peer(), w.inWindow(freeze), false);
            test::sendPointer(w.peer(), w.inWindow(freeze), true);
            pumpUntil([&] { return w.raw("slFreeze") == 1.0f; }, 500);
        }
        runLoopFor(600);
        EXPECT_EQ(w.raw("slFreeze"), 1.0f) << "frozen while held";
        test::sendPointer(w.peer(), w.inWindow(freeze), false);
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        EXPECT_EQ(w.raw("slFreeze"), 0.0f) << "a held press lets go on release";

        w.setPlain("slFreeze", 1.0f);
        EXPECT_TRUE(pumpUntil([&] { return page->freezeButton->isLit(); }, 3000)) << "the host's freeze lights it";
        w.setPlain("slFreeze", 0.0f);
    }
}

// The rack's press buttons and steppers write what their labels say; the host's changes show.
TEST(PostFxWindow, PressButtonsAndSteppersWriteTheirParameters)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::postFx);
    auto* page = dynamic_cast<ui::PostPage*>(w.page);
    ASSERT_NE(page, nullptr);
    for (const int width : windowWidths)
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.resize(width);
        w.screenshot("postfx-window-" + juce::String(width));
        const bool delayOn = w.raw("tlOn") > 0.5f;
        const auto onOff = page->rackCentred(185.6f, 115.7f, 66, 58).getCentre();
        EXPECT_TRUE(w.clickUntil(onOff, [&] { return (w.raw("tlOn") > 0.5f) != delayOn; })) << "ZADA ZAZ on/off";
        EXPECT_TRUE(w.clickUntil(onOff, [&] { return (w.raw("tlOn") > 0.5f) == delayOn; }));

        w.setPlain("vlKey", 11.0f);
        EXPECT_TRUE(
            w.clickUntil(page->rackCentred(833, 772, 49, 37).getCentre(), [&] { return w.raw("vlKey") != 11.0f; }));
        EXPECT_EQ(w.raw("vlKey"), 0.0f) << "key + wraps to the first key";
        EXPECT_TRUE(
            w.clickUntil(page->rackCentred(775, 772, 49, 37).getCentre(), [&] { return w.raw("vlKey") != 0.0f; }));
        EXPECT_EQ(w.raw("vlKey"), 11.0f) << "key - wraps to the last";
        w.setPlain("vlScale", 0.0f);
        EXPECT_TRUE(
            w.clickUntil(page->rackCentred(896.6f, 772, 49, 37).getCentre(), [&] { return w.raw("vlScale") != 0.0f; }));
        EXPECT_EQ(w.raw("vlScale"), 8.0f) << "scale - wraps to the last";

        w.setPlain("tlSync", 1.0f);
        EXPECT_TRUE(pumpUntil([&] { return page->noteKnob->isVisible() && !page->timeKnob->isVisible(); }, 3000))
            << "the host's sync shows the note knob";
        w.setPlain("tlSync", 0.0f);
        EXPECT_TRUE(pumpUntil([&] { return page->timeKnob->isVisible(); }, 3000));
    }
}

// Knobs turn by the page's drag rule (the whole range in 220 px) and a double-click brings them
// back: to the parameter's default, the shimmer knob to its style's value.
TEST(PostFxWindow, KnobsDragAndDoubleClickBack)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::postFx);
    auto* page = dynamic_cast<ui::PostPage*>(w.page);
    ASSERT_NE(page, nullptr);
    const char* const ids[] { "tlFb", "tlMix", "slDecay", "slMix", "dbWidth", "v1Level", "vlMix", "v1Pan" };
    for (const int width : windowWidths)
    {
        w.resize(width);
        w.setPlain("dbOn", 1.0f);
        for (const char* id : ids)
        {
            SCOPED_TRACE(juce::String("window ") + juce::String(width) + ", " + id);
            juce::Slider* knob = nullptr;
            for (auto* c : page->getChildren())
                if (auto* s = dynamic_cast<juce::Slider*>(c); s != nullptr && s->getProperties()["pid"] == id)
                    knob = s;
            ASSERT_NE(knob, nullptr);
            ASSERT_TRUE(knob->isShowing());
            auto* parameter = w.processor.parameters.getParameter(id);
            parameter->setValueNotifyingHost(0.5f);
            ASSERT_TRUE(pumpUntil(
                [&] { return std::abs(knob->valueToProportionOfLength(knob->getValue()) - 0.5) < 1e-3; }, 3000));
            const auto c = w.knobCentre(*knob);
            // 44 of the page's px, whatever the window's scale: a fifth of the range.
            w.drag(c, c + juce::Point<float>(0, -44.0f));
            const float dragged = parameter->getValue();
            EXPECT_NEAR(dragged, 0.7f, 0.01f) << "44 px up";
            w.doubleClick(c);
            EXPECT_NEAR(parameter->getValue(), parameter->getDefaultValue(), 1e-3f) << "double-click: the default";
        }
    }
    for (const auto& [style, value] : { std::pair<int, float> { 0, 0.8f }, { 1, 0.45f }, { 2, 0.5f } })
    {
        SCOPED_TRACE("shimmer style " + juce::String(style));
        page->changeShimmerStyle(style);
        runLoopFor(100);
        w.setPlain("slShimmer", 0.1f);
        runLoopFor(100);
        w.doubleClick(w.knobCentre(*page->shimmerKnob));
        EXPECT_NEAR(w.raw("slShimmer"), value, 1e-3f);
    }
}

// A voice dragged on the harmony pad moves its pan and step, clamped at the pad's ends.
TEST(PostFxWindow, AVoiceDraggedOnThePadMovesItsPanAndStep)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::postFx);
    auto* page = dynamic_cast<ui::PostPage*>(w.page);
    ASSERT_NE(page, nullptr);
    for (const int width : windowWidths)
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.resize(width);
        w.setPlain("vlOn", 1.0f);
        for (int v = 0; v < 4; ++v)
            w.setPlain(("v" + juce::String(v + 1) + "On").toRawUTF8(), v == 0 ? 1.0f : 0.0f);
        w.setPlain("v1Pan", 0.0f);
        w.setPlain("v1Step", 0.0f);
        const auto pad = page->harmonyPadArea();
        const auto from = page->voicePadPoint(0);
        // A quarter of the pad's half width right and up by 7 steps' worth.
        const auto to = from + juce::Point<float>(0.45f * pad.getWidth() * 0.5f, -0.45f * pad.getHeight() * 0.5f);
        w.drag(from, to);
        EXPECT_NEAR(w.raw("v1Pan"), 0.5f, 0.02f);
        EXPECT_NEAR(w.raw("v1Step"), 7.0f, 0.01f);
        w.drag(page->voicePadPoint(0), { pad.getX() - 200.0f, pad.getBottom() + 200.0f });
        EXPECT_EQ(w.raw("v1Pan"), -1.0f);
        EXPECT_EQ(w.raw("v1Step"), -14.0f);
        // An octave down and lower the voice sits where the voice knobs' squares reach into the
        // pad: pressed there, it is still the voice that moves, not a knob.
        for (const float step : { -12.0f, -14.0f })
        {
            w.setPlain("v1Pan", 0.0f);
            w.setPlain("v1Step", step);
            w.setPlain("v1Level", 0.8f);
            const auto dot = page->voicePadPoint(0);
            w.drag(dot, dot + juce::Point<float>(0.45f * pad.getWidth() * 0.25f, 0));
            EXPECT_NEAR(w.raw("v1Pan"), 0.25f, 0.02f) << "step " << step;
            EXPECT_EQ(w.raw("v1Step"), step);
            EXPECT_NEAR(w.raw("v1Level"), 0.8f, 1e-3f) << "step " << step;
        }
    }
}

// The practice page's tempo steps, metronome toggle and SPEED knob through the window; the song
// buttons wait for a song; the knobs follow the host.
TEST(PracticeWindow, TempoMetronomeAndSpeedThroughTheWindow)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::practice);
    auto* page = dynamic_cast<ui::PracticePage*>(w.page);
    ASSERT_NE(page, nullptr);
    for (const int width : windowWidths)
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.resize(width);
        w.screenshot("practice-window-" + juce::String(width));
        w.processor.practice().setTempoBpm(120.0);
        w.click({ 800, 328 });
        EXPECT_EQ(w.processor.practice().getTempoBpm(), 121.0) << "+";
        w.click({ 756, 328 });
        w.click({ 756, 328 });
        EXPECT_EQ(w.processor.practice().getTempoBpm(), 119.0) << "- twice";

        const bool metronome = w.raw("mtOn") > 0.5f;
        w.click({ 549, 328 });
        EXPECT_EQ(w.raw("mtOn") > 0.5f, !metronome) << "METRONOME";
        w.click({ 549, 328 });

        EXPECT_FALSE(page->songPlayButton->isEnabled()) << "no song";
        w.click({ 1058, 328 });
        EXPECT_FALSE(w.processor.practice().getPlayerView().playing);

        w.setPlain("ppSpeed", 100.0f);
        runLoopFor(100);
        w.drag({ 988, 486 }, { 988, 486 - 44 });
        EXPECT_NEAR(w.raw("ppSpeed"), 115.0f, 1.01f) << "44 px of 220 is a fifth of 50..125";
        w.doubleClick({ 988, 486 });
        EXPECT_EQ(w.raw("ppSpeed"), 100.0f) << "double-click: 100 %";
        w.setPlain("ppVol", -20.0f);
        runLoopFor(100);
        w.doubleClick({ 1128, 486 });
        EXPECT_NEAR(w.raw("ppVol"), -6.0f, 0.05f);
    }
}

// The song transport through the window: PLAY, the A-B loop's two marks and its clearing, RESTART
// back to A and CLEAR, with the labels the buttons show at each step. The audio runs only as
// the test plays blocks, so the marks land where the song stood at the click.
TEST(PracticeWindow, SongTransportAndLoopMarksThroughTheWindow)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::practice);
    auto* page = dynamic_cast<ui::PracticePage*>(w.page);
    ASSERT_NE(page, nullptr);
    w.resize(640);
    const juce::TemporaryFile song(".wav");
    juce::AudioBuffer<float> audio(2, 4 * 48000);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample(c, i, 0.3f * float(std::sin(2.0 * juce::MathConstants<double>::pi * 440.0 * i / 48000.0)));
    test::writeWav(song.getFile(), audio, 48000.0);
    page->loadSong(song.getFile());
    ASSERT_TRUE(pumpUntil([&] { return page->songPlayButton->isEnabled(); }, 10000));
    auto& practice = w.processor.practice();
    EXPECT_NEAR(practice.getPlayerView().length, 4.0f, 0.01f);

    juce::AudioBuffer<float> buffer(
        std::max(w.processor.getTotalNumInputChannels(), w.processor.getTotalNumOutputChannels()), 256);
    juce::MidiBuffer midi;
    const auto play = [&](double seconds) {
        for (int done = 0; done < int(seconds * 48000.0); done += 256)
        {
            buffer.clear();
            w.processor.processBlock(buffer, midi);
        }
    };
    const auto shows = [&](juce::TextButton* b, const char* text) {
        return pumpUntil([&] { return b->getButtonText() == text; }, 3000);
    };
    w.click({ 1058, 328 });
    play(0.5);
    EXPECT_TRUE(practice.getPlayerView().playing);
    EXPECT_TRUE(shows(page->songPlayButton, "PAUSE"));

    w.click({ 1012, 388 });
    play(1.0);
    EXPECT_NEAR(practice.getPlayerView().loopA, 0.5f, 0.02f);
    EXPECT_TRUE(shows(page->setLoopButton, "SET LOOP B"));
    w.click({ 1012, 388 });
    play(2.0);
    EXPECT_NEAR(practice.getPlayerView().loopB, 1.5f, 0.02f);
    EXPECT_TRUE(shows(page->setLoopButton, "CLEAR A-B LOOP"));
    const float at = practice.getPlayerView().position;
    EXPECT_GE(at, 0.49f) << "inside the loop";
    EXPECT_LE(at, 1.51f) << "inside the loop";

    w.click({ 1178, 328 });
    play(256.0 / 48000.0);
    EXPECT_NEAR(practice.getPlayerView().position, 0.5f, 0.02f) << "RESTART goes back to A";

    w.click({ 1012, 388 });
    play(256.0 / 48000.0);
    EXPECT_LT(practice.getPlayerView().loopA, 0.0f) << "the third press clears the loop";
    EXPECT_TRUE(shows(page->setLoopButton, "SET LOOP A"));

    w.click({ 1058, 328 });
    play(0.1);
    EXPECT_FALSE(practice.getPlayerView().playing);
    EXPECT_TRUE(shows(page->songPlayButton, "PLAY"));

    w.click({ 1192, 388 });
    EXPECT_TRUE(pumpUntil([&] { return !page->songPlayButton->isEnabled(); }, 3000)) << "CLEAR unloads";
    EXPECT_EQ(practice.getPlayerView().length, 0.0f);
}

// Every button and combo of the practice page takes the presses inside it at every window size:
// no knob's square lies over a part of one.
TEST(PracticeWindow, EveryButtonAndComboTakesThePressesInsideIt)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::practice);
    for (const int width : windowWidths)
    {
        w.resize(width);
        EXPECT_EQ(controlsCoveredOnPage(w).joinIntoString("; "), "") << "window " << width;
    }
}

// The same on the POST FX page, in both doubler versions.
TEST(PostFxWindow, EveryButtonAndComboTakesThePressesInsideIt)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    PageWindow w(ui::Page::postFx);
    for (const int width : windowWidths)
        for (const int version : { 1, 2 })
        {
            w.processor.editorModel().chain().chooseDoublerVersion(version);
            w.setPlain("tlSync", version == 2 ? 1.0f : 0.0f);
            w.resize(width);
            runLoopFor(100);
            EXPECT_EQ(controlsCoveredOnPage(w).joinIntoString("; "), "")
                << "window " << width << ", version " << version;
        }
}

} // namespace
