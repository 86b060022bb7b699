// The PRE FX board dragged the way a player drags it: the editor in a real window on the test's
// Xvfb, the pointer pressed, moved and released through the window's peer, so that the window
// decides which component each event reaches.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "support/XvfbDisplay.h"
#include "ui/editor/VirnEditor.h"
#include "ui/pages/prefx/PreFxPage.h"

// Xlib's macros last: they would clash with the names above.
#include "support/X11Screenshot.h"

namespace
{
using namespace virn;
using test::runLoopFor;

TEST(PreFxWindowDrag, EveryUpperPedalLiftsThroughTheWindow)
{
    auto& xvfb = test::XvfbDisplay::forProcess();
    ASSERT_TRUE(xvfb.ok());
    test::ignoreXErrors();
    // The display's real pointer waits in a corner the window never covers.
    if (test::X11Screen screen(xvfb.name); screen.ok())
        screen.parkPointer();
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
    editor.setVisible(true);
    for (int i = 0; i < 400 && (editor.getPeer() == nullptr || !editor.isShowing()); ++i)
        runLoopFor(10);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    editor.selectPage(1);
    runLoopFor(200);
    auto* page = dynamic_cast<ui::PreFxPage*>(editor.pages[1]);
    ASSERT_NE(page, nullptr);
    auto& top = peer->getComponent();

    // Which component each press reached, for the message of a drag that did not lift.
    struct PressWitness : juce::MouseListener
    {
        juce::String last;
        void mouseDown(const juce::MouseEvent& e) override
        {
            last = e.eventComponent->getName() + " (" + typeid(*e.eventComponent).name() + ") clicks "
                   + juce::String(e.getNumberOfClicks());
        }
    } witness;
    top.addMouseListener(&witness, true);

    const auto send = [&](juce::Point<float> inPage, bool down) {
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        // What the window's own button handling records first. While the framework believes no
        // button is down, an enter or leave from the display's real pointer (the window mapped
        // or resized under it, delivered whenever a loaded machine gets to it) ends the drag and
        // makes the next move a press somewhere else.
        juce::ModifierKeys::currentModifiers = mods;
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, top.getLocalPoint(page, inPage), mods,
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
        runLoopFor(15);
    };
    // At the editor's own size and scaled down (page points fall between device pixels).
    for (const int width : { 1280, 960 })
    {
        editor.setSize(width, width * 840 / 1280);
        runLoopFor(100);
        // Where the page thinks bare pedal lies is where the window delivers a press to the page,
        // on every point of each body, edges of the knobs included.
        int disagreements = 0;
        juce::String first;
        for (int code = 0; code < 7; ++code)
        {
            const auto body = page->board.upperBody(code);
            for (float y = body.getY(); y < body.getBottom(); y += 2.3f)
                for (float x = body.getX(); x < body.getRight(); x += 1.7f)
                {
                    const bool routedToPage =
                        top.getComponentAt(top.getLocalPoint(page, juce::Point<float>(x, y))) == page;
                    if (routedToPage != (page->pedalAt({ x, y }) == code))
                        if (disagreements++ == 0)
                            first = juce::String(x) + ", " + juce::String(y);
                }
        }
        EXPECT_EQ(disagreements, 0) << "at width " << width << ", first at " << first;

        // Pressed on the band under each body's top edge, its middle and its lower part, each
        // spot nudged down until no control covers it, and dragged 96 px along the row.
        juce::StringArray stuck;
        for (const float along : { 0.06f, 0.5f, 0.8f })
            for (int code = 0; code < 7; ++code)
            {
                const auto body = page->board.upperBody(code);
                juce::Point<float> start(body.getCentreX(), body.getY() + along * body.getHeight());
                while (page->pedalAt(start) != code && start.y < body.getBottom() - 4.0f)
                    start.y += 1.0f;
                ASSERT_EQ(page->pedalAt(start), code) << "no bare spot on pedal " << code;
                const float direction = code < 4 ? 8.0f : -8.0f;
                send(start, false);
                send(start, true);
                const int pressedOnPage = page->pressedPedal;
                bool lifted = false;
                for (int step = 1; step <= 12; ++step)
                {
                    send(start + juce::Point<float>(float(step) * direction, 2.0f), true);
                    lifted = lifted || page->liftedCode == code;
                }
                send(start + juce::Point<float>(12.0f * direction, 2.0f), false);
                // The pedals settle before the next press: a press on a pedal still sliding home
                // can land on one of its knobs. On a loaded machine each frame of the slide is slow.
                for (int i = 0; i < 1000 && page->liftState != 0; ++i)
                    runLoopFor(10);
                ASSERT_EQ(page->liftState, 0) << "the pedals did not settle after pedal " << code;
                if (!lifted)
                    stuck.add(juce::String(code) + "@" + juce::String(along) + " (press reached " + witness.last
                              + ", page pressed " + juce::String(pressedOnPage) + ")");
            }
        EXPECT_TRUE(stuck.isEmpty()) << "at width " << width << " these did not lift: " << stuck.joinIntoString(" ");
    }
    top.removeMouseListener(&witness);
    juce::ModifierKeys::currentModifiers = {};
    editor.setVisible(false);
    editor.removeFromDesktop();
}

} // namespace
