// The preset menu in a real window on the test's Xvfb, opened from the rig bar and worked through
// the window's own pointer path over a user folder a long-time player has: many rigs, long names,
// odd characters, two files under one name, empty folders and a rig named like a factory rig. What
// each row loads, what the rig bar then shows, the wheel, Escape and clicks outside; the cascade
// kept inside the window at the sizes a player drags to (a screenshot of each in the build folder).
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "rig/FactoryRig.h"
#include "storage/PresetFiles.h"
#include "storage/UserDataStore.h"
#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"
#include "ui/editor/VirnEditor.h"
#include "ui/rigbar/RigBar.h"
#include "ui/widgets/PresetMenu.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <limits>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

const juce::String longName =
    "Sunday Evening Ambient Swell With The Long Reverb Tail And The Dotted Eighth Delay For The Bridge Part";
const juce::String oddName = juce::String::fromUTF8("Crunch & <Lead> \"Solo\" \xc3\xbc 100% a/b:c");

struct MenuWindow
{
    MenuWindow()
    {
        writeRigs();
        test::showInTestWindow(editor);
        editor.rigBar->revealFolder = [](const juce::File&) {};
        // The window's first press can go to no control: spend it on the page tab shown already.
        test::sendClick(peer(), { 4.0f, float(editor.getHeight()) - 4.0f });
        runLoopFor(100);
    }
    ~MenuWindow() { test::closeTestWindow(editor); }

    // Rigs told apart by their gain: rig k plays ampGain k / 10 (wrapping inside 0..10).
    static float gainOf(int k) { return float(k % 100) / 10.0f; }
    void writeRig(const juce::String& name, int k)
    {
        test::setPlain(processor, "ampGain", gainOf(k));
        ASSERT_EQ(savePresetTree(rigsDir(), name, ".virnrig", processor.rigs().makeRigTree(name), false), "") << name;
    }
    void writeRigs()
    {
        for (int k = 1; k <= 40; ++k)
            writeRig("Rig " + juce::String(k).paddedLeft('0', 2), k);
        writeRig(longName, 41);
        writeRig(oddName, 42);
        writeRig(factoryRigs()[0].name, 43);
        writeRig("Lead", 44);
        // A second file that names the same rig (copied by hand in a file manager), and the rig
        // of the name saved over since.
        rigsDir().getChildFile("Lead.virnrig").copyFileTo(rigsDir().getChildFile("Lead copy.virnrig"));
        test::setPlain(processor, "ampGain", gainOf(45));
        ASSERT_EQ(savePresetTree(rigsDir(), "Lead", ".virnrig", processor.rigs().makeRigTree("Lead"), true), "");
        rigsDir().getChildFile("Empty Folder").createDirectory();
        rigsDir().getChildFile("Folder.virnrig").createDirectory();
        test::setPlain(processor, "ampGain", 5.0f);
    }

    juce::ComponentPeer& peer() { return *editor.getPeer(); }
    ui::PresetMenu& menu() { return *editor.presetMenu; }
    ui::RigBar& bar() { return *editor.rigBar; }
    juce::Point<float> inWindow(juce::Component& c, juce::Point<float> local)
    {
        return peer().getComponent().getLocalPoint(&c, local);
    }
    bool open()
    {
        const auto well = ui::RigBar::nameWell(bar().getWidth()).toFloat().getCentre();
        return test::clickUntil(peer(), inWindow(bar(), well), [&] { return menu().isVisible(); });
    }
    // The row of the deepest open panel with that label (the first when two share it), or -1.
    int rowOf(const juce::String& label, int panel = -1)
    {
        if (panel < 0)
            panel = int(menu().panels.size()) - 1;
        const auto& children = menu().panels[size_t(panel)].item->children;
        for (size_t r = 0; r < children.size(); ++r)
            if (children[r].label == label)
                return int(r);
        return -1;
    }
    juce::Point<float> rowPoint(int panel, int row)
    {
        return inWindow(menu(), menu().panels[size_t(panel)].rows[size_t(row)].getCentre());
    }
    // The pointer comes to rest on the row.
    void rest(int panel, int row)
    {
        test::sendPointer(peer(), rowPoint(panel, row), false);
        runLoopFor(20);
    }
    void wheel(juce::Point<float> at, float deltaY)
    {
        test::sendPointer(peer(), at, false);
        juce::MouseWheelDetails details {};
        details.deltaY = deltaY;
        const float scale = juce::Desktop::getInstance().getGlobalScaleFactor();
        peer().handleMouseWheel(juce::MouseInputSource::InputSourceType::mouse, at * scale,
                                juce::Time::currentTimeMillis(), details);
        runLoopFor(30);
    }
    // The USER panel open, the rig's row scrolled into its list and clicked: whether the menu
    // closed.
    bool chooseUser(const juce::String& label, int occurrence = 0)
    {
        if (!open())
            return false;
        const int user = rowOf("USER", 0);
        rest(0, user);
        if (menu().panels.size() != 2)
            return false;
        auto& children = menu().panels[1].item->children;
        int row = -1;
        for (size_t r = 0, seen = 0; r < children.size(); ++r)
            if (children[r].label == label && int(seen++) == occurrence)
                row = int(r);
        if (row < 0)
            return false;
        // The wheel brings the row into the list, a notch at a time.
        for (int notch = 0; notch < 40 && !menu().panels[1].listArea.contains(menu().panels[1].rows[size_t(row)]);
             ++notch)
        {
            const bool below = menu().panels[1].rows[size_t(row)].getY() > menu().panels[1].listArea.getCentreY();
            wheel(inWindow(menu(), menu().panels[1].listArea.getCentre()), below ? -0.1f : 0.1f);
        }
        if (!menu().panels[1].listArea.contains(menu().panels[1].rows[size_t(row)]))
            return false;
        return test::clickUntil(peer(), rowPoint(1, row), [&] { return !menu().isVisible(); });
    }
    float gain() { return test::plain(processor, "ampGain"); }

    test::TempUserFolder user;
    VirnProcessor processor { false };
    VirnEditor editor { processor };
};

} // namespace

// Every kind of user rig the folder holds is listed once per file, sorted, and loads its own
// sound when clicked (two files that store one name too, each row its own file): the rig bar then names it as a user
// rig and the menu marks its row; a user rig named like a factory rig stays a user rig and marks nothing under FACTORY.
TEST(PresetMenuWindow, WhatEachUserRowLoadsAndWhatTheRigBarShows)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    MenuWindow w;
    ASSERT_TRUE(w.open());
    w.rest(0, w.rowOf("USER", 0));
    ASSERT_EQ(w.menu().panels.size(), 2u);
    const auto& user = *w.menu().panels[1].item;
    // 40 numbered rigs, the long, the odd, the factory-named one and "Lead" from two files.
    EXPECT_EQ(user.detail, "45");
    EXPECT_TRUE(w.menu().panels[1].scrollable);
    EXPECT_LE(w.menu().panels[1].bounds.getWidth(), 380.0f);
    EXPECT_GE(w.menu().panels[1].bounds.getX(), 6.0f);
    juce::StringArray labels, leadFiles;
    for (const auto& child : user.children)
        if (!child.separator)
        {
            labels.add(child.label);
            if (child.label == "Lead")
                leadFiles.add(child.detail);
        }
    EXPECT_EQ(leadFiles, juce::StringArray({ "Lead.virnrig", "Lead copy.virnrig" })) << "the two Leads told apart";
    EXPECT_TRUE(labels.contains(longName));
    EXPECT_TRUE(labels.contains(oddName));
    EXPECT_TRUE(labels.contains(factoryRigs()[0].name));
    EXPECT_FALSE(labels.contains("Empty Folder"));
    EXPECT_FALSE(labels.contains("Folder"));
    EXPECT_EQ(labels[labels.size() - 1], "Rename / delete...");
    test::sendClick(w.peer(), { 20.0f, 800.0f });
    ASSERT_FALSE(w.menu().isVisible()) << "a click outside every panel closes the menu";

    struct Case
    {
        juce::String label;
        int occurrence, gainIndex;
    };
    for (const auto& c : { Case { "Rig 37", 0, 37 }, Case { longName, 0, 41 }, Case { oddName, 0, 42 },
                           Case { factoryRigs()[0].name, 0, 43 }, Case { "Rig 02", 0, 2 }, Case { "Lead", 0, 45 },
                           Case { "Lead", 1, 44 } })
    {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(w.chooseUser(c.label, c.occurrence));
        ASSERT_TRUE(pumpUntil([&] { return std::abs(w.gain() - MenuWindow::gainOf(c.gainIndex)) < 1e-3; }))
            << "loaded gain " << w.gain();
        runLoopFor(300);
        EXPECT_EQ(w.bar().kind, RigKind::user);
        EXPECT_EQ(w.bar().name, c.label);
        EXPECT_EQ(w.processor.parameters.state.getProperty("rigName").toString(), c.label);
        EXPECT_FALSE(w.bar().dirty) << "a rig just loaded is not edited";

        // Opened again: the row is marked, USER holds it and FACTORY does not.
        ASSERT_TRUE(w.open());
        EXPECT_FALSE(w.menu().root.children[0].containsCurrent) << "FACTORY";
        EXPECT_TRUE(w.menu().root.children[1].containsCurrent) << "USER";
        int marked = 0;
        juce::String markedFile;
        for (const auto& child : w.menu().root.children[1].children)
            if (child.current)
            {
                ++marked;
                markedFile = child.detail;
            }
        EXPECT_EQ(marked, 1) << "of two files of one name, the one loaded";
        if (c.label == "Lead")
        {
            EXPECT_EQ(markedFile, c.occurrence == 0 ? "Lead.virnrig" : "Lead copy.virnrig");
        }
        // On opening the loaded rig's row is in the middle of the USER list.
        w.rest(0, w.rowOf("USER", 0));
        ASSERT_EQ(w.menu().panels.size(), 2u);
        const int row = w.rowOf(c.label, 1);
        ASSERT_GE(row, 0);
        EXPECT_TRUE(w.menu().panels[1].listArea.contains(w.menu().panels[1].rows[size_t(row)].getCentre()));
        ASSERT_TRUE(test::clickUntil(w.peer(), { 20.0f, 800.0f }, [&] { return !w.menu().isVisible(); }));
    }
}

// A factory rig chosen down the cascade loads and is named by the rig bar; Escape closes the menu
// and a click outside closes it without reaching the control under it.
TEST(PresetMenuWindow, AFactoryRigDownTheCascadeAndTheWaysOut)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    MenuWindow w;
    ASSERT_TRUE(w.open());
    w.rest(0, w.rowOf("FACTORY", 0));
    ASSERT_EQ(w.menu().panels.size(), 2u);
    w.rest(1, w.rowOf("CRUNCH", 1));
    ASSERT_EQ(w.menu().panels.size(), 3u);
    const auto& rigs = w.menu().panels[2].item->children;
    ASSERT_FALSE(rigs.empty());
    const int row = int(rigs.size()) / 2;
    const auto label = rigs[size_t(row)].label;
    for (size_t k = 0; k + 1 < w.menu().panels.size(); ++k)
        EXPECT_FALSE(w.menu().panels[k].bounds.intersects(w.menu().panels[k + 1].bounds)) << "panel " << k;
    w.rest(2, row);
    ASSERT_TRUE(test::clickUntil(w.peer(), w.rowPoint(2, row), [&] { return !w.menu().isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return w.bar().kind == RigKind::factory; }, 10000));
    EXPECT_EQ(juce::String(factoryRigs()[size_t(w.bar().factoryIndex)].name), label);
    EXPECT_EQ(w.processor.parameters.state.getProperty("rigName").toString(), label);

    // Escape. The menu takes the keyboard focus once it is shown, which a loaded machine delays.
    const auto focused = [&] { return pumpUntil([&] { return w.menu().hasKeyboardFocus(false); }, 5000); };
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(focused());
    EXPECT_TRUE(w.peer().handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));
    runLoopFor(30);
    EXPECT_FALSE(w.menu().isVisible());
    // Shift+Escape is not the menu's.
    ASSERT_TRUE(w.open());
    ASSERT_TRUE(focused());
    w.peer().handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0));
    runLoopFor(30);
    EXPECT_TRUE(w.menu().isVisible());
    ASSERT_TRUE(w.peer().handleKeyPress(juce::KeyPress(juce::KeyPress::escapeKey)));

    // A click outside every panel, over the CAB tab: the menu closes, the page stays.
    ASSERT_TRUE(w.open());
    auto* cab = dynamic_cast<juce::Button*>(test::findShowing(w.editor, [](juce::Component& c) {
        auto* b = dynamic_cast<juce::Button*>(&c);
        return b != nullptr && b->getButtonText() == "CAB";
    }));
    ASSERT_NE(cab, nullptr);
    const auto overCab = w.inWindow(*cab, cab->getLocalBounds().toFloat().getCentre());
    int hitPanel = -1, hitRow = -1;
    ASSERT_FALSE(w.menu().findRow(w.menu().getLocalPoint(&w.peer().getComponent(), overCab), hitPanel, hitRow));
    ASSERT_TRUE(test::clickUntil(w.peer(), overCab, [&] { return !w.menu().isVisible(); }));
    runLoopFor(60);
    EXPECT_EQ(w.editor.currentPage, ui::Page::amp);
}

// The cascade open down to a long category and the long USER list at the sizes a player drags to:
// every panel inside the window, none over another, rows inside their panels.
TEST(PresetMenuWindow, TheCascadeStaysInsideTheWindowAtEverySize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    MenuWindow w;
    for (const auto& size : { juce::Point<int> { 1280, 840 }, juce::Point<int> { 640, 420 },
                              juce::Point<int> { 1600, 1050 }, juce::Point<int> { 2560, 1680 } })
    {
        for (const char* branch : { "FACTORY", "USER" })
        {
            SCOPED_TRACE(testing::Message() << size.x << "x" << size.y << " " << branch);
            w.editor.setSize(size.x, size.y);
            ASSERT_TRUE(pumpUntil([&] { return w.editor.getWidth() == size.x && w.editor.getHeight() == size.y; }));
            runLoopFor(150);
            ASSERT_TRUE(w.open());
            w.rest(0, w.rowOf(branch, 0));
            ASSERT_EQ(w.menu().panels.size(), 2u);
            if (juce::String(branch) == "FACTORY")
            {
                w.rest(1, 0);
                ASSERT_EQ(w.menu().panels.size(), 3u);
            }
            runLoopFor(50);
            test::saveScreenshot(w.editor, "preset-menu-" + juce::String(branch).toLowerCase() + "-"
                                               + juce::String(size.x) + "x" + juce::String(size.y));

            const auto window = w.editor.getLocalBounds().toFloat();
            for (size_t k = 0; k < w.menu().panels.size(); ++k)
            {
                const auto& panel = w.menu().panels[k];
                const auto inEditor = w.editor.getLocalArea(&w.menu(), panel.bounds);
                EXPECT_TRUE(window.expanded(0.5f).contains(inEditor)) << "panel " << k << " " << inEditor.toString();
                for (size_t j = k + 1; j < w.menu().panels.size(); ++j)
                    EXPECT_FALSE(panel.bounds.intersects(w.menu().panels[j].bounds)) << k << " and " << j;
                for (size_t r = 0; r < panel.rows.size(); ++r)
                {
                    if (!panel.scrollable || panel.listArea.intersects(panel.rows[r]))
                    {
                        EXPECT_TRUE(panel.bounds.contains(panel.rows[r].getIntersection(panel.listArea)))
                            << "panel " << k << " row " << r;
                    }
                }
            }
            ASSERT_TRUE(
                test::clickUntil(w.peer(), { 3.0f, float(size.y) - 3.0f }, [&] { return !w.menu().isVisible(); }));
        }
    }
}
