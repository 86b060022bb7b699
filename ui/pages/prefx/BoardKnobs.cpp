/*
 * Gives a board knob one of two looks and fits its component bounds to what that look draws. Both
 * functions copy the knob's style, change it and store it, then work out the knob's centre in
 * parent coordinates, set new bounds and store the style again with the centre re-expressed from
 * the new top-left corner. That last step keeps the knob at the same place on the board although
 * its component has moved and changed size.
 */
#include "ui/pages/prefx/BoardKnobs.h"

#include "ui/look/KnobImages.h"
#include "ui/look/KnobStyle.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

// The sign is flipped, so a knob left of centre gets a positive row: at the left edge 2.4 rounds
// to 2, at the centre the result is 0, at the right edge -2. A half width of 1 or less counts as
// head-on and avoids a division by zero.
int spriteKnobViewpoint(float knobX, float faceCentreX, float faceHalfWidth)
{
    if (faceHalfWidth <= 1.0f)
        return 0;
    return std::clamp(int(std::lround(-2.4f * (knobX - faceCentreX) / faceHalfWidth)), -2, 2);
}

void makeSpriteKnob(juce::Slider& knob, float knobX, float faceCentreX, float faceHalfWidth, float capRadius)
{
    const int pov = spriteKnobViewpoint(knobX, faceCentreX, faceHalfWidth);
    auto style = knobStyle(knob);
    style.knurl = true;
    style.sprite = true;
    style.view = pov;
    style.ringPad = 6.0;
    if (capRadius > 0.0f)
        style.capRadius = double(capRadius);
    style.ringRadius.reset();
    style.ringCentre.reset();
    // Stored before the scale is requested, because getKnobCapScale is handed the knob and not
    // this local copy.
    setKnobStyle(knob, style);

    // Adding 2 turns the viewpoint -2..2 into the table index 0..4.
    const float f = getKnobCapScale(knob, knobLayerGeometry[pov + 2]);
    // Without a usable scale the new style stays, but the bounds and centre are left alone.
    if (f <= 0.0f)
        return;
    const auto offset = style.centre.value_or(juce::Point<double>());
    const juce::Point<float> c(float(knob.getX() + offset.x), float(knob.getY() + offset.y));
    // Edges round outwards so the scaled picture isn't cut. With f = 0.1 and c = (100, 100) the
    // box runs from 71 to 129 both ways, and the stored centre becomes (29, 29).
    const int left = int(std::floor(c.x - 282.0f * f)), top = int(std::floor(c.y - 282.77f * f));
    const int right = int(std::ceil(c.x + 282.0f * f)), bottom = int(std::ceil(c.y + 281.23f * f));
    knob.setBounds(left, top, std::max(1, right - left), std::max(1, bottom - top));
    style.centre = juce::Point<double>(double(c.x - float(left)), double(c.y - float(top)));
    setKnobStyle(knob, style);
}

void makeDavodoMountKnob(juce::Slider& knob)
{
    auto style = knobStyle(knob);
    style.ringPad = 2.75;
    style.ringThickness = 1.3;
    style.glowScale = 0.12;
    style.view = 0;
    style.davodoMount = true;
    setKnobStyle(knob, style);
    knob.setOpaque(false);

    const auto offset = style.centre.value_or(juce::Point<double>());
    const juce::Point<float> c(float(knob.getX() + offset.x), float(knob.getY() + offset.y));
    const float skirt = float(style.skirt.value_or(0.0)), pad = float(*style.ringPad);
    const float th = float(*style.ringThickness);
    const float glow = float(*style.glowScale);
    // Half the ring's thickness widened by its glow, then skirt, pad and 2 px of slack. The fixed
    // values give about 0.76 + 2.75 + 2 = 5.51 px beyond the skirt.
    const float reach = th * (glow * 1.4f + 1.0f) * 0.5f + skirt + pad + 2.0f;
    const int x0 = int(std::floor(c.x - reach)), y0 = int(std::floor(c.y - reach));
    const int x1 = std::max(x0 + 1, int(std::ceil(c.x + reach))), y1 = std::max(y0 + 1, int(std::ceil(c.y + reach)));
    const juce::Rectangle<int> ring(x0, y0, x1 - x0, y1 - y0);
    // A knob that already has a size keeps all of its area and only grows; one with no size takes
    // the ring's box alone.
    const auto bounds = knob.getWidth() > 0 && knob.getHeight() > 0 ? knob.getBounds().getUnion(ring) : ring;
    knob.setBounds(bounds);
    style.centre = juce::Point<double>(double(c.x - float(bounds.getX())), double(c.y - float(bounds.getY())));
    setKnobStyle(knob, style);
}

} // namespace virn::ui
