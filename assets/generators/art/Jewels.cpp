// Pilot jewels and the BRIGHT switch pictures of the amp faces.
#include "Pictures.h"

#include <cmath>

namespace art
{

namespace
{

// Shared by the jewels and the ring round the switch, so changing a colour here changes both.
Colour jewelColour(JewelKind kind)
{
    switch (kind)
    {
    case JewelKind::nebula:
        return Colour(0xffa678ff);
    case JewelKind::vega:
        return Colour(0xffff2a1e);
    case JewelKind::betelgeuse:
        return Colour(0xffff5a1c);
    case JewelKind::capture:
        return Colour(0xffffae42);
    }
    // Reached only by a value outside the listed kinds, which then gets the same red as vega.
    return Colour(0xffff2a1e);
}

// The knurled chrome bezel the lens sits in.
void bezel(Graphics& g, Point<float> c, float outer, float inner)
{
    softShadow(g, { c.x - outer, c.y - outer + 1.2f, 2 * outer, 2 * outer }, 2.5f, 0.8f);
    g.setGradientFill(chromeGradient({ c.x - outer, c.y - outer, 2 * outer, 2 * outer }, true));
    g.fillEllipse(c.x - outer, c.y - outer, 2 * outer, 2 * outer);
    const int ridges = 36;
    for (int i = 0; i < ridges; ++i)
    {
        // 36 ridges put one dark line every 10 degrees, measured clockwise from the top.
        const float a = juce::MathConstants<float>::twoPi * static_cast<float>(i) / ridges;
        const Point<float> d(std::sin(a), -std::cos(a));
        g.setColour(Colour(0x66000000));
        g.drawLine({ c + d * (inner + 1.5f), c + d * (outer - 0.3f) }, 0.7f);
    }
    g.setColour(Colour(0xff17181b));
    g.drawEllipse(c.x - outer, c.y - outer, 2 * outer, 2 * outer, 0.8f);
    juce::ColourGradient lip(Colour(0xff2a2c30), c.translated(0, -inner), Colour(0xffdfe3e8), c.translated(0, inner),
                             false);
    // The lip is a full disc 1.2 pixels wider than inner. It covers the middle of the bezel, and
    // the lens drawn next hides all but a thin ring of it. Its dark top and bright bottom make the
    // lens look sunk in.
    g.setGradientFill(lip);
    g.fillEllipse(c.x - inner - 1.2f, c.y - inner - 1.2f, 2 * inner + 2.4f, 2 * inner + 2.4f);
}

// A cut-glass lens: facets round the centre, alternately catching and losing the light; lit, the
// lamp behind makes the middle burn towards white.
void lens(Graphics& g, Point<float> c, float r, Colour colour, bool lit)
{
    // Unlit glass divides each channel by 3.2 and then drops some saturation, so the hue still
    // shows but no longer looks powered.
    const Colour body = lit ? colour : colour.darker(2.2f).withSaturation(colour.getSaturation() * 0.7f);
    juce::ColourGradient base(lit ? colour.brighter(0.6f) : body.brighter(0.3f), c, body.darker(lit ? 0.5f : 0.6f),
                              c.translated(r, 0), true);
    g.setGradientFill(base);
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    const int facets = 12;
    for (int i = 0; i < facets; ++i)
    {
        const float a0 = juce::MathConstants<float>::twoPi * static_cast<float>(i) / facets;
        const float a1 = a0 + juce::MathConstants<float>::twoPi / facets;
        juce::Path facet;
        facet.startNewSubPath(c + Point<float>(std::sin(a0), -std::cos(a0)) * (r * 0.98f));
        facet.lineTo(c + Point<float>(std::sin(a1), -std::cos(a1)) * (r * 0.98f));
        // Each facet has its base near the rim and its point at 0.42 r, halfway between its two
        // angles. The gaps between neighbouring points show the base gradient and read as a second
        // set of facets.
        facet.lineTo(c + Point<float>(std::sin((a0 + a1) / 2), -std::cos((a0 + a1) / 2)) * (r * 0.42f));
        facet.closeSubPath();
        // Peaks at 1 for facets facing the upper left. The first facet is centred at 15 degrees,
        // so the cosine is that of 60 degrees: facing is 0.75 and its white alpha 0.215.
        const float facing = 0.5f + 0.5f * std::cos((a0 + a1) / 2 + juce::MathConstants<float>::pi * 0.25f);
        g.setColour(i % 2 == 0 ? Colour(0xffffffff).withAlpha(0.05f + 0.22f * facing)
                               : Colour(0xff000000).withAlpha(0.12f + 0.2f * (1 - facing)));
        g.fillPath(facet);
    }
    // The table facet in the middle.
    juce::Path table;
    for (int i = 0; i < 8; ++i)
    {
        // The start angle is about an eighth of pi, which turns the octagon so that a flat side,
        // not a corner, faces up. Its radius matches the inner points of the facets.
        const float a = juce::MathConstants<float>::twoPi * static_cast<float>(i) / 8 + 0.39f;
        const auto p = c + Point<float>(std::sin(a), -std::cos(a)) * (r * 0.42f);
        if (i == 0)
            table.startNewSubPath(p);
        else
            table.lineTo(p);
    }
    table.closeSubPath();
    g.setColour(lit ? colour.brighter(1.2f).withAlpha(0.9f) : body.brighter(0.25f));
    g.fillPath(table);
    if (lit)
        glow(g, c, r * 0.8f, Colour(0xfffff4e0), 0.75f);
    // The highlight and the rim come after the lamp's glow, so they stay crisp on a lit lens.
    g.setColour(Colour(0xc0ffffff));
    g.fillEllipse(c.x - r * 0.55f, c.y - r * 0.62f, r * 0.34f, r * 0.22f);
    g.setColour(Colour(0x80000000));
    g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, 0.8f);
}

} // namespace

Image paintJewel(JewelKind kind, bool lit, int k)
{
    const int size = 55 * k;
    // The image is cleared to transparent, since the corners round the jewel are never fully
    // painted.
    Image img(Image::ARGB, size, size, true);
    Graphics g(img);
    // From here on all drawing is in 1x pixels, so the same radii serve each scale.
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(k)));
    // The optical centre the jewel routine places on its anchor, in 1x pixels.
    const Point<float> c = k == 1 ? Point<float>(27.4f, 27.9f) : Point<float>(54.9f / 2, 55.7f / 2);
    if (lit)
        glow(g, c, 27, jewelColour(kind), 0.55f);
    // Drawn over the halo, so the light shows only outside the bezel. The lens takes the same 16.5
    // as the bezel's opening; change the two together, or the lip ring widens or disappears.
    bezel(g, c, 22.5f, 16.5f);
    lens(g, c, 16.5f, jewelColour(kind), lit);
    return img;
}

Image paintBrightSwitch(JewelKind face)
{
    Image img(Image::ARGB, 100, 100, true);
    Graphics g(img);
    const Point<float> pivot(50, 58);
    // A ring printed round the switch in the face's accent, a washer and the hex nut.
    g.setColour(jewelColour(face).withAlpha(0.55f));
    g.drawEllipse(pivot.x - 30, pivot.y - 30, 60, 60, 1.6f);
    softShadow(g, { pivot.x - 20, pivot.y - 18, 40, 40 }, 4, 0.7f);
    g.setGradientFill(chromeGradient({ pivot.x - 20, pivot.y - 20, 40, 40 }, true));
    g.fillEllipse(pivot.x - 20, pivot.y - 20, 40, 40);
    juce::Path nut;
    for (int i = 0; i < 6; ++i)
    {
        // Starting at 0 puts the nut's corners at the left and right.
        const float a = static_cast<float>(i) * juce::MathConstants<float>::pi / 3;
        const auto p = pivot + Point<float>(std::cos(a), std::sin(a)) * 14.0f;
        if (i == 0)
            nut.startNewSubPath(p);
        else
            nut.lineTo(p);
    }
    nut.closeSubPath();
    juce::ColourGradient steel(Colour(0xffeef0f3), pivot.translated(-10, -12), Colour(0xff50545b),
                               pivot.translated(10, 12), false);
    g.setGradientFill(steel);
    g.fillPath(nut);
    g.setColour(Colour(0xff25272b));
    g.strokePath(nut, juce::PathStrokeType(1.0f));
    // The bat handle, up (on), tapering from the pivot to a rounded bat.
    const Point<float> tip(44, 14);
    // A unit vector from pivot to tip, about (-0.14, -0.99) over a length of 44.4. With n at right
    // angles to it, the outline is built along the handle's own axes, so moving the tip turns the
    // whole bat.
    const auto d = (tip - pivot) / tip.getDistanceFrom(pivot);
    const Point<float> n(-d.y, d.x);
    juce::Path bat;
    bat.startNewSubPath(pivot + n * 4.0f);
    // The half-width grows from 4 at the pivot to 7 at a point 8 pixels short of the tip, where
    // two curves take over and meet at the tip.
    bat.lineTo(tip - d * 8.0f + n * 7.0f);
    bat.quadraticTo(tip + n * 7.0f, tip);
    bat.quadraticTo(tip - n * 7.0f, tip - d * 8.0f - n * 7.0f);
    bat.lineTo(pivot - n * 4.0f);
    bat.closeSubPath();
    g.setColour(Colour(0x70000000));
    g.fillPath(bat, juce::AffineTransform::translation(3, 4));
    // The rectangle given here is only a placeholder: both end points are replaced below so the
    // chrome bands run across the tilted handle, and just the colour stops are kept.
    juce::ColourGradient chrome = chromeGradient({ 0, 0, 1, 1 }, false);
    chrome.point1 = pivot + n * 7.0f;
    chrome.point2 = pivot - n * 7.0f;
    g.setGradientFill(chrome);
    g.fillPath(bat);
    g.setColour(Colour(0xff2a2c30));
    g.strokePath(bat, juce::PathStrokeType(0.8f));
    // Drawn last, this ball of radius 6 hides the handle's flat end, which is 8 pixels wide.
    g.setGradientFill(chromeGradient({ pivot.x - 6, pivot.y - 6, 12, 12 }, true));
    g.fillEllipse(pivot.x - 6, pivot.y - 6, 12, 12);
    return img;
}

} // namespace art
