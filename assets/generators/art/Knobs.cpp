// Knob bodies, pointers, shadows and the film strips of the amp faces.
#include "Pictures.h"

#include <cmath>

namespace art
{

namespace
{
Image canvas(int w, int h) { return Image(Image::ARGB, w, h, true); }

// Knurled edge: fine alternating light and dark ridges round a circle.
void knurl(Graphics& g, Point<float> c, float rOuter, float rInner, int ridges, float light)
{
    for (int i = 0; i < ridges; ++i)
    {
        const float a = juce::MathConstants<float>::twoPi * static_cast<float>(i) / static_cast<float>(ridges);
        // Light from the upper left: ridges facing it are brighter.
        const float facing = 0.5f + 0.5f * std::cos(a + juce::MathConstants<float>::pi * 0.75f);
        g.setColour(juce::Colours::white.withAlpha(light * (0.15f + 0.6f * facing)));
        const Point<float> d(std::sin(a), -std::cos(a));
        g.drawLine({ c + d * rInner, c + d * rOuter }, 1.2f);
        const float b = a + juce::MathConstants<float>::pi / static_cast<float>(ridges);
        const Point<float> e(std::sin(b), -std::cos(b));
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.drawLine({ c + e * rInner, c + e * rOuter }, 1.0f);
    }
}

// A round knob seen from the front: skirt, knurled side, cap with radial brushing.
void roundKnob(Graphics& g, Point<float> c, float skirt, float cap, Colour tone, bool knurled, bool gloss,
               std::uint32_t seed)
{
    juce::ColourGradient side(tone.brighter(0.5f), c.translated(-skirt, -skirt), tone.darker(1.2f),
                              c.translated(skirt, skirt), false);
    g.setGradientFill(side);
    g.fillEllipse(c.x - skirt, c.y - skirt, 2 * skirt, 2 * skirt);
    if (knurled)
        knurl(g, c, skirt - 1, cap + (skirt - cap) * 0.25f, 120, 0.5f);
    g.setColour(Colour(0xff050505));
    g.drawEllipse(c.x - skirt, c.y - skirt, 2 * skirt, 2 * skirt, 2.0f);
    // Cap: brushed, with a bevel.
    const int size = static_cast<int>(std::ceil(2 * cap)) + 2;
    juce::Path capPath;
    capPath.addEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    fillTextured(
        g, capPath, radialBrushed(size, tone.brighter(0.15f), 0.35f, seed),
        juce::AffineTransform::translation(c.x - static_cast<float>(size) / 2, c.y - static_cast<float>(size) / 2));
    juce::ColourGradient bevel(Colour(0x50ffffff), c.translated(-cap, -cap), Colour(0x60000000), c.translated(cap, cap),
                               false);
    g.setGradientFill(bevel);
    g.drawEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap, std::max(2.0f, cap * 0.05f));
    if (gloss)
    {
        juce::ColourGradient hl(Colour(0x90ffffff), c.translated(0, -cap), Colour(0x00ffffff), c, false);
        g.setGradientFill(hl);
        g.fillEllipse(c.x - cap * 0.75f, c.y - cap * 0.95f, cap * 1.5f, cap * 0.9f);
    }
}

void pointerLine(Graphics& g, Point<float> from, Point<float> to, float width, Colour colour)
{
    g.setColour(Colour(0x90000000));
    g.drawLine({ from.translated(1.5f, 2), to.translated(1.5f, 2) }, width + 2);
    g.setColour(colour);
    g.drawLine({ from, to }, width);
}
} // namespace

// Black knob: seen from above at an angle; its top face is an ellipse centred 84 px above the
// picture centre and squashed vertically to 0.793, which is where the rotated pointer lands.
Image paintBlackKnobBase()
{
    auto img = canvas(512, 512);
    Graphics g(img);
    const float rt = 190, top = 172, bottom = 300;
    juce::Path side;
    side.addEllipse(256 - rt, bottom - rt * 0.793f, 2 * rt, 2 * rt * 0.793f);
    side.addRectangle(256 - rt, top, 2 * rt, bottom - top);
    juce::ColourGradient sideShade(Colour(0xff3a3a3e), { 256 - rt, 0 }, Colour(0xff070708), { 256 + rt, 0 }, false);
    sideShade.addColour(0.25, Colour(0xff1c1c1f));
    g.setGradientFill(sideShade);
    g.fillPath(side);
    juce::Path face;
    face.addEllipse(256 - rt, top - rt * 0.793f, 2 * rt, 2 * rt * 0.793f);
    fillTextured(g, face, radialBrushed(2 * static_cast<int>(rt), Colour(0xff232326), 0.5f, 401),
                 juce::AffineTransform::scale(1.0f, 0.793f).translated(256 - rt, top - rt * 0.793f));
    juce::ColourGradient light(Colour(0x40ffffff), { 256, top - rt * 0.8f }, Colour(0x30000000),
                               { 256, top + rt * 0.8f }, false);
    g.setGradientFill(light);
    g.fillPath(face);
    g.setColour(Colour(0x60ffffff));
    g.strokePath(face, juce::PathStrokeType(2.0f));
    return img;
}

Image paintBlackKnobPointer()
{
    auto img = canvas(512, 512);
    Graphics g(img);
    // Drawn round (256, 256) before the squash: from near the centre to the face's rim.
    pointerLine(g, { 256, 226 }, { 256, 80 }, 14, Colour(0xfff2f2f0));
    return img;
}

Image paintBlackKnobShadow()
{
    auto img = canvas(512, 512);
    Graphics g(img);
    softShadow(g, { 256 - 205, 130, 410, 330 }, 30, 0.75f);
    return img;
}

// Cyc knob: a skirted knob whose cap is centred 51 px below the picture centre, the pointer's pivot.
Image paintCycKnobBase()
{
    auto img = canvas(640, 640);
    Graphics g(img);
    roundKnob(g, { 320, 345 }, 225, 0, Colour(0xff1b1c20), true, false, 501);
    roundKnob(g, { 320, 371 }, 150, 140, Colour(0xff2c2d33), false, true, 502);
    return img;
}

Image paintCycKnobPointer()
{
    auto img = canvas(640, 640);
    Graphics g(img);
    pointerLine(g, { 320, 330 }, { 320, 236 }, 12, Colour(0xffffffff));
    return img;
}

Image paintCycKnobShadow()
{
    auto img = canvas(640, 640);
    Graphics g(img);
    softShadow(g, { 100, 140, 440, 440 }, 36, 0.7f);
    return img;
}

// Layered knob, one view: the skirt widens and the body shifts a little as the view turns.
Image paintLayeredBase(int size, int view, int finish, std::uint32_t seed)
{
    auto img = canvas(size, size);
    Graphics g(img);
    const float s = static_cast<float>(size) / 564.0f;
    const float caps[5] = { 159.82f, 161.47f, 162.72f, 163.54f, 163.92f };
    const float skirts[5] = { 204.81f, 207.64f, 210.37f, 212.59f, 214.52f };
    const Point<float> pivot(282.0f * s, 282.77f * s);
    const float skirt = skirts[view] * s, cap = caps[view] * s;
    const float lean = static_cast<float>(view - 2) * 4.0f * s;
    softShadow(g, { pivot.x - skirt + lean, pivot.y - skirt + 12 * s, 2 * skirt, 2 * skirt }, 14 * s, 0.6f);
    const Colour tone = finish == 1 ? Colour(0xff1a1a1e) : finish == 2 ? Colour(0xff44464d) : Colour(0xff26272c);
    roundKnob(g, pivot.translated(lean, 6 * s), skirt, 0, tone.darker(0.3f), finish == 2, false, seed);
    roundKnob(g, pivot, cap, cap, tone, false, finish == 1, seed + 1);
    return img;
}

Image paintLayeredPointer(int size, int finish)
{
    auto img = canvas(size, size);
    Graphics g(img);
    const float s = static_cast<float>(size) / 564.0f;
    const Point<float> pivot(282.0f * s, 282.77f * s);
    pointerLine(g, pivot.translated(0, -40 * s), pivot.translated(0, -150 * s), std::max(1.5f, 13 * s),
                finish == 2 ? Colour(0xffffae42) : Colour(0xfff4f4f2));
    return img;
}

Image paintDavodoBase(int variant)
{
    const Colour tones[4] = { Colour(0xff26272c), Colour(0xff3a2418), Colour(0xff18283a), Colour(0xff2a3a1c) };
    auto img = canvas(85, 85);
    Graphics g(img);
    const float s = 85.0f / 564.0f;
    const Point<float> pivot(282.0f * s, 282.77f * s);
    g.setColour(Colour(0xff0c0c0e)); // the mount ring the knob sits on
    g.fillEllipse(pivot.x - 40, pivot.y - 40, 80, 80);
    roundKnob(g, pivot, 210.37f * s, 0, tones[variant], true, false, 601 + static_cast<std::uint32_t>(variant));
    roundKnob(g, pivot, 162.72f * s, 162.72f * s, tones[variant].brighter(0.2f), false, true, 611);
    return img;
}

// Film strips: 64 frames stacked vertically, the pointer turning through the knob's travel.
Image paintFilmStrip(int frame, bool white, float centreX, float centreY)
{
    const int frames = 64;
    auto img = canvas(frame, frame * frames);
    Graphics g(img);
    const float k = static_cast<float>(frame) / (white ? 86.0f : 114.0f);
    for (int i = 0; i < frames; ++i)
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(0, i * frame, frame, frame);
        g.addTransform(juce::AffineTransform::translation(0, static_cast<float>(i * frame)));
        const Point<float> c(centreX * k, centreY * k);
        const float angle = 3.7176f + (8.8488f - 3.7176f) * static_cast<float>(i) / 63.0f;
        const float r = (white ? 30.0f : 40.0f) * k;
        softShadow(g, { c.x - r, c.y - r + 4 * k, 2 * r, 2 * r }, 6 * k, 0.7f);
        if (white)
        {
            // Cream chicken-head-less skirted knob with a black pointer.
            roundKnob(g, c, r, 0, Colour(0xffd8d4c8), true, false, 701);
            roundKnob(g, c, r * 0.7f, r * 0.7f, Colour(0xffeae6da), false, true, 702);
        }
        else
        {
            // Jewelled chrome knob of the DAZU face.
            roundKnob(g, c, r, 0, Colour(0xff8a8e96), true, false, 711);
            roundKnob(g, c, r * 0.72f, r * 0.72f, Colour(0xffb8bcc4), false, true, 712);
        }
        const Point<float> d(std::sin(angle), -std::cos(angle));
        pointerLine(g, c + d * (r * 0.2f), c + d * (r * 0.92f), 3.2f * k,
                    white ? Colour(0xff141414) : Colour(0xffffae42));
    }
    return img;
}

} // namespace art
