// The side-by-side dual view as a player meets it: the editor in a real window on the test's Xvfb,
// tabs, view buttons and panels clicked through the window's peer.
#include <gtest/gtest.h>

#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "support/XvfbDisplay.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/UpdatePill.h"

#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/X11Screenshot.h"

#include <cstdlib>
#include <functional>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct WindowedEditor
{
    WindowedEditor()
    {
        test::ignoreXErrors();
        // The display's real pointer waits in a corner the window never covers.
        if (test::X11Screen screen(test::XvfbDisplay::forProcess().name); screen.ok())
            screen.parkPointer();
        editor.addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor.setVisible(true);
        pumpUntil([this] { return editor.getPeer() != nullptr && editor.isShowing(); });
        runLoopFor(200);
        // The window's first press goes to no control's click: spend it on the page tab that is
        // shown already.
        if (auto* tab = button("AMP"))
            click(*tab);
    }

    ~WindowedEditor()
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        editor.setVisible(false);
        editor.removeFromDesktop();
    }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    juce::Component& top() { return peer().getComponent(); }

    void send(juce::Point<float> at, bool down, int clicks = 1)
    {
        const auto mods = down ? juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
        juce::ModifierKeys::currentModifiers = mods;
        juce::ignoreUnused(clicks);
        peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
        runLoopFor(10);
    }

    void click(juce::Component& c, juce::Point<float> local)
    {
        const auto at = top().getLocalPoint(&c, local);
        send(at, false);
        send(at, true);
        send(at, false);
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(60);
    }
    void click(juce::Component& c) { click(c, c.getLocalBounds().toFloat().getCentre()); }

    juce::Component* find(const std::function<bool(juce::Component&)>& accept)
    {
        return test::findShowing(editor, accept);
    }

    juce::Button* button(const juce::String& text)
    {
        return dynamic_cast<juce::Button*>(find([&](juce::Component& c) {
            auto* b = dynamic_cast<juce::Button*>(&c);
            return b != nullptr && b->getButtonText() == text;
        }));
    }

    // The canvas as the window draws it now.
    juce::Image canvas() { return editor.createComponentSnapshot(editor.getLocalBounds(), true, 1.0f); }

    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

void setPlain(VirnProcessor& p, const char* id, float value)
{
    auto* parameter = p.parameters.getParameter(id);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// Pixels of the area that differ by more than a rounding step in a channel: a page drawn small,
// then full size and small again, may round a shade differently under a translucent panel.
int differingPixels(const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = a.getPixelAt(x, y), q = b.getPixelAt(x, y);
            if (std::abs(p.getRed() - q.getRed()) > 4 || std::abs(p.getGreen() - q.getGreen()) > 4
                || std::abs(p.getBlue() - q.getBlue()) > 4)
                ++n;
        }
    return n;
}

// A panel the player opens over the side-by-side view stays over it: clicking a tab or a view
// button lays the halves out again, and their frame (the glowing divider and the labels) must
// not come up through the panel.
TEST(DualViewWindow, PanelsStayAboveTheFrameWhenTheHalvesAreLaidOutAgain)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    WindowedEditor w;
    auto* dual = w.button("DUAL MODE");
    ASSERT_NE(dual, nullptr);
    w.click(*dual);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));
    ASSERT_EQ(w.editor.dualView, ui::DualView::sideBySide);

    struct Case
    {
        const char* what;
        std::function<void(WindowedEditor&)> open;
        std::function<juce::Component*(WindowedEditor&)> panel;
        std::function<void(WindowedEditor&)> close;
    };
    const std::vector<Case> cases {
        { "the about panel", [](WindowedEditor& e) { e.click(*e.button("ABOUT")); },
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.aboutPanel.get()); },
          [](WindowedEditor& e) { e.click(*e.button("ABOUT")); } },
        { "a question box",
          [](WindowedEditor& e) { e.editor.confirm("DELETE RIG", "Delete the rig?", "DELETE", [] {}); },
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.nameDialog.get()); },
          [](WindowedEditor& e) { e.editor.nameDialog->setVisible(false); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What lays the halves out again: the tab shown, the view shown, the host switching the dual
        // rig off and on.
        const std::vector<std::pair<const char*, std::function<void()>>> relayouts {
            { "the PRE FX tab", [&] { w.click(*w.button("PRE FX")); } },
            { "the A+B view", [&] { w.click(*w.button("A+B")); } },
            { "dual off and on from the host",
              [&] {
                  setPlain(w.processor, "dualOn", 0.0f);
                  ASSERT_TRUE(pumpUntil([&] { return !w.editor.dualShown; }));
                  setPlain(w.processor, "dualOn", 1.0f);
                  ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));
              } },
        };
        for (const auto& [again, relayout] : relayouts)
        {
            SCOPED_TRACE(again);
            w.click(*w.button("PRE FX"));
            c.open(w);
            auto* panel = c.panel(w);
            ASSERT_TRUE(pumpUntil([&] { return panel->isShowing(); }));
            runLoopFor(100);
            const auto before = w.canvas();
            // The divider's column through the panel, where the frame would show.
            const auto area = juce::Rectangle<int>(630, 112, 20, 366).getIntersection(panel->getBoundsInParent());
            ASSERT_FALSE(area.isEmpty());
            relayout();
            runLoopFor(100);
            EXPECT_TRUE(panel->isShowing());
            EXPECT_EQ(differingPixels(before, w.canvas(), area), 0);
            c.close(w);
            ASSERT_TRUE(pumpUntil([&] { return !panel->isShowing(); }));
        }
    }
}

// The update pill and the view buttons share the top bar's right end: while the dual rig's view
// buttons show, the pill stands aside; once they go, it is back. However the player reaches that
// state (a tab, the dual switch, a view), the button under the pointer is the one it shows.
TEST(DualViewWindow, TheUpdatePillStandsAsideForTheViewButtons)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    update::reloadUpdateState();
    update::CheckResult newer;
    newer.ok = true;
    newer.latest = "99.1";
    newer.url = "https://example.invalid/download";
    update::storeCheckResult(newer);
    ASSERT_TRUE(update::getUpdateInfo().available);
    {
        WindowedEditor w;
        auto& pill = *w.editor.updatePill;
        ASSERT_TRUE(pumpUntil([&] { return pill.isShowing(); }));
        // What a press at the middle of each view button reaches, or null when none shows.
        const auto underViewButtons = [&] {
            juce::String out;
            for (auto* b : w.editor.viewButtons)
            {
                const auto at = w.top().getLocalPoint(b, b->getLocalBounds().getCentre());
                auto* hit = w.top().getComponentAt(at);
                out << b->getButtonText() << ": "
                    << (hit == b         ? "itself"
                        : hit == &pill   ? "the pill"
                        : hit == nullptr ? "nothing"
                                         : "other")
                    << "; ";
            }
            return out;
        };

        struct Step
        {
            const char* what;
            std::function<void()> act;
            bool dualOn;
        };
        const std::vector<Step> steps {
            { "dual on from the EQ page",
              [&] {
                  w.click(*w.button("EQ"));
                  w.click(*w.button("DUAL MODE"));
              },
              true },
            { "the AMP tab", [&] { w.click(*w.button("AMP")); }, true },
            { "the B view", [&] { w.click(*w.button("B")); }, true },
            { "the POST FX tab", [&] { w.click(*w.button("POST FX")); }, true },
            { "dual off on the POST FX page", [&] { w.click(*w.button("DUAL MODE")); }, false },
            { "dual on, side by side on the CAB page",
              [&] {
                  w.click(*w.button("CAB"));
                  w.click(*w.button("DUAL MODE"));
                  w.click(*w.button("A+B"));
              },
              true },
            { "dual off from the host", [&] { setPlain(w.processor, "dualOn", 0.0f); }, false },
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.what);
            step.act();
            ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown == step.dualOn; }));
            runLoopFor(100);
            EXPECT_EQ(pill.isVisible(), !step.dualOn);
            if (step.dualOn)
            {
                EXPECT_EQ(underViewButtons(), juce::String("A: itself; A+B: itself; B: itself; "));
            }
        }
    }
    update::reloadUpdateState();
}

} // namespace
