#include "ui/pages/prefx/BoardKnobs.h"

#include "ui/look/KnobImages.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

namespace
{
double number(const juce::Component& c, const char* name, double fallback)
{
    return double(c.getProperties().getWithDefault(name, fallback));
}
} // namespace

int spriteKnobViewpoint(float knobX, float faceCentreX, float faceHalfWidth)
{
    if (faceHalfWidth <= 1.0f)
        return 0;
    return std::clamp(int(std::lround(-2.4f * (knobX - faceCentreX) / faceHalfWidth)), -2, 2);
}

void makeSpriteKnob(juce::Slider& knob, float knobX, float faceCentreX, float faceHalfWidth, float capRadius)
{
    const int pov = spriteKnobViewpoint(knobX, faceCentreX, faceHalfWidth);
    auto& props = knob.getProperties();
    props.set("knurl", true);
    props.set("sprite", true);
    props.set("knobPov", pov);
    props.set("ringPad", 6.0);
    if (capRadius > 0.0f)
        props.set("capR", double(capRadius));
    for (const char* gone : { "ringR", "ringOffX", "ringOffY", "barrelR" })
        props.remove(gone);

    const float f = getKnobCapScale(knob, knobLayerGeometry[pov + 2]);
    if (f <= 0.0f)
        return;
    const juce::Point<float> c(float(knob.getX() + number(knob, "cOffX", 0.0)),
                               float(knob.getY() + number(knob, "cOffY", 0.0)));
    const int left = int(std::floor(c.x - 282.0f * f)), top = int(std::floor(c.y - 282.77f * f));
    const int right = int(std::ceil(c.x + 282.0f * f)), bottom = int(std::ceil(c.y + 281.23f * f));
    knob.setBounds(left, top, std::max(1, right - left), std::max(1, bottom - top));
    props.set("cOffX", double(c.x - float(left)));
    props.set("cOffY", double(c.y - float(top)));
}

void makeDavodoMountKnob(juce::Slider& knob)
{
    auto& props = knob.getProperties();
    props.set("ringPad", 2.75);
    props.set("ringTh", 1.3);
    props.set("glowScale", 0.12);
    props.set("knobPov", 0);
    props.set("davodoMount", true);
    knob.setOpaque(false);

    const juce::Point<float> c(float(knob.getX() + number(knob, "cOffX", 0.0)),
                               float(knob.getY() + number(knob, "cOffY", 0.0)));
    const float skirt = float(number(knob, "skirt", 0.0)), pad = float(number(knob, "ringPad", 6.0));
    const float th =
        props.contains("ringTh") ? float(number(knob, "ringTh", 0.0)) : std::clamp(0.1f * skirt, 2.0f, 3.2f);
    const float glow = float(number(knob, "glowScale", 1.0));
    const float reach = th * (glow * 1.4f + 1.0f) * 0.5f + skirt + pad + 2.0f;
    const int x0 = int(std::floor(c.x - reach)), y0 = int(std::floor(c.y - reach));
    const int x1 = std::max(x0 + 1, int(std::ceil(c.x + reach))), y1 = std::max(y0 + 1, int(std::ceil(c.y + reach)));
    const juce::Rectangle<int> ring(x0, y0, x1 - x0, y1 - y0);
    const auto bounds = knob.getWidth() > 0 && knob.getHeight() > 0 ? knob.getBounds().getUnion(ring) : ring;
    knob.setBounds(bounds);
    props.set("cOffX", double(c.x - float(bounds.getX())));
    props.set("cOffY", double(c.y - float(bounds.getY())));
}

} // namespace virn::ui
