// The EQ page in a real window on the test's Xvfb, driven through the window's own pointer path
// as a player drives it, at several window sizes: a cap dragged on the 9-band face, two band
// dots lying on one spot of the TEN graph pressed and dragged, the page's hover help, and the
// drag taken back by the undo key.
#include <gtest/gtest.h>

#include "ui/editor/UndoHistory.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/EqPage.h"

// Xlib's macros last: they would clash with the names above.
#include "support/EditorWindow.h"

namespace
{
using namespace virn;
using test::pumpUntil;
using test::runLoopFor;

struct EqWindow : test::EditorWindow
{
    EqWindow() : EditorWindow(ui::Page::eq) {}

    // A point of the page's canvas where the window's peer sees it.
    juce::Point<float> inWindow(juce::Point<float> pagePoint)
    {
        return peer().getComponent().getLocalPoint(page, pagePoint);
    }
    void send(juce::Point<float> pagePoint, bool down) { test::sendPointer(peer(), inWindow(pagePoint), down); }
    // Onto a page point, pressed, moved in even steps to another one and released there.
    // With a parameter to watch, a drag that moved nothing is made again: on a loaded machine the
    // display can take the first press after a resize away (see test::clickButton). A drag that
    // moved it is never repeated.
    void drag(juce::Point<float> from, juce::Point<float> to, const char* watched = nullptr)
    {
        const float before = watched != nullptr ? raw(watched) : 0.0f;
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            test::sendDrag(peer(), inWindow(from), inWindow(to));
            if (watched == nullptr || raw(watched) != before)
                break;
        }
    }
    ui::EqPage* page = dynamic_cast<ui::EqPage*>(shownPage);
};

TEST(EqPageWindow, ACapDraggedInTheWindowMovesItsBandAndTheUndoKeyTakesItBack)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    EqWindow w;
    ASSERT_NE(w.page, nullptr);
    ASSERT_FALSE(w.page->tenViewShown);

    // 7.75 page pixels per dB at every window size: 93 up is +12 dB, 31 down is -4 dB.
    const juce::Point<float> cap(623.5f, 300.0f);
    for (const int width : { 1280, 640, 960, 2000 })
    {
        w.editor.setSize(width, width * 840 / 1280);
        runLoopFor(100);
        for (const float dy : { -93.0f, 31.0f })
        {
            w.setPlain("eq5", 0.0f);
            w.drag(cap, cap.translated(0, dy), "eq5");
            EXPECT_NEAR(w.raw("eq5"), -dy / 7.75f, 1e-3f) << "window " << width << " wide, " << dy << " px";
            EXPECT_EQ(w.raw("eq4"), 0.0f);
            EXPECT_EQ(w.raw("eq6"), 0.0f);
        }
    }

    // The pointer resting on the cap names its band.
    w.send(cap, false);
    EXPECT_TRUE(w.page->getTooltip().startsWith("1 kHz: mids (honk / punch)")) << w.page->getTooltip();

    // A drag is one step of the history; the undo key restores the band as it was before it.
    auto& history = *ui::editorSession(w.processor.editorModel()).undoHistory;
    // (past the time in which the history counts a change as the last touch's)
    runLoopFor(int(ui::UndoHistory::touchCountsForMs + ui::UndoHistory::commitAfterReleaseMs) + 200);
    w.setPlain("eq5", -2.0f);
    runLoopFor(300);
    const int steps = history.undoableSteps();
    w.drag(cap, cap.translated(0, -46.5f), "eq5"); // the drag counts in whole pixels: 47
    EXPECT_NEAR(w.raw("eq5"), -2.0f + 47.0f / 7.75f, 0.05f);
    ASSERT_TRUE(pumpUntil([&] { return history.undoableSteps() > steps; }, 3000));
    EXPECT_TRUE(w.peer().handleKeyPress(juce::KeyPress('z', juce::ModifierKeys::commandModifier, 0)));
    runLoopFor(50);
    EXPECT_NEAR(w.raw("eq5"), -2.0f, 1e-3f);
}

TEST(EqPageWindow, OfTwoDotsOnOneSpotTheLowerBandIsDragged)
{
    ASSERT_TRUE(test::XvfbDisplay::forProcess().ok());
    EqWindow w;
    w.setPlain("teqOn", 1.0f);
    w.setPlain("teqMode", 1.0f);
    for (const char* id : { "teqF4", "teqF5" })
        w.setPlain(id, 1000.0f);
    for (const char* id : { "teqG4", "teqG5" })
        w.setPlain(id, 6.0f);
    ASSERT_TRUE(pumpUntil([&] { return w.page->tenViewShown; }, 1000)) << "the TEN view opens when TEN comes on";
    runLoopFor(100);

    // 113 px of the graph are 18 dB: a third of that down takes band 4 from +6 to 0 dB.
    const juce::Point<float> dot(ui::eqgeo::graphX(1000.0f), ui::eqgeo::graphY(6.0f));
    w.drag(dot, dot.translated(0, 113.0f / 3.0f));
    EXPECT_NEAR(w.raw("teqG4"), 0.0f, 0.05f);
    EXPECT_NEAR(w.raw("teqF4"), 1000.0f, 0.5f);
    EXPECT_NEAR(w.raw("teqG5"), 6.0f, 1e-4f) << "the other band stays";
    EXPECT_EQ(w.page->tenSelectedBand, 3);

    // Now apart, the pointer on band 5's dot names it.
    w.send(dot, false);
    EXPECT_TRUE(w.page->getTooltip().startsWith("HONK ")) << w.page->getTooltip();
}
} // namespace
