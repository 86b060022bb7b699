/*
 * Builds textures pixel by pixel from a hash, and layers translucent fills into shadows, metal and
 * lettering. hash01 feeds valueNoise, the texture makers turn one or both into a signed brightness
 * around zero, and shade applies that to a base colour. No state is kept between calls, so equal
 * arguments give equal pixels. The shape helpers paint from back to front straight into the
 * caller's Graphics and leave its colour or fill changed. The two writers at the end replace a
 * file on disk and report success as a bool.
 */
#include "ArtKit.h"

#include <cmath>

namespace art
{

float hash01(int x, int y, std::uint32_t seed)
{
    // Unsigned arithmetic wraps by definition, so negative lattice coordinates hash as predictably
    // as positive ones. With x, y and seed all 0 the state stays 0 and the result is 0.
    std::uint32_t h =
        seed * 0x9E3779B1u ^ static_cast<std::uint32_t>(x) * 0x85EBCA77u ^ static_cast<std::uint32_t>(y) * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    // 24 bits fit a float exactly, so the result covers 0 to 1 with both ends reachable.
    return static_cast<float>(h & 0xffffffu) / static_cast<float>(0xffffff);
}

float valueNoise(float x, float y, float cell, std::uint32_t seed)
{
    const float fx = x / cell, fy = y / cell;
    // floor, not a plain cast, keeps tx and ty in 0..1 for negative input: x = -1 with cell 4
    // gives fx = -0.25, ix = -1 and tx = 0.75. cell must not be zero.
    const int ix = static_cast<int>(std::floor(fx)), iy = static_cast<int>(std::floor(fy));
    const float tx = fx - static_cast<float>(ix), ty = fy - static_cast<float>(iy);
    // Smoothstep flattens the slope at lattice points so that cell borders do not show as creases:
    // 0.25 becomes 0.0625 * 2.5 = 0.156.
    const float sx = tx * tx * (3 - 2 * tx), sy = ty * ty * (3 - 2 * ty);
    const float a = hash01(ix, iy, seed), b = hash01(ix + 1, iy, seed);
    const float c = hash01(ix, iy + 1, seed), d = hash01(ix + 1, iy + 1, seed);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

namespace
{
Colour shade(Colour base, float v)
{
    // v around 0: darker below, brighter above.
    return v >= 0 ? base.brighter(v) : base.darker(-v);
}
} // namespace

Image brushedMetal(int w, int h, Colour base, float contrast, std::uint32_t seed, float scale)
{
    Image img(Image::ARGB, w, h, true);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        // Rows are hashed by design row, so at scale 2 the device rows 0 and 1 share row 0 and its
        // streaks.
        const int designRow = static_cast<int>(static_cast<float>(y) / scale);
        const float row = hash01(0, designRow, seed) - 0.5f;
        for (int x = 0; x < w; ++x)
        {
            // Neighbouring rows sit 9 apart in a cell of 24, so their streaks are related but not
            // equal. The seeds seed, seed + 1 and seed + 2 keep the three layers independent.
            const float streak =
                valueNoise(static_cast<float>(x) / scale, static_cast<float>(designRow) * 9.0f, 24.0f, seed + 1) - 0.5f;
            const float fine = hash01(static_cast<int>(static_cast<float>(x) / scale), designRow, seed + 2) - 0.5f;
            // Each term lies within half its weight either side of zero, so v stays within 0.8 *
            // contrast: contrast 0.2 gives at most 0.16 up or down.
            const float v = contrast * (0.55f * row + 0.8f * streak + 0.25f * fine);
            bits.setPixelColour(x, y, shade(base, v));
        }
    }
    return img;
}

Image radialBrushed(int size, Colour base, float contrast, std::uint32_t seed)
{
    Image img(Image::ARGB, size, size, true);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    const float c = static_cast<float>(size) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            // The half pixel measures from pixel centres, which keeps the pattern symmetric for
            // odd and even sizes.
            const float dx = static_cast<float>(x) + 0.5f - c, dy = static_cast<float>(y) + 0.5f - c;
            const float r = std::sqrt(dx * dx + dy * dy);
            const float a = std::atan2(dy, dx);
            // Concentric machining rings plus a broad anisotropic sheen.
            const float ring = hash01(static_cast<int>(r * 1.5f), 0, seed) - 0.5f;
            // cos(2a) peaks twice per turn, so the disc is brightest to the left and right (+0.3)
            // and darkest above and below (-0.3).
            const float sheen = 0.5f * std::cos(2 * a) * 0.6f;
            bits.setPixelColour(x, y, shade(base, contrast * (0.7f * ring + sheen)));
        }
    return img;
}

Image tolex(int w, int h, Colour base, std::uint32_t seed, float scale)
{
    Image img(Image::ARGB, w, h, true);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = static_cast<float>(x) / scale, fy = static_cast<float>(y) / scale;
            const float grain = valueNoise(fx, fy, 3.0f, seed) * 0.6f + valueNoise(fx, fy, 7.0f, seed + 1) * 0.4f;
            // Compares the fine noise a little down and right with the grain here: where it is
            // higher the surface climbs away from the light and is brightened, where it is lower
            // it is darkened.
            const float pits = valueNoise(fx + 1.5f, fy + 1.5f, 3.0f, seed) - grain; // relief: light from top-left
            bits.setPixelColour(x, y, shade(base, 0.5f * (grain - 0.5f) + 1.2f * pits));
        }
    return img;
}

Image grilleCloth(int w, int h, Colour a, Colour b, float pitch, std::uint32_t seed, float scale)
{
    pitch *= scale;
    Image img(Image::ARGB, w, h, true);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            // u and v count threads along the two diagonals. At pitch 4, pixel (5, 2) has u = 1.75
            // and v = 1024.75; the whole parts add up to 1025, which is odd, so the v thread lies
            // on top there.
            const float u = static_cast<float>(x + y) / pitch, v = static_cast<float>(x - y + 4096) / pitch;
            const float wu = 0.5f + 0.5f * std::sin(u * juce::MathConstants<float>::twoPi);
            const float wv = 0.5f + 0.5f * std::sin(v * juce::MathConstants<float>::twoPi);
            const bool over = (static_cast<int>(std::floor(u)) + static_cast<int>(std::floor(v))) % 2 == 0;
            const float thread = over ? wu : wv;
            const float slub = valueNoise(static_cast<float>(x), static_cast<float>(y), 11.0f * scale, seed) - 0.5f;
            // b is mixed in to 80 percent at most, so even the crest of a thread keeps some of a.
            auto c = a.interpolatedWith(b, thread * 0.8f);
            bits.setPixelColour(x, y, shade(c, 0.35f * slub + 0.25f * (thread - 0.5f)));
        }
    return img;
}

// Stacks twelve faint ellipses from the widest down to e itself. Only the middle lies under all of
// them, which makes the soft edge; opacity 0.5 builds up to about 0.46 there.
void softShadow(Graphics& g, Rectangle<float> e, float spread, float opacity)
{
    const int steps = 12;
    for (int i = 0; i < steps; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(steps - 1);
        g.setColour(juce::Colours::black.withAlpha(opacity / static_cast<float>(steps) * 1.6f * (1.0f - 0.5f * t)));
        g.fillEllipse(e.expanded(spread * (1.0f - t)));
    }
}

void glow(Graphics& g, Point<float> c, float radius, Colour colour, float opacity)
{
    juce::ColourGradient grad(colour.withMultipliedAlpha(opacity), c, colour.withAlpha(0.0f),
                              c + Point<float>(radius, 0), true);
    // The extra stop drops to 45 percent at 35 percent of the radius, where a straight fade would
    // still have 65, so the light gathers at the core.
    grad.addColour(0.35, colour.withMultipliedAlpha(opacity * 0.45f));
    g.setGradientFill(grad);
    g.fillEllipse(c.x - radius, c.y - radius, 2 * radius, 2 * radius);
}

void fillTextured(Graphics& g, const juce::Path& p, const Image& texture, juce::AffineTransform placement)
{
    g.setFillType(juce::FillType(texture, placement));
    g.fillPath(p);
}

juce::ColourGradient chromeGradient(Rectangle<float> r, bool vertical)
{
    const auto a = vertical ? r.getTopLeft() : r.getTopLeft();
    const auto b = vertical ? r.getBottomLeft() : r.getTopRight();
    juce::ColourGradient grad(Colour(0xfff4f6f8), a, Colour(0xff3a3d42), b, false);
    // The darkest inner band at 0.38 sits right before the near white one at 0.48; that abrupt
    // step reads as a reflected horizon.
    grad.addColour(0.18, Colour(0xffc9ced6));
    grad.addColour(0.38, Colour(0xff6b717a));
    grad.addColour(0.48, Colour(0xfffdfdfe));
    grad.addColour(0.62, Colour(0xffa9afb8));
    grad.addColour(0.82, Colour(0xff5b6068));
    return grad;
}

void fillTexturedAt(Graphics& g, const juce::Path& p, const Image& texture, Point<float> origin, float k)
{
    // Scaling comes before the move, so origin stays in design units: at k = 2 a 200 pixel texture
    // covers 100 units starting at origin.
    g.setFillType(juce::FillType(texture, juce::AffineTransform::scale(1.0f / k).translated(origin)));
    g.fillPath(p);
}

juce::Font labelFont(float height, bool bold)
{
    // Named rather than left to the default, so every machine with the build's fonts sets the
    // same glyphs.
    return juce::Font("DejaVu Sans", height, bold ? juce::Font::bold : juce::Font::plain);
}

void printText(Graphics& g, const juce::String& text, Rectangle<float> box, float height, Colour colour,
               juce::Justification justification, float kerning, bool embossed)
{
    g.setFont(labelFont(height).withExtraKerningFactor(kerning));
    if (embossed)
    {
        // Light ink gets a dark copy below it and dark ink a pale one, so the relief shows on
        // either kind of plate. The copy has to be drawn first, or it would cover the print.
        const bool lightInk = colour.getPerceivedBrightness() > 0.5f;
        g.setColour(lightInk ? Colour(0xa0000000) : Colour(0x50ffffff));
        g.drawText(text, box.translated(0, lightInk ? 1.0f : 0.8f), justification, false);
    }
    g.setColour(colour);
    g.drawText(text, box, justification, false);
}

void chromeLogo(Graphics& g, const juce::String& text, Point<float> centre, float height, float kerning, bool italic,
                Colour keyline)
{
    auto font = labelFont(height).withExtraKerningFactor(kerning);
    if (italic)
        font = font.italicised();
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0, 0);
    juce::Path outline;
    glyphs.createPath(outline);
    const auto b = outline.getBounds();
    // Centres the drawn outline rather than the text line, so side bearings and the baseline do
    // not push the logo off centre.
    outline.applyTransform(juce::AffineTransform::translation(centre.x - b.getCentreX(), centre.y - b.getCentreY()));
    // Measured again after the move, because the chrome bands must span the letters where they now
    // stand.
    const auto r = outline.getBounds();
    g.setColour(Colour(0xb0000000));
    g.fillPath(outline, juce::AffineTransform::translation(0, height * 0.06f));
    g.setColour(keyline);
    // The fill drawn later hides the inner half of this stroke: at height 100 it is 7 wide and 3.5
    // remains visible round the letters.
    g.strokePath(outline, juce::PathStrokeType(height * 0.07f, juce::PathStrokeType::curved));
    g.setGradientFill(chromeGradient(r, true));
    g.fillPath(outline);
    g.setColour(Colour(0x60ffffff));
    g.strokePath(outline, juce::PathStrokeType(height * 0.015f));
}

void screw(Graphics& g, Point<float> c, float r, float slotAngle)
{
    softShadow(g, { c.x - r, c.y - r + r * 0.25f, 2 * r, 2 * r }, r * 0.4f, 0.5f);
    juce::ColourGradient head(Colour(0xffe4e7ec), c.translated(-r * 0.6f, -r * 0.7f), Colour(0xff4a4e55),
                              c.translated(r * 0.7f, r * 0.8f), false);
    g.setGradientFill(head);
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0xff1d1f23));
    g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, r * 0.12f);
    for (float a : { slotAngle, slotAngle + juce::MathConstants<float>::halfPi })
    {
        const Point<float> d(std::cos(a), std::sin(a));
        g.setColour(Colour(0x90ffffff));
        // The pale line is shifted down and right and drawn before the dark slot, so only a sliver
        // shows as the lit far edge of the cut.
        g.drawLine({ c - d * (r * 0.62f) + Point<float>(0.3f, 0.5f) * (r * 0.2f),
                     c + d * (r * 0.62f) + Point<float>(0.3f, 0.5f) * (r * 0.2f) },
                   r * 0.16f);
        g.setColour(Colour(0xff202226));
        g.drawLine({ c - d * (r * 0.62f), c + d * (r * 0.62f) }, r * 0.22f);
    }
}

// Same layering as softShadow with eight rounded boxes, dropped by half the spread. They cover the
// inside of r too, so call this before drawing the box itself.
void boxShadow(Graphics& g, Rectangle<float> r, float corner, float spread, float opacity)
{
    const int steps = 8;
    for (int i = 0; i < steps; ++i)
    {
        const float t = static_cast<float>(i) / static_cast<float>(steps - 1);
        g.setColour(juce::Colours::black.withAlpha(opacity / static_cast<float>(steps) * 1.8f * (1.0f - 0.6f * t)));
        g.fillRoundedRectangle(r.expanded(spread * (1.0f - t)).translated(0, spread * 0.5f), corner + spread);
    }
}

bool writePng(const Image& image, const juce::File& file)
{
    // FileOutputStream opens an existing file at its end, so without the delete the new picture
    // would land behind the old bytes.
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    // A file that cannot be opened gives false without any encoding; the earlier file has been
    // deleted by then.
    return out.openedOk() && png.writeImageToStream(image, out);
}

bool writeJpeg(const Image& image, const juce::File& file, float quality)
{
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::JPEGImageFormat jpeg;
    // JUCE takes quality from 0 to 1, and a negative value selects its default.
    jpeg.setQuality(quality);
    return out.openedOk() && jpeg.writeImageToStream(image, out);
}

} // namespace art
