/*
 * Draws a rotary slider as a turned photo cut-out with a shadow. drawRotarySlider takes the
 * cut-out, scale and pivot position from the slider's knobStyle, gets the rotation from knobAngle,
 * renders the knob into a temporary image and paints that image twice, first as a shadow and then
 * as itself.
 */
#include "ui/pages/prefx/SingKnobLnF.h"

#include "ui/look/KnobStyle.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// Centres and the top-left of each cut-out's box, in photo pixels.
struct CutOut
{
    float cx, cy, left, top;
};
constexpr CutOut cutOuts[7] = {
    { 408.4f, 465.0f, 296, 354 },       { 860.0f, 557.0f, 712, 408 },    { 1319.2f, 464.8f, 1208, 352 },
    { 872.52f, 1264.54f, 718, 1108 },   { 462.4f, 1586.66f, 392, 1516 }, { 867.46f, 1578.54f, 800, 1512 },
    { 1244.58f, 1577.34f, 1178, 1510 },
};
constexpr int circuitKnob = 3;
// GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED as printed round the CIRCUIT knob.
constexpr float circuitDegrees[6] = { -93.2f, -57.5f, -21.3f, 18.6f, 56.4f, 93.2f };
} // namespace

// juce::Image is a reference-counted handle, so this copy shares the pixels with the caller's
// images.
SingKnobLnF::SingKnobLnF(const std::array<juce::Image, 7>& cut) : images(cut) {}

SingKnobLnF::~SingKnobLnF() = default;

float SingKnobLnF::knobAngle(int which, double value, float position, float startAngle, float endAngle)
{
    if (which == circuitKnob)
    {
        // Rounded and then clamped, so the index stays inside circuitDegrees: 2.4 gives index 2
        // and -21.3 degrees, 7 gives index 5.
        const int index = juce::jlimit(0, 5, int(std::lround(value)));
        return juce::degreesToRadians(circuitDegrees[index]);
    }
    return startAngle + position * (endAngle - startAngle);
}

void SingKnobLnF::drawRotarySlider(juce::Graphics& g, int, int, int, int, float position, float startAngle,
                                   float endAngle, juce::Slider& slider)
{
    const auto style = knobStyle(slider);
    const int which = style.singularityKnob.value_or(0);
    if (which < 0 || which > 6 || !images[size_t(which)].isValid())
        return;
    const auto& image = images[size_t(which)];
    const float s = float(style.singularityScale.value_or(1.0));
    // The pivot measured from the cut-out's own corner; for cut-out 0 that is 408.4 - 296 = 112.4
    // across and 465 - 354 = 111 down.
    const float px = cutOuts[which].cx - cutOuts[which].left, py = cutOuts[which].cy - cutOuts[which].top;
    const float angle = knobAngle(which, slider.getValue(), position, startAngle, endAngle);

    // Margin for the shadow's blur and offset, since the blur is cut off at the buffer's edge. At
    // scale 1 it is 19 + 2 = 21 pixels a side, at 0.5 it is 10 + 2 = 12.
    const int pad = int(std::ceil(11.0f * s + 8.0f * s)) + 2;
    juce::Image buffer(juce::Image::ARGB, std::max(1, int(std::ceil(float(image.getWidth()) * s)) + 2 * pad),
                       std::max(1, int(std::ceil(float(image.getHeight()) * s)) + 2 * pad), true);
    const float ox = float(pad) + px * s, oy = float(pad) + py * s;
    {
        juce::Graphics bg(buffer);
        bg.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        bg.drawImageTransformed(image, juce::AffineTransform::translation(-px, -py).rotated(angle).scaled(s).translated(
                                           float(pad) + px * s, float(pad) + py * s));
    }
    juce::Graphics::ScopedSaveState state(g);
    const auto offset = style.centre.value_or(juce::Point<double>());
    const float cOffX = float(offset.x), cOffY = float(offset.y);
    // Moves the origin so that the pivot, at (ox, oy) in the buffer, lands on the style's centre
    // to the nearest pixel.
    g.setOrigin({ int(std::lround(cOffX - ox)), int(std::lround(cOffY - oy)) });
    juce::DropShadow(juce::Colours::black.withAlpha(juce::uint8(0x66)), std::max(1, int(std::lround(11.0f * s))),
                     { int(std::lround(8.0f * s)), int(std::lround(8.0f * s)) })
        .drawForImage(g, buffer);
    // The shadow leaves its translucent colour set, and images are drawn with the current opacity;
    // without this the knob would be see-through.
    g.setOpacity(1.0f);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImageAt(buffer, 0, 0);
}

} // namespace virn::ui
