// The EQ page's pictures: the 9-band face, its band caps and the TEN plate (1280 x 720). The page
// draws the response curve, the caps, the keys and the knobs over them.
#include "FaceKit.h"
#include "Pictures.h"

namespace art
{

namespace
{

const Rectangle<float> page(0, 0, 1280, 720);
const Colour ink(0xffd6d7da);
const Colour amber(0xffffb04a);

// Cap centre heights of the 9-band faders: the cap top sits 7.75 px higher per dB, 300 at 0 dB.
constexpr float capHalf = 35.5f;
// Gives the centre, not the top, of a cap: 335.5 at 0 dB, 242.5 at +12 and 428.5 at -12. Ticks,
// slots and scale labels all go through here, so they move together.
float bandY(float dB) { return 300.0f - 7.75f * dB + capHalf; }

// The slot angle follows x, so the left and right screws are turned differently without any random
// source: on a panel from x 40 to 1240 they stand at 0.36 and 1.52 radians.
void rackPanel(Graphics& g, Rectangle<float> r, std::uint32_t seed)
{
    metalPlate(g, r, 10, Colour(0xff232529), 0.2f, seed, 1.0f);
    for (float x : { r.getX() + 18, r.getRight() - 18 })
        for (float y : { r.getY() + 18, r.getBottom() - 18 })
            screw(g, { x, y }, 5.5f, 0.3f + x * 0.001f);
}

} // namespace

// Paints only what stays still, from back to front: room, panel, recesses, then scales and
// lettering. Positions are in page pixels and must match what the page lays on top.
Image paintEqFace()
{
    Image img(Image::RGB, 1280, 720, true);
    Graphics g(img);
    roomBackground(g, page);
    const Rectangle<float> panel(40, 60, 1200, 462);
    rackPanel(g, panel, 4101);
    printText(g, "VIRN  9-BAND  EQ", { 80, 76, 400, 24 }, 15, amber, juce::Justification::centredLeft, 0.25f);
    printText(g, "GRAPHIC EQUALISER", { 800, 76, 400, 24 }, 10, ink.withAlpha(0.6f), juce::Justification::centredRight,
              0.3f);

    // The response window the page draws its curve in (x 350 to 910, y 168 to 212).
    const Rectangle<float> screen(338, 156, 584, 68);
    // The chrome is filled 3 px larger than the window and the recess then goes over the middle,
    // which leaves a thin frame.
    g.setGradientFill(chromeGradient(screen.expanded(3), true));
    g.fillRoundedRectangle(screen.expanded(3), 7);
    recess(g, screen, 5, Colour(0xff0b0c0e));
    for (float dB : { -12.0f, -6.0f, 0.0f, 6.0f, 12.0f })
    {
        // 44 px stand for 28 dB round y 190, so the window edges at 168 and 212 mean +14 and -14
        // dB; the +12 line lands at about 171.1.
        const float y = 190 - 44 * dB / 28;
        g.setColour(Colour(dB == 0 ? 0x30ffb04a : 0x14ffffff));
        g.fillRect(screen.getX() + 6, y, screen.getWidth() - 12, 1.0f);
    }

    // The nine fader slots, their scale and legends.
    const float columns[9] = { 366.5f, 431, 495.5f, 559.5f, 623.5f, 687, 751.5f, 815, 879.5f };
    const char* const bands[9] = { "65", "125", "250", "500", "1K", "2K", "4K", "8K", "16K" };
    recess(g, { 336, 228, 576, 216 }, 8, Colour(0xff16181c));
    for (int i = 0; i < 9; ++i)
    {
        const float x = columns[i];
        for (int step = -4; step <= 4; ++step)
        {
            const float y = bandY(3.0f * static_cast<float>(step));
            // One step is 3 dB, so even steps (0, 6 and 12 dB either way) get the long ticks and
            // the others short ones.
            const float half = step % 2 == 0 ? 16.0f : 10.0f;
            g.setColour(ink.withAlpha(step == 0 ? 0.7f : 0.35f));
            // Each tick is drawn as two pieces that stop 5 px short of the centre line, keeping it
            // clear of the 6 px slot.
            g.fillRect(x - half, y - 0.5f, half - 5, 1.0f);
            g.fillRect(x + 5, y - 0.5f, half - 5, 1.0f);
        }
        // Runs 6 px past the cap centres at both ends of travel, from y 236.5 to 434.5.
        const Rectangle<float> slot(x - 3, bandY(12) - 6, 6, bandY(-12) - bandY(12) + 12);
        g.setColour(Colour(0xff000000));
        g.fillRoundedRectangle(slot, 3);
        g.setColour(Colour(0x30ffffff));
        g.drawLine(slot.getX() + 1, slot.getBottom() + 0.5f, slot.getRight() - 1, slot.getBottom() + 0.5f, 1.0f);
        printText(g, bands[i], { x - 24, 452, 48, 16 }, 11, ink);
    }
    // The box is 16 high and starts 8 above bandY, which centres the number on its tick.
    printText(g, "+12", { 296, bandY(12) - 8, 34, 16 }, 10, ink, juce::Justification::centredRight, 0);
    printText(g, "0", { 296, bandY(0) - 8, 34, 16 }, 10, ink, juce::Justification::centredRight, 0);
    printText(g, "-12", { 296, bandY(-12) - 8, 34, 16 }, 10, ink, juce::Justification::centredRight, 0);
    printText(g, "Hz", { 906, 452, 40, 16 }, 10, ink.withAlpha(0.7f));
    printText(g, "dB", { 296, 226, 34, 14 }, 9, ink.withAlpha(0.7f), juce::Justification::centredRight, 0);

    // Wells and legends of the two cut knobs (radius 49 at (163.5, 325) and (1032, 325)).
    for (const auto& [x, name] : { std::pair<float, const char*> { 163.5f, "LOW CUT" }, { 1032.0f, "HIGH CUT" } })
    {
        // The corner radius of 66 is half the side of 132, so the recess comes out as a circle
        // round the knob centre.
        recess(g, { x - 66, 325 - 66, 132, 132 }, 66, Colour(0xff15171a));
        knobScale(g, { x, 325 }, 62, 11, ink.withAlpha(0.6f), false, 0);
        printText(g, name, { x - 70, 400, 140, 16 }, 11.5f, ink);
    }
    printText(g, "OFF", { 100, 378, 40, 12 }, 8.5f, ink.withAlpha(0.6f));
    printText(g, "OFF", { 1055, 378, 40, 12 }, 8.5f, ink.withAlpha(0.6f));
    printText(g, "EQ", { 978, 430, 78, 14 }, 10.5f, ink);
    recess(g, { 974, 444, 86, 60 }, 7, Colour(0xff101114));
    return img;
}

// Both states share the size and body and differ only in the centre line, so the page can swap
// them in place. The clear border round the body takes the shadow.
Image paintEqCap(bool on)
{
    Image img(Image::ARGB, 31, 71, true);
    Graphics g(img);
    const Rectangle<float> body(3, 3, 25, 64);
    boxShadow(g, body.translated(0, 1.5f), 4, 2.5f, 0.9f);
    juce::ColourGradient plastic(Colour(0xff3a3c41), body.getX(), 0, Colour(0xff111214), body.getRight(), 0, false);
    plastic.addColour(0.35, Colour(0xff2b2d31));
    g.setGradientFill(plastic);
    g.fillRoundedRectangle(body, 4);
    // Grip ridges above and below the line, lit from above.
    for (int i = 0; i < 5; ++i)
        for (float base : { body.getY() + 6, body.getY() + 40 })
        {
            // Ridges start at y 9 to 25 and 43 to 59, leaving the middle free for the line. Each
            // is a light row directly above a dark one.
            const float y = base + static_cast<float>(i) * 4;
            g.setColour(Colour(0x40ffffff));
            g.fillRect(body.getX() + 3, y, body.getWidth() - 6, 1.0f);
            g.setColour(Colour(0x90000000));
            g.fillRect(body.getX() + 3, y + 1, body.getWidth() - 6, 1.0f);
        }
    // Spans y 34.5 to 36.5, so its middle is 35.5, the same as capHalf: with the picture centred
    // on bandY the line points at the set value.
    const Rectangle<float> line(body.getX() + 2, 34.5f, body.getWidth() - 4, 2);
    if (on)
    {
        // Goes under the line but over the ridges, so the nearest ones pick up some amber. Radius
        // 14 keeps it within the 31 px width.
        glow(g, line.getCentre(), 14, amber, 0.35f);
        g.setColour(amber);
    }
    else
        g.setColour(Colour(0xff8a8c90));
    g.fillRect(line);
    g.setColour(Colour(0x60ffffff));
    g.drawRoundedRectangle(body.reduced(0.5f), 3.5f, 0.8f);
    g.setColour(Colour(0xff050506));
    g.drawRoundedRectangle(body, 4, 1.0f);
    return img;
}

// Built like paintEqFace, but the display stays empty apart from its faint lines, because its
// content is drawn live.
Image paintTenPlate()
{
    Image img(Image::RGB, 1280, 720, true);
    Graphics g(img);
    roomBackground(g, page);
    const Rectangle<float> panel(60, 60, 1160, 510);
    rackPanel(g, panel, 4201);
    printText(g, "VIRN  TEN", { 98, 96, 400, 40 }, 26, amber, juce::Justification::centredLeft, 0.3f);
    printText(g, "10-BAND GRAPHIC / PARAMETRIC GUITAR EQ", { 98, 134, 600, 18 }, 10.5f, ink.withAlpha(0.7f),
              juce::Justification::centredLeft, 0.2f);
    // Shallow beds under the top row of keys.
    for (const auto& key : { Rectangle<float>(98, 174, 78, 44), { 452, 174, 344, 44 }, { 850, 174, 302, 44 } })
        recess(g, key.expanded(4, 2), 7, Colour(0xff16181b));
    // The display the graph, strip, faders and cards are drawn in.
    const Rectangle<float> display(88, 225, 1104, 321);
    g.setGradientFill(chromeGradient(display.expanded(2), true));
    g.fillRoundedRectangle(display.expanded(2), 8);
    recess(g, display, 7, Colour(0xff0c0d0f));
    // A hairline every 4 px at alpha 6 of 255 gives the glass a barely visible texture; the 8 px
    // margins keep it off the rounded ends.
    for (float x = display.getX() + 8; x < display.getRight() - 8; x += 4)
    {
        g.setColour(Colour(0x06ffffff));
        g.fillRect(x, display.getY() + 6, 1.0f, display.getHeight() - 12);
    }
    return img;
}

} // namespace art
