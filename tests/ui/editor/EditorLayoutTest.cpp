// The editor's window size, canvas scale and page layout in each dual-view state, on a real
// processor with chain B and on one without (chain B's own processor has none).
#include <gtest/gtest.h>

#include "tests/ui/EditorTestSupport.h"
#include "ui/editor/DualMixer.h"
#include "ui/editor/EditorGeometry.h"

namespace
{
using namespace virn;
using virn::test::setPlain;

// The expected sizes fit one rule: take 100 px off the display height, keep the 1280:840 shape
// with the width rounded down, then hold the result between 640 x 420 and 1280 x 840.
TEST(EditorWindow, OpensAtTheSizeItsDisplayAllows)
{
    struct Row
    {
        std::optional<juce::Rectangle<int>> area;
        juce::Point<int> size;
    };
    // At 1366 x 768 the height is 768 - 100 = 668 and the width 668 * 1280 / 840 = 1017.9, cut to
    // 1017. At 640 x 480 the lower limit wins, although 420 is more than the 380 left. With no
    // display known, the full canvas size is used.
    const Row rows[] = {
        { juce::Rectangle<int>(1920, 1080), { 1280, 840 } }, { juce::Rectangle<int>(1366, 768), { 1017, 668 } },
        { juce::Rectangle<int>(1280, 800), { 1066, 700 } },  { juce::Rectangle<int>(1024, 600), { 761, 500 } },
        { juce::Rectangle<int>(640, 480), { 640, 420 } },    { std::nullopt, { 1280, 840 } },
    };
    for (const auto& row : rows)
        EXPECT_EQ(ui::editorSizeForDisplay(row.area), row.size)
            << (row.area ? row.area->toString() : juce::String("no display"));
}

TEST(EditorWindow, ScalesTheWholeCanvasIntoTheWindow)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    // The smaller of the two ratios sets the scale. 1920 x 1260 gives 1.5 both ways; 1280 x 600
    // gives 1 across but 600 / 840 down, so the canvas is about 914 px wide and the spare width
    // stays on the right.
    const std::pair<juce::Point<int>, float> rows[] = { { { 1920, 1260 }, 1.5f }, { { 1280, 600 }, 600.0f / 840.0f } };
    for (const auto& [size, scale] : rows)
    {
        editor.setSize(size.x, size.y);
        // The root keeps its canvas size in every window; just its transform changes, so child
        // positions stay in canvas units.
        EXPECT_EQ(editor.root->getBounds(), juce::Rectangle<int>(0, 0, 1280, 840));
        const auto t = editor.root->getTransform();
        EXPECT_FLOAT_EQ(t.mat00, scale);
        EXPECT_FLOAT_EQ(t.mat11, scale);
        EXPECT_FLOAT_EQ(t.mat02, 0.0f);
        EXPECT_FLOAT_EQ(t.mat12, 0.0f);
    }
    // The limits are half and twice the canvas: 640 wide means 420 high at this ratio, and 1680
    // high means 2560 wide.
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE(constrainer, nullptr);
    EXPECT_DOUBLE_EQ(constrainer->getFixedAspectRatio(), 1280.0 / 840.0);
    EXPECT_EQ(constrainer->getMinimumWidth(), 640);
    EXPECT_EQ(constrainer->getMaximumHeight(), 1680);
}

TEST(EditorLayout, NewEditorShowsTheAmpPageWithItsTabLit)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    ASSERT_EQ(editor.pages.size(), 6);
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(editor.pages[i]->isVisible(), i == 0) << i;
        EXPECT_EQ(editor.pageTabs[i]->getToggleState(), i == 0) << i;
        // Tabs are 106 wide with a gap of 6, hence the step of 112. The pages run from y 104 to
        // 824, 16 short of the canvas bottom.
        EXPECT_EQ(editor.pageTabs[i]->getBounds(), juce::Rectangle<int>(236 + 112 * i, 70, 106, 28));
        EXPECT_EQ(editor.pages[i]->getBounds(), juce::Rectangle<int>(0, 104, 1280, 720));
    }
    EXPECT_EQ(editor.dualView, ui::DualView::sideBySide);
    editor.selectPage(9);
    EXPECT_EQ(editor.currentPage, ui::Page::practice) << "an index past the tabs clamps";
}

// Where each page sits for every view, with the dual rig on and off.
TEST(EditorLayout, PagesFollowTheDualViewState)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    ASSERT_EQ(editor.pagesB.size(), 3);
    // The transform acts on a page already placed at y 104, so its top lands at 104 * 0.5 + 74 =
    // 126. Chain B's half differs in its shift of 640 to the right.
    const auto identity = juce::AffineTransform();
    const auto halfA = juce::AffineTransform(0.5f, 0, 0, 0, 0.5f, 74);
    const auto halfB = juce::AffineTransform(0.5f, 0, 640, 0, 0.5f, 74);
    struct Row
    {
        bool dualOn;
        // Views are 0 for chain A alone, 1 for side by side and 2 for chain B alone.
        int page, view;
        bool aShown, bShown, mixer;
        juce::AffineTransform aTransform;
    };
    const Row rows[] = {
        { false, 0, 1, true, false, false, identity }, // dual rig off: one page, whatever the view
        { true, 0, 0, true, false, false, identity },  { true, 0, 1, true, true, true, halfA },
        { true, 2, 1, true, true, true, halfA },       { true, 1, 2, false, true, false, identity },
        { true, 3, 1, true, false, false, identity }, // the EQ page has no chain B counterpart
        { true, 5, 2, true, false, false, identity },
    };
    for (const auto& row : rows)
    {
        // The view is chosen last because switching the dual rig on resets it to side by side;
        // picked earlier, the second row's view 0 could be lost. No message loop runs here, so the
        // calls themselves must bring the layout up to date.
        setPlain(processor, "dualOn", row.dualOn ? 1.0f : 0.0f);
        editor.selectPage(row.page);
        editor.selectDualView(row.view);
        const juce::String where = "dual " + juce::String(int(row.dualOn)) + " page " + juce::String(row.page)
                                   + " view " + juce::String(row.view);
        EXPECT_EQ(editor.dualShown, row.dualOn) << where;
        EXPECT_EQ(editor.pages[row.page]->isVisible(), row.aShown) << where;
        // Checked for a hidden page too: chain A's page must not keep its half-size transform when
        // chain B is shown alone.
        EXPECT_TRUE(editor.pages[row.page]->getTransform() == row.aTransform) << where;
        // Chain B has pages for the first three tabs only, so a higher index would run past
        // pagesB.
        if (row.page < 3)
        {
            EXPECT_EQ(editor.pagesB[row.page]->isVisible(), row.bShown) << where;
            if (row.bShown)
            {
                EXPECT_TRUE(editor.pagesB[row.page]->getTransform() == (row.view == 1 ? halfB : identity)) << where;
            }
        }
        EXPECT_EQ(editor.dualMixer->isVisible(), row.mixer) << where;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(editor.viewButtons[size_t(i)]->isVisible(), row.dualOn) << where;
            // The lit button follows the chosen view even while the dual rig is off and the
            // buttons are hidden.
            EXPECT_EQ(editor.viewButtons[size_t(i)]->getToggleState(), row.view == i) << where;
        }
    }
    // Side by side the halves land at (0, 126) and (640, 126), 640 x 360 each.
    setPlain(processor, "dualOn", 1.0f);
    editor.selectPage(0);
    editor.selectDualView(1);
    // getBoundsInParent includes the transform, which getBounds leaves out. The mixer starts 4
    // below the halves (126 + 360 + 4 = 490) and ends at 824, like a full-size page.
    EXPECT_EQ(editor.pages[0]->getBoundsInParent(), juce::Rectangle<int>(0, 126, 640, 360));
    EXPECT_EQ(editor.pagesB[0]->getBoundsInParent(), juce::Rectangle<int>(640, 126, 640, 360));
    EXPECT_EQ(editor.dualMixer->getBounds(), juce::Rectangle<int>(0, 490, 1280, 334));
}

TEST(EditorLayout, TimerFollowsDualOnAndStartsSideBySide)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    // A new editor is already side by side, so another view is picked first; otherwise the reset
    // below would prove nothing.
    editor.selectDualView(2);
    setPlain(processor, "dualOn", 1.0f);
    // Waits up to about two seconds for the editor to notice the parameter, leaving as soon as it
    // does.
    for (int i = 0; i < 200 && !editor.dualShown; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    ASSERT_TRUE(editor.dualShown);
    EXPECT_EQ(editor.dualView, ui::DualView::sideBySide) << "switching the dual rig on starts side by side";
    editor.selectDualView(2);
    setPlain(processor, "dualOn", 0.0f);
    for (int i = 0; i < 200 && editor.dualShown; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    EXPECT_FALSE(editor.dualShown);
    EXPECT_EQ(editor.dualView, ui::DualView::chainB) << "switching it off keeps the view";
}

TEST(EditorLayout, MixerNamesClampTheAmpModel)
{
    VirnProcessor processor(false);
    VirnEditor editor(processor);
    setPlain(processor, "dualOn", 1.0f);
    setPlain(processor, "ampModel", 0.0f);
    // Chain B is a processor with its own ampModel. The two chains get different models so that
    // swapped names would show.
    setPlain(*processor.getChainB(), "ampModel", 4.0f);
    editor.selectPage(0);
    editor.selectDualView(1);
    EXPECT_EQ(editor.dualMixer->ampNameB, "VIRIVU BX");
    EXPECT_EQ(editor.dualMixer->ampNameA, "DOVUDO");
    // Found by its place among the mixer's children, so adding a child ahead of it breaks this
    // lookup even if the pan knob still works.
    auto* pan = dynamic_cast<juce::Slider*>(editor.dualMixer->getChildComponent(1));
    ASSERT_NE(pan, nullptr);
    EXPECT_EQ(pan->getProperties()["pid"].toString(), "aPan");
    EXPECT_TRUE(bool(pan->getProperties()["bipolar"]));
}

// A processor without chain B still has the dual controls; only chain B's parts are missing.
TEST(EditorLayout, WithoutChainBTheSinglePageStays)
{
    VirnProcessor processor(false);
    // The editor is opened directly on chain B's processor, and being declared last it is
    // destroyed before the processors it uses.
    VirnProcessor& lone = *processor.getChainB();
    ASSERT_EQ(lone.getChainB(), nullptr);
    VirnEditor editor(lone);
    EXPECT_TRUE(editor.pagesB.isEmpty());
    EXPECT_EQ(editor.dualMixer, nullptr);
    EXPECT_EQ(editor.dualFrame, nullptr);
    // paneA is a member of the editor and exists here too, so its absence shows in having no
    // parent rather than in a null pointer.
    EXPECT_EQ(editor.paneA.getParentComponent(), nullptr);
    ASSERT_NE(editor.dualModeButton, nullptr);
    // Both requests for the dual view are made, the parameter and the view, and neither may shrink
    // or hide the single page.
    setPlain(lone, "dualOn", 1.0f);
    editor.selectDualView(1);
    EXPECT_FALSE(editor.dualShown);
    EXPECT_TRUE(editor.pages[0]->isVisible());
    EXPECT_TRUE(editor.pages[0]->getTransform().isIdentity());
    for (auto* b : editor.viewButtons)
        EXPECT_FALSE(b->isVisible());
}

} // namespace
