// The PRE FX board dragged the way a player drags it: the editor in a real window on the test's
// Xvfb, the pointer pressed, moved and released through the window's peer, so that the window
// decides which component each event reaches.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "rig/PedalOrder.h"
#include "support/ChordSignals.h"
#include "support/MessageLoop.h"
#include "support/XvfbDisplay.h"
#include "tests/processor/ProcessorProbe.h"
#include "ui/editor/VirnEditor.h"
#include "ui/pages/prefx/PreFxPage.h"

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"

namespace
{
using namespace virn;
using test::runLoopFor;

void setPlain(VirnProcessor& p, const char* id, float plain)
{
    auto* param = p.parameters.getParameter(id);
    ASSERT_NE(param, nullptr) << id;
    param->setValueNotifyingHost(param->convertTo0to1(plain));
}

// A chord of three notes with four harmonics each, on both inputs; the output channels.
std::vector<std::vector<float>> playChord(VirnProcessor& p, double rate, int block, int blocks)
{
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    std::vector<std::vector<float>> out(2);
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < block; ++i)
        {
            const double t = double(b * block + i) / rate;
            const double v = test::heldChord(t);
            buffer.setSample(0, i, float(0.08 * v));
            buffer.setSample(1, i, float(0.08 * v));
        }
        p.processBlock(buffer, midi);
        for (int c = 0; c < 2; ++c)
            out[size_t(c)].insert(out[size_t(c)].end(), buffer.getReadPointer(c), buffer.getReadPointer(c) + block);
    }
    return out;
}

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

// A pedal dragged along the board through the window, at the editor's own size and at the
// smallest the window allows: the order the drag leads to is what the processor then plays,
// sample for sample as a processor that had that order from the start.
TEST(PreFxWindowDrag, ADraggedPedalIsWhatTheProcessorPlaysNext)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    const auto prepared = [&](VirnProcessor& p) {
        for (const char* id : { "hzOn", "ncOn", "puOn", "ecOn" })
            setPlain(p, id, 1.0f);
        setPlain(p, "gateOn", 0.0f);
        p.setPlayConfigDetails(2, 2, rate, block);
        p.prepareToPlay(rate, block);
    };
    VirnProcessor processor(false);
    prepared(processor);
    VirnEditor editor(processor);
    test::showInTestWindow(editor);
    auto* peer = editor.getPeer();
    ASSERT_NE(peer, nullptr);
    editor.selectPage(1);
    runLoopFor(200);
    auto* page = dynamic_cast<ui::PreFxPage*>(editor.pages[1]);
    ASSERT_NE(page, nullptr);
    auto& top = peer->getComponent();

    // Pressed on bare pedal, dragged to x in steps of at most 24 page pixels, released there.
    const auto drag = [&](int code, float toX) {
        const auto body = page->board.upperBody(code);
        juce::Point<float> start(body.getCentreX(), body.getY() + 0.06f * body.getHeight());
        while (page->pedalAt(start) != code && start.y < body.getBottom() - 4.0f)
            start.y += 1.0f;
        ASSERT_EQ(page->pedalAt(start), code);
        const auto at = [&](juce::Point<float> p) { return top.getLocalPoint(page, p); };
        test::sendPointer(*peer, at(start), false);
        test::sendPointer(*peer, at(start), true);
        const int steps = int(std::ceil(std::abs(toX - start.x) / 24.0f));
        for (int s = 1; s <= steps; ++s)
            test::sendPointer(*peer, at({ start.x + (toX - start.x) * float(s) / float(steps), start.y + 2.0f }), true);
        test::sendPointer(*peer, at({ toX, start.y + 2.0f }), false);
        juce::ModifierKeys::currentModifiers = {};
        for (int i = 0; i < 1000 && page->liftState != 0; ++i)
            runLoopFor(10);
    };
    // What the screen shows of the window after a drag, for people to look at.
    const auto shoot = [&](const juce::String& name) {
        test::X11Screen screen(test::XvfbDisplay::forProcess().name);
        ASSERT_TRUE(screen.ok());
        const auto area = screen.findLargestWindow(editor.getWidth() / 2, editor.getHeight() / 2);
        ASSERT_FALSE(area.isEmpty());
        const auto onScreen =
            area.getIntersection({ DisplayWidth(screen.display, 0), DisplayHeight(screen.display, 0) });
        const auto shot = juce::File(VIRN_BINARY_DIR).getChildFile("screenshots").getChildFile(name);
        shot.getParentDirectory().createDirectory();
        EXPECT_TRUE(test::writePng(screen.capture(onScreen), shot));
    };

    const juce::String factory = "rs,fz,hz,nc,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3";
    const juce::String horizonLast = "rs,fz,nc,pu,qu,ec,or,cp,hz,pc0,pc1,pc2,pc3";
    const juce::String neutronFirst = "rs,fz,nc,hz,pu,qu,ec,or,cp,pc0,pc1,pc2,pc3";
    ASSERT_EQ(formatPedalOrder(processor.rigs().getPedalOrder()), factory);

    // HORIZON onto the last boundary, the right edge of CEPHEID, at the editor's own size.
    editor.setSize(1280, 840);
    runLoopFor(100);
    drag(0, page->board.pedalSlotX(6) + 181.2f - 2.0f);
    EXPECT_EQ(processor.parameters.state["pedalOrder"].toString(), horizonLast);
    shoot("prefx-dragged-1280x840.png");

    const int blocks = int(1.2 * rate) / block;
    const auto played = playChord(processor, rate, block, blocks);
    EXPECT_EQ(test::ProcessorProbe { processor }.pedalBoard().activeOrder(),
              packPedalOrder(parsePedalOrder(horizonLast)));
    // A processor that had the order from its start, compared after the first half second (the
    // moved one begins with the reorder fade).
    VirnProcessor reference(false);
    reference.parameters.state.setProperty("pedalOrder", horizonLast, nullptr);
    reference.applyParamsToDsp();
    prepared(reference);
    const auto expected = playChord(reference, rate, block, blocks);
    for (int c = 0; c < 2; ++c)
    {
        double diff = 1e-24, ref = 1e-24;
        const auto size = size_t(blocks * block);
        for (auto i = size_t(0.5 * rate); i < size; ++i)
        {
            const double e = expected[size_t(c)][i];
            diff += (played[size_t(c)][i] - e) * (played[size_t(c)][i] - e);
            ref += e * e;
        }
        EXPECT_GT(10.0 * std::log10(ref / double(size)), -40.0) << "the chord plays";
        EXPECT_LT(10.0 * std::log10(diff / ref), -30.0) << "channel " << c;
    }

    // At the smallest window HORIZON, now last, dropped on the boundary between NEUTRON (now
    // first) and PULSAR.
    editor.setSize(640, 420);
    runLoopFor(100);
    drag(0, page->board.pedalSlotX(1) + 181.2f + 2.0f);
    EXPECT_EQ(processor.parameters.state["pedalOrder"].toString(), neutronFirst);
    shoot("prefx-dragged-640x420.png");

    // The lower row scrolled to its end by the wheel through the window: REDSHIFT's controls
    // leave with it instead of staying over MAGNETAR.
    editor.setSize(1280, 840);
    runLoopFor(100);
    for (int i = 0; i < 8; ++i)
        test::sendWheel(*peer, top.getLocalPoint(page, juce::Point<float>(640.0f, 590.0f)), -1.0f);
    EXPECT_GT(page->board.lowerScroll, 300.0f);
    const auto redshift = page->board.elementBody(ui::PedalBoardGeometry::redshiftId);
    for (auto* c : page->getChildren())
    {
        if (c->getProperties()["pid"].toString().startsWith("wm"))
        {
            EXPECT_TRUE(redshift.contains(c->getBounds().toFloat().getCentre()))
                << c->getProperties()["pid"].toString() << " stayed behind";
        }
    }
    shoot("prefx-lower-row-scrolled-1280x840.png");
    test::closeTestWindow(editor);
}

} // namespace
