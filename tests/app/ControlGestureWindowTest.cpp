// What a host in touch or latch mode records of each control: the editor in a real window on the
// test's Xvfb, every control of every page used through the window's peer as a player uses it
// (a click, a drag, a wheel turn, a double-click, a right-click whose menu is dismissed), and
// every parameter of both chains watched by a host's listener. Each action may open at most one
// change gesture per parameter, must close every gesture it opens, and may change no value
// outside one.
#include <gtest/gtest.h>

#include "rig/DualRigLink.h"
#include "support/ComponentSearch.h"
#include "support/TestWalk.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <map>
#include <set>
#include <string>
#include <typeinfo>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// The host's side: a listener on every parameter of chain A and of chain B, each knowing the
// parameter it watches (the callbacks carry only an index, which both chains share).
struct HostLog
{
    struct Watch : juce::AudioProcessorParameter::Listener
    {
        Watch(HostLog& l, juce::AudioProcessorParameter& p, juce::String n) : log(l), parameter(p), name(std::move(n))
        {
            parameter.addListener(this);
        }
        ~Watch() override { parameter.removeListener(this); }
        void parameterValueChanged(int, float) override { log.changed(name); }
        void parameterGestureChanged(int, bool starting) override { log.gesture(name, starting); }
        HostLog& log;
        juce::AudioProcessorParameter& parameter;
        juce::String name;
    };

    explicit HostLog(VirnProcessor& a)
    {
        watch(a, "A:");
        if (auto* b = a.getChainB())
            watch(*b, "B:");
    }
    void watch(VirnProcessor& chain, const juce::String& prefix)
    {
        for (auto* p : chain.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
                watches.push_back(std::make_unique<Watch>(*this, *p, prefix + withId->getParameterID()));
    }

    void gesture(const juce::String& name, bool starting)
    {
        if (starting)
        {
            ++open[name];
            ++begun[name];
        }
        else if (--open[name] < 0)
            unopened.insert(name);
    }
    void changed(const juce::String& name)
    {
        if (open[name] <= 0)
            outside.insert(name);
    }

    // What went wrong in the actions since the last reset, empty when nothing.
    // A press may open one gesture per parameter; `presses` is how many the control saw (the
    // display's own crossing events can split a synthesised drag in two).
    juce::String faults(bool severalTouches = false, int presses = 1) const
    {
        juce::StringArray out;
        addUnbalanced(out);
        for (const auto& name : outside)
            out.add("changed outside a gesture: " + name);
        for (const auto& [name, n] : begun)
            if (n > std::max(1, presses) && !severalTouches)
                out.add(juce::String(n) + " gestures: " + name);
        return out.joinIntoString("; ");
    }
    // Only the gestures that did not pair up.
    juce::String unbalanced() const
    {
        juce::StringArray out;
        addUnbalanced(out);
        return out.joinIntoString("; ");
    }
    void addUnbalanced(juce::StringArray& out) const
    {
        for (const auto& [name, n] : open)
            if (n > 0)
                out.add("left open: " + name);
        for (const auto& name : unopened)
            out.add("ended unopened: " + name);
    }
    void reset()
    {
        open.clear();
        begun.clear();
        unopened.clear();
        outside.clear();
    }

    std::vector<std::unique_ptr<Watch>> watches;
    std::map<juce::String, int> open, begun;
    std::set<juce::String> unopened, outside;
};

struct SweepWindow : test::EditorWindow
{
    // The window's first press can go to no control: it is spent on the header's empty plate.
    SweepWindow() : EditorWindow(ui::Page::amp, 48000.0) { test::sendClick(peer(), { 640.0f, 10.0f }); }

    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    void send(juce::Point<float> at, juce::ModifierKeys mods)
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        runLoopFor(10);
    }
    void doubleClick(juce::Point<float> at)
    {
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        send(at, {});
        for (int i = 0; i < 2; ++i)
        {
            send(at, left);
            send(at, {});
        }
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(60);
    }
    void rightClick(juce::Point<float> at)
    {
        juce::Desktop::setMousePosition(peer().getComponent().localPointToGlobal(at).roundToInt());
        runLoopFor(20);
        send(at, {});
        send(at, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
        send(at, {});
        juce::ModifierKeys::currentModifiers = {};
        pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 500);
    }
    // Whatever the action left open (a menu, a value box) is closed again, as the player's next
    // move elsewhere would.
    void settle()
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        pumpUntil([] { return test::shownMenuWindow() == nullptr; }, 500);
        runLoopFor(40);
    }

    // The controls showing now that the pointer reaches at the point it uses on them.
    std::vector<juce::Component::SafePointer<juce::Component>> reachableControls()
    {
        std::vector<juce::Component::SafePointer<juce::Component>> out;
        std::function<void(juce::Component&)> walk = [&](juce::Component& parent) {
            for (auto* child : parent.getChildren())
                if (child->isShowing())
                {
                    const auto pid = child->getProperties()["pid"].toString();
                    // The header's dual and tuner switches lay panels over the page: they have
                    // their own checks.
                    if (pid.isNotEmpty() && pid != "dualOn" && pid != "tunerOn" && reaches(*child))
                        out.emplace_back(child);
                    walk(*child);
                }
        };
        walk(*editor.root);
        return out;
    }
    static juce::Point<float> spot(juce::Component& c)
    {
        // Off the middle, where a bar or fader at its default would stay even if a click moved it.
        return { float(c.getWidth()) * 0.3f, float(c.getHeight()) * 0.6f };
    }
    bool reaches(juce::Component& c)
    {
        auto& top = peer().getComponent();
        auto* hit = top.getComponentAt(top.getLocalPoint(&c, spot(c)).roundToInt());
        return hit != nullptr && (hit == &c || c.isParentOf(hit));
    }
};

struct PressCount : juce::MouseListener
{
    void mouseDown(const juce::MouseEvent&) override { ++n; }
    int n = 0;
};

// One use of a control, as the pointer or the keyboard makes it, at a point of the window.
struct Action
{
    const char* what;
    bool slidersOnly;
    // Two presses are two touches: each may open its own gesture.
    bool severalTouches;
    std::function<void(SweepWindow&, juce::Component&, juce::Point<float>)> run;
};

const std::vector<Action>& actions()
{
    static const std::vector<Action> all {
        { "click", false, false,
          [](SweepWindow& w, juce::Component&, juce::Point<float> at) { test::sendClick(w.peer(), at); } },
        // A synthesised drag on this display can be cut into several presses by the display's
        // own crossing events, more than the control's press count shows: a drag is held to
        // balanced gestures and no change outside one, not to their number.
        { "drag", true, true,
          [](SweepWindow& w, juce::Component&, juce::Point<float> at) {
              test::sendDrag(w.peer(), at, at + juce::Point<float>(12.0f, -40.0f));
          } },
        { "wheel", false, false,
          [](SweepWindow& w, juce::Component&, juce::Point<float> at) { test::sendWheel(w.peer(), at, 0.25f); } },
        { "double-click", true, true,
          [](SweepWindow& w, juce::Component&, juce::Point<float> at) { w.doubleClick(at); } },
        { "right-click", false, false,
          [](SweepWindow& w, juce::Component&, juce::Point<float> at) { w.rightClick(at); } },
        { "typed value", true, false,
          [](SweepWindow&, juce::Component& c, juce::Point<float>) {
              auto* slider = dynamic_cast<juce::Slider*>(&c);
              if (slider == nullptr || slider->getTextBoxPosition() == juce::Slider::NoTextBox
                  || !slider->isTextBoxEditable())
                  return;
              slider->showTextBox();
              runLoopFor(20);
              auto* box = dynamic_cast<juce::TextEditor*>(test::findShowing(
                  *slider, [](juce::Component& e) { return dynamic_cast<juce::TextEditor*>(&e) != nullptr; }));
              if (box == nullptr)
                  return;
              const auto mid = (slider->getMinimum() * 0.6 + slider->getMaximum() * 0.4);
              box->setText(juce::String(mid, 2), true);
              box->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
              runLoopFor(30);
          } },
    };
    return all;
}

// Every control of every page, each used in every way a player uses it.
void sweep(SweepWindow& w, std::initializer_list<ui::Page> pages, int& used)
{
    for (auto page : pages)
    {
        w.editor.selectPage(page);
        runLoopFor(80);
        std::set<std::string> kinds;
        for (auto& control : w.reachableControls())
        {
            // A sanitizer's walk uses one control of each kind per page.
            if (!test::walksEverything() && !kinds.insert(typeid(*control.getComponent()).name()).second)
                continue;
            for (const auto& action : actions())
            {
                if (control == nullptr || !control->isShowing() || !w.reaches(*control))
                    break;
                if (action.slidersOnly && dynamic_cast<juce::Slider*>(control.getComponent()) == nullptr)
                    continue;
                const auto pid = control->getProperties()["pid"].toString();
                HostLog log(w.processor);
                PressCount presses;
                control->addMouseListener(&presses, true);
                action.run(w, *control, w.inWindow(*control, SweepWindow::spot(*control)));
                w.settle();
                if (control != nullptr)
                    control->removeMouseListener(&presses);
                EXPECT_EQ(log.faults(action.severalTouches, presses.n), "")
                    << action.what << " on " << pid << ", page " << int(page);
                ++used;
            }
        }
    }
}

TEST(ControlGestureWindow, EveryControlOfEveryPageOpensAndClosesOneGesturePerParameterItMoves)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SweepWindow w;
    w.setPlain("cabBOn", 1.0f);
    int used = 0;
    sweep(w, { ui::Page::amp, ui::Page::preFx, ui::Page::cab, ui::Page::eq, ui::Page::postFx, ui::Page::practice },
          used);
    EXPECT_GT(used, test::walksEverything() ? 200 : 20);
}

// With both chains side by side and linked, each control of either chain moves its twin on the
// other chain inside a gesture of the twin's own, one per action.
TEST(ControlGestureWindow, LinkedChainsMirrorEachActionInOneGestureOnTheOtherChain)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SweepWindow w;
    w.setPlain("dualOn", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }, 2000));
    w.editor.selectDualView(ui::DualView::sideBySide);
    w.setPlain("dualLink", 1.0f);
    // The link's first mirror of the whole board is the processor's, not an action's: it has run
    // once chain B's pedals stand where chain A's do.
    auto* chainB = w.processor.getChainB();
    ASSERT_NE(chainB, nullptr);
    ASSERT_TRUE(pumpUntil(
        [&] {
            for (auto* p : w.processor.getParameters())
                if (auto* a = dynamic_cast<juce::RangedAudioParameter*>(p); a != nullptr && isPedalParamId(a->paramID))
                    if (auto* b = chainB->parameters.getParameter(a->paramID);
                        b != nullptr && b->getValue() != a->getValue())
                        return false;
            return true;
        },
        5000));
    int used = 0;
    sweep(w, { ui::Page::amp, ui::Page::preFx, ui::Page::cab }, used);
    EXPECT_GT(used, test::walksEverything() ? 100 : 10);
}

// A hold of the REDSHIFT pad is one touch: the trigger's gesture opens with the press, stays
// open while the pad is held and closes with the release, the trigger up inside it and down
// again before it ends.
TEST(ControlGestureWindow, AHoldOfTheRedshiftPadIsOneTouchForTheHost)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    SweepWindow w;
    w.setPlain("wmOn", 1.0f);
    w.setPlain("wmMode", 1.0f);
    w.editor.selectPage(ui::Page::preFx);
    runLoopFor(150);
    auto* pad = test::findShowing(*w.editor.root,
                                  [](juce::Component& c) { return c.getProperties()["pid"].toString() == "wmTrig"; });
    ASSERT_NE(pad, nullptr);
    // Held with the display's own pointer and button: a button asks the display where the
    // pointer stands when it updates its state, and the display's own motion events carry its
    // real button state, so a press made up inside the window would not last.
    test::X11Screen screen(test::XvfbDisplay::forProcess().name);
    ASSERT_TRUE(screen.ok());
    const auto& top = w.peer().getComponent();
    screen.movePointer(
        top.localPointToGlobal(w.inWindow(*pad, pad->getLocalBounds().toFloat().getCentre())).roundToInt());
    HostLog log(w.processor);
    screen.setLeftButton(true);
    ASSERT_TRUE(pumpUntil([&] { return w.raw("wmTrig") > 0.5f; }, 1000)) << "the press raises the trigger";
    runLoopFor(200);
    EXPECT_EQ(log.open["A:wmTrig"], 1) << "the host is told the pad is still held";
    screen.setLeftButton(false);
    ASSERT_TRUE(pumpUntil([&] { return w.raw("wmTrig") < 0.5f; }, 1000)) << "the release lowers it";
    runLoopFor(50);
    EXPECT_EQ(log.faults(), "");
    EXPECT_EQ(log.begun["A:wmTrig"], 1);
}

// A knob drag that something cuts across: the window loses the keyboard focus, or a rig loads
// underneath (a host's program change). The drag goes on and is released; every gesture the
// drag opened ends, and nothing the interface writes falls outside one.
TEST(ControlGestureWindow, ADragInterruptedByFocusOrARigLoadStillEndsItsGesture)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    struct Case
    {
        const char* what;
        std::function<void(SweepWindow&)> interrupt;
        bool onlyTheInterfaceWrites;
    };
    const std::vector<Case> cases {
        { "focus lost", [](SweepWindow& w) { w.peer().handleFocusLoss(); }, true },
        // The rig's own writes are the processor's, some of them without a gesture by design:
        // only the pairing is the drag's.
        { "rig loaded", [](SweepWindow& w) { w.processor.rigs().loadFactoryRig(1); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SweepWindow w;
        auto* knob = test::findShowing(
            *w.editor.root, [](juce::Component& k) { return k.getProperties()["pid"].toString() == "ampGain"; });
        ASSERT_NE(knob, nullptr);
        const auto at = w.inWindow(*knob, knob->getLocalBounds().toFloat().getCentre());
        const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
        HostLog log(w.processor);
        w.send(at, {});
        w.send(at, left);
        for (int i = 1; i <= 4; ++i)
            w.send(at + juce::Point<float>(0.0f, -6.0f * float(i)), left);
        EXPECT_EQ(log.open["A:ampGain"], 1);
        c.interrupt(w);
        runLoopFor(100);
        for (int i = 5; i <= 8; ++i)
            w.send(at + juce::Point<float>(0.0f, -6.0f * float(i)), left);
        w.send(at + juce::Point<float>(0.0f, -48.0f), {});
        w.settle();
        EXPECT_EQ(c.onlyTheInterfaceWrites ? log.faults(true) : log.unbalanced(), "");
    }
}

} // namespace
