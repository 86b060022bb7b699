// Moving the controls with their pedals: the upper row follows the pedal order, the lower row
// its scroll, loop order and the capture slots that are shown.
#include "ui/pages/prefx/PreFxPage.h"

#include "ui/widgets/BatToggle.h"
#include "ui/widgets/StompSwitch.h"
#include "ui/widgets/ThreeWayToggle.h"

namespace virn::ui
{

namespace
{
// REDSHIFT's controls scroll with it as the loop pedals' do; in the follower list they carry
// this code after the four loop codes.
constexpr int redshiftFollower = 4;

int followedElement(int code)
{
    return code == redshiftFollower ? PedalBoardGeometry::redshiftId : PedalBoardGeometry::loopElementId(code);
}

// A control moved sideways by dx. The levers draw themselves at a page-coordinate point, which
// has to travel with them or they would paint outside their own bounds and vanish.
void shiftFollower(PreFxPage::FollowEntry& entry, int dx)
{
    if (dx == entry.appliedDx)
        return;
    if (auto* lever = dynamic_cast<ThreeWayToggle*>(entry.control))
        lever->centre.x += float(dx - entry.appliedDx);
    if (auto* bat = dynamic_cast<BatToggle*>(entry.control))
    {
        const int step = dx - entry.appliedDx;
        bat->pivot.x += float(step);
        bat->baseBounds.translate(step, 0);
        bat->setBounds(bat->getBounds().translated(step, 0));
    }
    else
    {
        entry.control->setBounds(entry.designBounds.translated(dx, 0));
    }
    entry.appliedDx = dx;
}
} // namespace

void PreFxPage::relayoutUpperRow()
{
    for (auto& entry : upperFollowers)
    {
        const int c = entry.code;
        const int dx =
            juce::roundToInt(board.pedalSlotX(c) + float(board.roundedSlide(c)) - PedalBoardGeometry::defaultSlotX(c));
        shiftFollower(entry, dx);
    }
    for (size_t code = 0; code < grips.size(); ++code)
        grips[code]->setBounds(board.gripBounds(int(code)));
    repaint();
}

void PreFxPage::relayoutLowerRow()
{
    for (size_t i = 0; i < 4; ++i)
    {
        const auto D = slotBaseRect[i];
        const auto R = board.elementRect(int(i));
        if (D.getWidth() <= 0.0f || R.getX() < -1000.0f)
            continue;
        for (size_t n = 0; n < slotControls[i].size() && n < slotBaseBounds[i].size(); ++n)
        {
            const auto B = slotBaseBounds[i][n].toFloat();
            const int x = juce::roundToInt((B.getX() + B.getWidth() / 2.0f - D.getX()) * R.getWidth() / D.getWidth()
                                           + R.getX() - B.getWidth() / 2.0f);
            const int y =
                juce::roundToInt(B.getY() + B.getHeight() / 2.0f - D.getY() + R.getY() - B.getHeight() / 2.0f);
            const juce::Rectangle<int> moved(x, y, slotBaseBounds[i][n].getWidth(), slotBaseBounds[i][n].getHeight());
            if (slotControls[i][n]->getBounds() != moved)
                slotControls[i][n]->setBounds(moved);
        }
    }
    const int empty = board.firstEmptySlot();
    if (addCaptureButton != nullptr && empty >= 0)
        addCaptureButton->setBounds(elementBounds(empty));
    layoutSingularityKnobs();

    if (lowerFollowers.empty())
        buildLowerFollowers();
    PedalBoardGeometry reference = board;
    reference.postOrderCache = { 0, 1, 2, 3 };
    reference.lowerScroll = 0.0f;
    for (auto& entry : lowerFollowers)
    {
        const int id = followedElement(entry.code);
        shiftFollower(entry, juce::roundToInt(board.elementRect(id).getX() - reference.elementRect(id).getX()));
    }
}

void PreFxPage::layoutSingularityKnobs()
{
    for (int i = 0; i < 7; ++i)
    {
        auto* knob = singKnobs[size_t(i)];
        if (knob == nullptr)
            continue;
        const auto place = board.singularityPlace(i);
        knob->setBounds(place.bounds);
        editKnobStyle(*knob, [&place](KnobStyle& style) {
            style.centre = juce::Point<double>(double(place.centre.x - float(place.bounds.getX())),
                                               double(place.centre.y - float(place.bounds.getY())));
            style.singularityScale = double(place.scale);
        });
    }
    if (singularitySwitch != nullptr)
        singularitySwitch->setBounds(board.singularityPlace(7).bounds);
}

void PreFxPage::buildLowerFollowers()
{
    lowerFollowers.clear();
    PedalBoardGeometry reference = board;
    reference.postOrderCache = { 0, 1, 2, 3 };
    reference.lowerScroll = 0.0f;
    for (auto* child : getChildren())
    {
        const auto b = child->getBounds().toFloat();
        const juce::Point<float> centre(b.getX() + b.getWidth() / 2.0f, b.getY() + b.getHeight() / 2.0f);
        if (centre.y < 308.6f || centre.y >= 595.2f)
            continue;
        bool found = false;
        for (int c = 0; c < 4 && !found; ++c)
        {
            const auto R = reference.elementRect(PedalBoardGeometry::loopElementId(c));
            if (centre.x >= R.getX() - 2.0f && centre.x < R.getRight() + 2.0f)
            {
                lowerFollowers.push_back({ child, c, child->getBounds(), 0 });
                found = true;
            }
        }
        // Only REDSHIFT's body: its face overlaps SINGULARITY's, whose controls have their own layout.
        if (!found && reference.elementBody(PedalBoardGeometry::redshiftId).contains(centre))
            lowerFollowers.push_back({ child, redshiftFollower, child->getBounds(), 0 });
    }
}

int PreFxPage::pedalAt(juce::Point<float> p) const
{
    // The point as the window routes a press: rounded, not truncated, or a press on the edge of
    // a knob would turn the knob while the page believed it was on bare pedal.
    if (const_cast<PreFxPage*>(this)->getComponentAt(p) != this)
        return -1;
    return board.upperPedalAt(p);
}

} // namespace virn::ui

namespace virn::ui
{

std::vector<std::vector<TallSection>> PreFxPage::tallLayoutSections()
{
    // A tall window shows the upper row in two rows (four pedals, then three), each pedal with
    // a little of the board round it, then the lower row and the strip with the signal line.
    auto pedals = [this](int from, int to) {
        std::vector<TallSection> row;
        for (int i = from; i < to; ++i)
        {
            const int code = board.builtinOrder[size_t(i)];
            row.push_back({ board.pedalSlotX(code) + float(board.roundedSlide(code)) - 3.0f, 0.0f,
                            PedalBoardGeometry::bodyWidth(code) + 6.0f, 300.0f, 1.6666666f });
        }
        return row;
    };
    return { pedals(0, 4),
             pedals(4, 7),
             { { 0.0f, 300.0f, 1280.0f, 392.0f, 1.78f } },
             { { 0.0f, 692.0f, 1280.0f, 28.0f, 0.0f } } };
}

} // namespace virn::ui
