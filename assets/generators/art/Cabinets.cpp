// Cabinet photos for the CABINET page, in its 800 x 720 cab-image space. The page crops each to
// its cabinet body in the dual view and aims the microphones at the speaker centres, so bodies
// and speakers sit exactly where the page's tables put them; the room round them is near black
// like the page floor.
#include "FaceKit.h"
#include "Pictures.h"

#include <cmath>
#include <vector>

namespace art
{

namespace
{

struct Speaker
{
    Point<float> centre;
    float radius;
};

// Geometry of one cabinet in the 800 x 720 design space, before the k scaling. metalGrille decides
// whether the speakers are painted under a perforated sheet or faintly over cloth.
struct CabLayout
{
    Rectangle<float> body;
    std::vector<Speaker> speakers;
    bool metalGrille;
};

// Single source of body and speaker positions; the numbers have to stay in step with the page that
// crops and aims by them.
CabLayout layoutOf(CabPhoto cab)
{
    switch (cab)
    {
    case CabPhoto::cab4x12:
        return { { 40, 36, 720, 656 },
                 { { { 251, 235 }, 122 }, { { 537, 236 }, 122 }, { { 251, 493 }, 122 }, { { 537, 493 }, 122 } },
                 false };
    case CabPhoto::cab2x12:
        return { { 38, 150, 720, 428 }, { { { 233, 357 }, 130 }, { { 547, 357 }, 130 } }, false };
    case CabPhoto::cab1x12:
        return { { 206, 150, 406, 428 }, { { { 400, 357 }, 140 } }, false };
    case CabPhoto::virivu810:
    {
        CabLayout l { { 231, 92, 338, 600 }, {}, true };
        // Rows and columns are both 138.9 apart, a square grid with centres from y 183.6 to 600.3.
        // Radius 58 leaves 22.9 between neighbouring rims.
        for (int row = 0; row < 4; ++row)
            for (float x : { 330.8f, 469.7f })
                l.speakers.push_back({ { x, 183.6f + 138.9f * static_cast<float>(row) }, 58 });
        return l;
    }
    case CabPhoto::bass410:
    {
        CabLayout l { { 231, 362, 338, 330 }, {}, false };
        for (int row = 0; row < 2; ++row)
            for (float x : { 330.8f, 469.7f })
                l.speakers.push_back({ { x, 453.6f + 138.9f * static_cast<float>(row) }, 60 });
        return l;
    }
    }
    // Reached only for a value outside the listed cases: a full size cloth box without speakers.
    return { { 40, 36, 720, 656 }, {}, false };
}

// A speaker seen through the baffle: basket rim, cone with its light falloff, dust cap.
void speaker(Graphics& g, const Speaker& s, float opacity)
{
    const auto c = s.centre;
    const float r = s.radius;
    g.setColour(Colour(0xff000000).withAlpha(opacity));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    // The gradient starts up and left of the centre, so the cone looks lit from the same side as
    // its dome.
    juce::ColourGradient cone(Colour(0xff2a2b2e).withAlpha(opacity), c.translated(-r * 0.3f, -r * 0.35f),
                              Colour(0xff050506).withAlpha(opacity), c.translated(r * 0.9f, r * 0.9f), true);
    g.setGradientFill(cone);
    g.fillEllipse(c.x - r * 0.9f, c.y - r * 0.9f, 1.8f * r, 1.8f * r);
    for (float ring : { 0.72f, 0.55f })
    {
        // Multiplied, not replaced, so the ring keeps its own faint alpha: at opacity 0.35 it
        // falls from 0.19 to about 0.07, where withAlpha would raise it to 0.35.
        g.setColour(Colour(0x30ffffff).withMultipliedAlpha(opacity));
        g.drawEllipse(c.x - r * ring, c.y - r * ring, 2 * r * ring, 2 * r * ring, 1.0f);
    }
    const float cap = r * 0.3f;
    juce::ColourGradient dome(Colour(0xff55575c).withAlpha(opacity), c.translated(-cap * 0.4f, -cap * 0.5f),
                              Colour(0xff0d0d0f).withAlpha(opacity), c.translated(cap, cap), true);
    g.setGradientFill(dome);
    g.fillEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    g.setColour(Colour(0x50ffffff).withMultipliedAlpha(opacity));
    g.drawEllipse(c.x - r * 0.95f, c.y - r * 0.95f, 1.9f * r, 1.9f * r, 2.0f);
}

// Perforated black steel: round holes on a staggered grid over the speakers.
void perforatedGrille(Graphics& g, Rectangle<float> r, float pitch)
{
    juce::Path sheet;
    sheet.addRoundedRectangle(r, 6);
    // Even-odd filling turns the ellipses inside the sheet into holes. They must not overlap, as
    // an overlap would fill in again; the width of 0.6 pitch ensures that.
    sheet.setUsingNonZeroWinding(false);
    int row = 0;
    // 0.866 is half the square root of 3: with odd rows shifted by half a pitch, each hole is one
    // pitch from its neighbours. At pitch 5.5 rows are 4.76 apart and holes 3.3 wide. pitch must
    // be above zero, since both loops step by it.
    for (float y = r.getY() + pitch; y < r.getBottom() - pitch * 0.5f; y += pitch * 0.866f, ++row)
        for (float x = r.getX() + (row % 2 == 0 ? pitch : pitch * 1.5f); x < r.getRight() - pitch * 0.5f; x += pitch)
            sheet.addEllipse(x - pitch * 0.3f, y - pitch * 0.3f, pitch * 0.6f, pitch * 0.6f);
    juce::ColourGradient steel(Colour(0xff2e3034), r.getX(), r.getY(), Colour(0xff0e0f11), r.getRight(), r.getBottom(),
                               false);
    g.setGradientFill(steel);
    g.fillPath(sheet);
    g.setColour(Colour(0x18ffffff));
    g.strokePath(sheet, juce::PathStrokeType(0.5f));
}

void badge(Graphics& g, Point<float> centre, float height)
{
    // The plate is sized from height alone, not from the lettering: height 22 gives 70.4 x 24.2.
    const Rectangle<float> plate(centre.x - height * 1.6f, centre.y - height * 0.55f, height * 3.2f, height * 1.1f);
    boxShadow(g, plate, 4, 3, 0.8f);
    g.setColour(Colour(0xff0b0b0c));
    g.fillRoundedRectangle(plate, 4);
    g.setColour(Colour(0xffffae42).withAlpha(0.8f));
    g.drawRoundedRectangle(plate.reduced(2.5f), 3, 1.0f);
    chromeLogo(g, "VIRN", plate.getCentre(), height * 0.7f, 0.12f, false, Colour(0xff000000));
}

} // namespace

Image paintCabPhoto(CabPhoto cab, int k)
{
    Image img(Image::RGB, 800 * k, 720 * k, true);
    Graphics g(img);
    const float fk = static_cast<float>(k);
    // From here on everything is in design units, and k only sets the pixel density. fk goes along
    // to the textured parts, which need the device scale.
    g.addTransform(juce::AffineTransform::scale(fk));
    const auto layout = layoutOf(cab);
    const auto body = layout.body;

    g.setColour(Colour(0xff050506));
    g.fillAll();
    // The glow ends in a transparent colour so that it melts into the black already laid down. The
    // rectangle below stops at the foot of the body, leaving the floor dark.
    juce::ColourGradient wall(Colour(0xff17181b), body.getCentreX(), body.getY() + body.getHeight() * 0.3f,
                              Colour(0x00050506), body.getCentreX() + 520, body.getY(), true);
    g.setGradientFill(wall);
    g.fillRect(0.0f, 0.0f, 800.0f, body.getBottom());
    // Contact shadow on the floor.
    for (int i = 0; i < 6; ++i)
    {
        // Six growing ellipses at alpha 0.13 overlap to about 0.58 in the middle. They come before
        // the body, which then covers their upper part.
        const float spread = 6.0f + 7.0f * static_cast<float>(i);
        g.setColour(Colour(0x22000000));
        g.fillEllipse(body.getX() - spread, body.getBottom() - 8 - spread * 0.2f, body.getWidth() + 2 * spread,
                      14 + spread * 0.5f);
    }

    const float corner = 10;
    // Adding the enum value to the seed gives each cabinet its own grain while repeated runs stay
    // identical.
    tolexBox(g, body, corner, Colour(0xff19191b), 5100 + static_cast<std::uint32_t>(cab), fk);
    // Narrow bodies get a thinner frame: width 720 is held at 28, width 338 gives 23.7.
    const float inset = std::min(28.0f, body.getWidth() * 0.07f);
    const auto baffle = body.reduced(inset);
    if (layout.metalGrille)
    {
        // Order matters here: dark backing, solid speakers, then the sheet, so that the speakers
        // are seen only through its holes. The chrome edge goes last, over the rim of the sheet.
        g.setColour(Colour(0xff070708));
        g.fillRoundedRectangle(baffle, 6);
        for (const auto& s : layout.speakers)
            speaker(g, s, 1.0f);
        perforatedGrille(g, baffle, 5.5f);
        g.setGradientFill(chromeGradient(baffle.expanded(3), true));
        g.drawRoundedRectangle(baffle.expanded(2), 7, 3.0f);
    }
    else
    {
        clothPanel(g, baffle, 5, Colour(0xff3a3b3f), Colour(0xff0e0e10), 3.4f, 5200 + static_cast<std::uint32_t>(cab),
                   fk);
        // The cloth lets the speakers' shapes show through.
        for (const auto& s : layout.speakers)
            speaker(g, s, 0.35f);
    }
    badge(g, { baffle.getX() + 70, baffle.getY() + (layout.metalGrille ? 22.0f : 28.0f) }, 22);
    const float capSize = std::min(54.0f, body.getWidth() * 0.14f);
    // The sign pairs point from each corner towards the middle of the body, so one cap shape
    // serves all four.
    cornerCap(g, body.getTopLeft(), 1, 1, capSize);
    cornerCap(g, body.getTopRight(), -1, 1, capSize);
    cornerCap(g, body.getBottomLeft(), 1, -1, capSize);
    cornerCap(g, body.getBottomRight(), -1, -1, capSize);
    return img;
}

} // namespace art
