// What the host hears of a drag cut short: the editor in a real window on the test's Xvfb, the
// pointer pressed and moved through the window's peer, and then, before the release, the window
// closed or the dragged cab taken away. Every change gesture the drag opened must end, on the
// parameter it began on, and nothing may be written outside one.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "ui/editor/VirnEditor.h"
#include "ui/pages/cab/CabGeometry.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/pages/postfx/PostFxPage.h"

#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"

#include <functional>
#include <map>
#include <set>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// The gestures and changes of chain A's parameters, as a host's listener receives them.
struct GestureLog : juce::AudioProcessorListener
{
    explicit GestureLog(VirnProcessor& p) : processor(p)
    {
        for (auto* parameter : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                ids[parameter->getParameterIndex()] = withId->getParameterID();
        p.addListener(this);
    }
    ~GestureLog() override { processor.removeListener(this); }

    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override
    {
        if (open[index] <= 0)
            outside.insert(ids[index]);
    }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int index) override
    {
        ++open[index];
        begun.insert(ids[index]);
    }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int index) override { --open[index]; }

    // Every parameter whose gestures did not pair up, with its count of begins less ends.
    juce::String unpaired() const
    {
        juce::StringArray out;
        for (const auto& [index, n] : open)
            if (n != 0)
                out.add(ids.at(index) + " " + juce::String(n));
        return out.joinIntoString(", ");
    }
    juce::String writtenOutside() const
    {
        juce::StringArray out;
        for (const auto& id : outside)
            out.add(id);
        return out.joinIntoString(", ");
    }

    VirnProcessor& processor;
    std::map<int, juce::String> ids;
    std::map<int, int> open;
    std::set<juce::String> begun, outside;
};

struct WindowedEditor
{
    WindowedEditor() { test::showInTestWindow(*editor); }

    ~WindowedEditor()
    {
        juce::ModifierKeys::currentModifiers = {};
        if (editor != nullptr)
        {
            editor->setVisible(false);
            editor->removeFromDesktop();
        }
    }

    void send(juce::Point<float> at, bool down) { test::sendPointer(*editor->getPeer(), at, down); }

    // A press at a point of a component and a drag of 30 px down and to the right, not released.
    void pressAndDrag(juce::Component& c, juce::Point<float> local, bool drag = true)
    {
        const auto at = editor->getPeer()->getComponent().getLocalPoint(&c, local);
        send(at, false);
        send(at, true);
        for (int step = 1; step <= (drag ? 6 : 0); ++step)
            send(at + juce::Point<float>(3.0f * float(step), 5.0f * float(step)), true);
    }

    // The first showing component the predicate accepts, searched depth first.
    juce::Component* find(const std::function<bool(juce::Component&)>& accept)
    {
        return test::findShowing(*editor, accept);
    }
    juce::Component* withPid(const juce::String& pid)
    {
        return find([&](juce::Component& c) { return c.getProperties()["pid"].toString() == pid; });
    }

    void setPlain(const char* id, float value)
    {
        auto* parameter = processor.parameters.getParameter(id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
    }

    VirnProcessor processor { false };
    std::unique_ptr<VirnEditor> editor = std::make_unique<VirnEditor>(processor);
};

TEST(PointerGestureWindow, ClosingTheWindowMidDragEndsEveryGestureTheDragOpened)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    struct Grab
    {
        juce::Component* component;
        juce::Point<float> at;
    };
    struct Case
    {
        const char* what;
        ui::Page page;
        std::function<Grab(WindowedEditor&)> grab;
        std::set<juce::String> moved;
        // A momentary control, held rather than dragged, whose parameter goes back to 0 when the
        // hold ends.
        const char* held = nullptr;
    };
    const auto centreOf = [](const char* pid) {
        return [pid](WindowedEditor& w) -> Grab {
            auto* c = w.withPid(pid);
            return { c, c != nullptr ? c->getLocalBounds().toFloat().getCentre() : juce::Point<float>() };
        };
    };
    const std::vector<Case> cases {
        { "an AMP page knob", ui::Page::amp, centreOf("ampGain"), { "ampGain" } },
        { "the input knob of the top bar",
          ui::Page::amp,
          [](WindowedEditor& w) -> Grab {
              auto* knob = w.find([](juce::Component& c) {
                  auto* slider = dynamic_cast<juce::Slider*>(&c);
                  return slider != nullptr && slider->getTooltip().startsWith("INPUT:");
              });
              // on the knob itself, above its value box
              return { knob, knob != nullptr ? juce::Point<float>(float(knob->getWidth()) * 0.5f, 18.0f)
                                             : juce::Point<float>() };
          },
          { "inGain" } },
        { "a mic on the cab drawing",
          ui::Page::cab,
          [](WindowedEditor& w) -> Grab {
              auto* page = dynamic_cast<ui::CabPage*>(w.editor->pages[ui::pageIndex(ui::Page::cab)]);
              return { page, ui::cabgeo::micPoint(page->micScene(), 0) };
          },
          { "mic1Pos", "mic1Dist" } },
        { "a voice on the harmony pad",
          ui::Page::postFx,
          [](WindowedEditor& w) -> Grab {
              w.setPlain("v1On", 1.0f);
              auto* page = dynamic_cast<ui::PostPage*>(w.editor->pages[ui::pageIndex(ui::Page::postFx)]);
              return { page, page->voicePadPoint(0) };
          },
          { "v1Pan", "v1Step" } },
        { "the REDSHIFT hold pad", ui::Page::preFx, centreOf("wmTrig"), { "wmTrig" }, "wmTrig" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        WindowedEditor w;
        w.editor->selectPage(c.page);
        runLoopFor(150);
        const auto grab = c.grab(w);
        ASSERT_NE(grab.component, nullptr);
        runLoopFor(100);
        GestureLog log(w.processor);
        w.pressAndDrag(*grab.component, grab.at, c.held == nullptr);
        EXPECT_EQ(log.begun, c.moved) << "the drag moved what it grabbed";
        EXPECT_EQ(log.writtenOutside(), "");
        // The host closes the window before the release comes.
        w.editor.reset();
        runLoopFor(50);
        EXPECT_EQ(log.unpaired(), "") << "gestures left open";
        if (c.held != nullptr)
        {
            EXPECT_EQ(w.processor.parameters.getParameter(c.held)->getValue(), 0.0f) << "still held";
        }
    }
}

TEST(PointerGestureWindow, ACabTakenAwayMidDragEndsTheDragOnTheCabItGrabbed)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    WindowedEditor w;
    w.editor->selectPage(ui::Page::cab);
    w.setPlain("cabBOn", 1.0f);
    runLoopFor(200);
    auto* page = dynamic_cast<ui::CabPage*>(w.editor->pages[ui::pageIndex(ui::Page::cab)]);
    ASSERT_NE(page, nullptr);
    // Cab B chosen on the dual drawing, its first mic grabbed.
    page->editCab = 1;
    page->refreshFromState();
    runLoopFor(200);
    const auto mic = ui::cabgeo::micPoint(page->micScene(), 0);
    GestureLog log(w.processor);
    w.pressAndDrag(*page, mic);
    EXPECT_EQ(log.begun, (std::set<juce::String> { "cabBPos", "cabBDist" }));
    // A rig with one cab arrives (or the host switches Cab B off) while the mic is held; the
    // pointer goes on and is released.
    w.setPlain("cabBOn", 0.0f);
    runLoopFor(100);
    const auto at = w.editor->getPeer()->getComponent().getLocalPoint(page, mic);
    for (int step = 1; step <= 6; ++step)
        w.send(at + juce::Point<float>(-4.0f * float(step), 30.0f + 6.0f * float(step)), true);
    w.send(at + juce::Point<float>(-24.0f, 66.0f), false);
    EXPECT_EQ(log.unpaired(), "") << "gestures left open or ended unopened";
    EXPECT_EQ(log.writtenOutside(), "") << "Cab A's mic written outside a gesture";
}

} // namespace
