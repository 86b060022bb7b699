// Reordering the board by dragging: a built-in pedal is lifted and moved among the other six;
// REDSHIFT, SINGULARITY or a capture pedal is dropped onto a place in the upper row's chain (or
// back home); a loop pedal moves among the four loop places. Orders reach the processor only on
// release, through its pedal-order service.
#include "ui/look/GrabCursor.h"
#include "ui/pages/prefx/PreFxPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/pages/prefx/PedalReorder.h"
#include "ui/widgets/WidgetClock.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// Distance in page units the pointer must travel from the press before mouseDrag treats it as a
// drag, so a click or a double-click with a slight wobble moves nothing. The grips do not use it:
// they lift on the press itself.
constexpr float dragThreshold = 6.0f;
// Timer period in milliseconds. liftTick measures the real time between ticks, so the speed of the
// animation does not depend on this value being met.
constexpr float liftInterval = 16.0f;

// Returns 7, one past the last position, when the code is not in the order.
int positionIn(const std::array<int, 7>& order, int code)
{
    const auto at = std::find(order.begin(), order.end(), code);
    return at == order.end() ? 7 : int(at - order.begin());
}

// Uses a scratch geometry with nothing but the order set, so a pedal's resting x under a proposed
// order can be worked out without disturbing the board on screen.
float slotXIn(const std::array<int, 7>& order, int code)
{
    PedalBoardGeometry g;
    g.builtinOrder = order;
    return g.pedalSlotX(code);
}

void drawDragLabel(juce::Graphics& g, juce::Point<float> at, float width, const juce::String& text)
{
    const juce::Rectangle<float> box(at.x, at.y, width, 20.0f);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xcc)));
    g.fillRoundedRectangle(box, 5.0f);
    g.setColour(Palette::amber);
    // The outline is inset by half a unit so that its one-unit stroke stays inside the filled box.
    g.drawRoundedRectangle(box.getX() + 0.5f, box.getY() + 0.5f, width - 1.0f, 19.0f, 5.0f, 1.0f);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.drawFittedText(text, box.toNearestInt(), juce::Justification::centred, 1, 1.0f);
}
} // namespace

// Sorts the press into at most one kind of drag: an upper pedal, a lower-row item or a loop pedal.
// Nothing is lifted or moved yet; mouseDrag acts once the threshold is passed, and mouseUp picks
// its branch by whichever id is set.
void PreFxPage::mouseDown(const juce::MouseEvent& e)
{
    pressedPedal = pedalAt(e.position);
    pedalDragging = false;
    pressPos = e.position;
    lowerDragId = lowerDropTarget = -1;
    lowerDragging = false;
    postDragCode = postDropTarget = -1;
    postDragging = false;
    // pedalAt gives -1 both for a press on a child control and for one that hits no upper pedal.
    // The second test tells them apart, so pressing a control does not start dragging what lies
    // beneath it.
    if (pressedPedal < 0 && getComponentAt(e.position) == this)
    {
        lowerDragId = board.lowerItemAt(pressPos);
        if (lowerDragId < 0)
            postDragCode = board.postPedalAt(pressPos);
    }
}

void PreFxPage::mouseDrag(const juce::MouseEvent& e)
{
    const auto p = e.position;
    const bool beyond = p.getDistanceFrom(pressPos) >= dragThreshold;
    if (lowerDragId < 0 && postDragCode < 0 && pressedPedal >= 0)
    {
        if (!pedalDragging)
        {
            if (!beyond)
                return;
            pedalDragging = true;
            // A lift may still be held here. It is given up without sending an order before
            // beginLift reuses the same state.
            if (liftState == 1)
            {
                liftedCode = liftTargetIndex = -1;
                settleFrom(board.builtinOrder);
                repaint();
            }
            // The lift starts from the press point, not from the present one, so the pedal stays
            // under the spot that was grabbed. Pressed at x 300 on a pedal whose slot starts at
            // 250, it keeps an offset of 50; with the pointer now at 308, moveLift puts its left
            // edge at 258.
            beginLift(pressedPedal, pressPos);
            liftedCode = pressedPedal;
            liftPointer = pressPos;
            liftTargetIndex = -1;
            updateLiftTargets();
            repaint();
            setMouseCursor(grabCursor());
        }
        moveLift(p);
        return;
    }
    if (postDragCode >= 0 && lowerDragId < 0)
    {
        // Once the drag has begun, coming back within the threshold does not end it.
        if (!postDragging && !beyond)
            return;
        postDragging = true;
        postDragPos = p;
        postDropTarget = board.lowerInsertionIndex(p.x, p.y);
    }
    else if (lowerDragId >= 0)
    {
        if (!lowerDragging && !beyond)
            return;
        lowerDragging = true;
        lowerDragPos = p;
        lowerDropTarget = lowerDropTargetAt(lowerDragId, p);
    }
    setMouseCursor(grabCursor());
    repaint();
}

// Items 0 to 3 are capture slots, 4 is REDSHIFT and 5 SINGULARITY. The result is an insertion
// index in the upper row, homeTarget, or -1 for a release that changes nothing.
int PreFxPage::lowerDropTargetAt(int item, juce::Point<float> p) const
{
    // The height alone decides for the upper row, with a margin of 40 above the page; x then picks
    // the place.
    if (p.y > -40.0f && p.y < 302.6f)
        return board.upperInsertionIndex(p.x);
    // Home: only what is on the board. A hidden slot waits far off the page and must not
    // stretch the area over the pedals between.
    juce::Rectangle<float> home;
    // Empty rectangles are skipped, and the first real one replaces the empty start instead of
    // being joined to it.
    auto add = [&home](juce::Rectangle<float> r) {
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f)
            home = home.isEmpty() ? r : home.getUnion(r);
    };
    if (item >= 4)
    {
        add(board.elementRect(PedalBoardGeometry::redshiftId));
        add(board.elementRect(PedalBoardGeometry::singularityId));
    }
    else
    {
        for (int slot = 0; slot < 4; ++slot)
            if (board.slotShown(slot))
                add(board.elementRect(slot));
    }
    return home.contains(p) ? homeTarget : -1;
}

void PreFxPage::mouseUp(const juce::MouseEvent&)
{
    if (postDragCode >= 0)
    {
        // Without a real drag, a valid place and a result from moveLoopPedal, the stored order
        // stays as it is.
        if (postDragging && postDropTarget >= 0)
            if (const auto moved = moveLoopPedal(model.rigs().getPostOrder(), postDragCode, postDropTarget))
            {
                // The new order is written as text, parsed and written again, so the text compared
                // and stored is one that has been through parsePostOrder. If it equals the stored
                // text, neither the edited mark nor the DSP is touched.
                const auto text = formatPostOrder(parsePostOrder(formatPostOrder(*moved)));
                auto& state = model.parameters.state;
                if (state.getProperty("postOrder").toString() != text)
                {
                    // The loop order does not go through setPedalOrder: it is a property of the
                    // state, written before the chain is asked to apply its parameters. The null
                    // argument means that no undo step is recorded.
                    state.setProperty("postOrder", text, nullptr);
                    state.setProperty("rigEdited", true, nullptr);
                    model.chain().applyParamsToDsp();
                }
            }
        postDragCode = postDropTarget = -1;
        postDragging = false;
    }
    else if (lowerDragId >= 0)
    {
        // Compared with -1 rather than tested for being non-negative, because homeTarget is a
        // valid drop as well.
        if (lowerDragging && lowerDropTarget != -1)
        {
            // Translates the item id to its code in the chain order: slots 0 to 3 become 7 to 10,
            // so slot 2 is 9; REDSHIFT is 11 and SINGULARITY 12. paintCaptureSlots relies on the
            // same numbers.
            const int code = lowerDragId == 4 ? 11 : lowerDragId == 5 ? 12 : 7 + lowerDragId;
            model.chain().setPedalOrder(dropLowerItem(model.rigs().getPedalOrder(), code, lowerDropTarget));
        }
        lowerDragId = lowerDropTarget = -1;
        lowerDragging = false;
    }
    else
    {
        // A press that stayed within the threshold sends nothing. dropLift does its own refresh
        // and repaint, hence the early return.
        if (pedalDragging)
            dropLift();
        pressedPedal = -1;
        pedalDragging = false;
        return;
    }
    setMouseCursor(juce::MouseCursor::NormalCursor);
    refreshFromState();
    repaint();
}

void PreFxPage::mouseDoubleClick(const juce::MouseEvent& e)
{
    if (pedalAt(e.position) >= 0)
        restoreFactoryOrder();
}

void PreFxPage::restoreFactoryOrder()
{
    // With both cleared, moveLift and dropLift have no lifted pedal to act on and cannot send a
    // second order over this one.
    liftedCode = liftTargetIndex = -1;
    model.chain().setPedalOrder(factoryPedalOrder());
    refreshFromState();
    repaint();
}

bool PreFxPage::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Plain Escape cancels a lift that is still held. Any other key, or Escape at another time, is
    // reported as unused so that it can be handled elsewhere.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && !mods.isShiftDown() && !mods.isCtrlDown() && !mods.isAltDown()
        && liftState == 1)
    {
        // The mouse button may still be down. With liftedCode at -1 further moves return early in
        // moveLift, and the release sends no order.
        liftedCode = liftTargetIndex = -1;
        settleFrom(board.builtinOrder);
        repaint();
        return true;
    }
    return false;
}

void PreFxPage::beginLift(int code, juce::Point<float> pointer)
{
    // The slide arrays hold seven entries, indexed by code.
    if (code < 0 || code > 6)
        return;
    // Slides left from an earlier animation are dropped and the controls put back in their slots
    // first, so that the snapshot shows the pedal with its knobs in place.
    board.slideOffset = {};
    slideTarget = {};
    relayoutUpperRow();
    const float x = board.pedalSlotX(code), w = PedalBoardGeometry::bodyWidth(code);
    // Widened to whole units so that no edge is cut off: x 250.4 with width 180 gives 250 to 431,
    // which is 181 wide.
    const juce::Rectangle<int> area(int(std::floor(x)), 12, int(std::ceil(x + w)) - int(std::floor(x)), 283);
    const float displayScale = [this] {
        if (auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(getScreenBounds()))
            return float(display->scale);
        return 1.0f;
    }();
    // Taken at the physical resolution, and 5 per cent larger because paintOverChildren enlarges
    // the lifted pedal by that much.
    liftSnapshot =
        createComponentSnapshot(area.getIntersection(getLocalBounds()), true,
                                std::max(1.0f, getApproximateScaleFactorForComponent(this) * displayScale) * 1.05f);
    liftIndex = code;
    liftState = 1;
    grabOffset = pointer.x - x;
    showCancel = false;
    liftAmount = 0.0f;
    liftAmountTarget = 1.0f;
    // Escape reaches keyPressed only with keyboard focus. liftTick gives up the wish for focus
    // when the pedal has settled.
    if (isShowing())
    {
        setWantsKeyboardFocus(true);
        grabKeyboardFocus();
    }
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer>(*this);
    if (!liftTimer->isTimerRunning())
    {
        // Zero marks that there is no previous tick, so liftTick assumes a sixtieth of a second
        // for the first step.
        liftTimer->lastTickSeconds = 0.0;
        liftTimer->startTimer(int(liftInterval));
    }
}

void PreFxPage::updateLiftTargets()
{
    if (liftState != 1)
        return;
    // Without a target the present order is used, which sends the neighbours back to their own
    // slots.
    const auto prospective =
        liftTargetIndex < 0 ? board.builtinOrder : moveBuiltin(board.builtinOrder, liftIndex, liftTargetIndex);
    // Targets are offsets from the present slot: a pedal at 400 that would move to 210 gets -190,
    // and liftTick eases it there.
    for (int code = 0; code < 7; ++code)
        if (code != liftIndex)
            slideTarget[size_t(code)] = slotXIn(prospective, code) - board.pedalSlotX(code);
    const int last = board.builtinOrder[6];
    const float w = PedalBoardGeometry::bodyWidth(liftIndex);
    // The pedal may go 24 past the right edge of the last one, but not beyond 1276. The inner
    // maximum in the next statement keeps the upper limit from falling below the lower one, as
    // jlimit requires.
    const float rightLimit =
        std::min(board.pedalSlotX(last) + PedalBoardGeometry::bodyWidth(last) + 24.0f, 1276.0f) - w;
    const float x = juce::jlimit(4.0f, std::max(4.0f, rightLimit), liftPointer.x - grabOffset);
    // Offset and target are set together so that the held pedal follows the pointer at once; the
    // others are eased.
    board.slideOffset[size_t(liftIndex)] = slideTarget[size_t(liftIndex)] = x - board.pedalSlotX(liftIndex);
    relayoutUpperRow();
}

void PreFxPage::moveLift(juce::Point<float> p)
{
    if (liftedCode < 0)
        return;
    liftPointer.x = p.x;
    int target = board.upperInsertionIndex(p.x);
    const int from = positionIn(board.builtinOrder, liftedCode);
    showCancel = p.x > 1310.0f || p.x < -30.0f || p.y > 384.6f || p.y < -60.0f;
    // Inserting a pedal just before or just after itself changes nothing: for one at position 2
    // these are indices 2 and 3. Both count as no target, as does the cancel area.
    if (showCancel || target == from || target == from + 1)
        target = -1;
    if (target != liftTargetIndex)
    {
        liftTargetIndex = target;
        repaint();
    }
    // Needed even when the target is the same, since the held pedal still has to follow the
    // pointer.
    updateLiftTargets();
}

void PreFxPage::dropLift()
{
    // Kept before the refresh, because settleFrom needs the slots the pedals were in before the
    // drop.
    const auto oldOrder = board.builtinOrder;
    const int oldState = liftState;
    if (liftedCode >= 0 && liftTargetIndex >= 0)
        model.chain().setPedalOrder(
            withBuiltinOrder(model.rigs().getPedalOrder(), moveBuiltin(oldOrder, liftedCode, liftTargetIndex)));
    liftedCode = liftTargetIndex = -1;
    refreshFromState();
    // After Escape the settling has already been started, so it is not started again here.
    if (oldState == 1)
        settleFrom(oldOrder);
    repaint();
}

void PreFxPage::settleFrom(const std::array<int, 7>& oldOrder)
{
    if (liftState == 0)
        return;
    for (int code = 0; code < 7; ++code)
    {
        // Adding the distance between old and new slot keeps each pedal where it was on screen
        // when the order changes. From slot 190 to slot 380 it starts with -190 added and eases to
        // zero.
        board.slideOffset[size_t(code)] += slotXIn(oldOrder, code) - board.pedalSlotX(code);
        slideTarget[size_t(code)] = 0.0f;
    }
    liftState = 2;
    liftAmountTarget = 0.0f;
    relayoutUpperRow();
    if (liftTimer == nullptr)
        liftTimer = std::make_unique<LiftTimer>(*this);
    if (!liftTimer->isTimerRunning())
    {
        liftTimer->lastTickSeconds = 0.0;
        liftTimer->startTimer(int(liftInterval));
    }
}

void PreFxPage::liftTick()
{
    if (liftTimer == nullptr)
        return;
    const double now = widgetNowMs() / 1000.0;
    // The limits of 1 and 50 milliseconds keep a stalled message thread from making the pedals
    // jump.
    const double dt =
        liftTimer->lastTickSeconds > 0.0 ? juce::jlimit(0.001, 0.05, now - liftTimer->lastTickSeconds) : 1.0 / 60.0;
    liftTimer->lastTickSeconds = now;
    // Exponential easing: a 16 millisecond step covers about 37 per cent of the remaining way, and
    // two short steps equal one long one.
    const float ease = float(1.0 - std::exp(-dt / 0.035));
    bool moving = false;
    for (int code = 0; code < 7; ++code)
    {
        if (liftState == 1 && code == liftIndex)
            continue;
        auto& offset = board.slideOffset[size_t(code)];
        const float d = slideTarget[size_t(code)] - offset;
        // The exponential approach would not arrive by itself, so the last quarter unit is taken
        // in one step.
        if (std::abs(d) < 0.25f)
            offset = slideTarget[size_t(code)];
        else
        {
            offset += ease * d;
            moving = true;
        }
    }
    const float d = liftAmountTarget - liftAmount;
    const double timeConstant = liftAmountTarget > liftAmount ? 0.03 : 0.04;
    if (std::abs(d) < 0.01f)
    {
        liftAmount = liftAmountTarget;
        // The lift ends when both the enlargement and every slide have come to rest. If the slides
        // take longer, this is tested again on the next tick.
        if (liftState == 2 && !moving)
        {
            board.slideOffset = {};
            liftIndex = -1;
            liftState = 0;
            liftSnapshot = {};
            liftAmount = 0.0f;
            setWantsKeyboardFocus(false);
        }
    }
    else
    {
        liftAmount += float(1.0 - std::exp(-dt / timeConstant)) * d;
        moving = true;
    }
    relayoutUpperRow();
    // While a pedal is held the timer runs on even with nothing moving, because new slide targets
    // do not restart it.
    if (!moving && liftState != 1)
        liftTimer->stopTimer();
}

void PreFxPage::paintOverChildren(juce::Graphics& g)
{
    if (postDragging && postDragCode >= 0)
    {
        const char* names[4] = { "MAGNETAR", "MIRA", "SPINAR", "STARDUST" };
        drawDragLabel(g, postDragPos - juce::Point<float>(54, 30), 108.0f,
                      postDropTarget < 0 ? juce::String("post-cab only")
                                         : juce::String(postDragCode <= 3 ? names[postDragCode] : ""));
        if (postDropTarget >= 0)
        {
            const int k = postDropTarget;
            const auto rectAt = [this](int position) {
                return board.elementRect(PedalBoardGeometry::loopElementId(board.postOrderCache[size_t(position)]));
            };
            // The bar stands left of the first pedal for index 0, otherwise right of the pedal
            // before the gap: index 2 uses the right edge of position 1.
            const float x = k == 0 ? rectAt(0).getX() - 1.5f : rectAt(std::min(k - 1, 3)).getRight() + 1.5f;
            g.setColour(Palette::amber);
            g.fillRoundedRectangle(x - 2.0f, 310.6f, 4.0f, 278.6f, 2.0f);
        }
    }
    if (lowerDragging && lowerDragId >= 0)
    {
        if (lowerDropTarget >= 0)
        {
            const int k = lowerDropTarget;
            float f = 1.6f;
            if (k > 0)
            {
                // Insertion index k lies after the pedal at position k - 1; the limit of 7 keeps
                // the array index at 6 or below.
                const int code = board.builtinOrder[size_t(std::min(k, 7) - 1)];
                f = board.pedalSlotX(code) + PedalBoardGeometry::bodyWidth(code) + 6.0f;
            }
            g.setColour(Palette::amber.withAlpha(juce::uint8(0x40)));
            g.fillRoundedRectangle(f - 5.0f, 12.0f, 10.0f, 282.6f, 4.0f);
            g.setColour(Palette::amber);
            g.fillRoundedRectangle(f - 1.5f, 16.0f, 3.0f, 274.6f, 1.5f);
        }
        const juce::String text = lowerDropTarget == homeTarget ? juce::String("DEFAULT PLACE")
                                  : lowerDropTarget == -1       ? juce::String("release to cancel")
                                  : lowerDragId == 4            ? juce::String("REDSHIFT")
                                  : lowerDragId == 5            ? juce::String("SINGULARITY")
                                                                : "CAPTURE " + juce::String(lowerDragId + 1);
        drawDragLabel(g, lowerDragPos - juce::Point<float>(50, 30), 100.0f, text);
    }
    if (liftState != 0 && liftSnapshot.isValid() && liftIndex >= 0)
    {
        const int c = liftIndex;
        const float W = PedalBoardGeometry::bodyWidth(c), a = juce::jlimit(0.0f, 1.0f, liftAmount),
                    t = 1.0f + 0.05f * a;
        const float w = W * t, h = 282.6f * t;
        // The enlarged picture stays centred on its slot, and the next line raises it by up to 6
        // units as the lift grows.
        float x = board.pedalSlotX(c) + std::round(board.slideOffset[size_t(c)]) + (W - w) / 2.0f;
        float y = 12.0f + (282.6f - h) / 2.0f - 6.0f * a;
        // Snapshot pixels per page unit. Rounding to these steps keeps the picture from blurring:
        // with k at 2, an x of 100.3 becomes 100.5.
        const float k = std::max(1.0f, float(liftSnapshot.getWidth()) / std::max(1.05f * W, 1.0f));
        x = std::round(x * k) / k;
        y = std::round(y * k) / k;
        if (a > 0.01f)
            juce::DropShadow(juce::Colours::black.withAlpha(0.6f * a), juce::roundToInt(26.0f * a) + 1,
                             { 0, juce::roundToInt(12.0f * a) })
                .drawForRectangle(
                    g, { juce::roundToInt(x), juce::roundToInt(y), juce::roundToInt(w), juce::roundToInt(h) });
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.setOpacity(1.0f);
        g.drawImage(liftSnapshot, { x, y, w, h }, juce::RectanglePlacement::stretchToFit);
        g.setColour(juce::Colours::white.withAlpha(0.09f * a));
        g.fillRect(x, y, w, h);
        g.setColour(Palette::amber.withAlpha(0.16f * a));
        g.drawRoundedRectangle(x - 1.5f, y - 1.5f, std::max(0.0f, w + 3), std::max(0.0f, h + 3), 7.0f, 3.0f);
        g.setColour(Palette::amber.withAlpha(0.5f * a));
        g.drawRoundedRectangle(x + 0.5f, y + 0.5f, std::max(0.0f, w - 1), std::max(0.0f, h - 1), 6.0f, 1.2f);
        if (showCancel && liftState == 1)
        {
            g.setColour(Palette::textDim);
            g.setFont(juce::Font(10.0f, juce::Font::bold));
            g.drawFittedText("release to cancel",
                             { juce::roundToInt(x), juce::roundToInt(y + h + 4), juce::roundToInt(w), 14 },
                             juce::Justification::centred, 1, 1.0f);
        }
    }
}

void PreFxPage::Grip::mouseDown(const juce::MouseEvent& e)
{
    // Grip events arrive in the grip's own coordinates, while the lift works in those of the page.
    const auto p = e.getEventRelativeTo(&page).position;
    if (page.liftState == 1)
    {
        page.liftedCode = page.liftTargetIndex = -1;
        page.settleFrom(page.board.builtinOrder);
        page.repaint();
    }
    page.beginLift(code, p);
    page.liftedCode = code;
    page.liftPointer.x = p.x;
    page.liftTargetIndex = -1;
    page.updateLiftTargets();
    page.repaint();
}

void PreFxPage::Grip::mouseDrag(const juce::MouseEvent& e) { page.moveLift(e.getEventRelativeTo(&page).position); }

// A click without movement leaves no target, so this just lets the pedal settle back.
void PreFxPage::Grip::mouseUp(const juce::MouseEvent&) { page.dropLift(); }

void PreFxPage::Grip::mouseDoubleClick(const juce::MouseEvent&) { page.restoreFactoryOrder(); }

void PreFxPage::Grip::paint(juce::Graphics& g)
{
    const bool lit = isMouseOverOrDragging() || page.liftedCode == code;
    g.setColour(lit ? Palette::amber : juce::Colour(0xff9a9aa2));
    const float cx = float(getWidth()) / 2.0f, cy = float(getHeight()) / 2.0f;
    for (float dx : { -7.0f, 0.0f, 7.0f })
        g.fillEllipse(cx + dx - 2.0f, cy - 2.0f, 4.0f, 4.0f);
}

} // namespace virn::ui
