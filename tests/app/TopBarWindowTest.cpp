// The top bar in a real window on the test's Xvfb, handled through the window's own pointer and
// key path as a player handles it: the quality pop-over opened, chosen from and closed by a click
// elsewhere, the A/B compare slots stored, flipped, copied and undone, the loudness match switched,
// undo and redo of knob moves and rig loads, and the undo keys pressed while a text field is being
// typed in. Each window size leaves a screenshot in the build folder.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "support/MessageLoop.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/TunerPanel.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/UndoArrow.h"

#include "support/ComponentSearch.h"
#include "support/TempUserFolder.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <functional>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct TopBarWindow
{
    TopBarWindow()
    {
        test::showInTestWindow(editor);
        // The window's first press goes to no control's click: spend it on the page tab that is
        // shown already.
        if (auto* tab = button("AMP"))
            click(*tab);
    }
    ~TopBarWindow() { test::closeTestWindow(editor); }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    juce::Component& top() { return peer().getComponent(); }
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local) { return top().getLocalPoint(&c, local); }
    juce::Point<float> centreOf(juce::Component& c) { return inWindow(c, c.getLocalBounds().toFloat().getCentre()); }

    void click(juce::Component& c) { test::sendClick(peer(), centreOf(c)); }
    bool clickUntil(juce::Component& c, const std::function<bool()>& done)
    {
        return test::clickUntil(peer(), centreOf(c), done);
    }
    // A press and release with a modifier key held, as the A and B buttons read it.
    void clickWith(juce::Component& c, juce::ModifierKeys extra)
    {
        const auto at = centreOf(c) * juce::Desktop::getInstance().getGlobalScaleFactor();
        const auto send = [&](juce::ModifierKeys mods) {
            juce::ModifierKeys::currentModifiers = mods;
            peer().handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                    juce::Time::currentTimeMillis());
            runLoopFor(10);
        };
        send(extra);
        send(extra.withFlags(juce::ModifierKeys::leftButtonModifier));
        send(extra);
        juce::ModifierKeys::currentModifiers = {};
        runLoopFor(60);
    }
    bool key(const juce::KeyPress& k)
    {
        const bool used = peer().handleKeyPress(k);
        runLoopFor(30);
        return used;
    }
    void type(const char* text)
    {
        for (const char* ch = text; *ch != 0; ++ch)
            key(juce::KeyPress(*ch, {}, juce::juce_wchar(*ch)));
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
    juce::Component* tipped(const juce::String& start)
    {
        return find([&](juce::Component& c) {
            auto* tip = dynamic_cast<juce::TooltipClient*>(&c);
            return tip != nullptr && tip->getTooltip().startsWith(start);
        });
    }

    float raw(const char* id) { return processor.parameters.getRawParameterValue(id)->load(); }
    ui::UndoHistory& history() { return *ui::editorSession(processor.editorModel()).undoHistory; }
    int abSlot() { return ui::editorSession(processor.editorModel()).abSlot; }
    // The history has taken the last touch's change in (or dropped it as no change).
    void settle()
    {
        pumpUntil([&] { return !history().isGestureActive(); }, 3000);
        runLoopFor(150);
    }

    void screenshot(const juce::String& name) { test::saveScreenshot(editor, name); }

    const test::TempUserFolder user;
    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

const juce::KeyPress ctrlZ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlShiftZ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress ctrlY('y', juce::ModifierKeys::commandModifier, 0);

// Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y in a text field are the field's own, also once the field has
// nothing left to take back: none of them may undo or redo the rig behind it.
TEST(TopBarWindow, UndoKeysInATextFieldNeverReachTheRig)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto* ampOn = w.processor.parameters.getParameter("ampOn");
    ASSERT_NE(ampOn, nullptr);

    struct Field
    {
        const char* what;
        std::function<void(TopBarWindow&)> open;
    };
    const std::vector<Field> fields {
        { "the rig name of SAVE AS", [](TopBarWindow& e) { e.editor.rigBar->saveAs(); } },
        { "the interface search of the input set-up",
          [](TopBarWindow& e) {
              auto& panel = *e.editor.interfaceSetupPanel;
              ASSERT_TRUE(e.clickUntil(*e.editor.interfaceChip, [&] { return panel.isVisible(); }));
              e.click(panel.searchField);
          } },
        { "the input knob's value box",
          [](TopBarWindow& e) {
              auto* box = e.find([](juce::Component& c) {
                  auto* knob = dynamic_cast<juce::Slider*>(c.getParentComponent());
                  return dynamic_cast<juce::Label*>(&c) != nullptr && knob != nullptr
                         && knob->getTooltip().startsWith("INPUT:");
              });
              ASSERT_NE(box, nullptr);
              e.click(*box);
          } },
    };
    for (const auto& f : fields)
    {
        SCOPED_TRACE(f.what);
        // A rig step to take back: the AMP ON toggle clicked.
        auto* toggle = w.button("AMP ON");
        ASSERT_NE(toggle, nullptr);
        const float was = ampOn->getValue();
        ASSERT_TRUE(w.clickUntil(*toggle, [&] { return ampOn->getValue() != was; }));
        w.settle();
        ASSERT_TRUE(w.history().canUndo());
        const float toggled = ampOn->getValue();
        const int steps = w.history().undoableSteps();

        f.open(w);
        ASSERT_TRUE(pumpUntil(
            [] { return dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()) != nullptr; },
            2000));
        const auto keys = { std::make_pair("nothing typed yet", ""), std::make_pair("two letters typed", "1x") };
        for (const auto& [when, text] : keys)
        {
            w.type(text);
            for (const auto& [name, k] : { std::make_pair("Ctrl+Z", ctrlZ), std::make_pair("Ctrl+Shift+Z", ctrlShiftZ),
                                           std::make_pair("Ctrl+Y", ctrlY), std::make_pair("Ctrl+Z", ctrlZ) })
                for (int press = 0; press < 4; ++press)
                {
                    w.key(k);
                    EXPECT_EQ(ampOn->getValue(), toggled) << name << " press " << press + 1 << ", " << when;
                }
            EXPECT_EQ(w.history().undoableSteps(), steps) << when;
            EXPECT_FALSE(w.history().canRedo()) << when;
            EXPECT_NE(dynamic_cast<juce::TextEditor*>(juce::Component::getCurrentlyFocusedComponent()), nullptr)
                << when;
        }
        w.key(juce::KeyPress(juce::KeyPress::escapeKey));
        EXPECT_FALSE(w.editor.nameDialog->isVisible());
        auto& panel = *w.editor.interfaceSetupPanel;
        const bool closed =
            !panel.isVisible() || w.clickUntil(*w.editor.interfaceChip, [&] { return !panel.isVisible(); });
        ASSERT_TRUE(closed);
        // Out of the field the keys are the rig's again.
        w.settle();
        EXPECT_TRUE(w.key(ctrlZ));
        EXPECT_EQ(ampOn->getValue(), was);
        EXPECT_TRUE(w.key(ctrlShiftZ));
        EXPECT_EQ(ampOn->getValue(), toggled);
    }
}

// The pop-over opens from the quality button, its choices set the parameters and the button's
// text follows, it stays open while its own controls are used, and a click anywhere else closes
// it; at every window size, nothing of the bar or the pop-over lies outside the window.
TEST(TopBarWindow, QualityPopoverChoosesAndClosesAtEverySize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& pop = *w.editor.qualityPopover;
    auto& quality = *w.editor.qualityButton;
    const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
    // The design size, the smallest window, a small and a large one.
    const std::vector<std::pair<int, int>> sizes { { 1280, 840 }, { 800, 525 }, { 1920, 1260 }, { 640, 420 } };
    for (const auto& [width, height] : sizes)
    {
        const auto size = juce::String(width) + "x" + juce::String(height);
        SCOPED_TRACE("window " + size);
        w.editor.setSize(width, height);
        runLoopFor(150);
        ASSERT_FALSE(pop.isVisible());
        // The bar's controls, the rig bar and the header's own buttons lie clear of each other.
        std::vector<juce::Component*> bar;
        const auto addShown = [&](juce::Component* c) {
            if (c != nullptr && c->isShowing() && c->getParentComponent() == w.editor.root.get())
                bar.push_back(c);
        };
        for (auto* c : w.editor.topBarWidgets)
            addShown(c);
        for (auto* c : w.editor.headerWidgets)
            addShown(c);
        addShown(w.editor.rigBar.get());
        for (size_t i = 0; i < bar.size(); ++i)
            for (size_t j = i + 1; j < bar.size(); ++j)
                EXPECT_FALSE(bar[i]->getBounds().intersects(bar[j]->getBounds()))
                    << bar[i]->getBounds().toString() << " and " << bar[j]->getBounds().toString();
        ASSERT_TRUE(w.clickUntil(quality, [&] { return pop.isVisible(); }));
        EXPECT_TRUE(quality.getToggleState());
        // The pop-over and every top-bar control lie inside the window and clear of each other's
        // texts: the pop-over below the bar's buttons, not over the quality button.
        const auto window = w.top().getLocalBounds();
        EXPECT_TRUE(window.contains(w.top().getLocalArea(&pop, pop.getLocalBounds())));
        EXPECT_FALSE(w.top()
                         .getLocalArea(&pop, pop.getLocalBounds())
                         .intersects(w.top().getLocalArea(&quality, quality.getLocalBounds())));
        for (auto* c : w.editor.topBarWidgets)
            EXPECT_TRUE(!c->isShowing() || window.contains(w.top().getLocalArea(c, c->getLocalBounds())))
                << c->getName() << " " << c->getBounds().toString();
        w.screenshot("topbar-window-quality-" + size);

        struct Choice
        {
            juce::Button* button;
            const char* id;
            float value;
            const char* text;
        };
        const std::vector<Choice> choices {
            { w.editor.fullButton, "capQuality", 0.0f, "FULL" },
            { w.editor.monoButton, "stereo", 0.0f, "MONO" },
            { w.editor.liteButton, "capQuality", 1.0f, "LITE" },
            { w.editor.stereoButton, "stereo", 1.0f, "ST" },
        };
        for (const auto& c : choices)
        {
            SCOPED_TRACE(c.button->getButtonText());
            if (w.raw(c.id) != c.value)
                EXPECT_TRUE(w.clickUntil(*c.button, [&] { return w.raw(c.id) == c.value; }));
            else
                w.click(*c.button);
            EXPECT_EQ(w.raw(c.id), c.value);
            EXPECT_TRUE(pumpUntil([&] { return quality.getButtonText().contains(c.text); }, 1000))
                << quality.getButtonText();
            EXPECT_TRUE(pumpUntil([&] { return c.button->getToggleState(); }, 1000));
            EXPECT_TRUE(pop.isVisible()) << "a choice keeps the pop-over open";
            // Mono dims the doubler's controls and says why; stereo brings them back.
            if (juce::String(c.id) == "stereo")
            {
                const float alpha = c.value > 0.5f ? 1.0f : 0.4f;
                EXPECT_TRUE(pumpUntil([&] { return w.editor.doublerToggle->getAlpha() == alpha; }, 1000));
                EXPECT_EQ(w.editor.doublerWidthKnob->getAlpha(), alpha);
                EXPECT_EQ(w.editor.doublerToggle->getTooltip().startsWith("DOUBLER needs"), c.value < 0.5f);
            }
        }
        // The oversampling box, chosen from its menu by keys as a player may, keeps it open too.
        const float os = w.raw("oversample");
        w.click(*w.editor.oversampleBox);
        ASSERT_TRUE(pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 2000));
        auto* menuPeer = test::shownMenuWindow()->getPeer();
        ASSERT_NE(menuPeer, nullptr);
        menuPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
        runLoopFor(30);
        menuPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        EXPECT_TRUE(pumpUntil([&] { return w.raw("oversample") != os; }, 2000));
        const int osIndex = int(w.raw("oversample"));
        const char* osText[] { "1x", "2x", "4x" };
        const auto osShown = juce::String("LITE") + dot + osText[osIndex] + dot + "ST";
        EXPECT_TRUE(pumpUntil([&] { return quality.getButtonText() == osShown; }, 1000)) << quality.getButtonText();
        EXPECT_TRUE(pop.isVisible());

        // A click on the page below closes it and unlights the button.
        auto* page = w.editor.pages[0];
        ASSERT_TRUE(
            test::clickUntil(w.peer(), w.inWindow(*page, { 900.0f, 500.0f }), [&] { return !pop.isVisible(); }));
        EXPECT_FALSE(quality.getToggleState());
        // The button opens and closes it.
        ASSERT_TRUE(w.clickUntil(quality, [&] { return pop.isVisible(); }));
        ASSERT_TRUE(w.clickUntil(quality, [&] { return !pop.isVisible(); }));
        EXPECT_FALSE(quality.getToggleState());
    }
    w.editor.setSize(1280, 840);
}

// The MATCH button switches the loudness match and its tooltip says which way.
TEST(TopBarWindow, MatchButtonSwitchesTheLoudnessMatch)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& match = *w.editor.matchButton;
    const auto on = [&] { return bool(w.processor.parameters.state.getProperty("matchOn", true)); };
    ASSERT_TRUE(on());
    EXPECT_TRUE(match.getToggleState());
    for (const bool want : { false, true })
    {
        ASSERT_TRUE(w.clickUntil(match, [&] { return on() == want; }));
        EXPECT_EQ(match.getToggleState(), want);
        EXPECT_TRUE(match.getTooltip().startsWith(want ? "Loudness Match ON" : "Loudness Match OFF"));
        EXPECT_TRUE(match.getTooltip().contains("This rig: +0.0 dB")) << match.getTooltip();
    }
}

// A and B: the first flip makes B a copy of A, a change on B stays B's, the flips bring each
// slot's sound back, an undo of a flip plays the slot it returns to, and a Shift-click copies the
// live slot into the other.
TEST(TopBarWindow, AbCompareStoresFlipsCopiesAndUndoes)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& a = *w.editor.abButtons[0];
    auto& b = *w.editor.abButtons[1];
    auto* out = w.processor.parameters.getParameter("outGain");
    const auto outDb = [&] { return out->convertFrom0to1(out->getValue()); };
    const float onA = outDb();

    ASSERT_TRUE(w.clickUntil(b, [&] { return w.abSlot() == 1; }));
    EXPECT_EQ(w.editor.statusText, "B is a copy of A: change it, then flip A / B to compare");
    EXPECT_EQ(outDb(), onA);
    EXPECT_TRUE(b.getToggleState());
    EXPECT_FALSE(a.getToggleState());
    w.settle();

    // B's own output level, set by a drag on the knob.
    juce::Slider* outKnob = nullptr;
    for (auto* c : w.editor.topBarWidgets)
        if (auto* s = dynamic_cast<juce::Slider*>(c); s != nullptr && s->getX() == 1134)
            outKnob = s;
    ASSERT_NE(outKnob, nullptr);
    for (int attempt = 0; attempt < 3 && outDb() == onA; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*outKnob, { 28, 20 }), w.inWindow(*outKnob, { 28, -20 }));
    const float onB = outDb();
    ASSERT_NE(onB, onA);
    w.settle();

    ASSERT_TRUE(w.clickUntil(a, [&] { return w.abSlot() == 0; }));
    EXPECT_EQ(outDb(), onA);
    EXPECT_EQ(w.editor.statusText, "Now playing A");
    w.settle();
    ASSERT_TRUE(w.clickUntil(b, [&] { return w.abSlot() == 1; }));
    EXPECT_EQ(outDb(), onB);
    EXPECT_EQ(w.editor.statusText, "Now playing B");
    w.settle();

    // The flip is one step: its undo plays A's slot again and lights A; the redo plays B.
    ASSERT_TRUE(w.history().canUndo());
    EXPECT_TRUE(w.key(ctrlZ));
    EXPECT_EQ(w.abSlot(), 0);
    EXPECT_EQ(outDb(), onA);
    EXPECT_TRUE(pumpUntil([&] { return a.getToggleState() && !b.getToggleState(); }, 1000));
    EXPECT_TRUE(w.key(ctrlShiftZ));
    EXPECT_EQ(w.abSlot(), 1);
    EXPECT_EQ(outDb(), onB);
    EXPECT_TRUE(pumpUntil([&] { return b.getToggleState() && !a.getToggleState(); }, 1000));
    w.settle();

    // A click on the live slot does nothing and says nothing.
    w.editor.statusText = {};
    w.click(b);
    EXPECT_EQ(w.abSlot(), 1);
    EXPECT_EQ(outDb(), onB);
    EXPECT_EQ(w.editor.statusText, "");

    // Shift-click A (not live) copies B's sound into A without changing what plays.
    w.clickWith(a, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(pumpUntil([&] { return w.editor.statusText == "B copied into A"; }, 2000)) << w.editor.statusText;
    EXPECT_EQ(w.abSlot(), 1);
    EXPECT_EQ(outDb(), onB);
    w.settle();
    ASSERT_TRUE(w.clickUntil(a, [&] { return w.abSlot() == 0; }));
    EXPECT_EQ(outDb(), onB) << "A holds B's copy";
    w.settle();

    // A's own change, then a Shift-click on A (live): the sound B holds replaces it.
    for (int attempt = 0; attempt < 3 && outDb() == onB; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*outKnob, { 28, 20 }), w.inWindow(*outKnob, { 28, 40 }));
    ASSERT_NE(outDb(), onB);
    w.settle();
    w.editor.statusText = {};
    w.clickWith(a, juce::ModifierKeys::shiftModifier);
    EXPECT_TRUE(pumpUntil([&] { return w.editor.statusText == "B copied into A"; }, 2000)) << w.editor.statusText;
    EXPECT_EQ(w.abSlot(), 0);
    EXPECT_EQ(outDb(), onB);
    w.screenshot("topbar-window-ab");
}

// Undo and redo through the arrows and the keys: a rig load from the bar is one step whose undo
// names the rig it returns to, a knob drag is one step, a new change after an undo drops the
// redo, the arrows light as the history allows, and an undo pressed while a knob is still held
// takes back what the drag had done so far.
TEST(TopBarWindow, UndoAndRedoOfRigLoadsAndKnobMoves)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& bar = *w.editor.rigBar;
    auto& undoArrow = *w.editor.undoArrow;
    auto& redoArrow = *w.editor.redoArrow;
    const auto arrowsFollow = [&] {
        return undoArrow.isEnabled() == w.history().canUndo() && redoArrow.isEnabled() == w.history().canRedo();
    };
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    w.settle();
    const auto firstName = bar.name;
    const int index = 1;
    const auto loaded = factoryRigs()[size_t(index)].name;
    ASSERT_NE(loaded, firstName);
    auto* ampModel = w.processor.parameters.getParameter("ampModel");
    const float firstAmp = ampModel->getValue();

    // The rig chosen from the bar: a press on the bar, then the load.
    w.click(bar);
    juce::PopupMenu::dismissAllActiveMenus();
    w.key(juce::KeyPress(juce::KeyPress::escapeKey));
    w.settle();
    const int stepsBefore = w.history().undoableSteps();
    w.history().mouseDown();
    w.history().mouseUp();
    w.editor.loadFactoryRigFromBar(index);
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    w.settle();
    ASSERT_EQ(bar.name, loaded);
    EXPECT_EQ(w.history().undoableSteps(), stepsBefore + 1) << "one rig load, one step";
    EXPECT_TRUE(pumpUntil(arrowsFollow, 1000));
    const float loadedAmp = ampModel->getValue();

    ASSERT_TRUE(w.clickUntil(undoArrow, [&] { return bar.name == firstName; }));
    EXPECT_EQ(ampModel->getValue(), firstAmp);
    EXPECT_TRUE(pumpUntil([&] { return !bar.dirty; }, 1000)) << "the rig returned to plays as it was saved";
    EXPECT_TRUE(redoArrow.isEnabled());
    w.settle();
    ASSERT_TRUE(w.clickUntil(redoArrow, [&] { return bar.name == loaded; }));
    EXPECT_EQ(ampModel->getValue(), loadedAmp);
    w.settle();

    // A knob drag is one step; its undo and a new change drop the redo.
    juce::Slider* outKnob = nullptr;
    for (auto* c : w.editor.topBarWidgets)
        if (auto* s = dynamic_cast<juce::Slider*>(c); s != nullptr && s->getX() == 1134)
            outKnob = s;
    ASSERT_NE(outKnob, nullptr);
    auto* out = w.processor.parameters.getParameter("outGain");
    const float outStart = out->getValue();
    const int stepsBeforeDrag = w.history().undoableSteps();
    for (int attempt = 0; attempt < 3 && out->getValue() == outStart; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*outKnob, { 28, 20 }), w.inWindow(*outKnob, { 28, -20 }));
    ASSERT_NE(out->getValue(), outStart);
    w.settle();
    EXPECT_EQ(w.history().undoableSteps(), stepsBeforeDrag + 1);
    EXPECT_TRUE(w.key(ctrlZ));
    EXPECT_EQ(out->getValue(), outStart);
    EXPECT_TRUE(w.history().canRedo());
    EXPECT_EQ(bar.name, loaded) << "a knob's undo keeps the rig";
    w.settle();
    for (int attempt = 0; attempt < 3 && out->getValue() == outStart; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*outKnob, { 28, 20 }), w.inWindow(*outKnob, { 28, 0 }));
    ASSERT_NE(out->getValue(), outStart);
    w.settle();
    EXPECT_FALSE(w.history().canRedo()) << "a new change drops the redo";
    EXPECT_TRUE(pumpUntil(arrowsFollow, 1000));
    // Nothing to redo: Ctrl+Y changes nothing.
    const float afterNewChange = out->getValue();
    w.key(ctrlY);
    EXPECT_EQ(out->getValue(), afterNewChange);

    // Ctrl+Z with the knob still held: what the drag did so far is taken back at once.
    const float beforeHeld = out->getValue();
    const auto from = w.inWindow(*outKnob, { 28, 20 });
    test::sendPointer(w.peer(), from, false);
    test::sendPointer(w.peer(), from, true);
    for (int i = 1; i <= 4; ++i)
        test::sendPointer(w.peer(), from + juce::Point<float>(0, -5.0f * float(i)), true);
    ASSERT_NE(out->getValue(), beforeHeld);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier;
    w.key(ctrlZ);
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys::leftButtonModifier;
    EXPECT_EQ(out->getValue(), beforeHeld);
    // The drag goes on for a while after the undo: the rest of it is one step of its own, made
    // once the knob is let go, which a second undo takes back whole.
    const int stepsAfterUndo = w.history().undoableSteps();
    for (int i = 1; i <= 12; ++i)
    {
        test::sendPointer(w.peer(), from + juce::Point<float>(0, -20.0f - 2.0f * float(i)), true);
        runLoopFor(150);
    }
    const float dragged = out->getValue();
    ASSERT_NE(dragged, beforeHeld);
    EXPECT_EQ(w.history().undoableSteps(), stepsAfterUndo) << "no step while the knob is held";
    test::sendPointer(w.peer(), from + juce::Point<float>(0, -44.0f), false);
    juce::ModifierKeys::currentModifiers = {};
    w.settle();
    EXPECT_FALSE(w.history().isGestureActive());
    EXPECT_EQ(out->getValue(), dragged);
    EXPECT_EQ(w.history().undoableSteps(), stepsAfterUndo + 1) << "the rest of the drag is one step";
    EXPECT_TRUE(w.key(ctrlZ));
    EXPECT_EQ(out->getValue(), beforeHeld);
    EXPECT_TRUE(w.key(ctrlY));
    EXPECT_EQ(out->getValue(), dragged);
    EXPECT_TRUE(pumpUntil(arrowsFollow, 1000));
    w.screenshot("topbar-window-undo");
}

// Every switch of the bar clicked in the window, at a small and a large window: each flips its
// parameter and back; the interface chip opens and closes its panel from above it; the tuner
// button opens and closes the tuner.
TEST(TopBarWindow, EverySwitchOfTheBarFlipsAndFlipsBack)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    for (const int width : { 800, 1600 })
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        struct Switch
        {
            const char* id;
            std::function<juce::Component*(TopBarWindow&)> find;
        };
        const std::vector<Switch> switches {
            { "gateOn", [](TopBarWindow& e) { return e.tipped("GATE:"); } },
            { "gateTrack", [](TopBarWindow& e) { return e.tipped("TRACK gate:"); } },
            { "dbOn", [](TopBarWindow& e) { return static_cast<juce::Component*>(e.editor.doublerToggle); } },
            { "tunerOn", [](TopBarWindow& e) { return static_cast<juce::Component*>(e.editor.tunerButton); } },
        };
        for (const auto& sw : switches)
        {
            SCOPED_TRACE(sw.id);
            auto* c = sw.find(w);
            ASSERT_NE(c, nullptr);
            const float was = w.raw(sw.id);
            ASSERT_TRUE(w.clickUntil(*c, [&] { return w.raw(sw.id) != was; }));
            const bool tuner = juce::String(sw.id) == "tunerOn";
            EXPECT_TRUE(!tuner || pumpUntil([&] { return w.editor.tunerPanel->isVisible(); }, 1000));
            ASSERT_TRUE(w.clickUntil(*c, [&] { return w.raw(sw.id) == was; }));
            EXPECT_TRUE(!tuner || pumpUntil([&] { return !w.editor.tunerPanel->isVisible(); }, 1000));
        }
        auto& chip = *w.editor.interfaceChip;
        ASSERT_TRUE(w.clickUntil(chip, [&] { return w.editor.interfaceSetupPanel->isVisible(); }));
        EXPECT_TRUE(chip.getToggleState());
        w.screenshot("topbar-window-interface-" + juce::String(width));
        ASSERT_TRUE(w.clickUntil(chip, [&] { return !w.editor.interfaceSetupPanel->isVisible(); }));
        EXPECT_FALSE(chip.getToggleState());
    }
    w.editor.setSize(1280, 840);
}

// The transpose knob dragged through its middle rests on 0 st, and a double-click on a bar knob
// returns it to its default.
TEST(TopBarWindow, TransposeRestsOnZeroAndKnobsReturnToTheirDefault)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    juce::Slider* transpose = nullptr;
    for (auto* c : w.editor.topBarWidgets)
        if (c->getComponentID() == "transpose")
            transpose = dynamic_cast<juce::Slider*>(c);
    ASSERT_NE(transpose, nullptr);
    const juce::Point<float> centre { 28.0f, 20.0f };
    // 200 px for the full 24 semitones: 8.33 px a semitone. From 0, each drag ends within a
    // semitone of 0 (it rests on 0) or past it (the next semitone).
    struct Drag
    {
        float dy;
        float expected;
    };
    const std::vector<Drag> drags { { -5.0f, 0.0f }, { 5.0f, 0.0f },   { -17.0f, 2.0f },
                                    { 17.0f, 0.0f }, { 17.0f, -2.0f }, { -12.0f, 0.0f } };
    for (const auto& d : drags)
    {
        SCOPED_TRACE(d.dy);
        const float before = w.raw("transpose");
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            test::sendDrag(w.peer(), w.inWindow(*transpose, centre),
                           w.inWindow(*transpose, centre + juce::Point<float>(0, d.dy)));
            if (w.raw("transpose") != before || d.expected == before)
                break;
        }
        EXPECT_EQ(w.raw("transpose"), d.expected);
        EXPECT_EQ(transpose->getTextFromValue(transpose->getValue()),
                  (d.expected > 0 ? "+" : "") + juce::String(int(d.expected)) + " st");
    }
    // Typed into its value box, as the box shows it or plainer: the leading whole number with its
    // sign; no number at all is 0 st.
    auto* box = dynamic_cast<juce::Label*>(w.find([&](juce::Component& c) {
        return dynamic_cast<juce::Label*>(&c) != nullptr && c.getParentComponent() == transpose;
    }));
    ASSERT_NE(box, nullptr);
    const std::vector<std::pair<const char*, float>> typed {
        { "+7 st", 7.0f }, { "-3", -3.0f }, { "  +5 st", 5.0f }, { "abc", 0.0f },         { "+12", 12.0f },
        { "7.9", 7.0f },   { "+", 0.0f },   { "-1 st", -1.0f },  { "3000000000", 12.0f }, { "-3000000000", -12.0f }
    };
    for (const auto& [text, value] : typed)
    {
        SCOPED_TRACE(text);
        for (int attempt = 0; attempt < 3 && box->getCurrentTextEditor() == nullptr; ++attempt)
        {
            w.click(*box);
            pumpUntil([&] { return box->getCurrentTextEditor() != nullptr; }, 500);
        }
        ASSERT_NE(box->getCurrentTextEditor(), nullptr);
        box->getCurrentTextEditor()->selectAll();
        w.type(text);
        w.key(juce::KeyPress(juce::KeyPress::returnKey, {}, '\r'));
        EXPECT_EQ(w.raw("transpose"), value);
    }
    // Away from its default and back by a double-click.
    for (int attempt = 0; attempt < 3 && w.raw("transpose") == 0.0f; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*transpose, centre),
                       w.inWindow(*transpose, centre + juce::Point<float>(0, -40)));
    ASSERT_NE(w.raw("transpose"), 0.0f);
    const auto at = w.inWindow(*transpose, centre);
    for (int attempt = 0; attempt < 3 && w.raw("transpose") != 0.0f; ++attempt)
    {
        test::sendClick(w.peer(), at);
        test::sendClick(w.peer(), at);
        pumpUntil([&] { return w.raw("transpose") == 0.0f; }, 500);
    }
    EXPECT_EQ(w.raw("transpose"), 0.0f);
}

// A flip pressed while a rig chosen from the bar is still loading its files stores the rig that
// is loading, files and all: flipping back plays it with its own captures and IRs and names it.
TEST(TopBarWindow, AFlipDuringARigLoadStoresTheRigBeingLoaded)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& bar = *w.editor.rigBar;
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    w.settle();
    const auto liveFiles = [&] { return ui::rigTreeText(w.processor.rigs().makeRigTree({})); };
    w.editor.loadFactoryRigFromBar(0);
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    const auto firstFiles = liveFiles();
    // A rig whose files differ from the first one's.
    int index = -1;
    for (int i = 1; i < int(factoryRigs().size()) && index < 0; ++i)
    {
        w.editor.loadFactoryRigFromBar(i);
        ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
        if (liveFiles() != firstFiles)
            index = i;
    }
    ASSERT_GE(index, 0);
    const auto loadedFiles = liveFiles();
    const auto loadedName = bar.name;
    w.editor.loadFactoryRigFromBar(0);
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    ASSERT_EQ(liveFiles(), firstFiles);
    w.settle();

    w.editor.loadFactoryRigFromBar(index);
    ASSERT_TRUE(w.processor.rigs().rigFilesPending()) << "the files are still on their way";
    ASSERT_TRUE(w.clickUntil(*w.editor.abButtons[1], [&] { return w.abSlot() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    EXPECT_EQ(liveFiles(), loadedFiles);
    w.settle();
    // B's own sound: the first rig again.
    w.editor.loadFactoryRigFromBar(0);
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    w.settle();
    ASSERT_TRUE(w.clickUntil(*w.editor.abButtons[0], [&] { return w.abSlot() == 0; }));
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    EXPECT_EQ(liveFiles(), loadedFiles) << "A plays the rig that was loading, with its files";
    EXPECT_EQ(bar.name, loadedName);
    w.settle();
    ASSERT_TRUE(w.clickUntil(*w.editor.abButtons[1], [&] { return w.abSlot() == 1; }));
    ASSERT_TRUE(pumpUntil([&] { return !w.processor.rigs().rigFilesPending(); }, 60000));
    EXPECT_EQ(liveFiles(), firstFiles);
}

// In the dual view a drag on chain B's knob is a step of its own: the undo keys take it back and
// bring it again, and chain A's knob stays where it was.
TEST(TopBarWindow, UndoTakesBackADragOnChainBInTheDualView)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TopBarWindow w;
    auto& chainB = *w.processor.getChainB();
    auto* dual = w.processor.parameters.getParameter("dualOn");
    dual->setValueNotifyingHost(1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.editor.dualShown; }));
    w.settle();
    auto& pageB = *w.editor.pagesB[ui::pageIndex(ui::Page::amp)];
    auto* knobB = dynamic_cast<juce::Slider*>(test::findShowing(pageB, [](juce::Component& c) {
        return dynamic_cast<juce::Slider*>(&c) != nullptr && c.getProperties()["pid"].toString().isNotEmpty();
    }));
    ASSERT_NE(knobB, nullptr);
    const auto pid = knobB->getProperties()["pid"].toString();
    auto* onA = w.processor.parameters.getParameter(pid);
    auto* onB = chainB.parameters.getParameter(pid);
    const float a0 = onA->getValue(), b0 = onB->getValue();
    const auto centre = knobB->getLocalBounds().toFloat().getCentre();
    for (int attempt = 0; attempt < 3 && onB->getValue() == b0; ++attempt)
        test::sendDrag(w.peer(), w.inWindow(*knobB, centre), w.inWindow(*knobB, centre + juce::Point<float>(0, -30)));
    const float b1 = onB->getValue();
    ASSERT_NE(b1, b0) << pid;
    w.settle();
    EXPECT_EQ(onA->getValue(), a0);
    EXPECT_TRUE(w.key(ctrlZ));
    EXPECT_EQ(onB->getValue(), b0);
    EXPECT_EQ(onA->getValue(), a0);
    EXPECT_TRUE(w.key(ctrlY));
    EXPECT_EQ(onB->getValue(), b1);
    EXPECT_EQ(onA->getValue(), a0);
    w.screenshot("topbar-window-dual-undo");
    dual->setValueNotifyingHost(0.0f);
    pumpUntil([&] { return !w.editor.dualShown; }, 2000);
}

} // namespace
