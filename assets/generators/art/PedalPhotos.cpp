// The PRE FX board's pedal photographs: each pedal drawn as a painted die-cast box on a near-black
// ground, at twice its face's design size (330 x 471 units upright, 660 x 346 wide), so the page
// can cut it out of the ground and erase the printed knobs where it draws live ones. Every place
// the page draws on stays free: the knob captions and function titles, value texts and lit rings
// are the page's, so the photos carry only the pedal's own name. Lamps are photographed lit; the
// unlit patches are the same 32-unit squares cut from the photo taken with the lamp dark.
//
// The finish is powder coat: a base colour with a fine grain (hashed value noise at one and a
// half device pixels, seeded per pedal) over a slow mottle, lit from the top left.
#include "PedalPhotos.h"

#include <cmath>

namespace art
{

namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
// The ground the photos are taken on; dark enough that the page's cut-out takes all of it.
const Colour ground(0xff050506);

Colour shaded(Colour base, float v) { return v >= 0 ? base.interpolatedWith(Colour(0xffffffff), v) : base.darker(-v); }

Image powderCoat(int w, int h, Colour base, std::uint32_t seed, float k)
{
    Image img(Image::RGB, w, h, false);
    Image::BitmapData bits(img, Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
        {
            const float fx = static_cast<float>(x) / k, fy = static_cast<float>(y) / k;
            const float grain = valueNoise(static_cast<float>(x), static_cast<float>(y), 1.5f, seed) - 0.5f;
            const float mottle = valueNoise(fx, fy, 55.0f, seed + 1) - 0.5f;
            bits.setPixelColour(x, y, shaded(base, 0.10f * grain + 0.10f * mottle));
        }
    return img;
}

// The box: its covering, a light along the top, a bevel that catches the light on the upper
// left edge and falls dark on the lower right. Never darker than the cut-out's threshold at the
// rim, so the cut-out stops at the box.
void paintEnclosure(Graphics& g, const PedalPhotoSpec& s, float k)
{
    const auto r = s.body;
    juce::Path box;
    box.addRoundedRectangle(r, s.corner);
    const int tw = static_cast<int>(std::ceil(r.getWidth() * k)) + 2,
              th = static_cast<int>(std::ceil(r.getHeight() * k)) + 2;
    fillTexturedAt(g, box, powderCoat(tw, th, s.paint, s.seed, k), r.getTopLeft(), k);
    juce::ColourGradient light(Colour(0x30ffffff), r.getX(), r.getY(), Colour(0x38000000), r.getRight(), r.getBottom(),
                               false);
    light.addColour(0.45, Colour(0x00ffffff));
    g.setGradientFill(light);
    g.fillPath(box);
    g.setColour(Colour(0x50ffffff));
    g.drawRoundedRectangle(r.reduced(2.0f), s.corner - 2.0f, 1.6f);
    g.setColour(s.paint.darker(0.5f).withAlpha(0.9f));
    g.strokePath(box, juce::PathStrokeType(1.4f));
    // Corner screws of the base plate, seen through the lid's cut corners.
    const float m = 11.0f;
    for (auto p : { r.getTopLeft() + Point<float>(m, m), r.getTopRight() + Point<float>(-m, m),
                    r.getBottomLeft() + Point<float>(m, -m), r.getBottomRight() + Point<float>(-m, -m) })
        screw(g, p, 4.2f, 0.6f + 0.37f * (p.x + p.y));
}

// A photographed knob: dark skirt with a knurled cap and a white pointer at its rest angle.
void paintKnob(Graphics& g, Point<float> c, float r, float angle)
{
    softShadow(g, { c.x - r, c.y - r + 0.18f * r, 2 * r, 2 * r }, 0.35f * r, 0.7f);
    g.setGradientFill(juce::ColourGradient(Colour(0xff3a3b40), c.translated(-0.5f * r, -0.6f * r), Colour(0xff0e0e10),
                                           c.translated(0.6f * r, 0.7f * r), false));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    const float cap = 0.78f * r;
    g.setGradientFill(juce::ColourGradient(Colour(0xff55575e), c.translated(-0.4f * cap, -0.5f * cap),
                                           Colour(0xff17171a), c.translated(0.5f * cap, 0.6f * cap), false));
    g.fillEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap);
    g.setColour(Colour(0x40000000));
    for (int i = 0; i < 48; ++i)
    {
        const float a = static_cast<float>(i) * 2 * pi / 48;
        g.drawLine(c.x + std::cos(a) * 0.84f * cap, c.y + std::sin(a) * 0.84f * cap, c.x + std::cos(a) * cap,
                   c.y + std::sin(a) * cap, 0.8f);
    }
    const Point<float> d(std::sin(angle), -std::cos(angle));
    g.setColour(Colour(0xfff0efe8));
    g.drawLine({ c + d * (0.25f * cap), c + d * (0.95f * cap) }, std::max(1.5f, 0.09f * r));
}

// A chrome footswitch on its hex nut and washer.
void paintFootswitch(Graphics& g, Point<float> c, float r)
{
    softShadow(g, { c.x - r, c.y - r + 0.15f * r, 2 * r, 2 * r }, 0.3f * r, 0.8f);
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    g.setColour(Colour(0xff2a2b2f));
    g.drawEllipse(c.x - r, c.y - r, 2 * r, 2 * r, 1.0f);
    juce::Path nut;
    const float n = 0.8f * r;
    for (int i = 0; i < 6; ++i)
    {
        const float a = pi / 6 + static_cast<float>(i) * pi / 3;
        const Point<float> p(c.x + n * std::cos(a), c.y + n * std::sin(a));
        if (i == 0)
            nut.startNewSubPath(p);
        else
            nut.lineTo(p);
    }
    nut.closeSubPath();
    g.setGradientFill(
        juce::ColourGradient(Colour(0xffd9dce2), c.translated(-n, -n), Colour(0xff50545b), c.translated(n, n), false));
    g.fillPath(nut);
    g.setColour(Colour(0xff303236));
    g.strokePath(nut, juce::PathStrokeType(1.0f));
    const float b = 0.56f * r;
    g.setGradientFill(juce::ColourGradient(Colour(0xfff4f5f7), c.translated(-0.5f * b, -0.6f * b), Colour(0xff6a6e76),
                                           c.translated(0.6f * b, 0.7f * b), true));
    g.fillEllipse(c.x - b, c.y - b, 2 * b, 2 * b);
    g.setColour(Colour(0x90ffffff));
    g.fillEllipse(c.x - 0.55f * b, c.y - 0.62f * b, 0.5f * b, 0.34f * b);
}

// A lamp in its chrome bezel; the glow stays inside the 32-unit square the page patches over it.
// The board is seen at 0.6 page pixels a unit, so the lens is large and the two states far apart:
// lit, a white-hot lens in a halo of its colour; dark, a near-black lens.
void paintLamp(Graphics& g, Point<float> c, Colour colour, bool lit)
{
    const float bezel = 8.6f, lens = 6.4f, halo = 15.5f;
    if (lit)
    {
        // Light, not paint: the halo is lighter than the lamp's colour, so it brightens any finish.
        const auto tint = colour.interpolatedWith(Colour(0xffffffff), 0.35f);
        juce::ColourGradient light(tint.withAlpha(0.95f), c, tint.withAlpha(0.0f), c.translated(halo, 0), true);
        light.addColour(0.6, tint.withAlpha(0.85f));
        light.addColour(0.8, tint.withAlpha(0.35f));
        g.setGradientFill(light);
        g.fillEllipse(c.x - halo, c.y - halo, 2 * halo, 2 * halo);
    }
    g.setGradientFill(chromeGradient({ c.x - bezel, c.y - bezel, 2 * bezel, 2 * bezel }, true));
    g.fillEllipse(c.x - bezel, c.y - bezel, 2 * bezel, 2 * bezel);
    g.setColour(Colour(0xff060607));
    g.fillEllipse(c.x - lens - 1.0f, c.y - lens - 1.0f, 2 * lens + 2.0f, 2 * lens + 2.0f);
    if (lit)
    {
        juce::ColourGradient body(colour.interpolatedWith(Colour(0xffffffff), 0.9f), c,
                                  colour.interpolatedWith(Colour(0xffffffff), 0.2f), c.translated(lens, 0), true);
        body.addColour(0.75, colour.interpolatedWith(Colour(0xffffffff), 0.5f));
        g.setGradientFill(body);
    }
    else
        g.setGradientFill(juce::ColourGradient(colour.withMultipliedBrightness(0.14f).withMultipliedSaturation(0.6f),
                                               c.translated(-0.3f * lens, -0.3f * lens), Colour(0xff050505),
                                               c.translated(lens, lens), true));
    g.fillEllipse(c.x - lens, c.y - lens, 2 * lens, 2 * lens);
    if (lit)
        glow(g, c, 1.6f * lens, colour.interpolatedWith(Colour(0xffffffff), 0.5f), 0.45f);
    g.setColour(Colour(lit ? 0xc0ffffff : 0x40ffffff));
    g.fillEllipse(c.x - 3.2f, c.y - 4.2f, 2.4f, 1.7f);
}

// A small round push button: a dark cap set in a bright ring.
void paintPushButton(Graphics& g, Point<float> c, float r)
{
    softShadow(g, { c.x - r, c.y - r + 0.2f * r, 2 * r, 2 * r }, 0.3f * r, 0.6f);
    g.setGradientFill(chromeGradient({ c.x - r, c.y - r, 2 * r, 2 * r }, true));
    g.fillEllipse(c.x - r, c.y - r, 2 * r, 2 * r);
    const float cap = 0.74f * r;
    g.setGradientFill(juce::ColourGradient(Colour(0xff4a4b50), c.translated(-0.4f * cap, -0.5f * cap),
                                           Colour(0xff141416), c.translated(0.5f * cap, 0.6f * cap), false));
    g.fillEllipse(c.x - cap, c.y - cap, 2 * cap, 2 * cap);
}

// A dark glass window the page writes the capture's name into.
void paintWindow(Graphics& g, Rectangle<float> r)
{
    g.setColour(Colour(0xff101012));
    g.fillRoundedRectangle(r.expanded(3.0f), 7.0f);
    g.setGradientFill(
        juce::ColourGradient(Colour(0xff1a160e), 0, r.getY(), Colour(0xff0b0905), 0, r.getBottom(), false));
    g.fillRoundedRectangle(r, 5.0f);
    juce::Path sheen;
    sheen.startNewSubPath(r.getX() + 6, r.getY() + 3);
    sheen.lineTo(r.getX() + 0.45f * r.getWidth(), r.getY() + 3);
    sheen.lineTo(r.getX() + 0.3f * r.getWidth(), r.getY() + 0.45f * r.getHeight());
    sheen.lineTo(r.getX() + 6, r.getY() + 0.45f * r.getHeight());
    sheen.closeSubPath();
    g.setColour(Colour(0x0effffff));
    g.fillPath(sheen);
}

// A row of small dark lamp lenses the page lights one or two at a time.
void paintLampRow(Graphics& g, const PedalPhotoSpec& s)
{
    for (int j = 0; j < s.lampRowCount; ++j)
    {
        const Point<float> c(s.lampRowStart.x + s.lampRowStep * static_cast<float>(j), s.lampRowStart.y);
        g.setColour(Colour(0xff15161b));
        g.fillEllipse(c.x - 5.0f, c.y - 5.0f, 10.0f, 10.0f);
        g.setColour(Colour(0xff2c3550));
        g.fillEllipse(c.x - 3.4f, c.y - 3.4f, 6.8f, 6.8f);
    }
}

void paintFace(Graphics& g, const PedalPhotoSpec& s, bool lit, float k)
{
    g.fillAll(ground);
    paintEnclosure(g, s, k);
    if (!s.window.isEmpty())
        paintWindow(g, s.window);
    if (s.lampRowCount > 0)
        paintLampRow(g, s);
    for (int i = 0; i < s.knobCount; ++i)
        paintKnob(g, s.knobs[static_cast<size_t>(i)], s.knobRadius, -2.4f + 0.9f * static_cast<float>(i % 3));
    for (int i = 0; i < s.buttonCount; ++i)
        paintPushButton(g, s.buttons[static_cast<size_t>(i)], s.buttonRadius[static_cast<size_t>(i)]);
    paintFootswitch(g, s.foot, s.footRadius);
    paintLamp(g, s.lamp, s.lampColour, lit);
    if (s.name.isNotEmpty())
        printText(g, s.name, { s.body.getX(), s.nameY - s.nameHeight, s.body.getWidth(), 2 * s.nameHeight },
                  s.nameHeight, s.nameInk, juce::Justification::centred, 0.16f, true);
}

Image drawFace(const PedalPhotoSpec& s, bool lit)
{
    const float k = 2.0f;
    Image img(Image::RGB, static_cast<int>(s.artWidth * k), static_cast<int>(s.artHeight * k), false);
    Graphics g(img);
    g.addTransform(juce::AffineTransform::scale(k));
    paintFace(g, s, lit, k);
    return img;
}
} // namespace

Image paintPedalPhoto(const PedalPhotoSpec& spec) { return drawFace(spec, true); }

Image paintPedalLampPatch(const PedalPhotoSpec& spec)
{
    const auto dark = drawFace(spec, false);
    const auto square = dark.getClippedImage({ 2 * spec.lampPatch.x, 2 * spec.lampPatch.y, 64, 64 });
    Image patch(Image::ARGB, 32, 32, true);
    Graphics g(patch);
    g.setImageResamplingQuality(Graphics::highResamplingQuality);
    g.drawImage(square, { 0.0f, 0.0f, 32.0f, 32.0f }, juce::RectanglePlacement::stretchToFit);
    return patch;
}

namespace
{
PedalPhotoSpec upright(const char* file, Colour paint, std::uint32_t seed, std::initializer_list<float> knobXs,
                       float knobY, float knobR, Point<float> foot, float footR, Point<float> lamp, Point<int> patch,
                       const char* name, float nameY)
{
    PedalPhotoSpec s;
    s.file = file;
    s.paint = paint;
    s.seed = seed;
    s.knobCount = 0;
    for (float x : knobXs)
        s.knobs[static_cast<size_t>(s.knobCount++)] = { x, knobY };
    s.knobRadius = knobR;
    s.foot = foot;
    s.footRadius = footR;
    s.lamp = lamp;
    s.lampPatch = patch;
    s.name = name;
    s.nameY = nameY;
    return s;
}

void addButton(PedalPhotoSpec& s, Point<float> c, float r)
{
    s.buttons[static_cast<size_t>(s.buttonCount)] = c;
    s.buttonRadius[static_cast<size_t>(s.buttonCount)] = r;
    ++s.buttonCount;
}
} // namespace

std::vector<PedalPhotoSpec> pedalPhotoSpecs()
{
    // The positions are those of the page's face table: knobs, footswitch and lamp of each face.
    const Colour red(0xffff3b2f);
    std::vector<PedalPhotoSpec> list;
    list.push_back(upright("ped_horizon", Colour(0xff1f5a74), 8101, { 75.5f, 166.5f, 256.5f }, 75.8f, 27.3f,
                           { 164.5f, 349.5f }, 29.9f, { 240.4f, 360.2f }, { 224, 344 }, "HORIZON", 236.0f));
    list.push_back(upright("ped_pulsar", Colour(0xff2e7a3c), 8102, { 79.1f, 168.1f, 257.5f }, 98.2f, 26.4f,
                           { 161.5f, 339.5f }, 32.1f, { 245.6f, 347.3f }, { 230, 331 }, "PULSAR", 244.0f));
    list.push_back(upright("ped_virivu", Colour(0xff5a3a86), 8103, { 70.5f, 168.6f, 262.2f }, 104.5f, 26.9f,
                           { 167.5f, 351.5f }, 28.1f, { 239.0f, 355.7f }, { 223, 340 }, "VIRIVU", 246.0f));
    list.push_back(upright("ped_orbit", Colour(0xff3a7aa2), 8104, { 77.5f, 168.0f, 258.5f }, 79.8f, 25.3f,
                           { 164.5f, 348.5f }, 28.0f, { 240.4f, 356.4f }, { 224, 340 }, "ORBIT", 242.0f));
    list.push_back(upright("ped_cepheid_v162", Colour(0xff7a2632), 8105, { 80.5f, 164.5f, 250.5f }, 91.5f, 27.2f,
                           { 164.5f, 361.5f }, 28.8f, { 233.0f, 367.0f }, { 217, 351 }, "CEPHEID", 217.0f));
    list.back().patchFile = "ped_cepheid_ledoff";
    {
        auto s = upright("ped_capture", Colour(0xff3a3d45), 8106, { 95.5f, 231.5f }, 189.0f, 29.8f, { 164.5f, 354.5f },
                         31.9f, { 243.6f, 361.0f }, { 228, 345 }, "VIRN", 284.0f);
        s.window = { 47.5f, 50.0f, 237.5f, 89.0f };
        s.nameHeight = 12.0f;
        s.lampColour = Colour(0xffffae42);
        list.push_back(s);
    }
    {
        // NEUTRON and CRESCENT have their names printed by the page.
        auto s = upright("ped_neutron", Colour(0xffb85a1c), 8107, { 77.5f, 168.0f, 258.5f }, 79.8f, 25.3f,
                         { 164.5f, 348.5f }, 28.0f, { 240.4f, 356.4f }, { 224, 340 }, "", 0.0f);
        addButton(s, { 68.0f, 334.0f }, 14.0f);
        list.push_back(s);
    }
    {
        auto s = upright("ped_eclipse", Colour(0xff2a3044), 8108, { 165.5f }, 79.8f, 25.3f, { 164.5f, 348.5f }, 28.0f,
                         { 222.4f, 356.4f }, { 206, 340 }, "", 0.0f);
        s.body = { 54.0f, 4.0f, 222.0f, 463.0f };
        addButton(s, { 221.7f, 300.0f }, 10.5f);
        list.push_back(s);
    }
    {
        PedalPhotoSpec s;
        s.file = "ped_magnetar";
        s.artWidth = 660.0f;
        s.artHeight = 346.0f;
        s.body = { 10.0f, 6.0f, 640.0f, 334.0f };
        s.corner = 18.0f;
        s.paint = Colour(0xff23335a);
        s.seed = 8109;
        s.knobCount = 6;
        const float xs[6] = { 98.3f, 191.6f, 285.0f, 377.3f, 471.9f, 566.5f };
        for (size_t j = 0; j < 6; ++j)
            s.knobs[j] = { xs[j], 55.7f };
        s.knobRadius = 23.9f;
        s.foot = { 412.5f, 266.5f };
        s.footRadius = 25.7f;
        s.lamp = { 505.3f, 263.6f };
        s.lampPatch = { 489, 248 };
        s.lampColour = Colour(0xff7fa8ff);
        s.name = "MAGNETAR";
        s.nameY = 126.0f;
        s.nameHeight = 20.0f;
        s.nameInk = Colour(0xffc4d2ff);
        s.lampRowCount = 12;
        s.lampRowStart = { 169.5f, 207.5f };
        s.lampRowStep = 29.4f;
        addButton(s, { 203.0f, 264.0f }, 16.0f);
        list.push_back(s);
    }
    // The post-cab pedals share the PULSAR face's places.
    struct Post
    {
        const char* file;
        Colour paint;
        const char* name;
        bool sync;
    };
    const Post posts[5] = { { "ped_mira", Colour(0xff2c6a64), "MIRA", true },
                            { "ped_spinar", Colour(0xff6a3a28), "SPINAR", false },
                            { "ped_stardust", Colour(0xff3c3c4a), "STARDUST", false },
                            { "ped_redshift", Colour(0xffa0262a), "REDSHIFT", false },
                            { "ped_plasma", Colour(0xff86296c), "PLASMA", false } };
    std::uint32_t seed = 8120;
    for (const auto& p : posts)
    {
        auto s = upright(p.file, p.paint, seed++, { 79.1f, 168.1f, 257.5f }, 98.2f, 24.0f, { 161.5f, 339.5f }, 32.1f,
                         { 245.6f, 347.3f }, { 230, 331 }, p.name, 250.0f);
        addButton(s, { 252.0f, 300.0f }, 12.0f);
        if (p.sync)
            addButton(s, { 76.0f, 330.0f }, 12.0f);
        s.lampColour = red;
        list.push_back(s);
    }
    return list;
}

} // namespace art
