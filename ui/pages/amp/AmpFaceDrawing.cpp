/*
 * Paints the parts of an amp face that lie around its controls: the face picture, jewels, a toggle
 * lever, covers over painted legends and small LEDs. The functions keep no state of their own
 * apart from the jewel pictures, so the caller decides the order, with the face first and the
 * details over it. Positions are in face coordinates, where one unit is one pixel of the 1x
 * picture. Pictures are chosen by the display's density, and the 2x ones are scaled down into the
 * same area, so no position depends on the display.
 */
#include "ui/pages/amp/AmpPageFaces.h"

#include "ui/look/EmbeddedImage.h"

namespace virn::ui
{

// Entries are filled by position, so reordering the fields of SpecialFaceLayout would silently
// change what these numbers mean. The seven leading points are not evenly spaced, 96 and then
// 99.75 apart in the first entry, so a computed pitch would miss the painted places.
const SpecialFaceLayout specialFaceLayouts[3] = {
    { { { 358.9f, 422.8f },
        { 454.9f, 423.05f },
        { 554.65f, 423.05f },
        { 656.4f, 423.05f },
        { 752.65f, 422.8f },
        { 846.15f, 423.3f },
        { 939.15f, 422.8f } },
      26.0,
      { 257.2f, 420.6f },
      { 1092.0f, 418.1f },
      { 232.25f, 395.5f, 50, 50 },
      { 1067, 393, 50, 50 },
      { 1004.75f, 401.75f, 34, 34 },
      { 287.5f, 412.5f, 12, 12 } },
    { { { 359.5f, 423.7f },
        { 455.25f, 423.7f },
        { 554.5f, 423.7f },
        { 655, 423.45f },
        { 750.25f, 423.45f },
        { 843, 423.7f },
        { 935.5f, 423.45f } },
      28.0,
      { 257.5f, 422.4f },
      { 1092.0f, 417.4f },
      { 232.5f, 397.5f, 50, 50 },
      { 1067, 392.5f, 50, 50 },
      { 1004.5f, 400, 34, 34 },
      { 289, 412.5f, 12, 12 } },
    { { { 408.85f, 419.87f },
        { 489.35f, 419.87f },
        { 572.1f, 419.87f },
        { 656.6f, 419.87f },
        { 737.35f, 419.87f },
        { 815.1f, 419.37f },
        { 894.35f, 419.87f } },
      25.0,
      { 322.96f, 414.96f },
      { 1019.83f, 413.86f },
      { 303, 395, 40, 40 },
      { 998.75f, 392.75f, 42, 42 },
      { 931, 384, 62, 62 },
      { 348.25f, 407, 14, 14 } },
};

bool isHighDensity(juce::Graphics& g)
{
    return g.getInternalContext().getPhysicalPixelScaleFactor() > highDensityScale;
}

void drawFaceImage(juce::Graphics& g, const juce::Image& normal, const juce::Image& twice)
{
    // The 2x picture is used only when it is exactly twice the 1x one in both directions: 1280 x
    // 720 needs 2560 x 1440. Anything else falls back to the 1x picture. The 1x picture also sets
    // the drawn size, so without it nothing is drawn.
    if (twice.isValid() && isHighDensity(g) && normal.isValid() && twice.getWidth() == 2 * normal.getWidth()
        && twice.getHeight() == 2 * normal.getHeight())
    {
        // Keeps the resampling quality from leaking into the caller's later drawing.
        juce::Graphics::ScopedSaveState save(g);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(twice, { 0.0f, 0.0f, float(normal.getWidth()), float(normal.getHeight()) },
                    juce::RectanglePlacement::centred);
        return;
    }
    if (normal.isValid() && !g.getClipBounds().isEmpty())
        g.drawImageAt(normal, 0, 0);
}

// Places a square of side 52.25 so that a fixed point of the picture falls on the anchor. The
// offsets are in picture pixels and k turns them into face units: a 110 pixel 2x picture gives k
// 0.475 and x offset -26.1, a 55 pixel 1x one gives 0.95 and -26.0, so the jewel stays put across
// densities. The max avoids division by zero.
juce::Rectangle<float> jewelSquare(juce::Point<float> anchor, int imageWidth, bool doubleResolution)
{
    constexpr float side = 52.25f;
    const float k = side / float(std::max(imageWidth, 1));
    const auto offset = doubleResolution ? juce::Point<float>(-54.9f, -55.7f) : juce::Point<float>(-27.4f, -27.9f);
    return { anchor.x + k * offset.x, anchor.y + k * offset.y, side, side };
}

void drawJewel(juce::Graphics& g, juce::Point<float> anchor, bool lit, const juce::Image& lit2x,
               const juce::Image& unlit2x, const juce::Image& lit1x, const juce::Image& unlit1x)
{
    const bool dense = isHighDensity(g);
    const auto& image = dense ? (lit ? lit2x : unlit2x) : (lit ? lit1x : unlit1x);
    // There is no fallback to the other density; a missing picture leaves the spot as the face has
    // it.
    if (!image.isValid())
        return;
    juce::Graphics::ScopedSaveState save(g);
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.setOpacity(1.0f);
    g.drawImage(image, jewelSquare(anchor, image.getWidth(), dense), juce::RectanglePlacement::stretchToFit);
}

void drawVegaJewel(juce::Graphics& g, bool lit)
{
    // The four pictures are decoded together on the first call and kept. Their order, 2x before 1x
    // and lit before unlit, follows drawJewel's parameters.
    static const juce::Image images[4] = { loadEmbeddedImage("vega_jewel_on_2x_png"),
                                           loadEmbeddedImage("vega_jewel_off_2x_png"),
                                           loadEmbeddedImage("vega_jewel_on_1x_png"),
                                           loadEmbeddedImage("vega_jewel_off_1x_png") };
    drawJewel(g, { 1027.0f, 421.0f }, lit, images[0], images[1], images[2], images[3]);
}

// x is the middle of the switch and its height on the face is fixed. The shadow and bushing stay
// still, while lever moves the handle down when positive and up when negative.
void drawRovavuradToggle(juce::Graphics& g, float x, float lever)
{
    constexpr float S = 17.0f / 13.0f;
    g.setColour(juce::Colour(0x8c1a1612));
    g.fillEllipse(x - 15.5615f, 403.7731f, 31.1231f, 28.9f);
    const juce::Rectangle<float> bushing(x - 11.1154f, 404.8846f, 22.2308f, 22.2308f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd8cfc4), x - 4.0f, 410.0f, juce::Colour(0xff6e675e),
                                           x + 6.0f, 424.0f, true));
    g.fillEllipse(bushing);
    g.setColour(juce::Colour(0x993a3530));
    g.drawEllipse(bushing, 0.8f);
    if (g.getClipBounds().isEmpty())
        return;
    const float t = 416.0f + 11.0f * S * lever;
    // S is about 1.31, so lever 1 puts the handle's origin at 423.2 and -1 at 404.8. The shading
    // centre t moves further, by 14.4 instead of 9.2, so the light changes along the handle. The
    // gradient uses face coordinates because the transform passed to fillPath moves only the path.
    const auto shift = juce::AffineTransform::translation(x, 414.0f + 7.0f * S * lever);
    juce::Path leverPath;
    leverPath.addRoundedRectangle(-3.4f, -3.1385f, 6.8f, 20.9231f, 2.6154f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xfff0e6d8), x - 3.0f, t - 8.0f, juce::Colour(0xff7a7268),
                                           x + 4.0f, t + 8.0f, false));
    g.fillPath(leverPath, shift);
    juce::Path highlight;
    highlight.addRoundedRectangle(-1.496f, -1.0462f, 1.904f, 11.5077f, 1.5692f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x59)));
    g.fillPath(highlight, shift);
}

juce::Colour legendCoverColour(const juce::Image& face, juce::Point<int> at, int height, int width)
{
    if (!face.isValid())
        return juce::Colour(0xb8d8c39a);
    // Samples the face 4 pixels right of the cover, at half its height. With at (100, 400), width
    // 50 and height 20 the cover spans x 97 to 147 and y 403 to 417, and the sample is (151, 410).
    // The limits keep it inside the picture. Coordinates serve directly as pixel indexes, so face
    // must be the 1x picture.
    const int x = juce::jlimit(0, face.getWidth() - 1, at.x + width + 1);
    const int y = juce::jlimit(0, face.getHeight() - 1, at.y + 3 + (height - 6) / 2);
    return face.getPixelAt(x, y).withAlpha(juce::uint8(0xb8));
}

// The cover is 6 lower than the given height, so height must exceed 6 for it to show.
void coverRovavuradLegend(juce::Graphics& g, const juce::Image& face, juce::Point<int> at, int height, int width)
{
    g.setColour(legendCoverColour(face, at, height, width));
    g.fillRoundedRectangle(float(at.x - 3), float(at.y + 3), float(width), float(height - 6), 2.0f);
}

// x and y are the top left of the 9 unit bezel, not its centre. lit adds the glow and brightens
// the highlight, but the lens colours are used as given, so the caller must pass a matching pair.
void drawIndicatorLed(juce::Graphics& g, float x, float y, bool lit, juce::Colour lens0, juce::Colour lens1,
                      juce::Colour glow)
{
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff050505), x, y, juce::Colour(0xff6a6a6e), x + 9, y + 9, false));
    g.fillEllipse(x, y, 9, 9);
    if (lit)
    {
        // The glow goes between bezel and lens and reaches 1.2 past the bezel, tinting the rim but
        // not the lens.
        g.setColour(glow);
        g.fillEllipse(x - 1.2f, y - 1.2f, 11.4f, 11.4f);
    }
    g.setGradientFill(juce::ColourGradient(lens0, x + 3.3f, y + 3.3f, lens1, x + 7.2f, y + 7.2f, true));
    g.fillEllipse(x + 1.8f, y + 1.8f, 5.4f, 5.4f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(lit ? 0xb2 : 0x40)));
    g.fillEllipse(x + 2.8f, y + 2.8f, 1.6f, 1.6f);
}

} // namespace virn::ui
