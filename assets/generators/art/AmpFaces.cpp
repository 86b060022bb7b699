// The amp faces of the AMP page, 1280 x 720 at 1x. Knobs, switches, jewels and the state-dependent
// print are drawn over them at run time, so each face leaves those places as plain panel and
// prints only what never changes: the legends the page does not print itself, scales, jacks,
// logos, screws.
#include "FaceKit.h"
#include "Pictures.h"

namespace art
{

namespace
{

// Paints one amp front as a flat picture, at a whole multiple of the 1280 x 720 page. paintAmpFace
// makes the bitmap, sets a scale so that the draw functions work in page units, and hands over to
// the one that the enumerator names. Those paint from back to front (room, cabinet, cloth or mesh,
// plate, then print and jacks), and since later layers cover earlier ones, the order of calls is
// part of the picture. The factor k travels along for the surfaces whose texture depends on the
// pixel size; plain shapes and text get by with the transform.
const Rectangle<float> page(0, 0, 1280, 720);
const Colour cream(0xffe8e4da);

// Centres names[i] on xs[i] in a box 120 wide and 1.4 text heights tall, with y as the middle
// line: y 458 and height 10.5 give a box from 450.65 to 465.35. Both arrays must hold at least
// count entries. Knobs stand as close as 93 units, so neighbouring boxes overlap by up to 27,
// which stays unseen as long as the words are short.
void legendRow(Graphics& g, const float* xs, const char* const* names, int count, float y, float height, Colour ink)
{
    for (int i = 0; i < count; ++i)
        printText(g, names[i], { xs[i] - 60, y - height * 0.7f, 120, height * 1.4f }, height, ink);
}

// The inset counts from the edges to the screw centres, on both axes: the DAZU plate (70, 346,
// 1140 x 150) with inset 10 gets them at x 80 and 1200, y 356 and 486.
void panelScrews(Graphics& g, Rectangle<float> r, float inset, float radius)
{
    screw(g, { r.getX() + inset, r.getY() + inset }, radius, 0.4f);
    screw(g, { r.getRight() - inset, r.getY() + inset }, radius, 1.1f);
    screw(g, { r.getX() + inset, r.getBottom() - inset }, radius, 0.9f);
    screw(g, { r.getRight() - inset, r.getBottom() - inset }, radius, 0.2f);
}

// The combo cabinets of DOVUDO and DAZU share their build: box, strap, cloth above the plate.
void comboCabinet(Graphics& g, Colour covering, std::uint32_t seed, float k)
{
    // Leaves 30 units of room on the left and right of the page. drawVega repeats these numbers
    // for its own cabinet, so a change of size has to be made there too.
    const Rectangle<float> box(30, 58, 1220, 534);
    // Painted before the box, so that the box covers whatever part of the handle reaches below its
    // top edge at 58.
    carryHandle(g, 640, 38, 190);
    tolexBox(g, box, 20, covering, seed, k);
    // The two signs point from the corner into the box: 1, 1 goes right and down from the top
    // left, -1, -1 goes left and up from the bottom right.
    cornerCap(g, box.getTopLeft(), 1, 1, 46);
    cornerCap(g, box.getTopRight(), -1, 1, 46);
    cornerCap(g, box.getBottomLeft(), 1, -1, 46);
    cornerCap(g, box.getBottomRight(), -1, -1, 46);
}

// The knobs, switches and lamp that go on top at run time have to meet these coordinates, so a
// number here moves together with its counterpart on the page.
void drawNebula(Graphics& g, float k)
{
    roomBackground(g, page);
    comboCabinet(g, Colour(0xff1b1b1e), 3101, k);
    clothPanel(g, { 76, 84, 1128, 230 }, 6, Colour(0xff6f7176), Colour(0xff17181b), 5.0f, 3102, k);
    chromeLogo(g, "DOVUDO", { 212, 122 }, 40, 0.04f, true, Colour(0xff101012));

    // The black anodised control plate with its chrome trim strips.
    const Rectangle<float> plate(66, 328, 1148, 150);
    metalPlate(g, plate, 6, Colour(0xff141419), 0.18f, 3103, k);
    // The strips are 4 units high, so the lower one starts 8 above the bottom edge to leave the
    // same gap of 4 as the upper one: they cover 332 to 336 and 470 to 474.
    for (float y : { plate.getY() + 4, plate.getBottom() - 8 })
    {
        // Gradient points are absolute positions, so the gradient is built anew for each strip;
        // one made for the upper strip would not shade the lower one.
        g.setGradientFill(chromeGradient({ plate.getX() + 8, y, plate.getWidth() - 16, 4 }, true));
        g.fillRect(plate.getX() + 8, y, plate.getWidth() - 16, 4.0f);
    }
    // Feeds both the scales and the legends, so the two cannot drift apart. The spacing is uneven
    // (93 to 102 units) and must not be evened out here alone.
    const float knobs[7] = { 361, 457, 557, 659, 755, 848, 941 };
    const char* const names[7] = { "GAIN", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT" };
    for (float x : knobs)
        knobScale(g, { x, 404 }, 32, 10, cream.withAlpha(0.85f), true, 7.5f);
    legendRow(g, knobs, names, 7, 458, 10.5f, cream);
    // BRIGHT and its ON share the centre x 258, and POWER and its ON share 1093, though their
    // boxes differ in width. Move such a pair by the same amount.
    printText(g, "BRIGHT", { 208, 444, 100, 14 }, 10.5f, cream);
    printText(g, "ON", { 238, 348, 40, 12 }, 8.5f, cream.withAlpha(0.8f));
    printText(g, "POWER", { 1043, 444, 100, 14 }, 10.5f, cream);
    printText(g, "ON", { 1073, 348, 40, 12 }, 8.5f, cream.withAlpha(0.8f));
    printText(g, "PILOT", { 972, 444, 100, 14 }, 9.0f, cream.withAlpha(0.8f));
    jackSocket(g, { 112, 404 }, 13);
    jackSocket(g, { 164, 404 }, 13);
    // The box is centred on x 138, midway between the jacks at 112 and 164; the digits below are
    // centred on one jack each.
    printText(g, "INPUT", { 88, 444, 100, 14 }, 10.5f, cream);
    printText(g, "1", { 104, 370, 16, 12 }, 9.0f, cream);
    printText(g, "2", { 156, 370, 16, 12 }, 9.0f, cream);
    printText(g, "VIRN  AMPLIFICATION", { 900, 292, 290, 14 }, 9.5f, cream.withAlpha(0.55f),
              juce::Justification::centredRight, 0.3f);
}

// Builds its cabinet itself instead of calling comboCabinet, because twill takes the place of the
// tolex and there are no corner caps. The knob centres here place legends only, as this face
// prints no scales.
void drawVega(Graphics& g, float k)
{
    roomBackground(g, page);
    // Lacquered tweed: a diagonal twill of tan and brown threads.
    const Rectangle<float> box(30, 58, 1220, 534);
    carryHandle(g, 640, 38, 190);
    boxShadow(g, box, 22, 22, 0.95f);
    juce::Path tweed;
    tweed.addRoundedRectangle(box, 22);
    // The texture is made in pixels, not page units: 1222 x 536 at k 1 and 2442 x 1070 at k 2. The
    // 2 spare pixels keep the cast to int from leaving it short at the right or bottom edge.
    fillTexturedAt(g, tweed,
                   twill(static_cast<int>(box.getWidth() * k) + 2, static_cast<int>(box.getHeight() * k) + 2,
                         Colour(0xffe2c48a), Colour(0xff5a3a18), 2.6f, 3201, k),
                   box.getTopLeft(), k);
    // Both colours are translucent, about 19 % at the top and 44 % at the bottom, so the weave
    // stays visible and darkens downwards.
    juce::ColourGradient lacquer(Colour(0x30ffe8b0), 0, box.getY(), Colour(0x70301800), 0, box.getBottom(), false);
    g.setGradientFill(lacquer);
    g.fillRoundedRectangle(box, 22);
    g.setColour(Colour(0xff2a1a0c));
    g.drawRoundedRectangle(box, 22, 2.0f);
    // Oxblood grille cloth with the leather piping of the tweed combos.
    clothPanel(g, { 80, 86, 1120, 236 }, 4, Colour(0xff6a2420), Colour(0xff2a0e0c), 4.2f, 3202, k);
    chromeLogo(g, "DAZU", { 180, 124 }, 46, 0.02f, true, Colour(0xff2a0e0c));

    // The chrome control plate along the top-mounted chassis.
    const Rectangle<float> plate(70, 346, 1140, 150);
    metalPlate(g, plate, 4, Colour(0xffb9bdc4), 0.35f, 3203, k);
    const Colour ink(0xff17110c);
    const float knobs[7] = { 359, 454, 550, 654, 751, 848, 945 };
    const char* const names[7] = { "GAIN", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT" };
    legendRow(g, knobs, names, 7, 481, 10.5f, ink);
    printText(g, "BRIGHT", { 222, 458, 100, 14 }, 10.5f, ink);
    printText(g, "POWER", { 1038, 458, 100, 14 }, 10.5f, ink);
    printText(g, "PILOT", { 977, 458, 100, 14 }, 9.0f, ink);
    // Two rows of two jacks. BRIGHT above the upper row and NORMAL below the lower one are both
    // centred on x 143, the middle between the columns.
    jackSocket(g, { 118, 392 }, 12);
    jackSocket(g, { 118, 446 }, 12);
    jackSocket(g, { 168, 392 }, 12);
    jackSocket(g, { 168, 446 }, 12);
    printText(g, "BRIGHT", { 98, 360, 90, 12 }, 8.0f, ink);
    printText(g, "NORMAL", { 98, 468, 90, 12 }, 8.0f, ink);
    panelScrews(g, plate, 10, 4.5f);
}

// The two heads of the high-gain family: a black box, a metal mesh above a dark plate.
void headCabinet(Graphics& g, Rectangle<float> box, std::uint32_t seed, float k)
{
    // Everything is placed from the box, since the heads differ in height and position; the handle
    // keeps the distance of 20 above the top edge that the combos have.
    carryHandle(g, box.getCentreX(), box.getY() - 20, 220);
    tolexBox(g, box, 14, Colour(0xff161618), seed, k);
    cornerCap(g, box.getTopLeft(), 1, 1, 40);
    cornerCap(g, box.getTopRight(), -1, 1, 40);
    cornerCap(g, box.getBottomLeft(), 1, -1, 40);
    cornerCap(g, box.getBottomRight(), -1, -1, 40);
}

// Diamond-perforated steel: holes in a lit sheet, the colour behind them glowing through.
void meshPanel(Graphics& g, Rectangle<float> r, Colour sheet, Colour behind, float pitch)
{
    // A radial gradient whose radius runs from the centre to the top left corner, so the glow has
    // faded to near black exactly in the corners.
    juce::ColourGradient back(behind, r.getCentreX(), r.getCentreY(), Colour(0xff050505), r.getX(), r.getY(), true);
    g.setGradientFill(back);
    g.fillRect(r);
    juce::Path holes;
    int row = 0;
    // Rows lie half a pitch apart and every other row is shifted by half a pitch. With pitch 14
    // from (78, 116), row 0 is at y 123 with holes from x 85, row 1 at y 130 with holes from x 92.
    for (float y = r.getY() + pitch * 0.5f; y < r.getBottom(); y += pitch * 0.5f, ++row)
        for (float x = r.getX() + (row % 2 == 0 ? pitch * 0.5f : pitch); x < r.getRight(); x += pitch)
        {
            // Half the diagonal of a hole, 4.76 at pitch 14. It has to stay below half the pitch:
            // at 0.5 the diamonds would touch, and beyond that the even-odd fill would close the
            // overlaps again.
            const float s = pitch * 0.34f;
            holes.startNewSubPath(x, y - s);
            holes.lineTo(x + s, y);
            holes.lineTo(x, y + s);
            holes.lineTo(x - s, y);
            holes.closeSubPath();
        }
    juce::Path sheetPath;
    sheetPath.addRectangle(r);
    // Even-odd filling is what opens the holes: a point inside both the rectangle and a diamond
    // counts twice and stays unpainted, so the glow below shows. JUCE's default non-zero rule
    // would make that depend on the direction in which the outlines run.
    sheetPath.setUsingNonZeroWinding(false);
    sheetPath.addPath(holes);
    juce::ColourGradient metal(sheet.brighter(0.4f), r.getX(), r.getY(), sheet.darker(0.6f), r.getX(), r.getBottom(),
                               false);
    g.setGradientFill(metal);
    g.fillPath(sheetPath);
    g.setColour(Colour(0x40ffffff));
    // The faint white outline is shifted down by 0.6, so the light appears to catch the lower
    // edges of the holes.
    g.strokePath(holes, juce::PathStrokeType(0.5f), juce::AffineTransform::translation(0, 0.6f));
    g.setColour(Colour(0xff000000));
    g.drawRect(r, 2.0f);
}

void drawBetelgeuse(Graphics& g, float k)
{
    roomBackground(g, page);
    const Rectangle<float> box(40, 90, 1200, 430);
    headCabinet(g, box, 3301, k);
    meshPanel(g, { 78, 116, 1124, 194 }, Colour(0xff2a2b2f), Colour(0xff5a1206), 14);
    // The badge: a black plate with a red-edged chrome logo.
    const Rectangle<float> badge(430, 168, 420, 86);
    boxShadow(g, badge, 8, 8, 0.9f);
    g.setColour(Colour(0xff0b0b0c));
    g.fillRoundedRectangle(badge, 8);
    g.setColour(Colour(0xffff5f32));
    g.drawRoundedRectangle(badge.reduced(5), 5, 1.6f);
    chromeLogo(g, "ZOZEROZOVO", badge.getCentre(), 40, 0.06f, false, Colour(0xff7a1404));

    const Rectangle<float> plate(70, 328, 1140, 168);
    metalPlate(g, plate, 5, Colour(0xff1a1a1d), 0.28f, 3303, k);
    // A red anodised pinstripe framing the knob row.
    g.setColour(Colour(0xc0ff5f32));
    g.drawRoundedRectangle(plate.reduced(9), 4, 1.2f);
    // The float suffixes are needed, as the braced list must have one type. drawCapture uses the
    // same seven places, and neither face prints names under them.
    for (float x : { 280.0f, 476.0f, 574.0f, 671.0f, 769.0f, 867.0f, 965.0f })
        knobScale(g, { x, 396 }, 26, 11, cream.withAlpha(0.7f), false, 0);
    jackSocket(g, { 132, 396 }, 13);
    printText(g, "INPUT", { 92, 422, 80, 14 }, 10.0f, cream);
    printText(g, "PILOT", { 1007, 422, 80, 14 }, 9.0f, cream.withAlpha(0.8f));
    printText(g, "120 W   HIGH GAIN", { 1090, 388, 110, 16 }, 8.5f, cream.withAlpha(0.6f));
    // Inset 9 equals the reduction of the pinstripe, so the screws sit on its corners, the first
    // at (79, 337). They must come after the line to cover it there.
    panelScrews(g, plate, 9, 4.0f);
}

void drawCapture(Graphics& g, float k)
{
    roomBackground(g, page);
    const Rectangle<float> box(40, 140, 1200, 366);
    headCabinet(g, box, 3401, k);
    // Anodised graphite front with the capture screen set into it.
    metalPlate(g, box.reduced(20, 14), 8, Colour(0xff2a2c31), 0.1f, 3402, k);
    const Rectangle<float> screen(150, 185, 980, 165);
    g.setColour(Colour(0xff000000));
    g.fillRoundedRectangle(screen.expanded(7), 10);
    // The ring is 2 wide on an outline 5 outside the screen, so it reaches from 4 to 6; the
    // gradient spans the rectangle at 6 to cover it fully. The black fill at 7 leaves a thin dark
    // rim around it.
    g.setGradientFill(chromeGradient(screen.expanded(6), true));
    g.drawRoundedRectangle(screen.expanded(5), 9, 2.0f);
    recess(g, screen, 6, Colour(0xff0c0d10));
    // Faint scan lines and a cool reflection on the glass.
    for (float y = screen.getY() + 3; y < screen.getBottom(); y += 3)
    {
        g.setColour(Colour(0x0affae42));
        // Stopping 4 units short of both sides keeps the lines clear of the rounded corners, which
        // cut in by less than 1 unit at the height of the first line.
        g.fillRect(screen.getX() + 4, y, screen.getWidth() - 8, 1.0f);
    }
    // Runs diagonally from 11 % white at the top left to nothing 360 units along the bottom edge;
    // beyond that the glass adds no light.
    juce::ColourGradient glass(Colour(0x1cffffff), screen.getX(), screen.getY(), Colour(0x00ffffff),
                               screen.getX() + 360, screen.getBottom(), false);
    g.setGradientFill(glass);
    g.fillRoundedRectangle(screen, 6);
    printText(g, "VIRN  CAPTURE", { 150, 150, 400, 26 }, 15, Colour(0xffffae42), juce::Justification::centredLeft,
              0.35f);
    printText(g, "NEURAL AMP", { 880, 150, 250, 26 }, 11, cream.withAlpha(0.6f), juce::Justification::centredRight,
              0.3f);
    g.setColour(Colour(0x80ffae42));
    g.fillRect(150.0f, 364.0f, 980.0f, 1.2f);
    for (float x : { 280.0f, 476.0f, 574.0f, 671.0f, 769.0f, 867.0f, 965.0f })
        knobScale(g, { x, 396 }, 26, 11, Colour(0xffffae42).withAlpha(0.7f), false, 0);
    jackSocket(g, { 132, 400 }, 12);
    printText(g, "INPUT", { 92, 424, 80, 14 }, 10.0f, cream);
    printText(g, "PILOT", { 1007, 424, 80, 14 }, 9.0f, cream.withAlpha(0.8f));
}

void drawVirivu(Graphics& g, float k)
{
    roomBackground(g, page);
    const Rectangle<float> box(40, 66, 1200, 430);
    headCabinet(g, box, 3501, k);
    clothPanel(g, { 80, 92, 1120, 198 }, 4, Colour(0xff2a2a2e), Colour(0xff0a0a0b), 3.6f, 3502, k);
    // A brushed aluminium nameplate on the cloth.
    const Rectangle<float> badge(500, 150, 280, 70);
    metalPlate(g, badge, 6, Colour(0xffa9adb4), 0.4f, 3503, k);
    printText(g, "VIRIVU BX", badge.reduced(8, 4), 34, Colour(0xff141416), juce::Justification::centred, 0.12f);
    // The dark blue-black anodised plate: the page prints the legends in light ink on it.
    const Rectangle<float> plate(80, 312, 1120, 166);
    metalPlate(g, plate, 5, Colour(0xff15181f), 0.22f, 3504, k);
    // Both wells are cut after the plate and before the print, so that the plate does not cover
    // them.
    recess(g, { 790, 336, 352, 128 }, 6, Colour(0xff0d0f14));
    recess(g, { 598, 326, 170, 108 }, 5, Colour(0xff10131a));
    jackSocket(g, { 186, 385 }, 14);
    for (float x : { 233.5f, 301.5f, 368.0f, 513.5f, 580.0f })
        knobScale(g, { x, 384.5f }, 27, 11, cream.withAlpha(0.75f), false, 0);
    printText(g, "300 WATT BASS HEAD", { 820, 470, 360, 14 }, 8.5f, cream.withAlpha(0.55f),
              juce::Justification::centredRight, 0.3f);
    panelScrews(g, plate, 9, 4.0f);
}

void drawRovavurad(Graphics& g, float k)
{
    roomBackground(g, page);
    comboCabinet(g, Colour(0xff241c17), 3601, k);
    clothPanel(g, { 76, 84, 1128, 238 }, 6, Colour(0xffb8a47c), Colour(0xff3a2c1c), 4.6f, 3602, k);
    chromeLogo(g, "ROVAVURAD", { 640, 200 }, 54, 0.1f, false, Colour(0xff2a1c0c));

    // The cream plate: covers over its legends sample this colour beside them.
    const Rectangle<float> plate(66, 346, 1148, 148);
    metalPlate(g, plate, 5, Colour(0xffd8c39a), 0.12f, 3603, k);
    const Colour ink(0xff2a1d12);
    printText(g, "CHANNEL", { 215, 360, 90, 14 }, 9.5f, ink);
    printText(g, "VOICE", { 340, 360, 60, 14 }, 9.5f, ink);
    // The three words are 16 apart and centred on 400, 416 and 432; the digits 1 and 2 below are
    // centred on 405 and 427. Both groups thus have their middle at y 416, and should be moved
    // together.
    printText(g, "CLEAN", { 276, 393, 60, 14 }, 9.0f, ink, juce::Justification::centredLeft, 0.05f, false);
    printText(g, "CRUNCH", { 276, 409, 60, 14 }, 9.0f, ink, juce::Justification::centredLeft, 0.05f, false);
    printText(g, "BLAST", { 276, 425, 60, 14 }, 9.0f, ink, juce::Justification::centredLeft, 0.05f, false);
    printText(g, "1", { 382, 397, 14, 16 }, 10.0f, ink, juce::Justification::centred, 0, false);
    printText(g, "2", { 382, 419, 14, 16 }, 10.0f, ink, juce::Justification::centred, 0, false);
    // Evenly spaced by 97.4, from 458 to 945. There are six knobs here, with MASTER last and no
    // OUTPUT, so the count passed to legendRow is 6 and not 7.
    const float knobs[6] = { 458, 555.4f, 652.8f, 750.2f, 847.6f, 945 };
    const char* const names[6] = { "GAIN", "BASS", "MID", "TREBLE", "PRESENCE", "MASTER" };
    legendRow(g, knobs, names, 6, 479, 10.5f, ink);
    printText(g, "PILOT", { 977, 458, 100, 14 }, 9.0f, ink);
    printText(g, "POWER", { 1038, 458, 100, 14 }, 10.5f, ink);
    jackSocket(g, { 130, 420 }, 13);
    printText(g, "INPUT", { 90, 446, 80, 14 }, 9.5f, ink);
    panelScrews(g, plate, 10, 4.5f);
}

} // namespace

// k is the pixel factor: 1 gives 1280 x 720, 2 gives 2560 x 1440. The image has no alpha channel
// and starts out black.
Image paintAmpFace(AmpFace face, int k)
{
    Image img(Image::RGB, 1280 * k, 720 * k, true);
    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(static_cast<float>(k)));
    const float fk = static_cast<float>(k);
    // There is no default: a value without a case returns the black image without any error. A new
    // face needs its case here and an entry in the list of jobs().
    switch (face)
    {
    case AmpFace::nebula:
        drawNebula(g, fk);
        break;
    case AmpFace::vega:
        drawVega(g, fk);
        break;
    case AmpFace::betelgeuse:
        drawBetelgeuse(g, fk);
        break;
    case AmpFace::capture:
        drawCapture(g, fk);
        break;
    case AmpFace::virivu:
        drawVirivu(g, fk);
        break;
    case AmpFace::rovavurad:
        drawRovavurad(g, fk);
        break;
    }
    return img;
}

} // namespace art
