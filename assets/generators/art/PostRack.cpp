// The POST FX page's rack: three module faces in a rack frame and the BINARY strip above them.
// The page lays its knobs, switches, press buttons, lamps and read-outs over these pictures at
// fixed rack points, so every piece here sits on the point the page uses: knob collars round the
// knobs' rings, button caps under the press buttons (which draw only their pushed-in shade),
// dark sockets under the lamps, bezels round the display windows the page fills. What the page
// prints from state (the BINARY captions and values, PING-PONG, SYNC, SHIMMER and its styles,
// the displays) is left as plain panel; what never changes is printed here: the module names,
// the knob captions, the button legends.
//
// One picture pixel is one rack pixel; the page shows the rack at 0.615, so the lettering is set
// at 15 rack pixels or more (9 page pixels at 1x).
#include "PostRack.h"
#include "FaceKit.h"

namespace art
{

namespace
{

const Colour cream(0xffe4e1d8);
const Colour captionInk(0xffd8d6d0);
const Colour amber(0xffffae42);
const Colour ice(0xff9fdcff);
const Colour copper(0xffe8a860);
const Colour room(0xff0b0b0d);

constexpr float captionHeight = 15.5f;

// The rack's two steel posts with their square holes, seen in the gaps between the units.
void rackPosts(Graphics& g, float height)
{
    for (float x0 : { 0.0f, 1246.0f })
    {
        g.setGradientFill(juce::ColourGradient(Colour(0xff34363b), x0, 0, Colour(0xff17181b), x0 + 34.0f, 0, false));
        g.fillRect(x0, 0.0f, 34.0f, height);
        for (float y = 8; y < height - 10; y += 22)
        {
            g.setColour(Colour(0xff050506));
            g.fillRect(x0 + 12, y, 10.0f, 10.0f);
            g.setColour(Colour(0x26ffffff));
            g.fillRect(x0 + 12, y + 10, 10.0f, 1.0f);
        }
    }
}

// A unit's face: anodised plate, a pinstripe in the module's colour inside the ears, two screws
// in each ear. Each face spans its module's rows that the page veils while the module is off.
void unitFace(Graphics& g, Rectangle<float> r, Colour tone, std::uint32_t seed, Colour accent)
{
    metalPlate(g, r, 6, tone, 0.14f, seed, 1.0f);
    g.setColour(accent.withAlpha(0.42f));
    g.drawRoundedRectangle(r.getX() + 78, r.getY() + 5, r.getWidth() - 156, r.getHeight() - 10, 5, 1.3f);
    int turn = 0;
    for (float x : { r.getX() + 32, r.getRight() - 32 })
        for (float y : { r.getY() + 26, r.getBottom() - 26 })
        {
            // The screw sits in a slotted hole of the ear.
            g.setColour(Colour(0xff08080a));
            g.fillRoundedRectangle(x - 12, y - 8, 24, 16, 8);
            screw(g, { x, y }, 7.5f, 0.35f + 0.5f * static_cast<float>(turn++));
        }
}

// An etched rule: a dark cut with its lit lower lip.
void rule(Graphics& g, float x1, float x2, float y)
{
    g.setColour(Colour(0xa0000000));
    g.fillRect(x1, y, x2 - x1, 1.2f);
    g.setColour(Colour(0x22ffffff));
    g.fillRect(x1, y + 1.2f, x2 - x1, 1.0f);
}

void caption(Graphics& g, const juce::String& text, float cx, float cy, float width = 120.0f,
             float height = captionHeight, Colour ink = captionInk)
{
    printText(g, text, { cx - width / 2, cy - height * 0.7f, width, height * 1.4f }, height, ink,
              juce::Justification::centred, 0.08f);
}

// The module's name in large print with its line of description after it.
void moduleName(Graphics& g, const juce::String& name, const juce::String& line, float x, float cy, Colour accent)
{
    const float height = 40.0f;
    const auto font = labelFont(height).withExtraKerningFactor(0.1f);
    const float width = font.getStringWidthFloat(name);
    printText(g, name, { x, cy - height * 0.7f, width + 20, height * 1.4f }, height, cream,
              juce::Justification::centredLeft, 0.1f);
    g.setColour(accent.withAlpha(0.8f));
    g.fillRect(x + width + 22, cy - 9, 2.0f, 18.0f);
    printText(g, line, { x + width + 34, cy - 11, 520, 22 }, 15.0f, accent.withAlpha(0.85f),
              juce::Justification::centredLeft, 0.28f);
}

// A press button's cap: a dark rubber-topped cap set in its recess; the page's button shades it
// when pushed in.
Rectangle<float> buttonCap(Graphics& g, Point<float> c, float w, float h, float corner)
{
    const auto r = Rectangle<float>(w, h).withCentre(c);
    g.setColour(Colour(0xff040405));
    g.fillRoundedRectangle(r.expanded(3.5f), corner + 3);
    g.setColour(Colour(0x2cffffff));
    g.drawLine(r.getX() + corner, r.getBottom() + 3.8f, r.getRight() - corner, r.getBottom() + 3.8f, 1.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a4b51), r.getX(), r.getY(), Colour(0xff18191c), r.getX(),
                                           r.getBottom(), false));
    g.fillRoundedRectangle(r, corner);
    const auto top = r.reduced(3.0f).withTrimmedBottom(2.0f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff35363b), top.getX(), top.getY(), Colour(0xff232428), top.getX(),
                                           top.getBottom(), false));
    g.fillRoundedRectangle(top, std::max(corner - 1.5f, 1.0f));
    g.setColour(Colour(0x55ffffff));
    g.drawLine(r.getX() + corner, r.getY() + 1.0f, r.getRight() - corner, r.getY() + 1.0f, 1.0f);
    g.setColour(Colour(0xd0000000));
    g.drawRoundedRectangle(r, corner, 1.2f);
    return top;
}

void legend(Graphics& g, Rectangle<float> cap, const juce::String& text, float height, Colour ink = cream)
{
    printText(g, text, cap, height, ink, juce::Justification::centred, 0.1f);
}

// A chevron pointing left (-1) or right (+1), printed on a cap.
void chevron(Graphics& g, Point<float> c, float size, int direction, Colour ink)
{
    juce::Path p;
    const float d = static_cast<float>(direction);
    p.addTriangle(c.x + d * size * 0.55f, c.y, c.x - d * size * 0.45f, c.y - size * 0.6f, c.x - d * size * 0.45f,
                  c.y + size * 0.6f);
    g.setColour(Colour(0xa0000000));
    g.fillPath(p, juce::AffineTransform::translation(0, 1.0f));
    g.setColour(ink);
    g.fillPath(p);
}

// A plus or minus printed on a stepper cap.
void stepGlyph(Graphics& g, Point<float> c, bool plus, Colour ink)
{
    for (int pass = 0; pass < 2; ++pass)
    {
        const float dy = pass == 0 ? 1.0f : 0.0f;
        g.setColour(pass == 0 ? Colour(0xa0000000) : ink);
        g.fillRect(c.x - 7, c.y - 1.5f + dy, 14.0f, 3.0f);
        if (plus)
            g.fillRect(c.x - 1.5f, c.y - 7 + dy, 3.0f, 14.0f);
    }
}

// The dark socket a page lamp sits in.
void lampSocket(Graphics& g, Point<float> c, float r)
{
    g.setColour(Colour(0xff030304));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.drawEllipse(c.x - r + 0.6f, c.y - r + 0.6f, 2 * r - 1.2f, 2 * r - 1.2f, 1.2f);
}

// An amber lens lit from behind, filling exactly the circle of radius r.
void litLens(Graphics& g, Point<float> c, float r)
{
    juce::ColourGradient lens(Colour(0xfffff1cc), c, Colour(0xffd27a18), c.translated(r, 0), true);
    lens.addColour(0.45, amber);
    g.setGradientFill(lens);
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0xb0ffffff));
    g.fillEllipse(c.x - 0.55f * r, c.y - 0.7f * r, 0.5f * r, 0.35f * r);
}

// A recessed collar round a knob's ring: the knob and its ring come from the page.
void knobCollar(Graphics& g, Point<float> c, float ringRadius)
{
    const float r = ringRadius + 3.5f;
    juce::ColourGradient well(Colour(0x70000000), c.x, c.y - r, Colour(0x30000000), c.x, c.y + r, false);
    g.setGradientFill(well);
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0x1cffffff));
    g.drawEllipse(c.x - r, c.y - r + 0.8f, 2 * r, 2 * r, 1.0f);
}

// A display window's bezel: the page fills the window itself.
void displayBezel(Graphics& g, Rectangle<float> r)
{
    g.setColour(Colour(0xff020202));
    g.fillRoundedRectangle(r.expanded(5), 6);
    g.setGradientFill(chromeGradient(r.expanded(4), true));
    g.drawRoundedRectangle(r.expanded(3.4f), 5, 1.5f);
    g.setColour(Colour(0xff070604));
    g.fillRect(r);
}

// Centre of a knob after the page's lift, and its ring radius, in rack pixels, from the page's
// knob radius in page pixels, the lift and the ring pad.
constexpr float scale = 0.615f;
Point<float> liftedCentre(float x, float y, float pageRadius, float lift)
{
    return { x, y - lift * pageRadius / scale };
}
float ringOf(float pageRadius, float pad) { return (pageRadius / 1.45f + pad) / scale; }

void drawZadaZaz(Graphics& g)
{
    unitFace(g, { 14, 38, 1252, 294 }, Colour(0xff1d1e22), 7101, amber);
    lampSocket(g, { 185.6f, 71.5f }, 12.5f);
    buttonCap(g, { 185.6f, 115.7f }, 66, 58, 6);
    caption(g, "BYPASS", 185.6f, 161, 100);

    displayBezel(g, { 500, 60, 436, 70 });

    // SYNC and TAP: the same cap twice (the page copies TAP's cap over SYNC's and prints SYNC on
    // it), the TAP lamp lit (the page copies its lens onto SYNC's lamp when synced).
    for (float x : { 1004.0f, 1097.0f })
        buttonCap(g, { x, 118.9f }, 60, 46, 5);
    lampSocket(g, { 1004, 78 }, 10.5f);
    lampSocket(g, { 1097, 77 }, 10.5f);
    litLens(g, { 1097, 77 }, 6.5f);
    g.setColour(Colour(0xff1c1d1c));
    g.fillRoundedRectangle(1080, 110, 37, 17, 1.2f);
    printText(g, "TAP", { 1074, 109, 49, 19 }, 15.0f, Colour(0xffe6e5e2), juce::Justification::centred, 0.06f);

    const float knobs[6] = { 315, 447, 575, 705, 831.5f, 957 };
    const char* const names[6] = { "TIME", "FEEDBACK", "MIX", "MOD", "HI CUT", "LO CUT" };
    for (int i = 0; i < 6; ++i)
    {
        knobCollar(g, liftedCentre(knobs[i], 180, 21.648f, 0.2f), ringOf(21.648f, 1));
        caption(g, names[i], knobs[i], 235);
    }
    lampSocket(g, { 1058, 162 }, 10.5f);
    knobCollar(g, liftedCentre(1138, 196, 13.4218f, 0.2f), ringOf(13.4218f, 1));

    rule(g, 92, 1188, 254);
    moduleName(g, "ZADA ZAZ", "STEREO DELAY", 236, 292, amber);
    for (const auto& [x, direction] : { std::pair<float, int> { 862.8f, -1 }, { 964.4f, 1 } })
    {
        const auto cap = buttonCap(g, { x, 292.5f }, 82, 56, 5);
        chevron(g, cap.getCentre(), 20, direction, cream);
    }
    printText(g, "PRESET", { 700, 282, 112, 22 }, captionHeight, captionInk, juce::Justification::centredRight, 0.12f);
}

void drawDaruvEdo(Graphics& g)
{
    unitFace(g, { 14, 358, 1252, 302 }, Colour(0xff171b24), 7201, ice);
    lampSocket(g, { 184.2f, 401 }, 12.5f);
    buttonCap(g, { 184.2f, 446.8f }, 66, 58, 6);
    caption(g, "BYPASS", 184.2f, 492, 100);

    displayBezel(g, { 401, 382.5f, 229, 86 });

    // The shimmer section: a recessed bed under the knob, the switch and the style lever that the
    // page lays there and labels.
    recess(g, { 664, 378, 472, 92 }, 8, Colour(0xff10141c));
    g.setColour(ice.withAlpha(0.3f));
    g.drawRoundedRectangle(664, 378, 472, 92, 8, 1.0f);
    knobCollar(g, liftedCentre(700, 424, 15.1536f, 0.2f), ringOf(15.1536f, 1));

    const float knobs[6] = { 441.5f, 564, 690, 812, 932.6f, 1054.4f };
    const char* const names[6] = { "DECAY", "SIZE", "PRE-DELAY", "MIX", "DAMP", "MOD" };
    for (int i = 0; i < 6; ++i)
    {
        knobCollar(g, liftedCentre(knobs[i], 509.5f, 21.648f, 0.2f), ringOf(21.648f, 1));
        caption(g, names[i], knobs[i], 564.5f);
    }

    const auto freeze = buttonCap(g, { 296.4f, 527.4f }, 84, 38, 4);
    legend(g, freeze, "FREEZE", 14.0f, ice);
    for (const auto& [y, direction] : { std::pair<float, int> { 571.3f, -1 }, { 615.0f, 1 } })
    {
        const auto cap = buttonCap(g, { 296.4f, y }, 84, 38, 4);
        chevron(g, cap.getCentre(), 15, direction, cream);
    }
    caption(g, "PRESET", 376, 593, 64, 14.0f);

    rule(g, 420, 1188, 584);
    moduleName(g, "DARUV EDO", "REVERB", 430, 622, ice);
}

void drawVoiceLab(Graphics& g)
{
    unitFace(g, { 14, 688, 1252, 314 }, Colour(0xff1f1c1a), 7301, copper);
    lampSocket(g, { 186, 727.5f }, 12.5f);
    buttonCap(g, { 184.5f, 771.5f }, 59, 55, 5);
    caption(g, "BYPASS", 184.5f, 813, 100);
    knobCollar(g, liftedCentre(185, 888, 17.22f, 0.4f), ringOf(17.22f, 6));
    caption(g, "MIX", 185, 923);

    displayBezel(g, { 258, 704, 430, 104 });
    const float displays[3][2] = { { 753, 855 }, { 873, 981 }, { 999, 1123 } };
    const char* const names[3] = { "KEY", "SCALE", "HARMONY" };
    const float steppers[3][2] = { { 775, 833 }, { 896.6f, 957.4f }, { 1027.8f, 1094.2f } };
    for (int i = 0; i < 3; ++i)
    {
        displayBezel(g, { displays[i][0], 697, displays[i][1] - displays[i][0], 50 });
        for (int s = 0; s < 2; ++s)
        {
            const auto cap = buttonCap(g, { steppers[i][s], 772 }, 49, 37, 3);
            stepGlyph(g, cap.getCentre(), s == 1, cream);
        }
        // Close under the steppers: the voice knobs' rings reach up to 813.
        caption(g, names[i], 0.5f * (displays[i][0] + displays[i][1]), 799, 124, 13.5f);
    }

    for (int v = 0; v < 4; ++v)
    {
        const float x = 268.0f + 226.0f * static_cast<float>(v);
        if (v > 0)
        {
            g.setColour(Colour(0x90000000));
            g.fillRect(x - 13, 822.0f, 1.2f, 84.0f);
            g.setColour(Colour(0x1effffff));
            g.fillRect(x - 11.8f, 822.0f, 1.0f, 84.0f);
        }
        lampSocket(g, { x + 12, 831 }, 12.5f);
        const auto cap = buttonCap(g, { x + 12, 867 }, 54, 41, 3);
        legend(g, cap, "V" + juce::String(v + 1), 16.0f);
        for (const auto& [dx, text] : { std::pair<float, const char*> { 81.0f, "STEP" }, { 161.0f, "LEVEL" } })
        {
            knobCollar(g, liftedCentre(x + dx, 852, 16.36f, 0.4f), ringOf(16.36f, 6));
            caption(g, text, x + dx, 889, 80, 14.5f);
        }
    }

    rule(g, 240, 1188, 930);
    moduleName(g, "VOICELAB", juce::CharPointer_UTF8("HARMONIZER  \xc2\xb7  FOUR VOICES"), 250, 966, copper);
}

} // namespace

Image paintPostRack()
{
    Image img(Image::RGB, 1280, 1010, true);
    Graphics g(img);
    g.fillAll(room);
    rackPosts(g, 1010);
    drawZadaZaz(g);
    drawDaruvEdo(g);
    drawVoiceLab(g);
    return img;
}

Image paintBinaryStrip()
{
    Image img(Image::RGB, 1280, 154, true);
    Graphics g(img);
    g.fillAll(room);
    rackPosts(g, 154);
    const Rectangle<float> face(14, 4, 1252, 146);
    metalPlate(g, face, 6, Colour(0xff1a1b1f), 0.14f, 7401, 1.0f);
    g.setColour(Colour(0x40d8d6d0));
    g.drawRoundedRectangle(face.getX() + 70, face.getY() + 6, face.getWidth() - 140, face.getHeight() - 12, 5, 1.1f);
    int turn = 0;
    for (float x : { face.getX() + 32, face.getRight() - 32 })
        for (float y : { face.getY() + 30, face.getBottom() - 30 })
        {
            g.setColour(Colour(0xff08080a));
            g.fillRoundedRectangle(x - 12, y - 8, 24, 16, 8);
            screw(g, { x, y }, 7.5f, 0.6f + 0.5f * static_cast<float>(turn++));
        }
    lampSocket(g, { 215, 30 }, 8.5f);
    for (float kx : { 560.0f, 720.0f, 880.0f, 1040.0f })
        knobCollar(g, { kx, 66 }, ringOf(15.99f, 1));
    return img;
}

} // namespace art
