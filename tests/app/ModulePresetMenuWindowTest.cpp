// A module preset picked from the POST FX page's own menu: the editor in a real window on the
// test's Xvfb, the display clicked through the window's peer and the preset's row through the
// peer of the menu's window, the undo history on a clock the test moves.
#include <gtest/gtest.h>

#include <set>

#include "processor/VirnProcessor.h"
#include "rig/ModulePresetFiles.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "support/XvfbDisplay.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/UndoHistory.h"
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

// A press and release at a point of a component, through the peer of the window it lies in.
void click(juce::Component& c, juce::Point<float> local)
{
    auto* peer = c.getPeer();
    ASSERT_NE(peer, nullptr);
    // A release in a menu closes its window, and its peer with it.
    juce::Component::SafePointer<juce::Component> top(&peer->getComponent());
    const auto at = top->getLocalPoint(&c, local);
    juce::Desktop::setMousePosition(top->localPointToGlobal(at).roundToInt());
    const auto send = [&](juce::ModifierKeys mods) {
        juce::ModifierKeys::currentModifiers = mods;
        auto* const window = top != nullptr ? top->getPeer() : nullptr;
        if (window == nullptr)
            return;
        window->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis());
        runLoopFor(20);
    };
    send({});
    send(juce::ModifierKeys(juce::ModifierKeys::leftButtonModifier));
    send({});
    juce::ModifierKeys::currentModifiers = {};
}

struct HostGestures : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged(juce::AudioProcessor*, int index, float) override { changed.insert(index); }
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin(juce::AudioProcessor*, int) override { ++begun; }
    void audioProcessorParameterChangeGestureEnd(juce::AudioProcessor*, int) override { ++ended; }
    std::set<int> changed;
    int begun = 0, ended = 0;
};

std::vector<float> valuesOf(juce::AudioProcessor& p)
{
    std::vector<float> values;
    for (auto* parameter : p.getParameters())
        values.push_back(parameter->getValue());
    return values;
}

juce::String idOf(juce::AudioProcessor& p, size_t index)
{
    return dynamic_cast<juce::AudioProcessorParameterWithID*>(p.getParameters()[int(index)])->getParameterID();
}

// A player who looks through the list for a few seconds before picking: the preset changes
// exactly the ZADA ZAZ parameters, one host gesture each, and is one undo step that takes all of
// it back.
TEST(ModulePresetMenuWindow, APresetPickedAfterBrowsingIsOneUndoStep)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ASSERT_NE(juce::Desktop::getInstance().getDisplays().getPrimaryDisplay(), nullptr);
    test::ignoreXErrors();
    test::TempUserFolder user;
    VirnProcessor processor { false };
    for (auto* parameter : processor.getParameters())
        if (idOf(processor, size_t(parameter->getParameterIndex())) == "dualOn")
            parameter->setValueNotifyingHost(1.0f);
    ASSERT_NE(processor.getChainB(), nullptr);
    auto* mix = processor.parameters.getParameter("tlMix");
    auto* feedback = processor.parameters.getParameter("tlFb");
    mix->setValueNotifyingHost(0.8f);
    feedback->setValueNotifyingHost(0.7f);
    ASSERT_EQ(saveModulePreset(processor, "TimeLab", "Wide echo", false), "");
    mix->setValueNotifyingHost(0.1f);
    feedback->setValueNotifyingHost(0.2f);
    const auto beforeA = valuesOf(processor);
    const auto beforeB = valuesOf(*processor.getChainB());

    struct Host : juce::Component
    {
        void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
    } window;
    {
        VirnEditor editor { processor };
        auto& history = *ui::editorSession(processor.editorModel()).undoHistory;
        double clock = 1000.0;
        history.nowMs = [&clock] { return clock; };
        history.anyMouseButtonDown = [] { return juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown(); };
        window.addAndMakeVisible(editor);
        editor.setBounds(0, 0, 1280, 840);
        window.setBounds(0, 0, 1280, 840);
        window.addToDesktop(0);
        window.setVisible(true);
        ASSERT_TRUE(pumpUntil([&] { return window.getPeer() != nullptr && editor.isShowing(); }));
        editor.selectPage(ui::Page::postFx);
        ASSERT_TRUE(pumpUntil([&] { return editor.pages[ui::pageIndex(ui::Page::postFx)]->isShowing(); }));
        auto* page = dynamic_cast<ui::PostPage*>(editor.pages[ui::pageIndex(ui::Page::postFx)]);
        ASSERT_NE(page, nullptr);

        // Another instance's editor, open at the same time, hears the same desktop. It is built
        // before the menu opens: in the sanitizer builds its building takes long enough for the
        // framework to close a menu that lost the focus.
        VirnProcessor other { false };
        VirnEditor otherEditor { other };
        auto& otherHistory = *ui::editorSession(other.editorModel()).undoHistory;
        otherHistory.nowMs = history.nowMs;
        otherHistory.anyMouseButtonDown = history.anyMouseButtonDown;

        click(*page, page->rackCentred(718, 95, 436, 70).getCentre());
        ASSERT_TRUE(pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 5000));
        auto* menu = test::shownMenuWindow();
        const auto shownAt = juce::Time::getMillisecondCounter();
        // USER PRESETS, the preset, FACTORY PRESETS, the 11 factory presets, the save item, the
        // delete submenu (a trailing separator is not shown).
        ASSERT_EQ(menu->getNumChildComponents(), 17);
        clock += 3000.0; // the player reads the list
        ASSERT_TRUE(pumpUntil([&] { return !history.isGestureActive(); }, 5000)) << "the opening click is settled";
        // The framework's menu ignores a release in its first quarter second.
        ASSERT_TRUE(pumpUntil([&] { return juce::Time::getMillisecondCounter() > shownAt + 300; }));

        HostGestures host;
        processor.addListener(&host);
        auto* row = menu->getChildComponent(1);
        click(*row, row->getLocalBounds().getCentre().toFloat());
        ASSERT_TRUE(pumpUntil([&] { return mix->getValue() == 0.8f; }, 5000)) << "the preset was applied";
        processor.removeListener(&host);
        // The other instance's host automates it right after the pick: no step of its player's.
        other.parameters.getParameter("tlMix")->setValueNotifyingHost(0.9f);
        clock += 400.0;
        EXPECT_TRUE(pumpUntil([&] { return history.undoableSteps() == 1; }, 3000))
            << history.undoableSteps() << " undo steps";
        otherHistory.tick();
        otherHistory.tick();
        EXPECT_EQ(otherHistory.undoableSteps(), 0) << "a menu of this editor is no touch of another";

        // Exactly the module's parameters changed, each inside its own host gesture.
        const auto afterA = valuesOf(processor);
        size_t moved = 0;
        for (size_t i = 0; i < afterA.size(); ++i)
            if (afterA[i] != beforeA[i])
            {
                ++moved;
                EXPECT_TRUE(idOf(processor, i).startsWith("tl")) << idOf(processor, i) << " changed";
            }
        EXPECT_EQ(moved, 2u);
        EXPECT_EQ(valuesOf(*processor.getChainB()), beforeB) << "chain B is left alone";
        EXPECT_EQ(host.begun, host.ended);
        EXPECT_EQ(size_t(host.begun), host.changed.size());
        for (const int index : host.changed)
            EXPECT_TRUE(idOf(processor, size_t(index)).startsWith("tl")) << idOf(processor, size_t(index));

        EXPECT_TRUE(editor.undo());
        EXPECT_EQ(valuesOf(processor), beforeA) << "one undo takes the preset back, and only it";
        EXPECT_EQ(valuesOf(*processor.getChainB()), beforeB);
        EXPECT_TRUE(editor.redo());
        EXPECT_EQ(valuesOf(processor), afterA);

        juce::PopupMenu::dismissAllActiveMenus();
        runLoopFor(50);
        window.setVisible(false);
        window.removeFromDesktop();
        window.removeChildComponent(&editor);
    }
    if (test::X11Screen screen(test::XvfbDisplay::forProcess().name); screen.ok())
        screen.parkPointer();
}

} // namespace
