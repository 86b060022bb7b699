// The VIRN TEN view of the EQ page in a real window on the test's Xvfb, driven through the
// window's own pointer and keyboard path: values typed into the band cards (units, commas, signs,
// garbage, huge numbers) with what they set and what the card shows afterwards, after a host
// change and after the undo key; user preset files written by the test, hostile ones among them,
// loaded through the preset menu; presses in the spaces between the bands; and the page laid out
// for a tall window, where a drag over the space around the face must hold its value and the
// menu and the value field must open where the player sees them.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/TempUserFolder.h"
#include "ui/editor/UndoHistory.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/EqPage.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenValueParser.h"
#include "ui/widgets/NameDialog.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// The page's card rows, at the middle of each row of a band's card.
juce::Point<float> cardRow(int band, int kind)
{
    const float x = 150.4f + 108.8f * float(band);
    if (kind == ui::tenValueFrequency)
        return { x, 502.0f };
    if (kind == ui::tenValueQ)
        return { x, 528.5f };
    return { x, 515.5f };
}

struct TenWindow
{
    // First, so that the page's preset folder is the test's own.
    test::TempUserFolder user;
    test::EditorWindow w { ui::Page::eq };
    ui::EqPage* page = dynamic_cast<ui::EqPage*>(w.shownPage);

    TenWindow()
    {
        w.setPlain("teqOn", 1.0f);
        w.setPlain("teqMode", 1.0f);
        pumpUntil([&] { return page != nullptr && page->tenViewShown; }, 1000);
        runLoopFor(100);
    }

    juce::Point<float> inWindow(juce::Point<float> pagePoint)
    {
        return w.peer().getComponent().getLocalPoint(page, pagePoint);
    }
    bool editorOpen() { return page->valueEditor->isVisible() && page->valueEditBand >= 0; }

    // A click on a card value, made again while the field did not open. Two clicks in a row on
    // one spot are a double-click, which resets the value: each click lands 20 px beside the
    // last one, and a click made again waits out the double-click time.
    bool openField(int band, int kind)
    {
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            side = -side;
            test::sendClick(w.peer(), inWindow(cardRow(band, kind).translated(10.0f * side, 0.0f)));
            if (pumpUntil([&] { return editorOpen(); }, 1000))
            {
                const bool focused = keyboardTo(*page->valueEditor);
                runLoopFor(50);
                return focused;
            }
            runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        }
        return false;
    }
    float side = 1.0f;
    // The framework hands a field the keyboard only while the display says the window has it; a
    // window that lost it to the display's own events asks for it back. Whether the field has it.
    bool keyboardTo(juce::Component& field)
    {
        if (pumpUntil([&] { return field.hasKeyboardFocus(false); }, 500))
            return true;
        for (int attempt = 0; attempt < 3 && !field.hasKeyboardFocus(false); ++attempt)
        {
            w.peer().grabFocus();
            pumpUntil([&] { return w.peer().isFocused(); }, 500);
            field.grabKeyboardFocus();
            pumpUntil([&] { return field.hasKeyboardFocus(false); }, 500);
        }
        return field.hasKeyboardFocus(false);
    }
    bool key(const juce::KeyPress& k)
    {
        const bool used = w.peer().handleKeyPress(k);
        runLoopFor(20);
        return used;
    }
    // Typed over the selected text of the field, as a keyboard types it. On a loaded machine the
    // display can take the window's keyboard away between two keys: it is asked back first.
    void type(const juce::String& text)
    {
        juce::Component::SafePointer<juce::Component> field(juce::Component::getCurrentlyFocusedComponent());
        for (auto c : text)
        {
            if (field != nullptr && !field->hasKeyboardFocus(false))
                keyboardTo(*field);
            key(juce::KeyPress(0, {}, c));
        }
    }
    // The field's text when it opens over that value now.
    juce::String shownText(int band, int kind)
    {
        if (!openField(band, kind))
            return "(did not open)";
        const auto text = page->valueEditor->getText();
        key(juce::KeyPress(juce::KeyPress::escapeKey));
        return text;
    }
};

TEST(TenEntryWindow, TypedValuesSetTheirBandAndTheCardShowsThemAtEveryWindowSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    ASSERT_NE(t.page, nullptr);
    ASSERT_TRUE(t.page->tenViewShown);

    constexpr float unchanged = -1000.0f;
    struct Case
    {
        int kind;
        const char* id;
        float start;
        const char* typed;
        float expected; // `unchanged`: the band keeps its start value
        const char* shownAfter;
    };
    using ui::tenValueFrequency, ui::tenValueGain, ui::tenValueQ;
    const Case cases[] = {
        { tenValueFrequency, "teqF4", 400.0f, "1.5k", 1500.0f, "1.5k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "1.5 KHZ", 1500.0f, "1.5k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "2500 Hz", 2500.0f, "2.5k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "30k", 20000.0f, "20k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "5", 20.0f, "20 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "2k5", 20000.0f, "20k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "1,5k", 1000.0f, "1000 Hz" }, // 999.9999 Hz as the parameter holds it
        { tenValueFrequency, "teqF4", 400.0f, "-0", 20.0f, "20 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "1e308", 20000.0f, "20k Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "1e999", unchanged, "400 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "nan", unchanged, "400 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "loud", unchanged, "400 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, "  ", unchanged, "400 Hz" },
        { tenValueFrequency, "teqF4", 400.0f, " 812.4 ", 812.4f, "812 Hz" },
        { tenValueGain, "teqG4", 2.0f, "+3.5 dB", 3.5f, "+3.5 dB" },
        { tenValueGain, "teqG4", 2.0f, "-20", -15.0f, "-15.0 dB" },
        { tenValueGain, "teqG4", 2.0f, "3,5", 3.0f, "+3.0 dB" },
        { tenValueGain, "teqG4", 2.0f, "-0", 0.0f, "0.0 dB" },
        { tenValueGain, "teqG4", 2.0f, "-0.01", 0.0f, "0.0 dB" }, // the parameter's 0.1 dB steps
        { tenValueGain, "teqG4", 2.0f, "99999999999999999", 15.0f, "+15.0 dB" },
        { tenValueGain, "teqG4", 2.0f, "DB 4", 4.0f, "+4.0 dB" },
        { tenValueGain, "teqG4", 2.0f, "-inf dB", unchanged, "+2.0 dB" },
        { tenValueQ, "teqQ4", 1.0f, "0.1", 0.3f, "0.30" },
        { tenValueQ, "teqQ4", 1.0f, "Q 2", 2.0f, "2.00" },
        { tenValueQ, "teqQ4", 1.0f, "50", 12.0f, "12.00" },
        { tenValueQ, "teqQ4", 1.0f, "-1", 0.3f, "0.30" },
    };
    // Plain, small, large, and two tall windows (the canvas letterboxed at the top).
    const juce::Point<int> sizes[] = { { 1280, 840 }, { 640, 420 }, { 2000, 1313 }, { 700, 1600 }, { 1280, 2400 } };
    for (const auto size : sizes)
    {
        t.w.editor.setSize(size.x, size.y);
        runLoopFor(100);
        for (const auto& c : cases)
        {
            SCOPED_TRACE(juce::String(size.x) + " x " + juce::String(size.y) + ", typed \"" + c.typed + "\" into "
                         + c.id);
            // The display's own focus events can take the keyboard from the window of a loaded
            // machine half way through the typing: the field then closed early, and the value is
            // typed again.
            const auto typed = juce::String(c.typed).substring(0, 16);
            for (int attempt = 0; attempt < 3; ++attempt)
            {
                t.w.setPlain(c.id, c.start);
                runLoopFor(30);
                ASSERT_TRUE(t.openField(3, c.kind));
                EXPECT_EQ(t.page->valueEditBand, 3);
                t.type(c.typed);
                if (t.editorOpen() && t.page->valueEditor->getText() == typed)
                    break;
                t.key(juce::KeyPress(juce::KeyPress::escapeKey));
            }
            EXPECT_EQ(t.page->valueEditor->getText(), typed);
            t.key(juce::KeyPress(juce::KeyPress::returnKey));
            EXPECT_FALSE(t.editorOpen()) << "Return closes the field";
            const float want = c.expected == unchanged ? c.start : c.expected;
            EXPECT_NEAR(t.w.raw(c.id), want, std::abs(want) * 1e-5f + 1e-4f);
            EXPECT_EQ(t.shownText(3, c.kind), juce::String(c.shownAfter));
            // The other bands are left alone.
            EXPECT_NEAR(t.w.raw("teqG3"), 0.0f, 1e-4f);
            EXPECT_NEAR(t.w.raw("teqF5"), 800.0f, 1e-2f);
        }
    }
}

TEST(TenEntryWindow, EmptyEscapeFocusHostChangeAndUndo)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    t.w.setPlain("teqG6", 2.0f);
    runLoopFor(50);

    // A field left blank and Return: closed, nothing written.
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    t.type(" ");
    EXPECT_EQ(t.page->valueEditor->getText(), juce::String(" "));
    t.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FALSE(t.editorOpen());
    EXPECT_FLOAT_EQ(t.w.raw("teqG6"), 2.0f);

    // Escape drops what was typed.
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    t.type("9");
    t.key(juce::KeyPress(juce::KeyPress::escapeKey));
    EXPECT_FALSE(t.editorOpen());
    EXPECT_FLOAT_EQ(t.w.raw("teqG6"), 2.0f);

    // The field takes at most 16 characters.
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    t.type("1.00000000000000000009");
    EXPECT_EQ(t.page->valueEditor->getText(), juce::String("1.00000000000000"));
    t.key(juce::KeyPress(juce::KeyPress::escapeKey));

    // The host moves the band while the field is open: Return on the text as it opened keeps the
    // host's value; a typed value still wins over it.
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    EXPECT_EQ(t.page->valueEditor->getText(), juce::String("+2.0 dB"));
    t.w.setPlain("teqG6", -7.0f);
    runLoopFor(50);
    t.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_FLOAT_EQ(t.w.raw("teqG6"), -7.0f);
    EXPECT_EQ(t.shownText(5, ui::tenValueGain), juce::String("-7.0 dB"));

    // A typed value and a click on a view button, which takes the focus: the value is applied.
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    t.type("4.5");
    ASSERT_EQ(test::clickButton(t.w.peer(), *t.page->viewButtons[0],
                                t.page->viewButtons[0]->getLocalBounds().toFloat().getCentre()),
              1);
    EXPECT_FALSE(t.page->tenViewShown);
    EXPECT_FALSE(t.page->valueEditor->isVisible());
    EXPECT_NEAR(t.w.raw("teqG6"), 4.5f, 1e-4f);
    ASSERT_EQ(test::clickButton(t.w.peer(), *t.page->viewButtons[1],
                                t.page->viewButtons[1]->getLocalBounds().toFloat().getCentre()),
              1);
    ASSERT_TRUE(t.page->tenViewShown);
    EXPECT_FALSE(t.page->valueEditor->isVisible()) << "switching back does not reopen the field";

    // A typed value is one step of the history: the undo key takes it back.
    auto& history = *ui::editorSession(t.w.processor.editorModel()).undoHistory;
    runLoopFor(int(ui::UndoHistory::touchCountsForMs + ui::UndoHistory::commitAfterReleaseMs) + 200);
    const int steps = history.undoableSteps();
    ASSERT_TRUE(t.openField(5, ui::tenValueGain));
    t.type("-11");
    t.key(juce::KeyPress(juce::KeyPress::returnKey));
    EXPECT_NEAR(t.w.raw("teqG6"), -11.0f, 1e-4f);
    ASSERT_TRUE(pumpUntil([&] { return history.undoableSteps() > steps; }, 3000));
    EXPECT_TRUE(t.key(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_NEAR(t.w.raw("teqG6"), 4.5f, 1e-4f);
    EXPECT_EQ(t.shownText(5, ui::tenValueGain), juce::String("+4.5 dB"));
}

// Presses that start in the spaces between the band faders, the band cards or the 9-band caps
// move no band and open no field.
TEST(TenEntryWindow, PressesBetweenTheBandsMoveNothing)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    auto gains = [&] {
        std::vector<float> g;
        for (int b = 1; b <= 10; ++b)
            g.push_back(t.w.raw("teqG" + juce::String(b)));
        return g;
    };
    for (const auto size : { juce::Point<int>(1280, 840), juce::Point<int>(700, 1600) })
    {
        t.w.editor.setSize(size.x, size.y);
        runLoopFor(100);
        const auto before = gains();
        for (int gap = 0; gap < 9; ++gap)
        {
            // Cards: 4.8 px apart.
            const float cardGapX = 150.4f + 108.8f * float(gap) + 52.0f + 2.4f;
            t.w.setPlain("teqMode", 1.0f);
            runLoopFor(20);
            test::sendClick(t.w.peer(), t.inWindow({ cardGapX, 515.5f }));
            EXPECT_FALSE(t.editorOpen()) << "card gap " << gap;
            test::sendDrag(t.w.peer(), t.inWindow({ cardGapX, 515.5f }), t.inWindow({ cardGapX, 455.0f }));
            // Faders: 16.8 px apart.
            t.w.setPlain("teqMode", 0.0f);
            runLoopFor(20);
            const float faderGapX = 150.4f + 108.8f * float(gap) + 46.0f + 8.4f;
            test::sendDrag(t.w.peer(), t.inWindow({ faderGapX, 420.0f }), t.inWindow({ faderGapX, 340.0f }));
            EXPECT_EQ(gains(), before) << "fader gap " << gap << ", window " << size.x << " x " << size.y;
        }
        // Below the canvas of a tall window: no page there at all.
        if (size.y > size.x)
        {
            const juce::Point<float> below(float(size.x) / 2.0f, float(size.y) - 40.0f);
            test::sendDrag(t.w.peer(), below, t.inWindow({ 586.0f, 400.0f }));
            EXPECT_EQ(gains(), before);
        }
    }

    t.page->selectEqView(false);
    runLoopFor(50);
    for (int gap = 0; gap < 8; ++gap)
    {
        const float centres[] = { 366.5f, 431.0f, 495.5f, 559.5f, 623.5f, 687.0f, 751.5f, 815.0f, 879.5f };
        const float x = (centres[gap] + centres[gap + 1]) / 2.0f;
        test::sendDrag(t.w.peer(), t.inWindow({ x, 300.0f }), t.inWindow({ x, 220.0f }));
        for (int b = 1; b <= 9; ++b)
            EXPECT_EQ(t.w.raw("eq" + juce::String(b)), 0.0f) << "between caps " << gap + 1 << " and " << gap + 2;
    }
}

// A user preset folder with hostile files in it: each is listed, and loading it either applies
// numbers inside the parameters' ranges or fails with a message, within a second, leaving the
// settings as they were.
TEST(TenEntryWindow, HostilePresetFilesLoadedFromTheMenu)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    const auto folder = t.user.dir.getChildFile("Presets").getChildFile("VirnTen");
    folder.createDirectory();
    auto preset = [](const juce::String& name, const juce::String& attributes) {
        return "<?xml version=\"1.0\"?>\n<VIRN_PRESET name=\"" + name + "\" module=\"VirnTen\" format=\"1\" "
               + attributes + "/>\n";
    };
    juce::String nested = "<VIRN_PRESET name=\"C nested\" module=\"VirnTen\" format=\"1\" teqG1=\"1\">";
    for (int i = 0; i < 5000; ++i)
        nested << "<a>";
    for (int i = 0; i < 5000; ++i)
        nested << "</a>";
    nested << "</VIRN_PRESET>";
    folder.getChildFile("A good.virnpreset").replaceWithText(preset("A good", "teqG1=\"0.6\" teqF2=\"0.5\""));
    folder.getChildFile("B types.virnpreset")
        .replaceWithText(preset("B types", "teqG1=\"loud\" teqG2=\"\" teqG3=\"0.75\" teqQ1=\"[1,2]\""));
    folder.getChildFile("C nested.virnpreset").replaceWithText(nested);
    folder.getChildFile("D nan.virnpreset")
        .replaceWithText(preset("D nan", "teqG1=\"nan\" teqG2=\"inf\" teqG3=\"-1e999\" teqG4=\"7\" teqG5=\"-3\""));
    folder.getChildFile("E other.virnpreset").replaceWithText("<RIG name=\"E other\" teqG1=\"1\"/>");
    {
        const auto huge = folder.getChildFile("F huge.virnpreset");
        huge.replaceWithText(preset("F huge", "teqG1=\"1\""));
        std::filesystem::resize_file(huge.getFullPathName().toStdString(), std::uintmax_t(200) * 1024 * 1024);
    }

    auto* bar = t.page->tenPresetBar;
    auto* menu = dynamic_cast<ui::TenPresetMenu*>(t.page->tenPresetMenu);
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(menu, nullptr);
    auto openMenu = [&] {
        return test::clickUntil(t.w.peer(), t.w.peer().getComponent().getLocalPoint(bar, juce::Point<float>(150, 14)),
                                [&] { return menu->isVisible(); });
    };
    auto rowOf = [&](const juce::String& name) {
        for (size_t r = 0; r < menu->rows.size(); ++r)
            if (menu->rows[r].label == name)
                return int(r);
        return -1;
    };
    ASSERT_TRUE(openMenu());
    ASSERT_TRUE(pumpUntil([&] { return rowOf("F huge") >= 0; }, 3000)) << "every file is listed";
    menu->factoryOpen = false;
    menu->rebuildRows();

    struct Case
    {
        const char* name;
        bool loads;
        std::vector<std::pair<const char*, float>> after; // raw values once loaded (or kept)
    };
    const Case cases[] = {
        { "A good", true, { { "teqG1", 3.0f } } },
        { "B types", true, { { "teqG1", 3.0f }, { "teqG2", 0.0f }, { "teqG3", 7.5f } } },
        { "C nested", false, { { "teqG1", 3.0f } } },
        { "D nan", true, { { "teqG1", 3.0f }, { "teqG2", 0.0f }, { "teqG3", 7.5f }, { "teqG4", 15.0f } } },
        { "E other", false, { { "teqG1", 3.0f } } },
        { "F huge", false, { { "teqG1", 3.0f }, { "teqG4", 15.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (!menu->isVisible())
        {
            ASSERT_TRUE(openMenu());
            menu->factoryOpen = false;
            menu->rebuildRows();
        }
        const int row = rowOf(c.name);
        ASSERT_GE(row, 0);
        const auto status = "before " + juce::String(c.name);
        t.w.editor.showStatus(status);
        const auto started = juce::Time::getMillisecondCounterHiRes();
        const juce::Point<float> rowPoint(60.0f,
                                          float(ui::TenPresetMenu::top + ui::TenPresetMenu::rowHeight * row + 11));
        ASSERT_TRUE(test::clickUntil(t.w.peer(), t.w.peer().getComponent().getLocalPoint(menu, rowPoint),
                                     [&] { return t.w.editor.statusText != status; }));
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - started, 1500.0);
        if (c.loads)
        {
            EXPECT_EQ(t.w.editor.statusText, "TEN USER: " + juce::String(c.name));
            EXPECT_EQ(t.page->tenUserPresetName, juce::String(c.name));
        }
        else
        {
            EXPECT_EQ(t.w.editor.statusText, "Couldn't load \"" + juce::String(c.name) + "\"");
            EXPECT_NE(t.page->tenUserPresetName, juce::String(c.name));
        }
        for (const auto& [id, value] : c.after)
            EXPECT_NEAR(t.w.raw(id), value, 1e-3f) << id;
        for (const auto& id : { "teqG1", "teqG2", "teqG3", "teqQ1", "teqF2" })
            EXPECT_TRUE(std::isfinite(t.w.raw(id))) << id;
    }
    EXPECT_NEAR(t.w.raw("teqQ1"), 1.0f, 1e-3f) << "a list where a number belongs is no value";
    t.w.screenshot("ten-preset-menu-hostile-files");
}

//==============================================================================
// The page laid out for a tall window (sections stacked into the height), in a window of its
// own: the face sits in the middle with empty page above and below it.
struct TallEqWindow
{
    static constexpr float height = 1080.0f;

    explicit TallEqWindow(bool ten)
    {
        if (ten)
        {
            w.setPlain("teqOn", 1.0f);
            w.setPlain("teqMode", 1.0f);
        }
        // No editor polls this page: it takes the view as the editor's poll would give it.
        page.selectEqView(ten);
        page.applyTallLayout(true, height, 1.0f);
        page.setSize(ui::PageBase::designWidth, int(height));
        test::showInTestWindow(page);
        runLoopFor(100);
    }
    ~TallEqWindow() { test::closeTestWindow(page); }

    void screenshot(const juce::String& name) { test::saveScreenshot(page, name); }

    juce::ComponentPeer& peer() { return *page.getPeer(); }
    // A design point of the face where the window shows it.
    juce::Point<float> shown(juce::Point<float> design)
    {
        const auto& placements = page.getPlacements();
        const int i = ui::placementHolding(placements, design);
        EXPECT_GE(i, 0) << design.toString();
        return design.transformedBy(placements[size_t(juce::jmax(0, i))].transform);
    }
    // Page points outside every section: above the face and below it.
    std::vector<juce::Point<float>> gaps()
    {
        const auto face = page.getPlacements().front();
        const auto area = face.source.transformedBy(face.transform);
        return { { 600.0f, area.getY() - 40.0f }, { 300.0f, area.getBottom() + 40.0f } };
    }

    test::TempUserFolder user;
    test::EditorWindow w { ui::Page::amp };
    ui::EqPage page { w.processor.editorModel(), w.editor };
};

TEST(TenEntryWindow, TallWindowDragsOverTheSpaceAroundTheFaceHoldTheirValues)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    struct Case
    {
        const char* what;
        bool ten, parametric;
        juce::Point<float> grab; // design point
        std::vector<const char*> kept;
    };
    const Case cases[] = {
        { "a 9-band cap", false, false, { 623.5f, 300.0f }, { "eq5" } },
        { "a TEN fader", true, false, { 586.0f, 420.0f }, { "teqG5" } },
        { "the TEN strip", true, false, { 700.0f, 271.0f }, { "teqG5", "teqG6" } },
        { "a band dot", true, true, { 0.0f, 0.0f }, { "teqG5", "teqF5" } },
        { "a card's gain", true, true, { 586.0f, 515.5f }, { "teqG5" } },
        { "a card's frequency", true, true, { 586.0f, 502.0f }, { "teqF5" } },
        { "a card's width", true, true, { 586.0f, 528.5f }, { "teqQ5" } },
        { "the OUT box", true, true, { 1103.0f, 196.0f }, { "teqOut" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        TallEqWindow t(c.ten);
        t.page.selectEqView(c.ten);
        t.w.setPlain("teqMode", c.parametric ? 1.0f : 0.0f);
        t.w.setPlain("eq5", 2.0f);
        t.w.setPlain("teqG5", 2.0f);
        t.w.setPlain("teqF5", 800.0f);
        t.w.setPlain("teqQ5", 1.0f);
        t.w.setPlain("teqOut", 1.0f);
        runLoopFor(50);
        const auto grab = c.grab == juce::Point<float>()
                              ? juce::Point<float>(ui::eqgeo::graphX(800.0f), ui::eqgeo::graphY(2.0f))
                              : c.grab;
        for (const auto gap : t.gaps())
        {
            std::vector<float> before;
            for (const char* id : c.kept)
                before.push_back(t.w.raw(id));
            // Pressed, a little moved on the face (a real edit), then out over the empty page.
            const auto start = t.shown(grab);
            test::sendPointer(t.peer(), start, false);
            test::sendPointer(t.peer(), start, true);
            test::sendPointer(t.peer(), start + juce::Point<float>(0.0f, 1.0f), true);
            std::vector<float> held;
            for (const char* id : c.kept)
                held.push_back(t.w.raw(id));
            // Straight out into the space, as a quick hand gets there between two events, and on
            // within it.
            test::sendPointer(t.peer(), gap, true);
            test::sendPointer(t.peer(), gap.translated(30.0f, gap.y < start.y ? -30.0f : 30.0f), true);
            for (size_t k = 0; k < c.kept.size(); ++k)
                EXPECT_NEAR(t.w.raw(c.kept[k]), held[k], std::abs(before[k]) * 0.02f + 0.05f)
                    << c.kept[k] << " with the pointer at " << gap.toString();
            test::sendPointer(t.peer(), gap, false);
            juce::ModifierKeys::currentModifiers = {};
            runLoopFor(30);
            for (size_t k = 0; k < c.kept.size(); ++k)
                t.w.setPlain(c.kept[k], before[k]);
        }
    }
}

TEST(TenEntryWindow, TallWindowOpensThePresetMenuBelowItsBar)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TallEqWindow t(true);
    ASSERT_TRUE(t.page.tenViewShown);
    auto* bar = t.page.tenPresetBar;
    auto* menu = t.page.tenPresetMenu;
    const auto window = t.page.getLocalBounds().toFloat();
    auto onWindow = [&](juce::Component& c) { return t.page.getLocalArea(&c, c.getLocalBounds().toFloat()); };
    ASSERT_TRUE(window.contains(onWindow(*bar))) << onWindow(*bar).toString();

    // The name field of the bar, where the window shows it, opens the menu below the bar.
    const auto barName = t.page.getLocalPoint(bar, juce::Point<float>(150.0f, 14.0f));
    ASSERT_TRUE(test::clickUntil(t.peer(), barName, [&] { return menu->isVisible(); }));
    const auto menuArea = onWindow(*menu);
    EXPECT_TRUE(window.contains(menuArea)) << menuArea.toString();
    EXPECT_NEAR(menuArea.getX(), onWindow(*bar).getX() + 30.0f, 1.0f) << menuArea.toString();
    EXPECT_GE(menuArea.getY(), onWindow(*bar).getBottom()) << menuArea.toString();
    // The lit VIRN TEN button clicked again lays the page out anew; the open menu stays put.
    ASSERT_EQ(test::clickButton(t.peer(), *t.page.viewButtons[1],
                                t.page.viewButtons[1]->getLocalBounds().toFloat().getCentre()),
              1);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(onWindow(*menu), menuArea);
    t.screenshot("ten-tall-layout-preset-menu");
    // Its first preset row (FLAT) loads that preset.
    t.w.setPlain("teqG2", 5.0f);
    const auto flatRow = t.page.getLocalPoint(menu, juce::Point<float>(60.0f, 42.0f + 22.0f + 11.0f));
    ASSERT_TRUE(test::clickUntil(t.peer(), flatRow, [&] { return t.page.tenPresetKind == 1; }));
    EXPECT_EQ(t.page.tenFactoryIndex, 0);
    EXPECT_FLOAT_EQ(t.w.raw("teqG2"), 0.0f);
    EXPECT_FALSE(menu->isVisible());
}

TEST(TenEntryWindow, TallWindowOpensTheValueFieldOverItsCard)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TallEqWindow t(true);
    ASSERT_TRUE(t.page.tenViewShown);
    auto onWindow = [&](juce::Component& c) { return t.page.getLocalArea(&c, c.getLocalBounds().toFloat()); };
    t.w.setPlain("teqMode", 1.0f);
    runLoopFor(50);
    for (const int band : { 0, 4, 9 })
    {
        SCOPED_TRACE(band);
        const auto value = t.shown(cardRow(band, ui::tenValueGain));
        ASSERT_TRUE(test::clickUntil(t.peer(), value, [&] { return t.page.valueEditor->isVisible(); }));
        const auto field = onWindow(*t.page.valueEditor);
        if (band == 4)
            t.screenshot("ten-tall-layout-value-field");
        EXPECT_TRUE(field.contains(value)) << field.toString() << " does not cover " << value.toString();
        t.page.valueEditor->setText("-6", false);
        t.peer().handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
        runLoopFor(30);
        EXPECT_NEAR(t.w.raw("teqG" + juce::String(band + 1)), -6.0f, 1e-4f);
    }
}

// Pictures of the TEN view for people to look at: PARAMETRIC with the menu open and the field
// open, GRAPHIC, at a plain and a tall window size.
TEST(TenEntryWindow, Screenshots)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    t.page->loadTenFactoryPreset(3);
    t.w.setPlain("teqMode", 1.0f);
    t.w.setPlain("teqG3", 4.0f);
    for (const auto size : { juce::Point<int>(1280, 840), juce::Point<int>(700, 1600) })
    {
        t.w.editor.setSize(size.x, size.y);
        runLoopFor(150);
        const auto tag = juce::String(size.x) + "x" + juce::String(size.y);
        ASSERT_TRUE(t.openField(2, ui::tenValueFrequency));
        t.type("1.2k");
        runLoopFor(50);
        t.w.screenshot("ten-value-field-" + tag);
        t.key(juce::KeyPress(juce::KeyPress::escapeKey));
        t.page->showTenPresetMenu(true);
        runLoopFor(150);
        t.w.screenshot("ten-preset-menu-" + tag);
        t.page->showTenPresetMenu(false);
        t.w.setPlain("teqMode", 0.0f);
        runLoopFor(100);
        t.w.screenshot("ten-graphic-" + tag);
        t.w.setPlain("teqMode", 1.0f);
        runLoopFor(50);
    }
}
} // namespace

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

// Save as, overwrite, replace, rename and delete of user presets, each started from the bar or
// the menu with the pointer and answered in the editor's own dialog, with the files they leave.
TEST(TenEntryWindow, UserPresetsSavedRenamedAndDeletedThroughTheBarMenuAndDialogs)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    TenWindow t;
    auto& dialog = *t.w.editor.nameDialog;
    auto* bar = t.page->tenPresetBar;
    auto* menu = dynamic_cast<ui::TenPresetMenu*>(t.page->tenPresetMenu);
    ASSERT_NE(menu, nullptr);
    const auto folder = t.user.dir.getChildFile("Presets").getChildFile("VirnTen");
    auto barPoint = [&](float x) { return t.w.peer().getComponent().getLocalPoint(bar, juce::Point<float>(x, 14.0f)); };
    // A dialog answered: the name typed over the suggested one (none for a question), then its button.
    auto answer = [&](const juce::String& name) {
        EXPECT_TRUE(pumpUntil([&] { return dialog.isVisible(); }, 2000));
        if (dialog.withTextField)
        {
            EXPECT_TRUE(t.keyboardTo(dialog.field));
            dialog.field.selectAll();
            t.type(name);
            EXPECT_EQ(dialog.field.getText(), name);
        }
        EXPECT_EQ(
            test::clickButton(t.w.peer(), dialog.saveButton, dialog.saveButton.getLocalBounds().toFloat().getCentre()),
            1);
    };
    auto stored = [&](const juce::String& file, const char* id) {
        const auto xml = juce::parseXML(folder.getChildFile(file));
        return xml != nullptr ? xml->getDoubleAttribute(id, -1.0) : -1.0;
    };
    auto statusBecomes = [&](const juce::String& text) {
        return pumpUntil([&] { return t.w.editor.statusText == text; }, 3000);
    };
    auto menuRow = [&](const juce::String& label) {
        if (!menu->isVisible())
            test::clickUntil(t.w.peer(), barPoint(150.0f), [&] { return menu->isVisible(); });
        pumpUntil(
            [&] {
                return std::any_of(menu->rows.begin(), menu->rows.end(), [&](auto& r) { return r.label == label; });
            },
            2000);
        for (size_t r = 0; r < menu->rows.size(); ++r)
            if (menu->rows[r].label == label)
                return t.w.peer().getComponent().getLocalPoint(
                    menu,
                    juce::Point<float>(60.0f, float(ui::TenPresetMenu::top
                                                    + ui::TenPresetMenu::rowHeight * (int(r) - menu->scrollRow) + 11)));
        ADD_FAILURE() << "no row " << label;
        return juce::Point<float>();
    };

    // SAVE AS from a factory preset suggests its name; a new name is written without a question.
    t.page->loadTenFactoryPreset(4);
    t.w.setPlain("teqG1", 4.0f);
    test::sendClick(t.w.peer(), barPoint(500.0f));
    ASSERT_TRUE(pumpUntil([&] { return dialog.isVisible(); }, 2000));
    EXPECT_EQ(dialog.field.getText(), juce::String("PALM MUTE TIGHT"));
    answer("Crunch");
    ASSERT_TRUE(statusBecomes("Saved TEN preset \"Crunch\""));
    EXPECT_TRUE(folder.getChildFile("Crunch.virnpreset").existsAsFile());
    EXPECT_EQ(t.page->tenPresetLabel(), juce::String("Crunch"));
    EXPECT_FALSE(t.page->tenPresetEdited());

    // An edit marks it EDITED; SAVE overwrites it at once, with no dialog, and the mark goes.
    t.w.setPlain("teqG1", -5.0f);
    EXPECT_TRUE(t.page->tenPresetEdited());
    test::sendClick(t.w.peer(), barPoint(390.0f));
    ASSERT_TRUE(pumpUntil([&] { return !t.page->tenPresetEdited(); }, 3000));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NEAR(stored("Crunch.virnpreset", "teqG1"), 10.0 / 30.0, 1e-4);

    // SAVE AS under the existing name asks first; REPLACE writes it.
    t.w.setPlain("teqG1", 6.0f);
    t.w.editor.showStatus("replacing");
    test::sendClick(t.w.peer(), barPoint(500.0f));
    answer("Crunch");
    ASSERT_TRUE(pumpUntil([&] { return dialog.isVisible() && !dialog.withTextField; }, 2000));
    EXPECT_EQ(dialog.title, juce::String("REPLACE PRESET?"));
    answer({});
    ASSERT_TRUE(statusBecomes("Saved TEN preset \"Crunch\""));
    EXPECT_NEAR(stored("Crunch.virnpreset", "teqG1"), 21.0 / 30.0, 1e-4);

    // Loaded from the menu after another change, the file's value comes back.
    t.w.setPlain("teqG1", 0.0f);
    ASSERT_TRUE(test::clickUntil(t.w.peer(), menuRow("Crunch"), [&] { return t.w.raw("teqG1") != 0.0f; }));
    EXPECT_NEAR(t.w.raw("teqG1"), 6.0f, 1e-3f);
    EXPECT_FALSE(menu->isVisible());

    // RENAME from the menu: the file moves, the bar shows the new name without the mark.
    t.w.setPlain("teqG2", 1.0f);
    ASSERT_TRUE(test::clickUntil(t.w.peer(), menuRow(juce::String("RENAME") + juce::String::charToString(0x2026)),
                                 [&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.field.getText(), juce::String("Crunch"));
    answer("Lead tone");
    ASSERT_TRUE(statusBecomes("Renamed to \"Lead tone\""));
    EXPECT_FALSE(folder.getChildFile("Crunch.virnpreset").existsAsFile());
    EXPECT_TRUE(folder.getChildFile("Lead tone.virnpreset").existsAsFile());
    EXPECT_EQ(t.page->tenPresetLabel(), juce::String("Lead tone"));
    EXPECT_FALSE(t.page->tenPresetEdited());

    // DELETE from the menu: the file goes, the settings stay, the bar shows no preset, and the
    // menu no longer offers rename and delete.
    ASSERT_TRUE(test::clickUntil(t.w.peer(), menuRow(juce::String("DELETE") + juce::String::charToString(0x2026)),
                                 [&] { return dialog.isVisible(); }));
    EXPECT_EQ(dialog.title, juce::String("DELETE PRESET?"));
    answer({});
    ASSERT_TRUE(statusBecomes("Deleted \"Lead tone\""));
    EXPECT_FALSE(folder.getChildFile("Lead tone.virnpreset").existsAsFile());
    EXPECT_EQ(t.page->tenPresetLabel(), juce::String("TEN PRESETS"));
    EXPECT_NEAR(t.w.raw("teqG2"), 1.0f, 1e-3f);
    ASSERT_TRUE(test::clickUntil(t.w.peer(), barPoint(150.0f), [&] { return menu->isVisible(); }));
    ASSERT_TRUE(pumpUntil([&] { return menu->userNames.isEmpty(); }, 2000));
    for (const auto& row : menu->rows)
        EXPECT_TRUE(row.kind != ui::TenMenuRow::renameRow && row.kind != ui::TenMenuRow::deleteRow) << row.label;
    EXPECT_EQ(menu->rows.back().label, juce::String("None yet: save one"));
}
} // namespace
