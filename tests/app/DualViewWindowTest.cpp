// The editor's window and its side-by-side dual view as a player meets them: the editor in a real
// window on the test's Xvfb, tabs, view buttons and panels clicked through the window's peer, the
// pointer moved over the halves' knobs and double-clicked on their empty spots at the window sizes
// and desktop scales a player meets (a screenshot of each in the build folder), and the window's
// corner dragged.
#include <gtest/gtest.h>

#include "processor/UpdateCheck.h"
#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/DualViewText.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/UpdatePill.h"

#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <tuple>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct WindowedEditor
{
    WindowedEditor()
    {
        test::showInTestWindow(editor);
        // The window's first press goes to no control's click: spend it on the page tab that is
        // shown already.
        if (auto* tab = button("AMP"))
            click(*tab);
    }

    ~WindowedEditor() { test::closeTestWindow(editor); }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    juce::Component& top() { return peer().getComponent(); }

    void send(juce::Point<float> at, bool down) { test::sendPointer(peer(), at, down); }

    void click(juce::Component& c, juce::Point<float> local)
    {
        test::sendClick(peer(), top().getLocalPoint(&c, local));
    }
    void click(juce::Component& c) { click(c, c.getLocalBounds().toFloat().getCentre()); }

    // The first showing knob of the page bound to a parameter, or the one bound to pid.
    juce::Slider* knobOf(juce::Component& page, const juce::String& pid)
    {
        return dynamic_cast<juce::Slider*>(test::findShowing(page, [&](juce::Component& c) {
            const auto own = c.getProperties()["pid"].toString();
            return dynamic_cast<juce::Slider*>(&c) != nullptr && own.isNotEmpty() && (pid.isEmpty() || own == pid);
        }));
    }
    // A point of the page where the window hands the pointer to the page itself.
    std::optional<juce::Point<float>> emptySpot(juce::Component& page)
    {
        for (float y = 40.0f; y < float(page.getHeight()); y += 17.0f)
            for (float x = 40.0f; x < float(page.getWidth()); x += 23.0f)
            {
                const auto at = top().getLocalPoint(&page, juce::Point<float>(x, y));
                if (top().getComponentAt(at.toInt()) == &page)
                    return juce::Point<float>(x, y);
            }
        return std::nullopt;
    }
    void move(juce::Component& c, juce::Point<float> local)
    {
        send(top().getLocalPoint(&c, local), false);
        runLoopFor(30);
    }
    // The pointer comes onto a knob from the header, so that it enters the knob now.
    void hover(juce::Component& c)
    {
        move(editor, { 2.0f, 2.0f });
        move(c, c.getLocalBounds().toFloat().getCentre());
    }
    void doubleClick(juce::Component& c, juce::Point<float> local)
    {
        const auto at = top().getLocalPoint(&c, local);
        for (int i = 0; i < 2; ++i)
        {
            send(at, true);
            send(at, false);
        }
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(60);
    }

    // A click on the button with that text that the button hears: on a loaded machine a window's
    // press now and then reaches no control (the display still settling), so a click the button
    // did not hear is made again, which cannot repeat one it did.
    void press(const juce::String& text)
    {
        auto* b = button(text);
        ASSERT_NE(b, nullptr) << text;
        struct Heard : juce::Button::Listener
        {
            void buttonClicked(juce::Button*) override { ++clicks; }
            int clicks = 0;
        } heard;
        b->addListener(&heard);
        for (int attempt = 0; attempt < 3 && heard.clicks == 0; ++attempt)
        {
            click(*b);
            pumpUntil([&] { return heard.clicks > 0; }, 1500);
        }
        b->removeListener(&heard);
        EXPECT_EQ(heard.clicks, 1) << text;
    }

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
    setPlain(w.processor, "dualOn", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));
    ASSERT_EQ(w.editor.dualView, ui::DualView::sideBySide);

    struct Case
    {
        const char* what;
        std::function<void(WindowedEditor&)> open;
        std::function<juce::Component*(WindowedEditor&)> panel;
        std::function<void(WindowedEditor&)> close;
        bool leavesTheHeaderFree; // the tabs and view buttons still take clicks
    };
    const std::vector<Case> cases {
        { "the about panel", [](WindowedEditor& e) { e.press("ABOUT"); },
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.aboutPanel.get()); },
          [](WindowedEditor& e) { e.press("ABOUT"); }, true },
        // It covers the whole canvas: only the host can lay the halves out under it.
        { "a question box",
          [](WindowedEditor& e) { e.editor.confirm("DELETE RIG", "Delete the rig?", "DELETE", [] {}); },
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.nameDialog.get()); },
          [](WindowedEditor& e) { e.editor.nameDialog->setVisible(false); }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // What lays the halves out again: the tab shown, the view shown, the host switching the dual
        // rig off and on.
        struct Relayout
        {
            const char* what;
            std::function<void()> act;
            bool byClick;
        };
        const std::vector<Relayout> relayouts {
            { "the PRE FX tab", [&] { w.press("PRE FX"); }, true },
            { "the A+B view", [&] { w.press("A+B"); }, true },
            { "dual off and on from the host",
              [&] {
                  setPlain(w.processor, "dualOn", 0.0f);
                  ASSERT_TRUE(pumpUntil([&] { return !w.editor.dualShown; }));
                  setPlain(w.processor, "dualOn", 1.0f);
                  ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));
              },
              false },
        };
        for (const auto& [again, relayout, byClick] : relayouts)
        {
            if (byClick && !c.leavesTheHeaderFree)
                continue;
            SCOPED_TRACE(again);
            w.press("PRE FX");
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
                  w.press("EQ");
                  w.press("DUAL MODE");
              },
              true },
            { "the AMP tab", [&] { w.press("AMP"); }, true },
            { "the B view", [&] { w.press("B"); }, true },
            { "the POST FX tab", [&] { w.press("POST FX"); }, true },
            { "dual off on the POST FX page", [&] { w.press("DUAL MODE"); }, false },
            { "dual on, side by side on the CAB page",
              [&] {
                  w.press("CAB");
                  w.press("DUAL MODE");
                  w.press("A+B");
              },
              true },
            { "dual off from the host", [&] { setPlain(w.processor, "dualOn", 0.0f); }, false },
        };
        for (const auto& step : steps)
        {
            SCOPED_TRACE(step.what);
            step.act();
            ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown == step.dualOn; }));
            EXPECT_TRUE(pumpUntil([&] { return pill.isVisible() == !step.dualOn; })) << "pill shown " << !step.dualOn;
            if (step.dualOn)
            {
                EXPECT_EQ(underViewButtons(), juce::String("A: itself; A+B: itself; B: itself; "));
            }
        }
    }
    update::reloadUpdateState();
}

// The pointer over the halves, at the window sizes a player drags it to: a knob of each half names
// its own chain's value (the two chains set apart), the knob's own tip comes back outside the
// side-by-side view, a double-click on a knob keeps the view and one on a half's empty spot opens
// that half full size. A screenshot of each size goes to the build folder.
TEST(DualViewWindow, PointerOverTheHalvesAtEveryWindowScale)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    WindowedEditor w;
    auto& chainB = *w.processor.getChainB();
    setPlain(w.processor, "dualOn", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));

    const auto knobOf = [&](juce::Component& page, const juce::String& pid) { return w.knobOf(page, pid); };
    const auto emptySpot = [&](juce::Component& page) { return w.emptySpot(page); };
    const auto move = [&](juce::Component& c, juce::Point<float> local) { w.move(c, local); };
    const auto doubleClick = [&](juce::Component& c, juce::Point<float> local) { w.doubleClick(c, local); };
    // Each half's knob at its own place of the range.
    const float placeA = 0.25f, placeB = 0.75f;

    // Window sizes the player drags to, and the desktop scales of a 125 % and a 200 % screen.
    struct Setting
    {
        juce::Point<int> size;
        float desktopScale;
    };
    const Setting settings[] = { { { 1280, 840 }, 1.0f },  { { 1600, 1050 }, 1.0f }, { { 640, 420 }, 1.0f },
                                 { { 2560, 1680 }, 1.0f }, { { 1280, 840 }, 1.25f }, { { 1024, 672 }, 2.0f } };
    // The desktop's own scale again at the end, whatever fails on the way.
    struct ScaleBack
    {
        ~ScaleBack() { juce::Desktop::getInstance().setGlobalScaleFactor(1.0f); }
    } scaleBack;
    for (const auto& [size, desktopScale] : settings)
    {
        const auto name = juce::String(size.x) + "x" + juce::String(size.y) + "-at-" + juce::String(desktopScale, 2);
        SCOPED_TRACE(name);
        juce::Desktop::getInstance().setGlobalScaleFactor(desktopScale);
        w.editor.setSize(size.x, size.y);
        ASSERT_TRUE(pumpUntil([&] {
            return w.editor.getWidth() == size.x && w.editor.getHeight() == size.y && w.editor.getPeer() != nullptr;
        }));
        runLoopFor(100);
        for (const auto page : { ui::Page::amp, ui::Page::preFx, ui::Page::cab })
        {
            SCOPED_TRACE(VirnEditor::tabNames[ui::pageIndex(page)]);
            w.editor.selectPage(page);
            w.editor.selectDualView(ui::DualView::sideBySide);
            runLoopFor(60);
            auto& pageA = *w.editor.pages[ui::pageIndex(page)];
            auto& pageB = *w.editor.pagesB[ui::pageIndex(page)];
            auto* knobB = knobOf(pageB, {});
            ASSERT_NE(knobB, nullptr);
            const auto pid = knobB->getProperties()["pid"].toString();
            auto* knobA = knobOf(pageA, pid);
            ASSERT_NE(knobA, nullptr) << pid;
            w.processor.parameters.getParameter(pid)->setValueNotifyingHost(placeA);
            chainB.parameters.getParameter(pid)->setValueNotifyingHost(placeB);
            // The knobs take the values as the attachments pass them on.
            const auto showsItsValue = [&](juce::Slider& knob, VirnProcessor& chain) {
                auto* parameter = dynamic_cast<juce::RangedAudioParameter*>(chain.parameters.getParameter(pid));
                const double value = parameter->convertFrom0to1(parameter->getValue());
                return std::abs(knob.getValue() - value) <= 1.0e-4 * std::max(1.0, std::abs(value));
            };
            ASSERT_TRUE(pumpUntil([&] { return showsItsValue(*knobA, w.processor) && showsItsValue(*knobB, chainB); }));
            // The knob's own tip, as it was before the pointer first came over it in this view.
            const auto ownTip = knobB->getProperties().getWithDefault("tip0", knobB->getTooltip()).toString();
            ASSERT_TRUE(ownTip.isNotEmpty());
            ASSERT_FALSE(ownTip.startsWith("B  "));

            juce::StringArray tips;
            for (const auto& [knob, chain, side] :
                 { std::tuple { knobA, &w.processor, "A" }, std::tuple { knobB, &chainB, "B" } })
            {
                SCOPED_TRACE(side + (" " + pid));
                const auto centre = knob->getLocalBounds().toFloat().getCentre();
                EXPECT_EQ(w.top().getComponentAt(w.top().getLocalPoint(knob, centre).toInt()), knob)
                    << "the pointer reaches the knob through the half's scale";
                // From the header, so that the pointer enters the knob now, with the value just set.
                move(w.editor, { 2.0f, 2.0f });
                move(*knob, centre);
                auto* parameter = chain->parameters.getParameter(pid);
                const auto shown =
                    ui::tidyHoverValue(parameter->getCurrentValueAsText(), { knob->getMinimum(), knob->getMaximum() });
                EXPECT_EQ(knob->getTooltip(),
                          ui::dualHoverTip(juce::String(side) == "B", ownTip, knob->getName(), shown));
                tips.add(knob->getTooltip().fromFirstOccurrenceOf("  ", false, false));
            }
            EXPECT_NE(tips[0], tips[1]) << "each half names its own chain's value";

            // Double-clicking the knob keeps the view.
            doubleClick(*knobB, knobB->getLocalBounds().toFloat().getCentre());
            EXPECT_EQ(w.editor.dualView, ui::DualView::sideBySide);
            // Chain A full size: the knob's own tip is back when the pointer comes.
            w.press("A");
            move(w.editor, { 2.0f, 2.0f });
            move(*knobA, knobA->getLocalBounds().toFloat().getCentre());
            EXPECT_EQ(knobA->getTooltip(), knobA->getProperties()["tip0"].toString());
            EXPECT_FALSE(knobA->getTooltip().startsWith("A  "));
            w.press("A+B");
            runLoopFor(60);

            if (page == ui::Page::amp)
            {
                // What the screen shows of the window, in its own pixels.
                test::X11Screen screen(test::XvfbDisplay::forProcess().name);
                ASSERT_TRUE(screen.ok());
                const auto area = screen.findLargestWindow(size.x / 2, size.y / 2);
                ASSERT_FALSE(area.isEmpty());
                EXPECT_NEAR(area.getWidth(), size.x * desktopScale, 2.0f);
                const auto shot =
                    juce::File(VIRN_BINARY_DIR).getChildFile("screenshots").getChildFile("dual-view-" + name + ".png");
                shot.getParentDirectory().createDirectory();
                // Only the part of a window larger than the screen that the screen holds.
                const auto onScreen =
                    area.getIntersection({ DisplayWidth(screen.display, 0), DisplayHeight(screen.display, 0) });
                const auto image = screen.capture(onScreen);
                ASSERT_TRUE(image.isValid());
                EXPECT_TRUE(test::writePng(image, shot));
            }

            // A double-click on the empty spot of a half opens that half full size.
            for (const auto& [page, view] :
                 { std::pair { &pageB, ui::DualView::chainB }, std::pair { &pageA, ui::DualView::chainA } })
            {
                w.editor.selectDualView(ui::DualView::sideBySide);
                runLoopFor(60);
                const auto spot = emptySpot(*page);
                ASSERT_TRUE(spot.has_value());
                doubleClick(*page, *spot);
                EXPECT_EQ(w.editor.dualView, view);
                EXPECT_EQ(page->isVisible(), true);
                EXPECT_EQ(page->getTransform().isIdentity(), true) << "shown full size";
            }
        }
    }
}

// The corner the player drags to size the window: the canvas keeps its shape, and the window
// stays between half and twice the canvas however far the pointer goes.
TEST(DualViewWindow, TheCornerSizesTheWindowWithinItsLimitsAndShape)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    WindowedEditor w;
    juce::Component* corner = nullptr;
    for (auto* child : w.editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*>(child) != nullptr)
            corner = child;
    ASSERT_NE(corner, nullptr);
    ASSERT_TRUE(corner->isShowing());
    EXPECT_EQ(corner->getBounds().getBottomRight(), w.editor.getLocalBounds().getBottomRight());

    const struct
    {
        juce::Point<float> by;
        juce::Point<int> size;
    } drags[] = {
        { { -280.0f, -184.0f }, { 1000, 656 } },  // along the canvas's own shape
        { { -280.0f, -100.0f }, { 1128, 740 } },  // off the canvas's shape: the height leads
        { { -2000.0f, -2000.0f }, { 640, 420 } }, // far past the smallest
        { { 3000.0f, 3000.0f }, { 2560, 1680 } }, // far past the largest
    };
    for (const auto& d : drags)
    {
        SCOPED_TRACE(d.by.toString());
        w.editor.setSize(1280, 840);
        ASSERT_TRUE(pumpUntil([&] { return w.editor.getWidth() == 1280; }));
        runLoopFor(60);
        const auto grip = w.top().getLocalPoint(corner, corner->getLocalBounds().toFloat().getCentre());
        w.send(grip, false);
        w.send(grip, true);
        for (int step = 1; step <= 8; ++step)
            w.send(grip + d.by * (float(step) / 8.0f), true);
        w.send(grip + d.by, false);
        juce::ModifierKeys::currentModifiers = {};
        EXPECT_TRUE(pumpUntil([&] {
            return std::abs(w.editor.getWidth() - d.size.x) <= 2 && std::abs(w.editor.getHeight() - d.size.y) <= 2;
        }));
        EXPECT_NEAR(w.editor.getWidth(), d.size.x, 2);
        EXPECT_NEAR(w.editor.getHeight(), d.size.y, 2);
        EXPECT_NEAR(double(w.editor.getWidth()) / double(w.editor.getHeight()), 1280.0 / 840.0, 0.005);
        const float scale = ui::canvasScale(w.editor.getWidth(), w.editor.getHeight());
        EXPECT_EQ(w.editor.root->getTransform(), juce::AffineTransform::scale(scale));
    }
}

// Outside the side-by-side view a knob of the AMP, PRE FX and CAB pages keeps its own help: with
// the dual rig off (the view a player has most of the time), with it on while one chain is shown
// full size, and again once the dual rig is switched off from the side-by-side view. A
// double-click on an empty spot of a page shown alone opens no view.
TEST(DualViewWindow, KnobsKeepTheirOwnTipsOutsideTheSideBySideView)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    WindowedEditor w;
    const auto dual = [&](bool on) {
        setPlain(w.processor, "dualOn", on ? 1.0f : 0.0f);
        ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown == on; }));
        runLoopFor(60);
    };
    struct View
    {
        const char* what;
        std::function<void()> show;
        bool sideBySide;
    };
    const std::vector<View> views {
        { "the dual rig off", [&] { dual(false); }, false },
        { "the dual rig on, side by side",
          [&] {
              dual(true);
              w.press("A+B");
          },
          true },
        { "chain A full size", [&] { w.press("A"); }, false },
        { "chain B full size", [&] { w.press("B"); }, false },
        { "side by side again", [&] { w.press("A+B"); }, true },
        { "the dual rig off from side by side", [&] { dual(false); }, false },
    };
    for (const auto page : { ui::Page::amp, ui::Page::preFx, ui::Page::cab })
    {
        SCOPED_TRACE(VirnEditor::tabNames[ui::pageIndex(page)]);
        w.press(VirnEditor::tabNames[ui::pageIndex(page)]);
        for (const auto& view : views)
        {
            SCOPED_TRACE(view.what);
            view.show();
            auto& shown = w.editor.dualShown && w.editor.dualView == ui::DualView::chainB
                              ? *w.editor.pagesB[ui::pageIndex(page)]
                              : *w.editor.pages[ui::pageIndex(page)];
            ASSERT_TRUE(shown.isShowing());
            auto* knob = w.knobOf(shown, {});
            ASSERT_NE(knob, nullptr);
            const auto ownTip = knob->getProperties().getWithDefault("tip0", knob->getTooltip()).toString();
            w.hover(*knob);
            if (view.sideBySide)
                EXPECT_TRUE(knob->getTooltip().startsWith("A  ")) << knob->getTooltip();
            else
                EXPECT_EQ(knob->getTooltip(), ownTip);

            if (!view.sideBySide)
            {
                const auto before = w.editor.dualView;
                const auto spot = w.emptySpot(shown);
                ASSERT_TRUE(spot.has_value());
                w.doubleClick(shown, *spot);
                EXPECT_EQ(w.editor.dualView, before) << "a page shown alone opens no view";
            }
        }
    }
}

} // namespace
