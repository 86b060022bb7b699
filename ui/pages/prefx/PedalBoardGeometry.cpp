/*
 * Computes every position on the pedal board from the play orders, the scroll, the slide offsets
 * and the loaded flags, and answers which pedal or gap a point hits. Each row is laid out by
 * walking its order and adding one stride per pedal, so a changed order moves everything after it
 * without stored positions. Hit tests and insertion indexes are built on the same rectangles that
 * place the pedals. Upper rectangles include the glide offset, while the lower row shifts as a
 * whole with lowerScroll.
 */
#include "ui/pages/prefx/PedalBoardGeometry.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

namespace
{
constexpr int crescent = 4;
// An upper stride is the pedal's body width plus a 7 px gap: 181.2 + 7 = 188.2, and 135.6 + 7 =
// 142.6 for the narrow one. Changing bodyWidth() means changing these too.
constexpr float firstBodyX = 7.6f, bodyStride = 188.2f, crescentStride = 142.6f;
// Each lower-row element takes its body and a 3 px gap; MAGNETAR is the wide one.
constexpr float lowerStride = 184.2f, magnetarStride = 542.0636f, lowerGap = 3.0f;
constexpr float pageWidth = 1280.0f, scrollStart = 4.0f, scrollRightMargin = 1276.0f;
constexpr float lowerBoundaryTop = 302.6f, lowerBoundaryBottom = 609.2f;

// Adds the strides of the pedals ahead of the code. In the order 0..6, code 5 starts at 7.6 + 4 *
// 188.2 + 142.6 = 903. A code that isn't in the order gets the x just past the last pedal.
float slotXInOrder(const std::array<int, 7>& order, int code)
{
    float x = firstBodyX;
    for (size_t i = 0; i < order.size(); ++i)
    {
        if (order[i] == code)
            return x;
        x += order[i] == crescent ? crescentStride : bodyStride;
    }
    return x;
}

// The strict comparison keeps the lower index on a tie. count must be at least 1, since entry 0 is
// the starting candidate.
int nearestBoundary(const float* boundaries, int count, float x)
{
    int best = 0;
    for (int k = 1; k < count; ++k)
        if (std::abs(boundaries[k] - x) < std::abs(boundaries[best] - x))
            best = k;
    return best;
}

// The SINGULARITY photo's knobs: centre and box, in photo pixels.
struct SingularityArt
{
    float cx, cy, x1, y1, x2, y2;
};
constexpr SingularityArt singularityArt[7] = {
    { 408.4f, 465.0f, 296, 354, 520, 576 },         { 860.0f, 557.0f, 712, 408, 1008, 706 },
    { 1319.2f, 464.8f, 1208, 352, 1432, 576 },      { 872.52f, 1264.54f, 718, 1108, 980, 1370 },
    { 462.4f, 1586.66f, 392, 1516, 532, 1658 },     { 867.46f, 1578.54f, 800, 1512, 934, 1648 },
    { 1244.58f, 1577.34f, 1178, 1510, 1312, 1644 },
};
} // namespace

float PedalBoardGeometry::defaultSlotX(int code) { return slotXInOrder({ 0, 1, 2, 3, 4, 5, 6 }, code); }

int PedalBoardGeometry::loopElementId(int postCode)
{
    return postCode == 0 ? magnetarId : postCode == 1 ? miraId : postCode == 2 ? spinarId : stardustId;
}

// Negative ids all count as MAGNETAR and ids from 105 up as STARDUST. The result is -1 for capture
// slots, REDSHIFT and SINGULARITY, which elementRect() uses to tell loop pedals from slots.
int PedalBoardGeometry::loopCodeOfElement(int id)
{
    if (id < 0)
        return 0;
    if (id == miraId)
        return 1;
    if (id == spinarId)
        return 2;
    if (id == stardustId || id >= 105)
        return 3;
    return -1;
}

float PedalBoardGeometry::pedalSlotX(int code) const { return slotXInOrder(builtinOrder, code); }

// A code outside 0..6 gives 0 instead of reading past the array. Body, face and grip all add this
// same whole-pixel offset, so they move together during a glide.
int PedalBoardGeometry::roundedSlide(int code) const
{
    if (code < 0 || code > 6)
        return 0;
    return int(std::lround(slideOffset[size_t(code)]));
}

juce::Rectangle<float> PedalBoardGeometry::upperBody(int code) const
{
    return { pedalSlotX(code) + float(roundedSlide(code)), upperTop, bodyWidth(code), upperBottom - upperTop };
}

juce::Rectangle<float> PedalBoardGeometry::upperFace(int code) const
{
    return { pedalSlotX(code) - faceMargin(code) + float(roundedSlide(code)), upperTop, faceWidth, faceHeight };
}

juce::Rectangle<int> PedalBoardGeometry::gripBounds(int code) const
{
    const float centre = pedalSlotX(code) + float(roundedSlide(code)) + bodyWidth(code) / 2.0f;
    return { juce::roundToInt(centre - 22.0f), 0, 44, 13 };
}

int PedalBoardGeometry::firstEmptySlot() const
{
    for (int slot = 0; slot < 4; ++slot)
        if (!slotLoaded[size_t(slot)])
            return slot;
    return -1;
}

// With captures in slots 0 and 2, slot 1 is the first empty one, so 0, 1 and 2 are shown and 3 is
// hidden. Filling slot 1 then reveals slot 3.
bool PedalBoardGeometry::slotShown(int slot) const
{
    if (slot == 0)
        return true;
    if (slot < 0 || slot > 3)
        return false;
    return slotLoaded[size_t(slot)] || slot == firstEmptySlot();
}

float PedalBoardGeometry::lowerRowWidth() const
{
    int shown = 0;
    for (int slot = 0; slot < 4; ++slot)
        shown += slotShown(slot) ? 1 : 0;
    // REDSHIFT and SINGULARITY, MAGNETAR, the three other loop pedals, then the shown slots. Each
    // stride includes a trailing gap, so the last one is taken off.
    return 2.0f * lowerStride + magnetarStride + 3.0f * lowerStride + float(shown) * lowerStride - lowerGap;
}

float PedalBoardGeometry::lowerRowStart() const
{
    const float width = lowerRowWidth();
    return width <= pageWidth ? (pageWidth - width) / 2.0f : scrollStart - lowerScroll;
}

// Resolves an id in a fixed sequence: unused ids, the two pedals at the start of the row, loop
// pedals, then capture slots. The later steps rely on the earlier ones having returned, because
// slot ids are used directly as slot numbers.
juce::Rectangle<float> PedalBoardGeometry::elementRect(int id) const
{
    const float start = lowerRowStart();
    // x is the left edge of the body; the face art begins 8.4 px before it. MAGNETAR has no such
    // margin and starts at x itself.
    auto normalAt = [](float x) { return juce::Rectangle<float>(x - 8.4f, lowerTop, faceWidth, faceHeight); };
    if (id >= 4 && id < miraId)
        return { offscreenX, lowerTop, faceWidth, faceHeight };
    if (id == redshiftId)
        return normalAt(start);
    if (id == singularityId)
        return normalAt(start + lowerStride);

    float x = start + 2.0f * lowerStride;
    const int loopCode = loopCodeOfElement(id);
    if (loopCode >= 0)
    {
        // Position follows the loop order. With the order 1, 0, 2, 3, SPINAR (code 2) lies 184.2 +
        // 542.0636 px after the first loop pedal.
        for (int code : postOrderCache)
        {
            if (code == loopCode)
                return loopCode == 0 ? juce::Rectangle<float>(x, lowerTop, magnetarWidth, faceHeight) : normalAt(x);
            x += code == 0 ? magnetarStride : lowerStride;
        }
        const float fallback = start + lowerStride;
        return loopCode == 0 ? juce::Rectangle<float>(fallback, lowerTop, magnetarWidth, faceHeight)
                             : normalAt(fallback);
    }

    // Hidden slots are parked far left of the page, so pointer tests miss them and clampedScroll()
    // can recognise them by their x.
    if (!slotShown(id))
        return { offscreenX, lowerTop, faceWidth, faceHeight };
    for (int code : postOrderCache)
        x += code == 0 ? magnetarStride : lowerStride;
    // Only shown slots take up room, so the visible ones stay next to each other.
    for (int slot = 0; slot < id; ++slot)
        if (slotShown(slot))
            x += lowerStride;
    return normalAt(x);
}

juce::Rectangle<float> PedalBoardGeometry::elementBody(int id) const
{
    const auto r = elementRect(id);
    if (loopCodeOfElement(id) == 0)
        return r;
    // For a 198 px face k is 198 / 330 = 0.6, which puts the body 14 * 0.6 = 8.4 px in and makes
    // it 302 * 0.6 = 181.2 px wide, the same as bodyWidth() for a normal pedal.
    const float k = r.getWidth() / (r.getWidth() > r.getHeight() ? 660.0f : 330.0f);
    return { r.getX() + 14.0f * k, r.getY(), 302.0f * k, r.getHeight() };
}

float PedalBoardGeometry::clampedScroll() const
{
    if (lowerScroll < 0.0f)
        return 0.0f;
    // Measured on an unscrolled copy, because elementRect() already subtracts lowerScroll and the
    // limit would otherwise depend on the current scroll. With only slot 0 shown, its face ends at
    // about 1656.66, so the scroll stops at 1656.66 - 1276 = 380.66.
    PedalBoardGeometry atStart = *this;
    atStart.lowerScroll = 0.0f;
    float right = 0.0f;
    for (int id : { redshiftId, singularityId, magnetarId, miraId, spinarId, stardustId, 0, 1, 2, 3 })
    {
        const auto r = atStart.elementRect(id);
        if (id >= 0 && id < 4 && r.getX() <= -1000.0f)
            continue;
        right = std::max(right, r.getRight());
    }
    return std::min(lowerScroll, std::max(0.0f, right - scrollRightMargin));
}

// The left edge belongs to a body and the right edge doesn't, and a point in the gap between
// bodies gives -1. If gliding bodies overlap, the lowest code wins.
int PedalBoardGeometry::upperPedalAt(juce::Point<float> p) const
{
    for (int code = 0; code < 7; ++code)
    {
        const auto body = upperBody(code);
        if (p.x >= body.getX() && p.x < body.getRight() && p.y >= upperTop && p.y < upperBottom)
            return code;
    }
    return -1;
}

int PedalBoardGeometry::captureSlotAt(juce::Point<float> p) const
{
    for (int slot = 0; slot < 4; ++slot)
        if (elementBody(slot).contains(p))
            return slot;
    return -1;
}

// The 4 and 5 returned here are a numbering of their own, not element ids: elementRect(4) is off
// screen, so don't pass the result on as an id. Empty capture slots give -1, although
// captureSlotAt() does report them.
int PedalBoardGeometry::lowerItemAt(juce::Point<float> p) const
{
    if (elementBody(redshiftId).contains(p))
        return 4;
    if (elementBody(singularityId).contains(p))
        return 5;
    const int slot = captureSlotAt(p);
    return slot >= 0 && slotLoaded[size_t(slot)] ? slot : -1;
}

int PedalBoardGeometry::postPedalAt(juce::Point<float> p) const
{
    for (int code : postOrderCache)
        if (elementBody(loopElementId(code)).contains(p))
            return code;
    return -1;
}

// Boundaries are the first body's left edge and then each body's right edge. They come from
// pedalSlotX() without the slide offset, so gliding pedals don't shift them. In the default order
// they start 7.6, 188.8, 377, so x = 250 gives 1.
int PedalBoardGeometry::upperInsertionIndex(float x) const
{
    float boundaries[8];
    boundaries[0] = pedalSlotX(builtinOrder[0]);
    for (int k = 1; k <= 7; ++k)
    {
        const int code = builtinOrder[size_t(k - 1)];
        boundaries[k] = pedalSlotX(code) + bodyWidth(code);
    }
    return nearestBoundary(boundaries, 8, x);
}

int PedalBoardGeometry::lowerInsertionIndex(float x, float y) const
{
    if (y < lowerBoundaryTop || y > lowerBoundaryBottom)
        return -1;
    float boundaries[5];
    // These edges come from the face rectangles, so they include the current scroll, and for
    // normal pedals they lie 8.4 px outside the body.
    boundaries[0] = elementRect(loopElementId(postOrderCache[0])).getX();
    for (int k = 1; k <= 4; ++k)
        boundaries[k] = elementRect(loopElementId(postOrderCache[size_t(k - 1)])).getRight();
    return nearestBoundary(boundaries, 5, x);
}

PedalBoardGeometry::SingularityPlace PedalBoardGeometry::singularityPlace(int index) const
{
    const auto R = elementRect(singularityId);
    const float k = R.getWidth() / 330.0f;
    // The tighter of the height and body-width limits wins, so the pedal fits both. At the normal
    // face size these are about 0.1395 and 0.1373, so the width decides.
    const float s = std::min(R.getHeight() / 2026.0f, 302.0f * k / 1320.0f);
    // Places the photo so that its body centre falls on the middle of the pedal's body, 14k + 151k
    // = 99 px from the face's left edge.
    const juce::Point<float> origin(R.getX() + 14.0f * k + 151.0f * k - s * 864.0f,
                                    R.getY() + R.getHeight() / 2.0f - s * 1113.0f);
    SingularityPlace place;
    place.scale = s;
    float r = 0.0f;
    if (index >= 0 && index < 7)
    {
        const auto& art = singularityArt[index];
        place.centre = origin + juce::Point<float>(art.cx, art.cy) * s;
        // Half the longer side of the knob's box plus a margin that is partly scaled and partly
        // fixed. For knob 0 that is (112 + 14) * 0.1373 + 4, about 21.3 px.
        r = std::max(art.x2 - art.x1, art.y2 - art.y1) / 2.0f * s + 14.0f * s + 4.0f;
    }
    else
    {
        // Any index outside 0..6 ends here, not just 7.
        place.centre = origin + juce::Point<float>(878.56f, 1991.36f) * s;
        r = 109.74f * s;
    }
    // The bounds are rounded to whole pixels, while centre keeps its fraction for exact placement.
    place.bounds = { juce::roundToInt(place.centre.x - r), juce::roundToInt(place.centre.y - r),
                     juce::roundToInt(2.0f * r), juce::roundToInt(2.0f * r) };
    return place;
}

} // namespace virn::ui
