// SINGULARITY, the big fuzz: a dark violet box with an accretion ring printed round its FUZZ
// knob, three big knobs above, the chicken-head CIRCUIT selector with its six circuit names,
// three small trim knobs, the lamp and the footswitch. Picture space 1728 x 2304; the body
// centres on (864, 1113), where the page centres its strip.
#include "PedalPhotos.h"

#include <cmath>

namespace art
{

namespace
{
// Converts the degrees of circuitAngles to radians and spaces the knurls of the round knobs.
constexpr float pi = juce::MathConstants<float>::pi;

// The pivot is cx, cy and the other four are the cut-out's box, all in picture units. The pivot
// need not be the middle of the box: CIRCUIT's lies 154.52 across and 156.54 down in a box 262
// square, so a turn has to use the pivot and not the image centre.
struct Knob
{
    // The radius sizes the drawing in paintKnob, and the box must hold all of that drawing or the
    // cut-out is clipped. FUZZ has radius 144 and 148 units of box on either side.
    float cx, cy, left, top, right, bottom, radius;
};
// Centres and boxes the page turns the cut-outs about.
const Knob knobs[7] = {
    { 408.4f, 465.0f, 296, 354, 520, 576, 108.0f },        { 860.0f, 557.0f, 712, 408, 1008, 706, 144.0f },
    { 1319.2f, 464.8f, 1208, 352, 1432, 576, 108.0f },     { 872.52f, 1264.54f, 718, 1108, 980, 1370, 127.0f },
    { 462.4f, 1586.66f, 392, 1516, 532, 1658, 66.0f },     { 867.46f, 1578.54f, 800, 1512, 934, 1648, 64.0f },
    { 1244.58f, 1577.34f, 1178, 1510, 1312, 1644, 64.0f },
};
// Follows the order of knobs, as singularityKnobFiles does. The code picks FUZZ as 1 and CIRCUIT
// as 3 by number, so a reordering has to change the three tables and those numbers together.
const char* const knobNames[7] = { "LEVEL", "FUZZ", "TONE", "CIRCUIT", "BIAS", "TEMP", "GATE" };
const char* const circuits[6] = { "GE FACE", "SI FACE", "MUFF", "BENDER", "OCTAVE", "STARVED" };
// Degrees clockwise from straight up, paired by index with circuits. The first, -93.2, points left
// and a little below level.
const float circuitAngles[6] = { -93.2f, -57.5f, -21.3f, 18.6f, 56.4f, 93.2f };
const Rectangle<float> body { 214.0f, 110.0f, 1300.0f, 2006.0f };
const Point<float> foot { 878.56f, 1991.36f }, lamp { 864.0f, 1800.0f };
const Colour paint(0xff2b2736), cream(0xfff0ebe0);

// Sums a fine and a broad layer of noise for each pixel and lightens or darkens the base colour by
// the result. The same seed gives the same coat.
Image grainCoat(int w, int h, Colour base, std::uint32_t seed)
{
    // The image starts uncleared, which holds only because the loops below write every pixel.
    Image img(Image::RGB, w, h, false);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float grain = valueNoise(static_cast<float>(x), static_cast<float>(y), 1.5f, seed) - 0.5f;
            // The second layer takes seed + 1 so that it does not repeat the pattern of the first.
            const float mottle = valueNoise(static_cast<float>(x), static_cast<float>(y), 60.0f, seed + 1) - 0.5f;
            const float v = 0.08f * grain + 0.1f * mottle;
            // A positive v blends towards white; a negative one is negated, since darker takes a
            // positive amount.
            bits.setPixelColour(x, y, v >= 0 ? base.interpolatedWith(Colour(0xffffffff), v) : base.darker(-v));
        }
    return img;
}

// A knob with its pointer up, centred on c (the chicken-head for CIRCUIT). Without its blade the
// chicken-head is only the round hub that its turned cut-out always covers.
void paintKnob(Graphics& g, Point<float> c, float r, bool chickenHead, bool shadow, bool withBlade = true)
{
    // The shadow goes down first, shifted by 0.12 r, so that the knob covers all but its lower
    // edge.
    if (shadow)
        softShadow(g, { c.x - r, c.y - r + 0.12f * r, 2 * r, 2 * r }, 0.12f * r, 0.7f);
    if (chickenHead && !withBlade)
    {
        // The same colours and gradient points as the full chicken-head below, so the hub in the
        // photo matches the cut-out laid over it.
        g.setGradientFill(juce::ColourGradient(Colour(0xff4a4650), c.translated(-0.4f * r, -0.6f * r),
                                               Colour(0xff0d0c10), c.translated(0.4f * r, 0.7f * r), false));
        // The same 0.62 r circle as in the full head. A circle about the pivot looks the same at
        // every angle, so the turned cut-out hides it; for CIRCUIT it is about 78.7 units in
        // radius.
        g.fillEllipse(c.x - 0.62f * r, c.y - 0.62f * r, 1.24f * r, 1.24f * r);
        return;
    }
    if (chickenHead)
    {
        juce::Path head;
        head.addEllipse(c.x - 0.62f * r, c.y - 0.62f * r, 1.24f * r, 1.24f * r);
        juce::Path blade;
        blade.startNewSubPath(c.x, c.y - 0.98f * r);
        blade.quadraticTo(c.x + 0.42f * r, c.y - 0.2f * r, c.x + 0.34f * r, c.y + 0.72f * r);
        blade.lineTo(c.x - 0.34f * r, c.y + 0.72f * r);
        blade.quadraticTo(c.x - 0.42f * r, c.y - 0.2f * r, c.x, c.y - 0.98f * r);
        blade.closeSubPath();
        head.addPath(blade);
        // The blade overlaps the hub. Non-zero winding fills the overlap, where an even-odd fill
        // could leave a hole.
        head.setUsingNonZeroWinding(true);
        g.setGradientFill(juce::ColourGradient(Colour(0xff4a4650), c.translated(-0.4f * r, -0.6f * r),
                                               Colour(0xff0d0c10), c.translated(0.4f * r, 0.7f * r), false));
        g.fillPath(head);
        g.setColour(cream);
        g.drawLine(c.x, c.y - 0.9f * r, c.x, c.y - 0.35f * r, 0.07f * r);
        return;
    }
    g.setGradientFill(juce::ColourGradient(Colour(0xff3b3742), c.translated(-0.5f * r, -0.6f * r), Colour(0xff0c0b0e),
                                           c.translated(0.6f * r, 0.7f * r), false));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0x38000000));
    // Draws 64 knurls 5.625 degrees apart, from 0.86 r to 0.99 r, clear of the cap that ends at
    // 0.72 r.
    for (int i = 0; i < 64; ++i)
    {
        const float a = static_cast<float>(i) * 2 * pi / 64;
        g.drawLine(c.x + std::cos(a) * 0.86f * r, c.y + std::sin(a) * 0.86f * r, c.x + std::cos(a) * 0.99f * r,
                   c.y + std::sin(a) * 0.99f * r, 0.015f * r);
    }
    const float cap = 0.72f * r;
    g.setGradientFill(juce::ColourGradient(Colour(0xffc9c6cf), c.translated(-0.5f * cap, -0.6f * cap),
                                           Colour(0xff4a4750), c.translated(0.6f * cap, 0.7f * cap), false));
    g.fillEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    g.setColour(Colour(0xff141318));
    // The pointer is measured on the cap, not the skirt: for FUZZ the cap radius is 103.68, so the
    // line runs from about 98.5 to 31.1 units above the pivot.
    g.drawLine(c.x, c.y - 0.95f * cap, c.x, c.y - 0.3f * cap, 0.09f * r);
}

// Prints everything that lies flat on the box. It must run before the knobs, because the ring and
// the dark disc pass under FUZZ.
void paintPrint(Graphics& g)
{
    // The accretion ring round FUZZ: an orange inner edge fading out to violet.
    const Point<float> c(knobs[1].cx, knobs[1].cy);
    for (int i = 0; i < 24; ++i)
    {
        // Dividing by 23 lets the last of the 24 ellipses reach t = 1: rx grows from 190 to 420 in
        // steps of 10, while the opacity falls from 0.55 to 0.05.
        const float t = static_cast<float>(i) / 23.0f;
        const float rx = 190.0f + 230.0f * t, ry = 0.42f * rx;
        g.setColour(Colour(0xffff9a3c).interpolatedWith(Colour(0xff7a4cff), t).withAlpha(0.5f * (1.0f - t) + 0.05f));
        g.drawEllipse(c.x - rx, c.y - ry + 40.0f, 2 * rx, 2 * ry, 7.0f);
    }
    g.setColour(Colour(0xff0a090c));
    // Blots out the part of the ring near the knob. Its radius of 170 leaves a dark margin of 26
    // round the FUZZ knob's 144.
    g.fillEllipse(c.x - 170.0f, c.y - 170.0f, 340.0f, 340.0f);
    printText(g, "SINGULARITY", { body.getX(), 835.0f, body.getWidth(), 130.0f }, 104.0f, cream,
              juce::Justification::centred, 0.12f, true);
    printText(g, "EVENT HORIZON FUZZ", { body.getX(), 950.0f, body.getWidth(), 56.0f }, 36.0f, Colour(0xffc9b8ff),
              juce::Justification::centred, 0.2f, true);
    // FUZZ is left out because its name needs a larger drop, and CIRCUIT because the six circuit
    // names stand round it instead.
    for (int i : { 0, 2, 4, 5, 6 })
    {
        const auto& k = knobs[i];
        printText(g, knobNames[i], { k.cx - 200.0f, k.cy + k.radius + 22.0f, 400.0f, 50.0f }, i < 3 ? 40.0f : 32.0f,
                  cream, juce::Justification::centred, 0.12f, true);
    }
    // The usual drop of radius + 22 would be 166 and land on the ring, whose lowest ellipse
    // reaches 216.4 below the pivot. At 232 the name clears it.
    printText(g, "FUZZ", { knobs[1].cx - 200.0f, knobs[1].cy + 232.0f, 400.0f, 50.0f }, 40.0f, cream,
              juce::Justification::centred, 0.12f, true);
    const Point<float> circuit(knobs[3].cx, knobs[3].cy);
    for (int i = 0; i < 6; ++i)
    {
        const float a = circuitAngles[i] * pi / 180.0f;
        // Unit vector for an angle measured from up; the minus sign is there because y grows
        // downwards.
        const Point<float> d(std::sin(a), -std::cos(a));
        g.setColour(cream);
        g.drawLine({ circuit + d * 150.0f, circuit + d * 178.0f }, 8.0f);
        // Text boxes are wider than they are high, so names at the sides stand further out than
        // those near the top. MUFF at -21.3 degrees gets about 236 units, GE FACE at -93.2 nearly
        // 300.
        const auto at = circuit + d * (200.0f + 100.0f * std::abs(d.x));
        printText(g, circuits[i], { at.x - 130.0f, at.y - 24.0f, 260.0f, 48.0f }, 32.0f, cream,
                  juce::Justification::centred, 0.08f, true);
    }
}

// Layers a shadow, a chrome collar of radius r and a domed button of 0.6 r, back to front.
void paintFootswitch(Graphics& g, Point<float> c, float r)
{
    softShadow(g, { c.x - r, c.y - r + 12.0f, 2 * r, 2 * r }, 24.0f, 0.8f);
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    const float b = 0.6f * r;
    g.setGradientFill(juce::ColourGradient(Colour(0xfff4f5f7), c.translated(-0.5f * b, -0.6f * b), Colour(0xff6a6e76),
                                           c.translated(0.6f * b, 0.7f * b), true));
    g.fillEllipse(c.x - b, c.y - b, 2 * b, 2 * b);
}

// Lit, a white-hot lens in a halo of red light; dark, a near-black lens: apart at a glance at the
// tenth of a pixel a unit the board shows it at.
void paintLamp(Graphics& g, bool lit)
{
    const Colour red(0xffff3b2f);
    const float bezel = 46.0f, lens = 34.0f, halo = 120.0f;
    if (lit)
    {
        // The halo keeps one tint and changes only its opacity. The bezel, painted later, hides
        // the inner 46 of its 120 units, so the visible glow starts at about 0.71.
        const auto tint = red.interpolatedWith(Colour(0xffffffff), 0.35f);
        juce::ColourGradient light(tint.withAlpha(0.95f), lamp, tint.withAlpha(0.0f), lamp.translated(halo, 0), true);
        light.addColour(0.4, tint.withAlpha(0.7f));
        light.addColour(0.7, tint.withAlpha(0.2f));
        g.setGradientFill(light);
        g.fillEllipse(lamp.x - halo, lamp.y - halo, 2 * halo, 2 * halo);
    }
    g.setGradientFill(chromeGradient({ lamp.x - bezel, lamp.y - bezel, 2 * bezel, 2 * bezel }, true));
    g.fillEllipse(lamp.x - bezel, lamp.y - bezel, 2 * bezel, 2 * bezel);
    g.setColour(Colour(0xff060607));
    g.fillEllipse(lamp.x - lens - 4, lamp.y - lens - 4, 2 * lens + 8, 2 * lens + 8);
    if (lit)
    {
        // This local body is the lens gradient and hides the pedal's body rectangle within the
        // block. It runs from nearly white at the centre to red at the rim.
        juce::ColourGradient body(red.interpolatedWith(Colour(0xffffffff), 0.9f), lamp,
                                  red.interpolatedWith(Colour(0xffffffff), 0.2f), lamp.translated(lens, 0), true);
        body.addColour(0.75, red.interpolatedWith(Colour(0xffffffff), 0.5f));
        g.setGradientFill(body);
    }
    else
        g.setGradientFill(juce::ColourGradient(red.withMultipliedBrightness(0.14f).withMultipliedSaturation(0.6f),
                                               lamp.translated(-0.3f * lens, -0.3f * lens), Colour(0xff050505),
                                               lamp.translated(lens, lens), true));
    g.fillEllipse(lamp.x - lens, lamp.y - lens, 2 * lens, 2 * lens);
    g.setColour(Colour(lit ? 0xc0ffffff : 0x40ffffff));
    g.fillEllipse(lamp.x - 17, lamp.y - 22, 13, 9);
}
} // namespace

// Indexed like knobs, so entry i names the picture that paintSingularityKnob(i) paints.
const char* const singularityKnobFiles[7] = { "kn_singularity_level",   "kn_singularity_fuzz", "kn_singularity_tone",
                                              "kn_singularity_circuit", "kn_singularity_bias", "kn_singularity_temp",
                                              "kn_singularity_gate" };

// Paints back to front: shadow, coat, light, screws, print, knobs, lamp, footswitch. Only the lamp
// depends on lit.
Image paintSingularityPhoto(bool lit)
{
    // Half the picture space's resolution: the page shows it a few hundred pixels wide.
    const float k = 0.5f;
    Image img(Image::ARGB, 864, 1152, true);
    Graphics g(img);
    // From here on coordinates are in picture units, so the 1728 x 2304 space lands on 864 x 1152
    // pixels.
    g.addTransform(juce::AffineTransform::scale(k));
    boxShadow(g, body, 80.0f, 40.0f, 0.9f);
    juce::Path box;
    box.addRoundedRectangle(body, 80.0f);
    // The coat is made in output pixels, hence the factor k: 1300 x 2006 units become 652 x 1005,
    // with two spare pixels each way to cover the edges.
    fillTexturedAt(
        g, box,
        grainCoat(static_cast<int>(body.getWidth() * k) + 2, static_cast<int>(body.getHeight() * k) + 2, paint, 8301),
        body.getTopLeft(), k);
    juce::ColourGradient light(Colour(0x2cffffff), body.getX(), body.getY(), Colour(0x40000000), body.getRight(),
                               body.getBottom(), false);
    light.addColour(0.45, Colour(0x00ffffff));
    g.setGradientFill(light);
    g.fillPath(box);
    g.setColour(Colour(0x48ffffff));
    g.drawRoundedRectangle(body.reduced(6.0f), 74.0f, 5.0f);
    for (auto p : { body.getTopLeft() + Point<float>(40, 40), body.getTopRight() + Point<float>(-40, 40),
                    body.getBottomLeft() + Point<float>(40, -40), body.getBottomRight() + Point<float>(-40, -40) })
        screw(g, p, 16.0f, 0.5f);
    paintPrint(g);
    // The page turns the stepped CIRCUIT knob away from its photographed position, which would
    // leave the photo's own blade showing as a second pointer: the photo keeps only its hub.
    for (int i = 0; i < 7; ++i)
        paintKnob(g, { knobs[i].cx, knobs[i].cy }, knobs[i].radius, i == 3, true, i != 3);
    paintLamp(g, lit);
    // Comes after the lamp because the halo reaches down to y 1920 and the switch begins near
    // 1888; the metal has to cover the glow.
    paintFootswitch(g, foot, 103.74f);
    return img;
}

// Paints in picture units without the photo's halving, so FUZZ comes out at 296 x 298 pixels,
// twice its scale in the photo.
Image paintSingularityKnob(int index)
{
    // An index out of range is clamped: -1 gives LEVEL and 9 gives GATE.
    const auto& k = knobs[juce::jlimit(0, 6, index)];
    Image img(Image::ARGB, static_cast<int>(k.right - k.left), static_cast<int>(k.bottom - k.top), true);
    Graphics g(img);
    // The cut-out is the knob alone: the page gives it its own shadow as it turns.
    paintKnob(g, { k.cx - k.left, k.cy - k.top }, k.radius, index == 3, false);
    return img;
}

} // namespace art
