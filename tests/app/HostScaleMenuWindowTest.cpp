// The menus a player opens on the editor, at the size the editor is drawn at: the editor in a real
// window on the test's Xvfb, scaled by its host the way a VST3 host on a 150 % or 200 % screen
// scales it (the host's scale factor on the editor inside a window of the host's size), or
// stretched over a large window; the menu opened through the window's peer.
#include <gtest/gtest.h>

#include <algorithm>

#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "support/XvfbDisplay.h"
#include "ui/editor/VirnEditor.h"
#include "ui/pages/postfx/PostFxPage.h"

#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/X11Screenshot.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct ScaledEditorWindow
{
    // The host's window holds the editor at the host's scale, sized to what it then covers.
    ScaledEditorWindow(float hostScale, juce::Point<int> editorSize)
    {
        window.addAndMakeVisible(editor);
        // The host's factor first (the editor may size itself for the screen at that scale),
        // then the size the player drags it to.
        editor.setScaleFactor(hostScale);
        runLoopFor(50);
        editor.setBounds(0, 0, editorSize.x, editorSize.y);
        window.setBounds(window.getLocalArea(&editor, editor.getLocalBounds()).withPosition(0, 0));
        window.addToDesktop(0);
        window.setVisible(true);
        pumpUntil([this] { return window.getPeer() != nullptr && editor.isShowing(); });
        runLoopFor(200);
    }

    ~ScaledEditorWindow()
    {
        juce::ModifierKeys::currentModifiers = {};
        juce::PopupMenu::dismissAllActiveMenus();
        runLoopFor(50);
        window.setVisible(false);
        window.removeFromDesktop();
        window.removeChildComponent(&editor);
        // The display's pointer back in the corner the other window tests keep it in.
        if (test::X11Screen screen(test::XvfbDisplay::forProcess().name); screen.ok())
            screen.parkPointer();
    }

    // A press and release of that button at a point of a component, sent through the window's
    // peer with the display's pointer put there first (a menu shown at the mouse reads it).
    void click(juce::Component& c, juce::Point<float> local, juce::ModifierKeys button)
    {
        auto& top = window.getPeer()->getComponent();
        const auto at = top.getLocalPoint(&c, local);
        juce::Desktop::setMousePosition(top.localPointToGlobal(at).roundToInt());
        runLoopFor(50);
        const auto send = [&](juce::ModifierKeys mods) {
            juce::ModifierKeys::currentModifiers = mods;
            window.getPeer()->handleMouseEvent(
                juce::MouseInputSource::InputSourceType::mouse, at, mods, juce::MouseInputSource::defaultPressure,
                juce::MouseInputSource::defaultOrientation, juce::Time::currentTimeMillis());
            runLoopFor(10);
        };
        send({});
        send(button);
        send({});
        juce::ModifierKeys::currentModifiers = {};
    }

    struct Host : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    } window;
    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

// The window of the menu opened by a click, and the scale the clicked control is drawn at.
struct Row
{
    float hostScale;
    juce::Point<int> editorSize;
};
// The windows reach past the test's 1600 x 1000 screen; what is clicked lies on it.
const Row rows[] = {
    { 2.0f, { 1280, 840 } },  // a 200 % screen
    { 1.5f, { 1280, 840 } },  // a 150 % screen
    { 1.0f, { 2560, 1680 } }, // a plain screen, the window dragged to its largest
};

juce::String rowName(const Row& row)
{
    return "host scale " + juce::String(row.hostScale) + ", editor " + juce::String(row.editorSize.x) + " x "
           + juce::String(row.editorSize.y);
}

// The knob of a page that names its parameter and lies wholly on the screen nearest its top-left
// corner, so that a menu has room to open at the pointer.
juce::Component* knobOnScreen(juce::Component& page)
{
    auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    const auto screen = display != nullptr ? display->userArea : juce::Rectangle<int>(1600, 1000);
    juce::Component* knob = nullptr;
    std::function<void(juce::Component&)> walk = [&](juce::Component& parent) {
        for (auto* child : parent.getChildren())
            if (child->isShowing())
            {
                const auto at = child->getScreenBounds();
                if (dynamic_cast<juce::Slider*>(child) != nullptr && child->getProperties().contains("pid")
                    && screen.contains(at)
                    && (knob == nullptr || at.getX() + at.getY() < knob->getScreenX() + knob->getScreenY()))
                    knob = child;
                walk(*child);
            }
    };
    walk(page);
    return knob;
}

// Right-clicked, the knob's MIDI menu opens at the pointer, drawn at the editor's scale: the
// scale its pages are drawn at in full, also for a page shown at half size beside the other
// chain's.
void expectMidiMenuAtEditorScale(ScaledEditorWindow& w, juce::Component& knob, const juce::String& where)
{
    w.click(knob, knob.getLocalBounds().toFloat().getCentre(),
            juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    ASSERT_TRUE(pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 5000)) << where;
    const float editorScale = juce::Component::getApproximateScaleFactorForComponent(w.editor.root.get());
    EXPECT_NEAR(test::shownMenuWindow()->getDesktopScaleFactor(), editorScale, 0.01f) << where;
    // One of its corners at the pointer (the framework opens it towards where it has room).
    const auto menu = test::shownMenuWindow()->getScreenBounds();
    const auto pointer = juce::Desktop::getMousePosition();
    const juce::Point<int> corners[] = { menu.getTopLeft(), menu.getTopRight(), menu.getBottomLeft(),
                                         menu.getBottomRight() };
    EXPECT_TRUE(std::any_of(std::begin(corners), std::end(corners),
                            [&](juce::Point<int> c) { return c.getDistanceFrom(pointer) <= 6; }))
        << where << ": menu " << menu.toString() << ", pointer " << pointer.toString();
    juce::PopupMenu::dismissAllActiveMenus();
    runLoopFor(50);
}

TEST(HostScaleMenuWindow, TheMidiMenuOfAKnobOpensAtTheEditorsScale)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    // The framework places a menu on the display it lists; without one it cannot show it.
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    test::ignoreXErrors();
    for (const auto& row : rows)
    {
        ScaledEditorWindow w(row.hostScale, row.editorSize);
        ASSERT_EQ(w.editor.getLocalBounds(), juce::Rectangle<int>(row.editorSize.x, row.editorSize.y)) << rowName(row);
        w.editor.selectPage(ui::Page::postFx);
        runLoopFor(200);
        auto* knob = knobOnScreen(*w.editor.pages[ui::pageIndex(ui::Page::postFx)]);
        ASSERT_NE(knob, nullptr) << rowName(row);
        expectMidiMenuAtEditorScale(w, *knob, rowName(row));
    }
    // Chain B's AMP page at half size in the side-by-side view.
    ScaledEditorWindow w(1.5f, { 1280, 840 });
    ASSERT_EQ(w.editor.getLocalBounds(), juce::Rectangle<int>(1280, 840));
    for (auto* parameter : w.processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter);
            withId != nullptr && withId->getParameterID() == "dualOn")
            parameter->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown && w.editor.pagesB[0]->isShowing(); }, 5000));
    runLoopFor(200);
    auto* knob = knobOnScreen(*w.editor.pagesB[0]);
    ASSERT_NE(knob, nullptr);
    ASSERT_LT(juce::Component::getApproximateScaleFactorForComponent(knob), 1.0f) << "the half-size page";
    expectMidiMenuAtEditorScale(w, *knob, "chain B's AMP page beside chain A's, host scale 1.5");
}

TEST(HostScaleMenuWindow, TheBinaryVersionMenuOpensAtThePagesScale)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    // The framework places a menu on the display it lists; without one it cannot show it.
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    test::ignoreXErrors();
    for (const auto& row : rows)
    {
        ScaledEditorWindow w(row.hostScale, row.editorSize);
        ASSERT_EQ(w.editor.getLocalBounds(), juce::Rectangle<int>(row.editorSize.x, row.editorSize.y)) << rowName(row);
        w.editor.selectPage(ui::Page::postFx);
        runLoopFor(200);
        auto* page = dynamic_cast<ui::PostPage*>(w.editor.pages[ui::pageIndex(ui::Page::postFx)]);
        ASSERT_NE(page, nullptr);
        w.click(*page, page->versionSelectorArea().toFloat().getCentre(),
                juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
        ASSERT_TRUE(pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 5000)) << rowName(row);
        const float drawn = juce::Component::getApproximateScaleFactorForComponent(page);
        EXPECT_NEAR(test::shownMenuWindow()->getDesktopScaleFactor(), drawn, 0.01f) << rowName(row);
        // Still under the selector, from its left edge.
        const auto selector = page->localAreaToGlobal(page->versionSelectorArea());
        EXPECT_NEAR(test::shownMenuWindow()->getScreenX(), selector.getX(), 1) << rowName(row);
        EXPECT_NEAR(test::shownMenuWindow()->getScreenY(), selector.getBottom(), 1) << rowName(row);
    }
}

} // namespace
