/*
 * Computes where cabinets, microphones, markers and EQ handles sit on the page, which of them lies
 * under a point, and what value a drag leads to. Mic positions start in cab-image space and reach
 * the page through a CabTransform, while body offsets, sprite sizes and grab radii follow cabZoom.
 * The hit tests call the same point functions as a painter would, so a change to micPoint moves
 * micBodyPoint and hitMic with it. The drag functions go the other way, from pixels back to
 * parameter values.
 */
#include "ui/pages/cab/CabGeometry.h"

#include <cmath>
#include <iterator>

namespace virn::ui::cabgeo
{
namespace
{
constexpr float singleScale = 0.6f, dualScale = 0.47f;
constexpr float dualFloorY = 388.0f;
constexpr float dualCentreX[2] = { 214.0f, 602.0f };
constexpr float distanceSnaps[] = { 0.0f, 1.0f, 2.0f, 4.0f, 6.0f, 8.0f, 12.0f };

// Both mics' anchors per drawing, in the order of Drawing.
constexpr float anchors[5][2][2] = {
    { { 251.0f, 235.0f }, { 537.0f, 236.0f } }, { { 233.0f, 357.0f }, { 547.0f, 357.0f } },
    { { 400.0f, 357.0f }, { 400.0f, 357.0f } }, { { 330.8f, 183.6f }, { 469.7f, 183.6f } },
    { { 330.8f, 453.6f }, { 469.7f, 453.6f } },
};
constexpr float tipX[2][9] = { { 368, 391, 409, 78, 394, 51, 414, 71, 368 },
                               { 96, 91, 84, 133, 91, 126, 87, 129, 87 } };

bool inside(juce::Rectangle<float> r, juce::Point<float> p)
{
    // Left and top edges count as inside, right and bottom do not, so adjoining rectangles never
    // both claim a point.
    return p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY() && p.y < r.getBottom();
}

juce::Rectangle<float> grown(juce::Rectangle<float> r, float by)
{
    return { r.getX() - by, r.getY() - by, juce::jmax(0.0f, r.getWidth() + 2 * by),
             juce::jmax(0.0f, r.getHeight() + 2 * by) };
}
} // namespace

// The cast drops the fraction before the clamp: 1.9 gives 1, and 3.0 gives 2.
int clampType(float typeValue) { return juce::jlimit(0, 2, int(typeValue)); }

Drawing drawingFor(int cabType, bool bassCab, bool bass4x10)
{
    if (bassCab)
        return bass4x10 ? Drawing::bass4x10 : Drawing::bass8x10;
    // Relies on the first three Drawing values being the guitar cabs in type order, so type 1
    // becomes cab2x12.
    return Drawing(juce::jlimit(0, 2, cabType));
}

bool isBass(Drawing d) { return d == Drawing::bass8x10 || d == Drawing::bass4x10; }

juce::Rectangle<float> cabImageRect(int cabType)
{
    switch (juce::jlimit(0, 2, cabType))
    {
    case 0:
        return { 40.0f, 36.0f, 720.0f, 656.0f };
    case 1:
        return { 38.0f, 150.0f, 720.0f, 428.0f };
    default:
        return { 206.0f, 150.0f, 406.0f, 428.0f };
    }
}

CabTransform cabTransform(bool dual, int cab, int cabType)
{
    if (!dual)
        return {};
    const auto r = cabImageRect(cabType);
    const float centre = dualCentreX[cab == 0 ? 0 : 1];
    // Solves page = image x scale + offset for the body's centre and floor. For CAB A as type 0
    // the centre is 400 and the bottom 692, so the offsets are 214 - 188 = 26 and 388 - 325.24 =
    // 62.76.
    return { dualScale, centre - dualScale * (r.getX() + r.getWidth() / 2), dualFloorY - dualScale * r.getBottom() };
}

juce::Rectangle<float> cabRect(bool dual, int cab, int cabType)
{
    const auto t = cabTransform(dual, cab, cabType);
    const auto r = cabImageRect(cabType);
    return { r.getX() * t.scale + t.offsetX, r.getY() * t.scale + t.offsetY, r.getWidth() * t.scale,
             r.getHeight() * t.scale };
}

juce::Rectangle<float> cabHitArea(bool dual, int cab, int cabType) { return grown(cabRect(dual, cab, cabType), 6.0f); }

juce::Rectangle<float> cabLabelArea(int cab) { return { cab == 0 ? 122.0f : 510.0f, 406.0f, 184.0f, 22.0f }; }

float cabZoom(const CabTransform& t) { return t.scale / singleScale; }

juce::Point<float> micAnchor(Drawing d, int mic)
{
    // The enum value is the row index, so reordering Drawing means reordering anchors as well.
    const auto& a = anchors[int(d)][mic > 0 ? 1 : 0];
    return { a[0], a[1] };
}

float spriteTipX(int voice, int mic) { return tipX[mic > 0 ? 1 : 0][juce::jlimit(0, 8, voice)]; }

float posPixelsPerUnit(Drawing d) { return isBass(d) ? 52.0f : 100.0f; }

juce::Point<float> micPoint(const MicScene& s, int mic)
{
    const auto a = micAnchor(s.drawing, mic);
    const float k = posPixelsPerUnit(s.drawing);
    // Pos moves the mics outward in opposite directions: with cab4x12 and both at 0.5, mic 0 goes
    // from 251 to 201 and mic 1 from 537 to 587, before the transform.
    const float x = mic == 0 ? a.x - s.pos[0] * k : a.x + s.pos[1] * k;
    return s.transform.apply({ x, a.y });
}

juce::Point<float> micBodyPoint(const MicScene& s, int mic)
{
    // g(d) = d (1.35 - 0.35 d): the mic backs away quickly at first, then more slowly.
    const float d = juce::jlimit(0.0f, 1.0f, s.shownDist[size_t(mic)]);
    // At d = 0.5 this gives 0.5875, so with a guitar cab at zoom 1 the body sits about 15 px right
    // of the capsule point and 56 px below it; at d = 1 it is the full 26 and 96.
    const float g = d * (1.35f - 0.35f * d);
    const float kb = isBass(s.drawing) ? 0.85f : 1.0f;
    const float z = cabZoom(s.transform);
    return micPoint(s, mic) + juce::Point<float>(26.0f, 96.0f) * (kb * g * z);
}

float micSpriteScale(const MicScene& s, int mic)
{
    float base = 0.32f;
    switch (s.drawing)
    {
    case Drawing::bass4x10:
        base = 0.30f;
        break;
    case Drawing::bass8x10:
        base = 0.24f;
        break;
    case Drawing::cab4x12:
        base = 0.32f;
        break;
    case Drawing::cab2x12:
        base = 0.30f;
        break;
    case Drawing::cab1x12:
        base = 0.27f;
        break;
    }
    // The sprite shrinks as the mic backs away, down to three quarters at full distance: 0.32
    // becomes 0.24 for cab4x12 at zoom 1.
    return base * cabZoom(s.transform) * (1.0f - 0.25f * s.shownDist[size_t(mic)]);
}

int hitMic(const MicScene& s, juce::Point<float> p, float bodyRadius, float capsuleRadius, const SpriteAlpha* sprite)
{
    const float z = cabZoom(s.transform);
    // Counting down tests the second mic first, which is what lets it win an overlap.
    for (int mic = 1; mic >= 0; --mic)
    {
        if (mic == 1 && !s.mic2Grabbable)
            continue;
        const auto body = micBodyPoint(s, mic);
        // The two circles are tried before the sprite, so a mic can still be hit when no sprite
        // test is given.
        if (p.getDistanceFrom(body) < bodyRadius * z || p.getDistanceFrom(micPoint(s, mic)) < capsuleRadius * z)
            return mic;
        const float k = micSpriteScale(s, mic);
        // Calling an empty std::function would throw, and k is a divisor below.
        if (sprite == nullptr || !*sprite || k <= 0.0f)
            continue;
        const int voice = s.voice[size_t(mic)];
        // Undoes the sprite's placement, in which the capsule tip lies on the body point. For
        // voice 0 of mic 0 at k = 0.32, a point 16 px right of the body is column 368 + 50 = 418.
        const int column = int(spriteTipX(voice, mic) + (p.x - body.x) / k);
        const int row = int(spriteTipY + (p.y - body.y) / k);
        if ((*sprite)(voice, mic, column, row) < 0)
            continue;
        // Nine samples 4 image px apart let a near miss on a thin part still count. A sample past
        // the image edge reads -1 and simply fails the test.
        for (int j : { -4, 0, 4 })
            for (int i : { -4, 0, 4 })
                if ((*sprite)(voice, mic, column + i, row + j) > 200)
                    return mic;
    }
    return -1;
}

int hitCab(bool dual, const std::array<int, 2>& cabTypes, juce::Point<float> p)
{
    if (!dual)
        return -1;
    for (int cab = 0; cab < 2; ++cab)
        if (inside(cabHitArea(true, cab, cabTypes[size_t(cab)]), p) || inside(cabLabelArea(cab), p))
            return cab;
    return -1;
}

juce::Point<float> distMarkerPoint(int mic, float fraction)
{
    return { 126.0f + 362.0f * juce::jlimit(0.0f, 1.0f, fraction), mic == 0 ? 560.0f : 586.0f };
}

// Inverse of distMarkerPoint's x: x 307 gives 0.5, and points beyond the scale's ends stick to 0
// or 1.
float distFractionAt(float x) { return juce::jlimit(0.0f, 1.0f, (x - 126.0f) / 362.0f); }

int hitDistMarker(int leftView, const std::array<float, 2>& fractions, juce::Point<float> p)
{
    if (leftView != 0 || !(p.x >= 34 && p.x < 510 && p.y >= 486 && p.y < 698))
        return -1;
    // The marker rows are 26 px apart but the radius is 18, so markers at similar distances
    // overlap; the second mic's is then taken.
    for (int mic = 1; mic >= 0; --mic)
        if (p.getDistanceFrom(distMarkerPoint(mic, fractions[size_t(mic)])) < 18.0f)
            return mic;
    return -1;
}

float eqGraphX(int mic, float hz)
{
    // Logarithmic axis: 1000 is the ratio of 20 kHz to 20 Hz, so about 632 Hz lands halfway, at x
    // 215 for mic 0. The floor of 1 Hz keeps the logarithm finite.
    return 44.0f + 376.0f * float(mic) + 342.0f * std::log(juce::jmax(hz, 1.0f) / 20.0f) / std::log(1000.0f);
}

float eqGraphY(float db) { return 561.0f - 3.0f * juce::jlimit(-15.0f, 15.0f, db); }

float eqFrequencyAt(int mic, float startHz, float dx)
{
    const float x0 = 44.0f + 376.0f * float(mic);
    // Equal pixel moves multiply the frequency by equal factors: 114 px, a third of the axis, is
    // times 10. The result is not limited to the axis range.
    return 20.0f * std::pow(1000.0f, (eqGraphX(mic, startHz) - x0 + dx) / 342.0f);
}

EqHandleRef hitEqHandle(int leftView, const EqHandlePoints& handles, juce::Point<float> p, bool touch)
{
    EqHandleRef best;
    // The grab radius doubles as the first distance to beat, so a handle on or beyond it never
    // matches, and on a tie the earlier band stays.
    float bestDistance = touch ? 22.0f : 12.0f;
    if (leftView != 1)
        return best;
    for (int mic = 0; mic < 2; ++mic)
    {
        const float left = mic == 0 ? 34.0f : 410.0f;
        if (!(p.x >= left && p.x < left + 362.0f && p.y >= 486.0f && p.y < 700.0f))
            continue;
        for (int band = 0; band < 5; ++band)
            if (const auto& h = handles[size_t(mic)][size_t(band)])
            {
                const float d = p.getDistanceFrom(*h);
                if (d < bestDistance)
                {
                    best = { mic, band };
                    bestDistance = d;
                }
            }
    }
    return best;
}

juce::Rectangle<int> eqPanelArea(int mic)
{
    const float left = 30.0f + 376.0f * float(mic);
    const int x0 = int(std::floor(left)), x1 = int(std::ceil(left + 370.0f));
    return juce::Rectangle<int>(x0, 482, x1 - x0, 222).getIntersection({ 0, 0, 1280, 720 });
}

float snapToDistancePoint(float inches)
{
    float best = distanceSnaps[0];
    for (float s : distanceSnaps)
        if (std::abs(inches - s) < std::abs(inches - best))
            best = s; // strictly nearer only: of two equally near the smaller (earlier) stays
    return best;
}

float nextSnapPoint(float inches, int direction)
{
    if (direction < 0)
    {
        for (int i = int(std::size(distanceSnaps)) - 1; i >= 0; --i)
            if (distanceSnaps[i] < inches - 1e-4f)
                return distanceSnaps[i];
        return distanceSnaps[0];
    }
    for (float s : distanceSnaps)
        if (s > inches + 1e-4f)
            return s;
    return distanceSnaps[std::size(distanceSnaps) - 1];
}

float dragDistance(float inches, bool fine)
{
    const float a = juce::jlimit(0.0f, 12.0f, inches);
    return fine ? std::round(a * 10.0f) / 10.0f : snapToDistancePoint(a);
}

float draggedPos(float startPos, float dx, int mic, Drawing d, float scale)
{
    const float outward = mic == 0 ? -dx : dx;
    // Divides by page pixels per unit of Pos: for a guitar cab at scale 0.6 that is 60, so moving
    // mic 0 left by 30 px adds 0.5.
    return juce::jlimit(0.0f, 1.0f, startPos + outward / (posPixelsPerUnit(d) * scale));
}

float draggedDistInches(float startInches, float dy, float zoom, bool fine)
{
    // Expects the distance at the start of the drag and the whole travel since. Fed with small
    // steps it would not move: 3 px from 1 in gives about 1.43, which snaps back to 1.
    return dragDistance(startInches + dy / (7.0f * zoom), fine);
}

} // namespace virn::ui::cabgeo
