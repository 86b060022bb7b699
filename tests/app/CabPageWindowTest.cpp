// The CABINET page in a real window on the test's Xvfb, handled through the window's own
// pointer path as a player handles it: mics dragged on the cab at several window sizes, the
// dual view's cab chosen by a click and its mics dragged, the distance markers and the IR-EQ
// handles dragged, the IR arrows stepping a factory folder, the page following the host, and an
// IR folder chosen from LOAD IR's menu through the folder dialog.
#include <gtest/gtest.h>

#include "params/ParameterIds.h"
#include "storage/ContentFolders.h"
#include "storage/UserDataStore.h"
#include "support/ComponentSearch.h"
#include "support/TempUserFolder.h"
#include "support/WavFiles.h"
#include "ui/pages/cab/CabGeometry.h"
#include "ui/pages/cab/CabPage.h"
#include "ui/panels/ContentLibrary.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

#include <cmath>
#include <cstdlib>

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct CabWindow : test::EditorWindow
{
    CabWindow() : EditorWindow(ui::Page::cab) {}

    // A point of the page's 1280 x 720 canvas, in the window's own pixels.
    juce::Point<float> inWindow(juce::Point<float> onPage) { return peer().getComponent().getLocalPoint(page, onPage); }
    void drag(juce::Point<float> from, juce::Point<float> by)
    {
        test::sendDrag(peer(), inWindow(from), inWindow(from + by));
    }
    void click(juce::Point<float> onPage) { test::sendClick(peer(), inWindow(onPage)); }
    void click(juce::Button& b)
    {
        EXPECT_EQ(test::clickButton(peer(), b, b.getLocalBounds().getCentre().toFloat()), 1) << b.getButtonText();
    }
    void clickOnce(juce::Component& c)
    {
        test::sendClick(peer(), peer().getComponent().getLocalPoint(&c, c.getLocalBounds().getCentre().toFloat()));
    }

    void wheel(juce::Point<float> onPage, float deltaY, juce::ModifierKeys mods)
    {
        test::sendWheel(peer(), inWindow(onPage), deltaY, mods);
    }
    // Set by the host, and the page's drawn markers arrived there.
    void setAndSettle(const juce::String& id, float value)
    {
        setPlain(id, value);
        EXPECT_TRUE(pumpUntil(
            [&] {
                return std::abs(page->distMarkerShown[0] - page->targetMicDist(0)) < 1e-4f
                       && std::abs(page->distMarkerShown[1] - page->targetMicDist(1)) < 1e-4f;
            },
            5000))
            << id;
    }
    ui::CabPage* page = dynamic_cast<ui::CabPage*>(shownPage);
};

TEST(CabPageWindow, MicsDraggedOnTheCabMoveByThePageRulesAtEveryWindowSize)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    CabWindow w;
    ASSERT_NE(w.page, nullptr);
    for (int width : { 640, 1280, 2560 })
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        w.screenshot("cab-window-" + juce::String(width));
        struct Case
        {
            int mic;
            juce::Point<float> by;
            float pos, inches;
        };
        // Single view: 60 px per unit of Pos (outward raises it), 7 px per inch snapped.
        for (auto c : { Case { 0, { 0, 21 }, 0.3f, 4.0f }, Case { 0, { -30, 0 }, 0.8f, 1.0f },
                        Case { 1, { 24, 14 }, 0.6f, 2.0f }, Case { 1, { -60, 0 }, 0.0f, 1.0f } })
        {
            SCOPED_TRACE("mic " + juce::String(c.mic + 1));
            w.setPlain(cabMicParamId(0, c.mic, "Pos"), c.mic == 0 ? 0.3f : 0.2f);
            w.setAndSettle(cabMicParamId(0, c.mic, "Dist"), 1.0f);
            w.drag(ui::cabgeo::micPoint(w.page->micScene(), c.mic), c.by);
            EXPECT_NEAR(w.raw(cabMicParamId(0, c.mic, "Pos")), c.pos, 0.01f);
            EXPECT_NEAR(w.raw(cabMicParamId(0, c.mic, "Dist")), c.inches, 1e-3f);
        }
    }
}

TEST(CabPageWindow, TheDualViewEditsTheClickedCabAndItsMicsOnly)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    CabWindow w;
    ASSERT_NE(w.page, nullptr);
    w.setPlain("cabBOn", 1.0f);
    w.setPlain("cabBType", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.page->dualCabToggle->isShowing(); }, 5000));
    w.screenshot("cab-window-dual");
    // Cab B's label plate selects it; clicking it again changes nothing.
    // A click on the edited cab does nothing, so one lost to the display's own events is made again.
    for (int attempt = 0; attempt < 3 && w.page->editCab != 1; ++attempt)
        w.click(ui::cabgeo::cabLabelArea(1).getCentre());
    ASSERT_EQ(w.page->editCab, 1);
    ASSERT_TRUE(w.page->cabTypeButtons[1][1]->isShowing()) << "cab B's own buttons show";
    EXPECT_TRUE(w.page->cabTypeButtons[1][1]->getToggleState());
    w.setPlain(cabMicParamId(0, 0, "Pos"), 0.3f);
    w.setPlain(cabMicParamId(0, 0, "Dist"), 1.0f);
    w.setPlain(cabMicParamId(1, 0, "Pos"), 0.3f);
    w.setAndSettle(cabMicParamId(1, 0, "Dist"), 1.0f);
    // 47 px per unit of Pos and 7 x 0.47 / 0.6 px per inch in the dual view.
    const float inch = 7.0f * 0.47f / 0.6f;
    w.drag(ui::cabgeo::micPoint(w.page->micScene(), 0), { -23.5f, 3.0f * inch });
    EXPECT_NEAR(w.raw(cabMicParamId(1, 0, "Pos")), 0.8f, 0.01f);
    EXPECT_NEAR(w.raw(cabMicParamId(1, 0, "Dist")), 4.0f, 1e-3f);
    EXPECT_NEAR(w.raw(cabMicParamId(0, 0, "Pos")), 0.3f, 1e-4f) << "cab A's mic stays";
    EXPECT_NEAR(w.raw(cabMicParamId(0, 0, "Dist")), 1.0f, 1e-4f);

    // The host changes cab B's type: the shown buttons follow.
    w.setPlain("cabBType", 2.0f);
    EXPECT_TRUE(pumpUntil([&] { return w.page->cabTypeButtons[1][2]->getToggleState(); }, 5000));
    EXPECT_FALSE(w.page->cabTypeButtons[1][1]->getToggleState());

    // Back to cab A by its drawing.
    for (int attempt = 0; attempt < 3 && w.page->editCab != 0; ++attempt)
        w.click(ui::cabgeo::cabRect(true, 0, 0).getCentre());
    EXPECT_EQ(w.page->editCab, 0);
    EXPECT_TRUE(pumpUntil([&] { return w.page->cabTypeButtons[0][0]->isShowing(); }, 5000));
}

TEST(CabPageWindow, MarkersAndEqHandlesDragByThePointer)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    CabWindow w;
    ASSERT_NE(w.page, nullptr);
    for (int width : { 640, 1280, 2560 })
    {
        SCOPED_TRACE("window " + juce::String(width));
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(150);
        w.click(*w.page->micDistanceTab);
        ASSERT_EQ(w.page->leftView, 0);
        // The marker stands where its distance is on the scale; dragged to 6 inches' place it
        // lands on 6 inches.
        w.setAndSettle(cabMicParamId(0, 0, "Dist"), 1.0f);
        const auto& dist = w.param(cabMicParamId(0, 0, "Dist"));
        const auto marker = ui::cabgeo::distMarkerPoint(0, dist.convertTo0to1(1.0f));
        const float to = ui::cabgeo::distMarkerPoint(0, dist.convertTo0to1(6.0f)).x;
        w.drag(marker, { to - marker.x, 0 });
        EXPECT_NEAR(w.raw(cabMicParamId(0, 0, "Dist")), 6.0f, 1e-3f);

        w.click(*w.page->irEqTab);
        ASSERT_EQ(w.page->leftView, 1);
        w.setPlain(cabMicParamId(0, 1, "EqOn"), 1.0f);
        w.setPlain(cabMicParamId(0, 1, "EqMid"), 0.0f);
        w.setPlain(cabMicParamId(0, 1, "EqFreq"), 1200.0f);
        runLoopFor(100);
        const auto mid = w.page->eqHandlePoint(1, 2);
        ASSERT_TRUE(mid.has_value());
        // 30 px up is +10 dB; one decade to the right (114 px) is ten times the frequency.
        w.drag(*mid, { 342.0f / 3.0f * 0.5f, -30.0f });
        EXPECT_NEAR(w.raw(cabMicParamId(0, 1, "EqMid")), 10.0f, 0.1f);
        EXPECT_NEAR(w.raw(cabMicParamId(0, 1, "EqFreq")), 1200.0f * std::sqrt(10.0f), 40.0f);
    }
}

TEST(CabPageWindow, AWheelNotchOverAMicMovesItAndTheOtherCabShowsTheHand)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    CabWindow w;
    ASSERT_NE(w.page, nullptr);
    struct Case
    {
        float deltaY;
        bool alt;
        float inches;
    };
    // Turned up the mic comes closer; Alt steps a tenth of an inch, a plain notch to the next snap.
    for (auto c : { Case { 0.5f, true, 3.9f }, Case { -0.5f, true, 4.1f }, Case { 0.0f, true, 4.1f },
                    Case { 0.5f, false, 2.0f }, Case { -0.5f, false, 6.0f } })
    {
        SCOPED_TRACE(juce::String(c.deltaY) + (c.alt ? " alt" : ""));
        w.setAndSettle(cabMicParamId(0, 0, "Dist"), 4.0f);
        w.wheel(ui::cabgeo::micPoint(w.page->micScene(), 0), c.deltaY,
                c.alt ? juce::ModifierKeys(juce::ModifierKeys::altModifier) : juce::ModifierKeys());
        EXPECT_NEAR(w.raw(cabMicParamId(0, 0, "Dist")), c.inches, 1e-3f);
    }

    w.setPlain("cabBOn", 1.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.page->dualCabToggle->isShowing(); }, 5000));
    test::sendPointer(w.peer(), w.inWindow(ui::cabgeo::cabLabelArea(1).getCentre()), false);
    EXPECT_TRUE(w.page->getMouseCursor() == juce::MouseCursor::PointingHandCursor) << "over the other cab";
    test::sendPointer(w.peer(), w.inWindow(ui::cabgeo::cabRect(true, 0, 0).getCentre()), false);
    EXPECT_TRUE(w.page->getMouseCursor() == juce::MouseCursor::NormalCursor) << "over the edited cab";
}

TEST(CabPageWindow, ADoubleClickReturnsAKnobOrSliderToItsOwnValue)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    CabWindow w;
    ASSERT_NE(w.page, nullptr);
    struct Case
    {
        const char* pid;
        float from, to;
    };
    // The pans spread the mics, the distance goes back to the captured inch, the IR-EQ gain to 0.
    for (auto c : { Case { "mic1Pan", 0.4f, -1.0f }, Case { "mic2Pan", -0.4f, 1.0f }, Case { "mic1Dist", 6.0f, 1.0f } })
    {
        SCOPED_TRACE(c.pid);
        w.setPlain(c.pid, c.from);
        auto* control = test::findShowing(
            w.editor, [&](juce::Component& x) { return x.getProperties()["pid"].toString() == c.pid; });
        ASSERT_NE(control, nullptr);
        runLoopFor(juce::MouseEvent::getDoubleClickTimeout() + 50);
        w.clickOnce(*control);
        w.clickOnce(*control);
        EXPECT_TRUE(pumpUntil([&] { return std::abs(w.raw(c.pid) - c.to) < 1e-3f; }, 2000)) << w.raw(c.pid);
    }
}

TEST(CabPageWindow, TheArrowsStepTheFactoryIrsAndTheHostsTypeShows)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    const auto root = juce::File::getSpecialLocation(juce::File::tempDirectory)
                          .getChildFile("virn-cabwindow-" + juce::String::toHexString(juce::Random().nextInt64()));
    setenv("VIRN_CONTENT_DIR", root.getFullPathName().toRawUTF8(), 1);
    for (const char* name : { "AB - One.wav", "AB - Two.wav", "Cabs - Three.wav" })
    {
        juce::AudioBuffer<float> ir(1, 2400);
        ir.clear();
        for (int i = 0; i < 64; ++i)
            ir.setSample(0, i, std::exp(-0.1f * float(i)));
        const auto file = root.getChildFile("irs").getChildFile(name);
        file.getParentDirectory().createDirectory();
        test::writeWav(file, ir);
    }
    {
        CabWindow w;
        ASSERT_NE(w.page, nullptr);
        auto irName = [&](int mic) {
            return juce::File(w.processor.cabinets().cabIrView(0).irPath[mic]).getFileName();
        };
        w.click(*w.page->curNextIrButtons[0]);
        EXPECT_TRUE(pumpUntil([&] { return irName(0) == "AB - One.wav"; }, 5000)) << irName(0);
        w.click(*w.page->curNextIrButtons[0]);
        EXPECT_TRUE(pumpUntil([&] { return irName(0) == "AB - Two.wav"; }, 5000)) << irName(0);
        w.click(*w.page->curPrevIrButtons[1]);
        EXPECT_TRUE(pumpUntil([&] { return irName(1) == "Cabs - Three.wav"; }, 5000)) << irName(1);
        EXPECT_TRUE(pumpUntil([&] { return w.page->curClearIrButtons[1]->isShowing(); }, 5000))
            << "the clear button of a mic with an IR";

        // The host picks the 1x12: its button lights; a click on 2x12 sets the type.
        w.setPlain("cabType", 2.0f);
        EXPECT_TRUE(pumpUntil([&] { return w.page->cabTypeButtons[0][2]->getToggleState(); }, 5000));
        EXPECT_FALSE(w.page->cabTypeButtons[0][0]->getToggleState());
        w.click(*w.page->cabTypeButtons[0][1]);
        EXPECT_EQ(w.raw("cabType"), 1.0f);
    }
    unsetenv("VIRN_CONTENT_DIR");
    root.deleteRecursively();
}

// A short decaying IR, as a cab's.
void writeIr(const juce::File& file)
{
    juce::AudioBuffer<float> ir(1, 2400);
    ir.clear();
    for (int i = 0; i < 64; ++i)
        ir.setSample(0, i, std::exp(-0.1f * float(i)));
    file.getParentDirectory().createDirectory();
    test::writeWav(file, ir);
}

// The items the keys walk before the menu's item `id`: what the arrow keys stop at (enabled
// items and sub-menus; no headers or separators).
int keyStepsTo(const juce::PopupMenu& menu, int id)
{
    int steps = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == id)
            return steps + 1;
        const bool selectable = item.isEnabled && !item.isSectionHeader && !item.isSeparator
                                && (item.itemID != 0 || (item.subMenu != nullptr && item.subMenu->getNumItems() > 0));
        steps += selectable ? 1 : 0;
    }
    return -1;
}

// The player chooses an IR folder from LOAD IR's menu while the settings file cannot be
// written: the folder's first IR still loads, and the page says that the folder is not kept,
// since the menu, which reads it from the settings file, no longer lists it. Once the file can
// be written the same choice is kept, and only the load is said.
TEST(CabPageWindow, AnIrFolderTheSettingsFileCannotKeepIsSaid)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    test::TempUserFolder user;
    const auto content = user.dir.getChildFile("content");
    writeIr(content.getChildFile("irs").getChildFile("Cabs - Factory.wav"));
    setenv("VIRN_CONTENT_DIR", content.getFullPathName().toRawUTF8(), 1);
    const auto mine = user.dir.getChildFile("My IRs");
    writeIr(mine.getChildFile("A Mine.wav"));
    // A folder where the settings file belongs: no write can replace it.
    user.writeText("ui-settings.json/kept.txt", "x");
    {
        CabWindow w;
        ASSERT_NE(w.page, nullptr);
        auto& modal = *juce::ModalComponentManager::getInstance();
        auto irName = [&] { return juce::File(w.processor.cabinets().cabIrView(0).irPath[0]).getFileName(); };
        auto chooseFolder = [&] {
            const auto built = Library::buildMenu(Library::Kind::irs, {}, {});
            const int steps = keyStepsTo(built.menu, Library::chooseFolderId);
            ASSERT_GT(steps, 0);
            // A press on a window just opened can be lost (see clickButton): made again while no
            // menu came, never once one did.
            auto& load = *w.page->curLoadIrButtons[0];
            for (int attempt = 0; attempt < 3 && test::shownMenuWindow() == nullptr; ++attempt)
            {
                test::sendClick(w.peer(), w.peer().getComponent().getLocalPoint(
                                              &load, load.getLocalBounds().getCentre().toFloat()));
                pumpUntil([] { return test::shownMenuWindow() != nullptr; }, 3000);
            }
            ASSERT_NE(test::shownMenuWindow(), nullptr) << "LOAD IR opened no menu";
            auto* menuPeer = test::shownMenuWindow()->getPeer();
            ASSERT_NE(menuPeer, nullptr);
            for (int i = 0; i < steps; ++i)
            {
                menuPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::downKey));
                runLoopFor(20);
            }
            menuPeer->handleKeyPress(juce::KeyPress(juce::KeyPress::returnKey));
            ASSERT_TRUE(pumpUntil([&] { return modal.getNumModalComponents() > 0; }, 5000));
            auto* box = modal.getModalComponent(0);
            ASSERT_NE(box, nullptr);
            juce::FileBrowserComponent* browser = nullptr;
            juce::Button* open = nullptr;
            test::findShowing(*box, [&](juce::Component& c) {
                if (auto* b = dynamic_cast<juce::FileBrowserComponent*>(&c); b != nullptr && browser == nullptr)
                    browser = b;
                if (auto* b = dynamic_cast<juce::TextButton*>(&c);
                    b != nullptr && b->getButtonText().equalsIgnoreCase("open"))
                    open = b;
                return false;
            });
            ASSERT_NE(browser, nullptr);
            ASSERT_NE(open, nullptr);
            // The player opens the folder's parent and clicks the folder, once it is listed.
            browser->setRoot(mine.getParentDirectory());
            ASSERT_TRUE(pumpUntil(
                [&] {
                    browser->getDisplayComponent()->setSelectedFile(mine);
                    return open->isEnabled() && browser->getSelectedFile(0) == mine;
                },
                5000));
            open->triggerClick();
            ASSERT_TRUE(pumpUntil([&] { return modal.getNumModalComponents() == 0; }, 5000));
        };

        const juce::String notKept = "Couldn't write the settings file in " + userDataDir().getFullPathName()
                                     + ", so the IR menu does not keep this folder.";
        const juce::String loaded = "IR loaded on mic 1: A Mine.wav";
        chooseFolder();
        EXPECT_TRUE(pumpUntil([&] { return w.editor.statusText == notKept; }, 5000)) << w.editor.statusText;
        EXPECT_TRUE(pumpUntil([&] { return irName() == "A Mine.wav"; }, 5000)) << irName();
        EXPECT_EQ(getUserIrFolder(), juce::File());
        w.screenshot("cab-window-ir-folder-not-kept");

        ASSERT_TRUE(user.dir.getChildFile("ui-settings.json").deleteRecursively());
        w.editor.statusText = {};
        chooseFolder();
        EXPECT_TRUE(pumpUntil([&] { return w.editor.statusText == loaded; }, 5000)) << w.editor.statusText;
        EXPECT_EQ(getUserIrFolder(), mine);
    }
    unsetenv("VIRN_CONTENT_DIR");
}

} // namespace
