/*
 * Lets the look and feel draw the background, then strokes an arc and fills a triangle at the
 * arc's start, both sized from the button's width. A disabled button passes neither hover nor
 * press on to the background.
 */
#include "ui/widgets/UndoArrow.h"

namespace virn::ui
{

void UndoArrow::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const bool enabled = isEnabled();
    const auto fill = findColour(juce::TextButton::buttonColourId);
    getLookAndFeel().drawButtonBackground(g, *this, fill, enabled && highlighted, enabled && down);

    const float w = float(getWidth()), h = float(getHeight());
    const float ix = 0.28f * w, iy = 0.26f * h;
    const float iw = juce::jmax(0.0f, w - 2.0f * ix), ih = juce::jmax(0.0f, h - 2.0f * iy);
    const float r = 0.42f * iw;
    const float cx = ix + 0.5f * iw, cy = iy + 0.5f * ih + 0.12f * ih;
    // -189 to +27 degrees clockwise from twelve o'clock; redo is the mirror image.
    const float a0 = isRedo ? 3.2986722f : -3.2986722f, a1 = isRedo ? -0.4712389f : 0.4712389f;
    juce::Path arc;
    arc.addCentredArc(cx, cy, r, r, 0.0f, a0, a1, true);
    const float alpha = !enabled ? 0.3f : highlighted ? 1.0f : 0.9f;
    const auto base = findColour(juce::TextButton::textColourOffId);
    // Scales the colour's own alpha instead of replacing it: 200 at 0.3 becomes 60.
    const auto colour = base.withAlpha(juce::uint8(juce::jmin(255, juce::roundToInt(float(base.getAlpha()) * alpha))));
    g.setColour(colour);
    g.strokePath(arc, juce::PathStrokeType(1.9f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto p = arc.getPointAlongPath(0.0f);
    // The sign of a mirrors the head left to right for redo, while l stays positive and keeps the
    // heights the same.
    const float l = 0.62f * r, a = isRedo ? l : -l;
    juce::Path head;
    head.addTriangle(p.x - 0.9f * a, p.y - 0.15f * l, p.x + 0.55f * a, p.y - 0.95f * l, p.x + 0.45f * a,
                     p.y + 0.7f * l);
    g.fillPath(head);
}

} // namespace virn::ui
