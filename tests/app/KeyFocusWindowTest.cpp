// Keys after a click, the way a player in a host presses them: the editor in a real window on the
// test's Xvfb, each control clicked through the window's peer, then Return, the arrows and the
// host's keys sent through the same peer. What a key meant for the host or for nothing must not
// do is switch, reload or turn a control.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "support/MessageLoop.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"

#include "support/ComponentSearch.h"

// Xlib's macros last: they would clash with the names above.
#include "support/TestWindow.h"
#undef KeyPress

#include <functional>
#include <map>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// Every parameter of both chains, by ID.
std::map<juce::String, float> parameterValues(VirnProcessor& processor)
{
    std::map<juce::String, float> values;
    const auto add = [&](VirnProcessor& p, const juce::String& prefix) {
        for (auto* parameter : p.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter))
                values[prefix + withId->getParameterID()] = parameter->getValue();
    };
    add(processor, {});
    if (auto* b = processor.getChainB())
        add(*b, "B:");
    return values;
}

juce::String changes(const std::map<juce::String, float>& before, const std::map<juce::String, float>& after)
{
    juce::String out;
    for (const auto& [id, value] : before)
        if (auto it = after.find(id); it != after.end() && std::abs(it->second - value) > 1.0e-6f)
            out << id << " " << value << " -> " << it->second << "; ";
    return out;
}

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

    // A press and release at a point of a component, with the menus it opened closed again;
    // whether it opened one.
    bool click(juce::Component& c, juce::Point<float> local)
    {
        test::sendClick(peer(), top().getLocalPoint(&c, local));
        const bool menu = juce::PopupMenu::dismissAllActiveMenus();
        runLoopFor(30);
        return menu;
    }
    bool click(juce::Component& c) { return click(c, c.getLocalBounds().toFloat().getCentre()); }

    bool key(const juce::KeyPress& k)
    {
        const bool used = peer().handleKeyPress(k);
        runLoopFor(30);
        return used;
    }

    // The first showing component the predicate accepts, searched depth first.
    juce::Component* find(const std::function<bool(juce::Component&)>& accept)
    {
        return test::findShowing(editor, accept);
    }

    juce::Component* tipped(const juce::String& start)
    {
        return find([&](juce::Component& c) {
            auto* tip = dynamic_cast<juce::TooltipClient*>(&c);
            return tip != nullptr && tip->getTooltip().startsWith(start);
        });
    }

    juce::Component* button(const juce::String& text)
    {
        return find([&](juce::Component& c) {
            auto* b = dynamic_cast<juce::Button*>(&c);
            return b != nullptr && b->getButtonText() == text;
        });
    }

    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

const juce::KeyPress returnKey(juce::KeyPress::returnKey, {}, '\r');

TEST(KeyFocusWindow, KeysAfterAClickLeaveEveryControlAsItWas)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    WindowedEditor w;

    struct Case
    {
        const char* what;
        ui::Page page;
        std::function<juce::Component*(WindowedEditor&)> target;
        bool clickChangesTheRig = false;
        bool onPageDrawing = false;
        bool opensMenu = false;
    };
    const std::vector<Case> cases {
        { "an amp choice button", ui::Page::amp, [](WindowedEditor& e) { return e.button("DOVUDO"); }, true },
        { "the AMP ON toggle", ui::Page::amp, [](WindowedEditor& e) { return e.button("AMP ON"); }, true },
        { "a knob", ui::Page::amp, [](WindowedEditor& e) { return e.tipped("GAIN:"); } },
        { "the amp page's drawing", ui::Page::amp,
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.pages[0]); }, false, true },
        { "the post page's drawing", ui::Page::postFx,
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.pages[4]); }, false, true },
        { "a voice switch", ui::Page::postFx, [](WindowedEditor& e) { return e.tipped("Voice 1 on/off"); }, true },
        { "a preset step", ui::Page::postFx, [](WindowedEditor& e) { return e.tipped("Previous Zada Zaz preset"); },
          true },
        { "a speaker choice box", ui::Page::cab, [](WindowedEditor& e) { return e.tipped("Speaker:"); }, false, false,
          true },
        { "the cab's on switch", ui::Page::cab, [](WindowedEditor& e) { return e.button("CAB ON"); }, true },
        { "the gate switch", ui::Page::amp, [](WindowedEditor& e) { return e.tipped("GATE:"); }, true },
        { "the rig bar, its browser closed with Escape", ui::Page::amp,
          [](WindowedEditor& e) { return static_cast<juce::Component*>(e.editor.rigBar.get()); } },
    };
    const std::vector<std::pair<const char*, juce::KeyPress>> keys {
        { "Return", returnKey },
        { "Up", juce::KeyPress(juce::KeyPress::upKey) },
        { "Down", juce::KeyPress(juce::KeyPress::downKey) },
        { "Left", juce::KeyPress(juce::KeyPress::leftKey) },
        { "Right", juce::KeyPress(juce::KeyPress::rightKey) },
        { "Space", juce::KeyPress(juce::KeyPress::spaceKey, {}, ' ') },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        w.editor.selectPage(c.page);
        runLoopFor(100);
        auto* target = c.target(w);
        ASSERT_NE(target, nullptr);
        juce::Point<float> at = target->getLocalBounds().toFloat().getCentre();
        if (c.onPageDrawing)
        {
            // A spot where the window delivers the press to the page itself.
            bool found = false;
            for (float y = 8.0f; y < float(target->getHeight()) && !found; y += 23.0f)
                for (float x = 8.0f; x < float(target->getWidth()) && !found; x += 29.0f)
                    if (w.top().getComponentAt(w.top().getLocalPoint(target, juce::Point<float>(x, y)).toInt())
                        == target)
                    {
                        at = { x, y };
                        found = true;
                    }
            ASSERT_TRUE(found);
        }
        const auto beforeClick = parameterValues(w.processor);
        const bool menu = w.click(*target, at);
        EXPECT_EQ(menu, c.opensMenu);
        // The click itself still reaches the control. On a loaded machine the window's first
        // press now and then reaches no control (the display is still settling the window it has
        // just mapped); a press that changed nothing is made again, which cannot undo one that did.
        if (c.clickChangesTheRig)
        {
            const auto changed = [&] { return changes(beforeClick, parameterValues(w.processor)).isNotEmpty(); };
            for (int again = 0; again < 2 && !pumpUntil(changed, 1500); ++again)
                w.click(*target, at);
            EXPECT_TRUE(changed());
        }
        // Whatever the click opened for keys of its own (the rig browser) is closed as a player
        // closes it.
        w.key(juce::KeyPress(juce::KeyPress::escapeKey));
        const auto before = parameterValues(w.processor);
        const auto rigKey = w.processor.rigs().rigSnapshotKey();
        for (const auto& [name, k] : keys)
        {
            w.key(k);
            EXPECT_EQ(changes(before, parameterValues(w.processor)), "") << "after " << name;
            EXPECT_EQ(w.processor.rigs().rigSnapshotKey(), rigKey) << "after " << name;
            EXPECT_EQ(w.editor.currentPage, c.page) << "after " << name;
        }
    }
}

TEST(KeyFocusWindow, UndoKeysAndTextBoxesStillWorkAfterClicks)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    WindowedEditor w;
    auto& history = *ui::editorSession(w.processor.editorModel()).undoHistory;
    auto* ampOn = w.processor.parameters.getParameter("ampOn");
    ASSERT_NE(ampOn, nullptr);

    // A click on the toggle switches it; Ctrl+Z, sent while the click left the focus in the
    // window, takes it back and Ctrl+Y does it again.
    auto* toggle = w.button("AMP ON");
    ASSERT_NE(toggle, nullptr);
    const float was = ampOn->getValue();
    w.click(*toggle);
    // A first press that reached no control (see above) is made again.
    for (int again = 0; again < 2 && !pumpUntil([&] { return ampOn->getValue() != was; }, 1500); ++again)
        w.click(*toggle);
    ASSERT_NE(ampOn->getValue(), was);
    ASSERT_TRUE(pumpUntil([&] { return history.canUndo(); }));
    EXPECT_TRUE(w.key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(ampOn->getValue(), was);
    EXPECT_TRUE(w.key(juce::KeyPress('y', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NE(ampOn->getValue(), was);

    // The input knob's value box takes typed text: Return applies it, Escape drops it.
    auto* inGain = w.processor.parameters.getParameter("inGain");
    auto* box = w.find([](juce::Component& c) {
        auto* knob = dynamic_cast<juce::Slider*>(c.getParentComponent());
        return dynamic_cast<juce::Label*>(&c) != nullptr && knob != nullptr && knob->getTooltip().startsWith("INPUT:");
    });
    ASSERT_NE(box, nullptr);
    const auto typeInto = [&](const char* text) {
        w.click(*box);
        ASSERT_NE(dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()), nullptr);
        for (const char* ch = text; *ch != 0; ++ch)
            w.key(juce::KeyPress(*ch, {}, juce::juce_wchar(*ch)));
    };
    typeInto("3");
    w.key(returnKey);
    EXPECT_NEAR(inGain->convertFrom0to1(inGain->getValue()), 3.0f, 1.0e-4f);
    // A slip of the keyboard with no number in it leaves the knob where it was.
    for (const char* slip : { " ", "x" })
    {
        typeInto(slip);
        w.key(returnKey);
        EXPECT_NEAR(inGain->convertFrom0to1(inGain->getValue()), 3.0f, 1.0e-4f) << "typed \"" << slip << "\"";
    }
    typeInto("-6");
    // Ctrl+Z while the box is open is the box's own: the rig's history keeps the toggle.
    const float toggled = ampOn->getValue();
    EXPECT_TRUE(w.key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ(ampOn->getValue(), toggled);
    EXPECT_NE(dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()), nullptr);
    w.key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_NEAR(inGain->convertFrom0to1(inGain->getValue()), 3.0f, 1.0e-4f);
    // Nor do the arrows move the knob once the box is closed.
    w.key(juce::KeyPress(juce::KeyPress::upKey));
    EXPECT_NEAR(inGain->convertFrom0to1(inGain->getValue()), 3.0f, 1.0e-4f);
}

} // namespace
