/*
 * Builds the cabinet and panel parts of the pictures: textures are worked out pixel by pixel, and
 * drawing routines stack them under gradients, strokes and shadows. A covered part is made by
 * sizing a texture with devicePixels, filling its rounded outline through fillTexturedAt from the
 * rectangle's top-left corner, then laying translucent light and edge lines over it. Since each
 * layer covers or tints the one before, the order of calls inside a routine decides the look. No
 * state is kept here between calls, but the current colour or gradient of g may be left changed,
 * so callers should set their own before drawing.
 */
#include "FaceKit.h"

#include <cmath>

namespace art
{

namespace
{
// Rounds up and adds two spare pixels, so the texture is a little larger than the shape it fills:
// 100.5 design pixels at k = 2 give 201 + 2 = 203.
int devicePixels(float v, float k) { return static_cast<int>(std::ceil(v * k)) + 2; }

// One signed number drives both directions, on different scales. A v of 0.25 moves the colour a
// quarter of the way to white, while -0.25 divides its channels by 1.25, so dark values approach
// black without reaching it.
Colour shaded(Colour base, float v) { return v >= 0 ? base.interpolatedWith(Colour(0xffffffff), v) : base.darker(-v); }

// Fine pebbled covering: small bumps lit from the top left over a slow mottle, low contrast so
// it reads as texture rather than noise.
Image fineTolex(int w, int h, Colour base, std::uint32_t seed, float k)
{
    // The image is not cleared, which is fine only because the loops write every pixel.
    Image img(Image::RGB, w, h, false);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Noise is sampled in design pixels, so bumps keep their size on the page whatever k
            // is; a larger k only samples them more finely.
            const float fx = static_cast<float>(x) / k, fy = static_cast<float>(y) / k;
            const float bump = valueNoise(fx, fy, 1.6f, seed);
            // The difference between two samples of the same noise, 0.6 apart on both axes,
            // measures slope. Both must use the same seed and scale, or the relief turns into
            // unrelated grain.
            const float lit = valueNoise(fx - 0.6f, fy - 0.6f, 1.6f, seed) - bump;
            const float mottle = valueNoise(fx, fy, 40.0f, seed + 7) - 0.5f;
            bits.setPixelColour(x, y, shaded(base, 0.9f * lit + 0.12f * mottle + 0.08f * (bump - 0.5f)));
        }
    return img;
}

// A basket weave of two thread colours: threads run across and down in alternating blocks, each
// round in section (light along its middle), each thread a little different in tone.
Image weave(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed, float k)
{
    Image img(Image::RGB, w, h, false);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // Positions are counted in pitches, with k divided out first so that the weave has the
            // same size at each resolution.
            const float u = static_cast<float>(x) / k / pitch, v = static_cast<float>(y) / k / pitch;
            const int iu = static_cast<int>(std::floor(u)), iv = static_cast<int>(std::floor(v));
            // Integer division groups the cells in twos, giving a checkerboard of blocks two
            // pitches wide. For u = 2.5 and v = 0.75 the sum is 1 + 0, which is odd, so the thread
            // runs down.
            const bool across = ((iu / 2) + (iv / 2)) % 2 == 0;
            // Two threads per block: position across the thread and which thread it is.
            const float t = across ? v * 2 : u * 2;
            // Doubling the position makes a thread half a pitch wide. The whole part numbers the
            // thread and the fraction is the place across it: u = 2.6 gives t = 5.2, thread 5, f =
            // 0.2.
            const int thread = static_cast<int>(std::floor(t));
            const float f = t - static_cast<float>(thread);
            const float round = std::sin(f * juce::MathConstants<float>::pi);
            // The second key, 1 or 2, keeps an across thread and a down thread with the same
            // number from sharing a tone.
            const float tone = hash01(thread, across ? 1 : 2, seed) - 0.5f;
            const float along = valueNoise(across ? u * 3 : v * 3, static_cast<float>(thread), 1.0f, seed + 3) - 0.5f;
            auto c = a.interpolatedWith(b, juce::jlimit(0.0f, 1.0f, 0.5f + 0.5f * tone + 0.3f * along));
            // The sine is 0 at a thread's edges and 1 in its middle, so this term runs from -0.325
            // to 0.175. Subtracting 0.65, close to the sine's mean of 0.64, keeps the cloth's
            // overall brightness near that of its colours. The small offset separates the two
            // thread directions.
            bits.setPixelColour(x, y, shaded(c, 0.5f * (round - 0.65f) + (across ? 0.04f : -0.04f)));
        }
    return img;
}
} // namespace

Image twill(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed, float k)
{
    Image img(Image::RGB, w, h, false);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = static_cast<float>(x) / k, fy = static_cast<float>(y) / k;
            // Diagonal ribs of the weave; each rib is made of short thread floats along it.
            const float rib = (fx + fy) / pitch;
            // Points with equal fx + fy share a rib, so ribs climb from lower left to upper right.
            // With a pitch of 6, the point (10, 5) lies at 2.5: rib 2, halfway across.
            const int ribIndex = static_cast<int>(std::floor(rib));
            const float across = rib - static_cast<float>(ribIndex);
            // Odd ribs are shifted by half a float, like courses of brick, so the float ends do
            // not line up from rib to rib.
            const float along = (fx - fy) / (pitch * 1.6f) + (ribIndex % 2 == 0 ? 0.0f : 0.5f);
            // Below the diagonal, where fy exceeds fx, along can be negative. Using floor keeps
            // the fraction between 0 and 1 there: -0.25 gives float -1 at position 0.75, where a
            // plain cast would give -0.25.
            const float floatPos = along - std::floor(along);
            const float round = std::sin(across * juce::MathConstants<float>::pi)
                                * (0.75f + 0.25f * std::sin(floatPos * juce::MathConstants<float>::pi));
            const bool dark = ribIndex % 3 == 0;
            const float tone = hash01(ribIndex, static_cast<int>(std::floor(along)), seed) - 0.5f;
            const float mottle = valueNoise(fx, fy, 60.0f, seed + 5) - 0.5f;
            // Dark ribs take b unvaried; the others stay nearer to a, with a tone that changes
            // from one float to the next.
            auto c = dark ? b : a.interpolatedWith(b, 0.25f + 0.3f * tone);
            bits.setPixelColour(x, y, shaded(c, 0.45f * (round - 0.6f) + 0.15f * mottle));
        }
    return img;
}

void roomBackground(Graphics& g, Rectangle<float> area)
{
    g.setColour(Colour(0xff09090b));
    g.fillRect(area);
    // The second point lies to the side at the same height, so the glow is a circle whose radius
    // is 0.62 of the width, whatever the height. Its outer colour is the wall colour at zero
    // alpha, so the light fades out without a visible edge.
    juce::ColourGradient light(Colour(0xff1c1c21), area.getCentreX(), area.getY() + area.getHeight() * 0.35f,
                               Colour(0x0009090b), area.getCentreX() + area.getWidth() * 0.62f,
                               area.getY() + area.getHeight() * 0.35f, true);
    g.setGradientFill(light);
    g.fillRect(area);
}

void tolexBox(Graphics& g, Rectangle<float> r, float corner, Colour tone, std::uint32_t seed, float k)
{
    boxShadow(g, r, corner, 22, 0.95f);
    juce::Path body;
    body.addRoundedRectangle(r, corner);
    fillTexturedAt(g, body, fineTolex(devicePixels(r.getWidth(), k), devicePixels(r.getHeight(), k), tone, seed, k),
                   r.getTopLeft(), k);
    juce::ColourGradient light(Colour(0x26ffffff), 0, r.getY(), Colour(0x66000000), 0, r.getBottom(), false);
    // The clear stop splits the overlay: white fades out over the top 30 percent, then black
    // builds up to the bottom edge.
    light.addColour(0.3, Colour(0x00ffffff));
    g.setGradientFill(light);
    g.fillPath(body);
    // The covering wraps round the edges: a light rim on top, a dark one below.
    g.setColour(Colour(0x38ffffff));
    // The corner shrinks by the same 1.5 as the rectangle, which keeps this rim parallel to the
    // outline. The dark stroke after it is centred on the edge of r itself.
    g.drawRoundedRectangle(r.reduced(1.5f), corner - 1.5f, 1.4f);
    g.setColour(Colour(0xe0000000));
    g.drawRoundedRectangle(r, corner, 1.6f);
}

void clothPanel(Graphics& g, Rectangle<float> r, float corner, Colour a, Colour b, float pitch, std::uint32_t seed,
                float k)
{
    juce::Path cloth;
    cloth.addRoundedRectangle(r, corner);
    fillTexturedAt(g, cloth, weave(devicePixels(r.getWidth(), k), devicePixels(r.getHeight(), k), a, b, pitch, seed, k),
                   r.getTopLeft(), k);
    // Light falls across the cloth and the frame's edge shades its top.
    juce::ColourGradient light(Colour(0x1effffff), r.getX(), r.getY(), Colour(0x50000000), r.getRight(), r.getBottom(),
                               false);
    g.setGradientFill(light);
    g.fillPath(cloth);
    {
        Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(cloth);
        // Each pass moves in by 1.2 and down by 0.8, so the top line drops 2.0 per pass and the
        // bottom line rises only 0.4. By the last pass they are 14 and 2.8 pixels inside, which
        // gathers the shade at the top. The bands are 2.4 wide, so they overlap there and darken
        // towards the frame.
        for (int i = 0; i < 8; ++i)
        {
            g.setColour(juce::Colours::black.withAlpha(0.09f));
            g.drawRoundedRectangle(r.reduced(static_cast<float>(i) * 1.2f).translated(0, static_cast<float>(i) * 0.8f),
                                   corner, 2.4f);
        }
    }
    // Piping round the cloth.
    g.setColour(Colour(0xffc9c3b4));
    // The piping lies outside r, so it has to come after the clip is restored. With the dark line
    // beyond it, the panel reaches about 3.7 pixels past r on each side, which the caller must
    // leave free.
    g.drawRoundedRectangle(r.expanded(1.5f), corner + 1.5f, 2.2f);
    g.setColour(Colour(0x90000000));
    g.drawRoundedRectangle(r.expanded(3.2f), corner + 3.2f, 1.0f);
}

void metalPlate(Graphics& g, Rectangle<float> r, float corner, Colour tone, float contrast, std::uint32_t seed, float k)
{
    boxShadow(g, r, corner, 6, 0.7f);
    juce::Path plate;
    plate.addRoundedRectangle(r, corner);
    fillTexturedAt(g, plate,
                   brushedMetal(devicePixels(r.getWidth(), k), devicePixels(r.getHeight(), k), tone, contrast, seed, k),
                   r.getTopLeft(), k);
    juce::ColourGradient sheen(Colour(0x30ffffff), r.getX(), r.getY(), Colour(0x38000000), r.getX(), r.getBottom(),
                               false);
    // The two close stops end the faint white just before the middle and start the darkening just
    // after it, giving the metal a soft break in its reflection.
    sheen.addColour(0.45, Colour(0x08ffffff));
    sheen.addColour(0.55, Colour(0x00000000));
    g.setGradientFill(sheen);
    g.fillPath(plate);
    g.setColour(Colour(0x70ffffff));
    // Both bevel lines stop one corner radius short of each end, so they stay on the straight part
    // of the edge.
    g.drawLine(r.getX() + corner, r.getY() + 0.8f, r.getRight() - corner, r.getY() + 0.8f, 1.1f);
    g.setColour(Colour(0xa0000000));
    g.drawLine(r.getX() + corner, r.getBottom() - 0.6f, r.getRight() - corner, r.getBottom() - 0.6f, 1.2f);
    g.setColour(Colour(0xc0000000));
    g.drawRoundedRectangle(r, corner, 1.0f);
}

void recess(Graphics& g, Rectangle<float> r, float corner, Colour floor)
{
    g.setColour(Colour(0x30ffffff));
    // This light shape is drawn first and 1.2 pixels lower; the body then covers all but a thin
    // sliver below, which reads as light caught on the lower lip.
    g.fillRoundedRectangle(r.translated(0, 1.2f), corner);
    juce::ColourGradient body(floor.darker(0.6f), 0, r.getY(), floor, 0, r.getBottom(), false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(r, corner);
    Graphics::ScopedSaveState state(g);
    juce::Path inside;
    inside.addRoundedRectangle(r, corner);
    g.reduceClipRegion(inside);
    // The same inset-and-drop shading as in clothPanel: top lines descend 1.7 per pass and bottom
    // ones rise 0.3, ending 10.2 and 1.8 pixels inside.
    for (int i = 0; i < 7; ++i)
    {
        g.setColour(juce::Colours::black.withAlpha(0.1f));
        g.drawRoundedRectangle(r.reduced(static_cast<float>(i)).translated(0, static_cast<float>(i) * 0.7f), corner,
                               2.0f);
    }
}

void knobScale(Graphics& g, Point<float> c, float radius, int marks, Colour ink, bool numbers, float numberHeight)
{
    // Angles run clockwise from straight up. The two limits average to a full turn, so the middle
    // of the sweep points straight up: with 11 marks, mark 5 has t = 0.5 and a = 6.2832.
    const float start = 3.7176f, end = 8.8488f;
    for (int i = 0; i < marks; ++i)
    {
        // Needs at least two marks, since the step divides by marks - 1.
        const float t = static_cast<float>(i) / static_cast<float>(marks - 1);
        const float a = start + (end - start) * t;
        const Point<float> d(std::sin(a), -std::cos(a));
        // The end marks are longer, so the sweep reads at a glance.
        const bool end = i == 0 || i == marks - 1;
        g.setColour(ink);
        g.drawLine({ c + d * radius, c + d * (radius + (end ? 6.0f : 4.0f)) }, 1.4f);
        if (numbers)
        {
            // The label centre moves out with the text height, 12 pixels past radius for a height
            // of 10. The box is a fixed 24 pixels wide and is centred on that point.
            const auto at = c + d * (radius + 4.5f + numberHeight * 0.75f);
            printText(g, juce::String(i + 1), { at.x - 12, at.y - numberHeight * 0.6f, 24, numberHeight * 1.2f },
                      numberHeight, ink, juce::Justification::centred, 0.0f);
        }
    }
}

void jackSocket(Graphics& g, Point<float> c, float r)
{
    softShadow(g, { c.x - r, c.y - r + 2, 2 * r, 2 * r }, 4, 0.6f);
    // Hex nut.
    juce::Path nut;
    for (int i = 0; i < 6; ++i)
    {
        // Starting at 30 degrees puts corners at the top and bottom and flats at the sides. Here r
        // reaches the corners; the flats lie at 0.87 r, so the barrel at 0.68 r stays within them.
        const float a = juce::MathConstants<float>::pi / 6 + static_cast<float>(i) * juce::MathConstants<float>::pi / 3;
        const Point<float> p = c + Point<float>(std::cos(a), std::sin(a)) * r;
        if (i == 0)
            nut.startNewSubPath(p);
        else
            nut.lineTo(p);
    }
    nut.closeSubPath();
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.fillPath(nut);
    g.setColour(Colour(0xff202226));
    g.strokePath(nut, juce::PathStrokeType(0.8f));
    const float ring = r * 0.68f;
    juce::ColourGradient barrel(Colour(0xffd0d4da), c.translated(-ring, -ring), Colour(0xff3a3d44),
                                c.translated(ring, ring), false);
    g.setGradientFill(barrel);
    g.fillEllipse(c.x - ring, c.y - ring, 2 * ring, 2 * ring);
    const float hole = r * 0.38f;
    // The gradient's radius is the diagonal, 1.41 times the hole's, so the rim of the hole stops
    // short of the lighter end colour.
    juce::ColourGradient dark(Colour(0xff000000), c, Colour(0xff26282c), c.translated(hole, hole), true);
    g.setGradientFill(dark);
    g.fillEllipse(c.x - hole, c.y - hole, 2 * hole, 2 * hole);
}

void cornerCap(Graphics& g, Point<float> c, float dx, float dy, float size)
{
    juce::Path cap;
    cap.startNewSubPath(c);
    cap.lineTo(c.x + dx * size, c.y);
    // The control point at 0.9 of size makes the inner edge bulge into the box; its midpoint lies
    // 0.7 of size from c on both axes. The signs of dx and dy alone turn the shape to suit each
    // corner.
    cap.quadraticTo(c.x + dx * size * 0.9f, c.y + dy * size * 0.9f, c.x, c.y + dy * size);
    cap.closeSubPath();
    g.setColour(Colour(0x80000000));
    // The shadow offset ignores dx and dy, so caps on all four corners appear lit from the same
    // side.
    g.fillPath(cap, juce::AffineTransform::translation(1.5f, 2.5f));
    g.setGradientFill(chromeGradient(cap.getBounds(), true));
    g.fillPath(cap);
    g.setColour(Colour(0xff2a2c30));
    g.strokePath(cap, juce::PathStrokeType(1.0f));
    screw(g, { c.x + dx * size * 0.34f, c.y + dy * size * 0.34f }, size * 0.1f, 0.6f);
}

void carryHandle(Graphics& g, float centreX, float top, float width)
{
    const Rectangle<float> strap(centreX - width / 2, top, width, 18);
    boxShadow(g, strap, 8, 5, 0.7f);
    juce::ColourGradient leather(Colour(0xff2c2623), 0, strap.getY(), Colour(0xff0c0a09), 0, strap.getBottom(), false);
    leather.addColour(0.35, Colour(0xff3a322d));
    g.setGradientFill(leather);
    g.fillRoundedRectangle(strap, 8);
    g.setColour(Colour(0x40ffffff));
    juce::Path stitch;
    stitch.addRoundedRectangle(strap.reduced(3.5f), 5);
    juce::Path dashed;
    const float dashes[] = { 3.0f, 2.5f };
    // The dashes, 3 on and 2.5 off, come back as outlines already widened to 0.9, which is why the
    // result is filled and not stroked.
    juce::PathStrokeType(0.9f).createDashedStroke(dashed, stitch, dashes, 2);
    g.fillPath(dashed);
    // The offsets mirror each other: each 20-pixel bracket covers 14 pixels of strap and sticks
    // out 6, so the whole handle is width + 12 across. Brackets come last to hide the strap's
    // ends.
    for (float x : { strap.getX() - 6, strap.getRight() - 14 })
    {
        const Rectangle<float> bracket(x, top + 4, 20, 16);
        g.setGradientFill(chromeGradient(bracket, true));
        g.fillRoundedRectangle(bracket, 3);
        g.setColour(Colour(0xff1c1d20));
        g.drawRoundedRectangle(bracket, 3, 0.8f);
    }
}

} // namespace art
