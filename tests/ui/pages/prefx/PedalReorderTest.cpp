// Drag and reorder on the PRE FX board: the orders drops lead to, the drops themselves through
// mouse events on a real page and processor, and the glide that follows, on a test clock.
#include <gtest/gtest.h>

#include "tests/ui/PageTestSupport.h"

#include "tests/support/AmpCaptureFiles.h"
#include "tests/ui/EditorTestSupport.h"
#include "ui/pages/prefx/PedalReorder.h"
#include "ui/pages/prefx/PreFxPage.h"
#include "ui/widgets/WidgetClock.h"

namespace
{
using namespace virn;

using QuietServices = test::RecordingServices; // answers nothing, records what is asked

TEST(PedalReorder, OrdersTheDropsLeadTo)
{
    const PedalOrder factory { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    EXPECT_EQ(ui::factoryPedalOrder(), factory);

    const std::array<int, 7> builtins { 0, 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ(ui::moveBuiltin(builtins, 0, 3), (std::array<int, 7> { 1, 2, 0, 3, 4, 5, 6 }));
    EXPECT_EQ(ui::moveBuiltin(builtins, 6, 0), (std::array<int, 7> { 6, 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ(ui::moveBuiltin(builtins, 2, 2), builtins) << "its own boundaries change nothing";
    EXPECT_EQ(ui::moveBuiltin(builtins, 2, 3), builtins);
    EXPECT_EQ(ui::withBuiltinOrder(factory, ui::moveBuiltin(builtins, 0, 3)),
              (PedalOrder { 11, 12, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10 }))
        << "REDSHIFT, SINGULARITY and the captures keep their places";

    struct Drop
    {
        PedalOrder from;
        int code, target;
        PedalOrder to;
    };
    const Drop drops[] = {
        { factory, 8, 0, { 11, 12, 8, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10 } },
        { factory, 11, 3, { 12, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10 } },
        { { 11, 0, 1, 2, 3, 4, 5, 6, 12, 7, 8, 9, 10 }, 12, ui::homeTarget, factory },
        { { 0, 1, 2, 3, 11, 4, 5, 6, 12, 7, 8, 9, 10 },
          11,
          ui::homeTarget,
          { 11, 0, 1, 2, 3, 4, 5, 6, 12, 7, 8, 9, 10 } },
        { { 11, 12, 0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 8 },
          10,
          ui::homeTarget,
          { 11, 12, 0, 1, 2, 3, 4, 5, 6, 10, 7, 9, 8 } },
        // Only captures follow it behind the built-in pedals: it stays in front of them.
        { { 11, 12, 9, 0, 1, 2, 3, 4, 5, 6, 7, 8, 10 },
          9,
          ui::homeTarget,
          { 11, 12, 0, 1, 2, 3, 4, 5, 6, 9, 7, 8, 10 } },
        // A lower-row pedal behind the captures: it steps behind the lower-numbered ones.
        { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 12, 11, 9, 10 },
          9,
          ui::homeTarget,
          { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 11, 10 } },
        { factory, 8, -1, factory },
    };
    for (const auto& d : drops)
        EXPECT_EQ(ui::dropLowerItem(d.from, d.code, d.target), d.to) << d.code << " to " << d.target;

    const PostOrder loop { 0, 1, 2, 3 };
    EXPECT_EQ(ui::moveLoopPedal(loop, 0, 4), (PostOrder { 1, 2, 3, 0 }));
    EXPECT_EQ(ui::moveLoopPedal(loop, 3, 0), (PostOrder { 3, 0, 1, 2 }));
    EXPECT_FALSE(ui::moveLoopPedal(loop, 1, 1).has_value());
    EXPECT_FALSE(ui::moveLoopPedal(loop, 1, 2).has_value());
    EXPECT_FALSE(ui::moveLoopPedal(loop, 1, -1).has_value());
}

struct Board
{
    Board()
    {
        page.setVisible(true);
        ui::setWidgetClock([this] { return now; });
    }
    ~Board() { ui::setWidgetClock({}); }

    juce::MouseEvent at(juce::Point<float> p, juce::Point<float> down) const
    {
        auto& c = const_cast<ui::PreFxPage&>(page);
        const auto t = juce::Time::getCurrentTime();
        return { juce::Desktop::getInstance().getMainMouseSource(),
                 p,
                 {},
                 1.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 0.0f,
                 &c,
                 &c,
                 t,
                 down,
                 t,
                 1,
                 p != down };
    }
    // A free spot (no control) inside an area of the page.
    juce::Point<float> freeSpot(juce::Rectangle<float> area)
    {
        for (float y = area.getY() + 2; y < area.getBottom(); y += 3)
            for (float x = area.getX() + 2; x < area.getRight(); x += 3)
                if (page.getComponentAt(juce::Point<float>(x, y).toInt()) == &page)
                    return { x, y };
        ADD_FAILURE() << "no free spot in " << area.toString();
        return {};
    }
    void drag(juce::Point<float> from, juce::Point<float> to)
    {
        page.mouseDown(at(from, from));
        for (int step = 1; step <= 8; ++step)
            page.mouseDrag(at(from + (to - from) * (float(step) / 8.0f), from));
        page.mouseUp(at(to, from));
    }
    int settle()
    {
        int ticks = 0;
        while (page.liftState != 0 && ticks < 1000)
        {
            now += 16.0;
            page.liftTick();
            ++ticks;
        }
        return ticks;
    }

    double now = 10000.0;
    VirnProcessor processor { false };
    QuietServices services;
    ui::PreFxPage page { processor.editorModel(), services };
};

TEST(PedalReorder, LiftingAPedalReordersTheBoardAndGlidesIntoPlace)
{
    Board b;
    b.processor.setPedalOrder(ui::factoryPedalOrder());
    b.page.pollState();
    const auto horizon = b.freeSpot(b.page.board.upperBody(0).withTrimmedTop(120));
    // Boundary 3 is PULSAR's right edge, x 565.2.
    b.drag(horizon, { horizon.x + (565.2f - 7.6f), horizon.y });
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), (PedalOrder { 11, 12, 1, 2, 0, 3, 4, 5, 6, 7, 8, 9, 10 }));
    EXPECT_EQ(b.page.board.builtinOrder, (std::array<int, 7> { 1, 2, 0, 3, 4, 5, 6 }));
    EXPECT_EQ(b.page.liftState, 2) << "released pedals glide into their new places";
    EXPECT_NE(b.page.board.slideOffset[1], 0.0f) << "NEUTRON starts from where it stood";

    const int ticks = b.settle();
    EXPECT_EQ(b.page.liftState, 0);
    EXPECT_GT(ticks, 5);
    EXPECT_LT(ticks, 100);
    EXPECT_FALSE(b.page.liftTimer->isTimerRunning());
    EXPECT_FALSE(b.page.liftSnapshot.isValid());
    for (float offset : b.page.board.slideOffset)
        EXPECT_EQ(offset, 0.0f);
    EXPECT_EQ(b.page.grips[0]->getBounds(), b.page.board.gripBounds(0)) << "the grip went with its pedal";

    // Dropping next to itself writes nothing.
    const auto before = b.processor.rigs().getPedalOrder();
    b.processor.parameters.state.setProperty("rigEdited", false, nullptr);
    const auto neutron = b.freeSpot(b.page.board.upperBody(1).withTrimmedTop(120));
    b.drag(neutron, neutron.translated(20, 0));
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), before);
    EXPECT_FALSE(bool(b.processor.parameters.state.getProperty("rigEdited")));
    b.settle();

    // A press that moves less than 6 px is no drag; a double-click restores the factory order.
    b.page.mouseDown(b.at(neutron, neutron));
    b.page.mouseDrag(b.at(neutron.translated(5, 0), neutron));
    EXPECT_EQ(b.page.liftState, 0);
    b.page.mouseUp(b.at(neutron.translated(5, 0), neutron));
    b.page.mouseDoubleClick(b.at(neutron, neutron));
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), ui::factoryPedalOrder());
}

TEST(PedalReorder, EscapeCancelsALift)
{
    Board b;
    const auto pulsar = b.freeSpot(b.page.board.upperBody(2).withTrimmedTop(120));
    const auto order = b.processor.rigs().getPedalOrder();
    b.page.mouseDown(b.at(pulsar, pulsar));
    b.page.mouseDrag(b.at(pulsar.translated(400, 0), pulsar));
    ASSERT_EQ(b.page.liftState, 1);
    EXPECT_GE(b.page.liftTargetIndex, 0);
    EXPECT_FALSE(b.page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE(b.page.keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    b.page.mouseUp(b.at(pulsar.translated(400, 0), pulsar));
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), order);
    b.settle();
    EXPECT_EQ(b.page.liftState, 0);
}

TEST(PedalReorder, LowerRowItemsDropOntoTheChain)
{
    test::CaptureFolder folder;
    Board b;
    ASSERT_TRUE(
        b.processor.captures().loadPedalCapture(0, test::writeLinearCapture(folder.dir, "A.nam", { 1.0f })).isEmpty());
    b.processor.setPedalOrder(ui::factoryPedalOrder());
    b.page.pollState();

    // REDSHIFT dropped between PULSAR and VIRIVU (boundary 3).
    const auto redshift = b.freeSpot(b.page.board.elementBody(103).withTrimmedTop(150));
    b.drag(redshift, { 565.2f, 150.0f });
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), (PedalOrder { 12, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10 }));

    // Capture slot 1, scrolled into view, to the front of the chain.
    b.page.board.lowerScroll = 1000.0f;
    b.page.board.lowerScroll = b.page.board.clampedScroll();
    b.page.relayoutLowerRow();
    const auto capture = b.freeSpot(b.page.board.elementBody(0).withTrimmedTop(200));
    b.drag(capture, { 2.0f, 150.0f });
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), (PedalOrder { 12, 7, 0, 1, 2, 11, 3, 4, 5, 6, 8, 9, 10 }))
        << "a capture goes behind the lower-row pedals that lead the chain";

    // Home is where the shown capture slots are, nowhere else.
    const auto magnetar = b.page.board.elementRect(-1).getCentre();
    EXPECT_EQ(b.page.lowerDropTargetAt(0, magnetar), -1) << "a hidden slot does not stretch the home area";
    EXPECT_EQ(b.page.lowerDropTargetAt(0, b.page.board.elementRect(1).getCentre()), ui::homeTarget);
    EXPECT_EQ(b.page.lowerDropTargetAt(4, b.page.board.elementRect(104).getCentre()), ui::homeTarget);
    b.drag(capture, b.page.board.elementRect(1).getCentre());
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), (PedalOrder { 12, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10 }))
        << "back to its default place after the built-in pedals";
    b.drag(capture, magnetar);
    EXPECT_EQ(b.processor.rigs().getPedalOrder(), (PedalOrder { 12, 0, 1, 2, 11, 3, 4, 5, 6, 7, 8, 9, 10 }))
        << "a drop on a loop pedal cancels";
}

TEST(PedalReorder, LoopPedalsMoveAmongTheLoopPlaces)
{
    Board b;
    b.processor.parameters.state.setProperty("rigEdited", false, nullptr);
    const auto magnetar = b.freeSpot(b.page.board.elementRect(-1).withTrimmedTop(100));
    const auto stardust = b.page.board.elementRect(102);
    b.drag(magnetar, { stardust.getRight() - 2.0f, 450.0f });
    EXPECT_EQ(b.processor.rigs().getPostOrder(), (PostOrder { 1, 2, 3, 0 }));
    EXPECT_EQ(b.processor.parameters.state.getProperty("postOrder").toString(), "mi,sg,sd,mg");
    EXPECT_TRUE(bool(b.processor.parameters.state.getProperty("rigEdited")));
    EXPECT_EQ(b.page.board.postOrderCache, (std::array<int, 4> { 1, 2, 3, 0 }));

    const auto mira = b.freeSpot(b.page.board.elementBody(100).withTrimmedTop(100));
    b.drag(mira, { mira.x + 600.0f, 200.0f });
    EXPECT_EQ(b.processor.rigs().getPostOrder(), (PostOrder { 1, 2, 3, 0 })) << "above the lower row: post-cab only";
}

} // namespace
