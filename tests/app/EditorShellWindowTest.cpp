// The editor's own window behaviour through the window's event path on the test's Xvfb: the canvas
// fitted into windows of every size and shape with presses landing on the control drawn under the
// pointer, and the editor closed by its host while a menu, a dialog, a chooser or a panel is open,
// alone and beside other editors (of another player and of the same one). Each size leaves a
// screenshot in the build folder.
#include <gtest/gtest.h>

#include "processor/VirnProcessor.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/EditorSession.h"
#include "ui/editor/MidiLearnMenu.h"
#include "ui/editor/UndoHistory.h"
#include "ui/editor/VirnEditor.h"
#include "ui/panels/AboutPanel.h"
#include "ui/widgets/NameDialog.h"
#include "ui/widgets/UndoArrow.h"

#include "support/ComponentSearch.h"
#include "support/MessageLoop.h"
#include "support/TempUserFolder.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct ShellWindow : test::EditorWindow
{
    ShellWindow() : EditorWindow(ui::Page::amp, 48000.0) {}
    juce::Component& top() { return peer().getComponent(); }
};

// The window's pixels where a point of the 1280 x 840 canvas is drawn at that window size.
juce::Point<float> drawnAt(juce::Point<float> canvas, int width, int height)
{
    const float s = std::min(float(width) / 1280.0f, float(height) / 840.0f);
    return canvas * s;
}

// Tiny (under the smallest size a host is offered), the smallest, the design size, the largest
// and past it, very wide and very tall windows a host that ignores the aspect ratio may give.
TEST(EditorShellWindow, EveryWindowShapeShowsTheWholeCanvasAndPressesLandOnWhatIsDrawn)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ShellWindow w;
    const std::vector<std::pair<int, int>> sizes { { 1280, 840 },  { 200, 131 },   { 640, 420 },  { 961, 631 },
                                                   { 2560, 1680 }, { 3000, 1969 }, { 2560, 420 }, { 640, 1680 },
                                                   { 1280, 600 },  { 1920, 1260 }, { 1281, 841 } };
    for (const auto& [width, height] : sizes)
    {
        const auto size = juce::String(width) + "x" + juce::String(height);
        SCOPED_TRACE("window " + size);
        w.editor.setSize(width, height);
        runLoopFor(120);
        ASSERT_EQ(w.editor.getWidth(), width);
        ASSERT_EQ(w.editor.getHeight(), height);

        // One uniform scale, no offset, the canvas whole.
        const float s = std::min(float(width) / 1280.0f, float(height) / 840.0f);
        const auto t = w.editor.root->getTransform();
        EXPECT_NEAR(t.mat00, s, 1e-6f);
        EXPECT_NEAR(t.mat11, s, 1e-6f);
        EXPECT_EQ(t.mat01, 0.0f);
        EXPECT_EQ(t.mat10, 0.0f);
        EXPECT_EQ(t.mat02, 0.0f);
        EXPECT_EQ(t.mat12, 0.0f);
        EXPECT_EQ(w.editor.root->getBounds(), juce::Rectangle<int>(0, 0, 1280, 840));
        const auto drawn = w.editor.getLocalArea(w.editor.root.get(), w.editor.root->getLocalBounds().toFloat());
        EXPECT_LE(drawn.getRight(), float(width) + 0.01f);
        EXPECT_LE(drawn.getBottom(), float(height) + 0.01f);
        EXPECT_TRUE(std::abs(drawn.getRight() - float(width)) < 0.01f
                    || std::abs(drawn.getBottom() - float(height)) < 0.01f)
            << "the canvas fills the window one way";
        // Nothing the canvas shows lies outside it.
        for (auto* c : w.editor.root->getChildren())
        {
            if (c->isVisible() && c->getTransform().isIdentity())
            {
                EXPECT_TRUE(w.editor.root->getLocalBounds().contains(c->getBounds()))
                    << c->getName() << " " << c->getBounds().toString();
            }
        }

        // A press on a tab where the canvas draws it (the tabs' canvas boxes (236 + 112 i, 70,
        // 106, 28)) picks that tab's page, at every size; then the AMP tab again.
        for (const int tab : { 2, 4, 0 })
        {
            const auto at = drawnAt({ 236.0f + 112.0f * float(tab) + 53.0f, 84.0f }, width, height);
            EXPECT_EQ(w.editor.getComponentAt(at.roundToInt()), w.editor.pageTabs[tab]) << "tab " << tab;
            EXPECT_TRUE(test::clickUntil(w.peer(), at, [&] { return ui::pageIndex(w.editor.currentPage) == tab; }))
                << "tab " << tab;
        }
        w.screenshot("editor-shell-" + size);
    }
    w.editor.setSize(1280, 840);
    runLoopFor(60);
}

// The quality pop-over stays up while nothing is pressed and while its own controls are, and a
// press anywhere else in the window closes it: on the canvas, and in the window's bare strip
// beside or below the canvas when the window is wider or taller than the canvas's shape.
TEST(EditorShellWindow, TheQualityPopoverClosesOnAPressAnywhereElseInTheWindow)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    ShellWindow w;
    auto& quality = *w.editor.qualityButton;
    auto& pop = *w.editor.qualityPopover;
    struct Row
    {
        int width, height;
        juce::Point<float> press; // in window pixels
        const char* where;
    };
    const std::vector<Row> rows { { 1280, 840, { 640.0f, 500.0f }, "on the page" },
                                  { 2560, 420, { 2500.0f, 200.0f }, "beside a wide window's canvas" },
                                  { 640, 1680, { 320.0f, 1600.0f }, "below a tall window's canvas" },
                                  { 2560, 420, drawnAt({ 640.0f, 500.0f }, 2560, 420), "on a wide window's page" } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(juce::String(row.width) + "x" + juce::String(row.height) + ", a press " + row.where);
        w.editor.setSize(row.width, row.height);
        runLoopFor(120);
        ASSERT_TRUE(test::clickUntil(w.peer(),
                                     w.top().getLocalPoint(&quality, quality.getLocalBounds().toFloat().getCentre()),
                                     [&] { return pop.isVisible(); }));
        runLoopFor(500);
        EXPECT_TRUE(pop.isVisible()) << "it stays up on its own";
        test::sendClick(w.peer(), w.top().getLocalPoint(&pop, juce::Point<float>(4.0f, 4.0f)));
        EXPECT_TRUE(pop.isVisible()) << "a press on the pop-over keeps it";
        EXPECT_TRUE(test::clickUntil(w.peer(), row.press, [&] { return !pop.isVisible(); }));
        EXPECT_FALSE(quality.getToggleState());
    }
    w.editor.setSize(1280, 840);
    runLoopFor(60);
}

// The status toast as the screen shows it: up where the canvas puts it when the program reports a
// failure (a file that is not there), a long report cut inside its widest box, centred on the
// canvas, and gone from the screen again once its time is over, at the design size and scaled.
TEST(EditorShellWindow, TheToastComesUpFitsItsBoxAndLeavesTheScreenWhenItsTimeIsOver)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // It reads the display's own pixels, which a sanitized build on a loaded machine has been
    // seen not to repaint in time; the plain build checks them.
    GTEST_SKIP() << "screen pixels are checked in the plain build";
#endif
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::X11Screen screen(test::XvfbDisplay::forProcess().name);
    ASSERT_TRUE(screen.ok());
    ShellWindow w;
    // The screen's pixel where the canvas draws a point.
    const auto onScreen = [&](juce::Point<float> canvas) {
        const auto at = w.editor.localPointToGlobal(drawnAt(canvas, w.editor.getWidth(), w.editor.getHeight()));
        const auto img = screen.capture(juce::Rectangle<int>(1, 1).withPosition(
            (at * juce::Desktop::getInstance().getGlobalScaleFactor()).roundToInt()));
        return img.isValid() ? img.getPixelAt(0, 0) : juce::Colour();
    };
    const auto differs = [](juce::Colour a, juce::Colour b) {
        return std::abs(int(a.getRed()) - int(b.getRed())) + std::abs(int(a.getGreen()) - int(b.getGreen()))
                   + std::abs(int(a.getBlue()) - int(b.getBlue()))
               > 24;
    };
    w.editor.selectPage(ui::Page::cab);
    for (const auto& [width, height] : std::vector<std::pair<int, int>> { { 1280, 840 }, { 640, 420 } })
    {
        SCOPED_TRACE(juce::String(width) + "x" + juce::String(height));
        w.editor.setSize(width, height);
        runLoopFor(300);
        // Inside the widest box (190 .. 1090 on the canvas, rows 754 .. 790) and just outside it.
        const juce::Point<float> inside { 200.0f, 772.0f }, outside { 180.0f, 772.0f }, centre { 640.0f, 760.0f };
        const auto before = onScreen(inside), beforeOutside = onScreen(outside), beforeCentre = onScreen(centre);

        const auto missing = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                 .getChildFile(juce::String::repeatedString("a-folder-with-a-long-name/", 8))
                                 .getChildFile("rig.virnrig");
        const double droppedAt = juce::Time::getMillisecondCounterHiRes();
        w.editor.filesDropped(juce::StringArray(missing.getFullPathName()), 0, 0);
        EXPECT_TRUE(w.editor.statusText.startsWith("File not found: ")) << w.editor.statusText;
        // Its time, from when the report came; a slow machine's drawing takes none of it.
        EXPECT_NEAR(w.editor.statusUntilMs - droppedAt, 55.0 * double(w.editor.statusText.length()), 500.0);
        const juce::Font font(14.0f, juce::Font::bold);
        ASSERT_GT(font.getStringWidthFloat(w.editor.statusText), 860.0f) << "a report too long for the box";
        EXPECT_TRUE(pumpUntil([&] { return differs(onScreen(inside), before); }, 5000)) << "the box is up";
        EXPECT_FALSE(differs(onScreen(outside), beforeOutside)) << "and no wider than 900 pixels";

        // A short report replaces it: a narrow box, its time at least 2.2 s, then the screen
        // shows the page again.
        const double shownAt = juce::Time::getMillisecondCounterHiRes();
        w.editor.filesDropped(juce::StringArray("/nowhere.virnrig"), 0, 0);
        EXPECT_EQ(w.editor.statusText, "File not found: /nowhere.virnrig");
        EXPECT_TRUE(pumpUntil([&] { return !differs(onScreen(inside), before); }, 5000)) << "the wide box went";
        EXPECT_TRUE(pumpUntil([&] { return differs(onScreen(centre), beforeCentre); }, 5000)) << "the narrow box is up";
        ASSERT_TRUE(pumpUntil([&] { return w.editor.statusUntilMs == 0.0; }, 5000)) << "the toast's time ends";
        EXPECT_GT(juce::Time::getMillisecondCounterHiRes() - shownAt, 2000.0);
        // Its last moments fade, so the screen can look like the page a little before the time
        // is over; once it is over, the page is what the screen shows.
        EXPECT_TRUE(pumpUntil([&] { return !differs(onScreen(centre), beforeCentre); }, 5000))
            << "the toast stays on the screen after its time";
    }
    w.editor.setSize(1280, 840);
    runLoopFor(60);
}

// How one case opens something over the editor, and whether it is up.
struct OpenCase
{
    const char* name;
    std::function<void(VirnEditor&, VirnProcessor&, int& answers)> open;
    std::function<bool(VirnEditor&)> isUp;
};

bool anyModalTitled(const juce::String& title)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* c = modal.getModalComponent(i); c != nullptr && c->getName() == title)
            return true;
    return false;
}

juce::Slider* continuousKnob(VirnEditor& editor)
{
    return dynamic_cast<juce::Slider*>(test::findShowing(*editor.pages[0], [&](juce::Component& c) {
        auto* slider = dynamic_cast<juce::Slider*>(&c);
        if (slider == nullptr || !c.getProperties().contains("pid"))
            return false;
        auto* p = editor.processorRef.parameters.getParameter(c.getProperties()["pid"].toString());
        return p != nullptr && !p->isBoolean() && p->getNumSteps() > 100;
    }));
}

void rightClick(VirnEditor& editor, juce::Component& c)
{
    auto& peer = *editor.getPeer();
    auto& top = peer.getComponent();
    const auto at = top.getLocalPoint(&c, c.getLocalBounds().toFloat().getCentre());
    juce::Desktop::setMousePosition(top.localPointToGlobal(at).roundToInt());
    runLoopFor(30);
    for (const auto mods :
         { juce::ModifierKeys(), juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), juce::ModifierKeys() })
    {
        juce::ModifierKeys::currentModifiers = mods;
        peer.handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, at, mods,
                              juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                              juce::Time::currentTimeMillis());
        runLoopFor(10);
    }
    juce::ModifierKeys::currentModifiers = {};
}

const std::vector<OpenCase>& openCases()
{
    static const std::vector<OpenCase> cases {
        { "the oversampling menu",
          [](VirnEditor& e, VirnProcessor&, int&) {
              test::clickUntil(
                  *e.getPeer(),
                  e.getLocalPoint(e.qualityButton, e.qualityButton->getLocalBounds().toFloat().getCentre()),
                  [&] { return e.qualityPopover->isVisible(); });
              for (int attempt = 0; attempt < 3 && test::shownMenuWindow() == nullptr; ++attempt)
              {
                  test::sendClick(
                      *e.getPeer(),
                      e.getLocalPoint(e.oversampleBox, e.oversampleBox->getLocalBounds().toFloat().getCentre()));
                  pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 1000);
              }
          },
          [](VirnEditor&) { return test::shownMenuWindow() != nullptr; } },
        { "a knob's MIDI-learn menu",
          [](VirnEditor& e, VirnProcessor&, int&) {
              auto* knob = continuousKnob(e);
              for (int attempt = 0; knob != nullptr && attempt < 3 && test::shownMenuWindow() == nullptr; ++attempt)
              {
                  rightClick(e, *knob);
                  pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 1000);
              }
          },
          [](VirnEditor&) { return test::shownMenuWindow() != nullptr; } },
        { "the MIDI map box",
          [](VirnEditor& e, VirnProcessor& p, int&) {
              auto* knob = continuousKnob(e);
              if (knob == nullptr)
                  return;
              if (const auto request = e.midiLearnRequestAt(knob))
                  ui::applyMidiLearnResult(p, *request, ui::midiLearnShowMap);
              pumpUntil([] { return anyModalTitled("VIRN MIDI MAP"); }, 2000);
          },
          [](VirnEditor&) { return anyModalTitled("VIRN MIDI MAP"); } },
        { "the name dialog",
          [](VirnEditor& e, VirnProcessor&, int& answers) {
              e.askText("SAVE RIG", "Name of the rig", "My rig", "SAVE",
                        [&answers](const juce::String&) { ++answers; });
          },
          [](VirnEditor& e) { return e.nameDialog->isVisible(); } },
        { "the file chooser",
          [](VirnEditor& e, VirnProcessor&, int& answers) {
              e.lastChooserFolder = juce::File::getSpecialLocation(juce::File::tempDirectory).getFullPathName();
              e.chooseFile("Import VIRN rig", "*.virnrig", [&answers](const juce::File&) { ++answers; });
              pumpUntil([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 3000);
          },
          [](VirnEditor& e) {
              return e.fileChooser != nullptr
                     && juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0;
          } },
        { "the about panel", [](VirnEditor& e, VirnProcessor&, int&) { e.aboutButton->onClick(); },
          [](VirnEditor& e) { return e.aboutPanel != nullptr && e.aboutPanel->isVisible(); } },
    };
    return cases;
}

// Whatever stays up after the editor went is answered as a player would answer it: Return on
// each modal box, a press into each menu.
void answerEverythingLeft()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* c = modal.getModalComponent(i))
            if (auto* peer = c->getPeer())
                peer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
    if (auto* menu = test::shownMenuWindow())
    {
        menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
        menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    }
    runLoopFor(200);
}

// A host closes the editor while each of these is open: alone, beside another player's editor,
// and beside a second editor of the same player. Nothing the editor opened may stay up on its own
// account or answer into it afterwards; the editors left keep working. (The address sanitizer's
// tree runs this for reads of the editor that is gone.)
TEST(EditorShellWindow, ClosingTheEditorWithAMenuDialogOrPanelOpenLeavesNothingToCallBack)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    VirnProcessor a { false }, b { false };
    a.prepareToPlay(48000.0, 256);
    b.prepareToPlay(48000.0, 256);
    enum class Beside
    {
        nothing,
        otherPlayer,
        samePlayer
    };
    for (const auto beside : { Beside::nothing, Beside::otherPlayer, Beside::samePlayer })
        for (const auto& c : openCases())
        {
            SCOPED_TRACE(juce::String(c.name)
                         + (beside == Beside::nothing       ? ", alone"
                            : beside == Beside::otherPlayer ? ", beside another player's editor"
                                                            : ", beside a second editor"));
            const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
            std::unique_ptr<VirnEditor> other;
            if (beside != Beside::nothing)
            {
                other = std::make_unique<VirnEditor>(beside == Beside::otherPlayer ? b : a);
                test::showInTestWindow(*other);
            }
            auto editor = std::make_unique<VirnEditor>(a);
            test::showInTestWindow(*editor);
            // The window's first press goes to no control: spend it on the tab already shown.
            test::clickButton(*editor->getPeer(), *editor->pageTabs[0], { 50.0f, 14.0f });
            int answers = 0;
            c.open(*editor, a, answers);
            ASSERT_TRUE(c.isUp(*editor)) << "it opened";

            editor.reset();
            runLoopFor(300);
            answerEverythingLeft();
            EXPECT_EQ(answers, 0) << "no answer reached the closed editor";
            EXPECT_EQ(test::shownMenuWindow(), nullptr);
            const bool mapBoxStays = juce::String(c.name) == "the MIDI map box" && other != nullptr;
            if (!mapBoxStays)
            {
                EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
            }

            if (other != nullptr)
            {
                // The editor left still shows pages and status lines, and goes as cleanly.
                other->selectPage(ui::Page::cab);
                other->showStatus("Still here");
                runLoopFor(100);
                EXPECT_EQ(other->currentPage, ui::Page::cab);
                other.reset();
                runLoopFor(300);
                EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0)
                    << "the last editor takes the map box with it";
            }
            EXPECT_EQ(VirnEditor::openEditorCount(), 0);
            EXPECT_TRUE(
                pumpUntil([&] { return juce::Desktop::getInstance().getNumComponents() <= desktopBefore; }, 2000))
                << juce::Desktop::getInstance().getNumComponents() << " windows, " << desktopBefore << " before";
        }
}

// The undo keys through the window's key path: Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo;
// Ctrl+Alt+Z, Ctrl+Shift+Y and every other key only count as a touch and go on unused.
TEST(EditorShellWindow, UndoKeysAndOtherKeysThroughTheWindow)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const test::TempUserFolder user;
    ShellWindow w;
    auto& history = *ui::editorSession(w.processor.editorModel()).undoHistory;
    const auto settle = [&] {
        EXPECT_TRUE(pumpUntil([&] { return !history.isGestureActive(); }, 3000));
        runLoopFor(150);
    };
    auto* knob = continuousKnob(w.editor);
    ASSERT_NE(knob, nullptr);
    const auto pid = knob->getProperties()["pid"].toString();
    auto& param = w.param(pid);
    settle();
    const float before = param.getValue();
    const float after = before > 0.5f ? 0.2f : 0.8f;
    const int steps = history.undoableSteps();
    history.mouseDown();
    param.beginChangeGesture();
    param.setValueNotifyingHost(after);
    param.endChangeGesture();
    history.mouseUp();
    ASSERT_TRUE(pumpUntil([&] { return history.undoableSteps() > steps; }, 3000));
    settle();

    const auto ctrl = juce::ModifierKeys::commandModifier, shift = juce::ModifierKeys::shiftModifier,
               alt = juce::ModifierKeys::altModifier;
    struct Row
    {
        const char* name;
        juce::KeyPress key;
        bool used;
        float expected;
    };
    const std::vector<Row> rows {
        { "Ctrl+Alt+Z", juce::KeyPress('z', ctrl | alt, 0), false, after },
        { "Ctrl+Shift+Y", juce::KeyPress('y', ctrl | shift, 0), false, after },
        { "Ctrl+Z", juce::KeyPress('z', ctrl, 0), true, before },
        { "Ctrl+Shift+Z", juce::KeyPress('z', ctrl | shift, 0), true, after },
        { "Ctrl+Z again", juce::KeyPress('z', ctrl, 0), true, before },
        { "Ctrl+Y", juce::KeyPress('y', ctrl, 0), true, after },
        { "Q", juce::KeyPress('q', {}, 'q'), false, after },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        w.editor.grabKeyboardFocus();
        const bool used = w.peer().handleKeyPress(row.key);
        EXPECT_EQ(used, row.used);
        if (!row.used)
        {
            EXPECT_TRUE(history.isGestureActive()) << "it counts as a touch";
        }
        EXPECT_TRUE(pumpUntil([&] { return std::abs(param.getValue() - row.expected) < 1e-4f; }, 1000))
            << param.getValue() << " instead of " << row.expected;
        settle();
        EXPECT_NEAR(param.getValue(), row.expected, 1e-4f) << "and stays";
    }
}

} // namespace
