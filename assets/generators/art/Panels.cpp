// Panels, wells, buttons, faders and LEDs.
#include "Pictures.h"

namespace art
{

namespace
{
// Clearing to transparent matters because the rounded shapes below leave their corners unpainted,
// and those pixels stay see-through.
Image canvas(int w, int h) { return Image(Image::ARGB, w, h, true); }
} // namespace

// Unlike the other pictures here, the strip is painted edge to edge, so it ends up without a
// transparent margin or an outline.
Image paintStrip(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    g.drawImageAt(brushedMetal(w, h, Colour(0xff2a2b30), 0.35f, 101), 0, 0);
    // The sheen runs from faint white at the top to faint black at the bottom, laid over the metal
    // so the grain still shows through.
    juce::ColourGradient light(Colour(0x30ffffff), 0, 0, Colour(0x40000000), 0, static_cast<float>(h), false);
    g.setGradientFill(light);
    g.fillAll();
    g.setColour(Colour(0x50ffffff));
    g.fillRect(0, 0, w, 1);
    g.setColour(Colour(0xa0000000));
    g.fillRect(0, h - 2, w, 2);
    // Anodised accent pinstripe.
    g.setColour(Colour(0x90ffae42));
    // The pinstripe sits at row h - 5, which leaves two rows of bare metal between it and the dark
    // bottom edge that starts at h - 2.
    g.fillRect(0, h - 5, w, 1);
    for (int x : { 16, w - 24 })
        for (int y : { 16, h - 26 })
        {
            // The chrome is set again for each screw because the gradient is built from that
            // screw's own rectangle. The 8 pixel heads end 16 pixels from the right edge and 18
            // from the bottom.
            g.setGradientFill(chromeGradient({ static_cast<float>(x), static_cast<float>(y), 8, 8 }, true));
            g.fillEllipse(static_cast<float>(x), static_cast<float>(y), 8, 8);
            g.setColour(Colour(0xff202020));
            g.drawLine(static_cast<float>(x) + 1.5f, static_cast<float>(y) + 4, static_cast<float>(x) + 6.5f,
                       static_cast<float>(y) + 4, 1.2f);
        }
    return img;
}

// The 2 pixel inset leaves room for the lip, which reaches h - 0.5, and for the outer half of the
// outline.
Image paintWell(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    const Rectangle<float> r(2, 2, static_cast<float>(w) - 4, static_cast<float>(h) - 4);
    const float corner = 20;
    g.setColour(Colour(0x30ffffff)); // bottom lip catching the light
    // Drawn before the body, which then covers all but a 1.5 pixel sliver at the bottom. The final
    // outline takes another pixel of that, so about half a pixel of light remains.
    g.fillRoundedRectangle(r.translated(0, 1.5f), corner);
    juce::ColourGradient body(Colour(0xff060607), 0, r.getY(), Colour(0xff141418), 0, r.getBottom(), false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(r, corner);
    // Inner shadow along the top.
    for (int i = 0; i < 10; ++i)
    {
        g.setColour(juce::Colours::black.withAlpha(0.06f));
        // Each ring is inset by i but also moved down by 0.6 * i, so its top edge advances 1.6
        // pixels a step and its bottom edge 0.4. At i = 9 the top has moved 14.4 pixels inwards
        // and the bottom 3.6, which makes the shade deep above and tight below.
        g.drawRoundedRectangle(r.reduced(static_cast<float>(i)).translated(0, static_cast<float>(i) * 0.6f), corner, 2);
    }
    g.setColour(Colour(0xff000000));
    g.drawRoundedRectangle(r, corner, 2.0f);
    return img;
}

// Both states share one outline and size, so they can be swapped in place. Pressing is shown by
// darker metal, weaker light and a shorter shadow.
Image paintButtonFace(int w, int h, bool down)
{
    auto img = canvas(w, h);
    Graphics g(img);
    const Rectangle<float> r(3, 3, static_cast<float>(w) - 6, static_cast<float>(h) - 6);
    const float corner = 34;
    g.setColour(Colour(0xcc000000));
    // Raised, the shadow falls 3 pixels and just reaches the picture's bottom edge. Pressed, it
    // falls 1 pixel and disappears under the outline, whose outer half is 1.5 pixels wide.
    g.fillRoundedRectangle(r.translated(0, down ? 1.0f : 3.0f), corner);
    juce::Path face;
    face.addRoundedRectangle(r, corner);
    fillTextured(g, face,
                 brushedMetal(w, h, down ? Colour(0xff1d1d21) : Colour(0xff303036), 0.22f, down ? 211u : 201u));
    juce::ColourGradient light(down ? Colour(0x10ffffff) : Colour(0x38ffffff), 0, r.getY(),
                               down ? Colour(0x30000000) : Colour(0x50000000), 0, r.getBottom(), false);
    g.setGradientFill(light);
    g.fillPath(face);
    g.setColour(down ? Colour(0x18ffffff) : Colour(0x50ffffff));
    // Trimming half of the face's height keeps this bright ring in the upper part. With h = 100
    // the face is 94 high, so the ring is 90 - 47 = 43 high.
    g.drawRoundedRectangle(r.reduced(2).withTrimmedBottom(r.getHeight() * 0.5f), corner - 2, 2.0f);
    g.setColour(Colour(0xff050506));
    g.drawRoundedRectangle(r, corner, 3.0f);
    return img;
}

Image paintFaderSlot(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    // The groove takes the middle 40% of the height, and a corner of half its own height gives it
    // fully round ends. With h = 40 it runs from y 12 to 28 with a corner of 8.
    const Rectangle<float> r(4, static_cast<float>(h) * 0.3f, static_cast<float>(w) - 8, static_cast<float>(h) * 0.4f);
    const float corner = r.getHeight() / 2;
    g.setColour(Colour(0x28ffffff));
    g.fillRoundedRectangle(r.translated(0, 2), corner);
    juce::ColourGradient body(Colour(0xff020203), 0, r.getY(), Colour(0xff1a1a1f), 0, r.getBottom(), false);
    g.setGradientFill(body);
    g.fillRoundedRectangle(r, corner);
    g.setColour(Colour(0xff000000));
    g.drawRoundedRectangle(r, corner, 2.0f);
    return img;
}

Image paintFaderCap(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    // The cap fills the middle 40% of the width, so w = 100 puts it from x 30 to 70 and leaves the
    // sides transparent. The 5 pixels below it hold the shadow.
    const Rectangle<float> r(static_cast<float>(w) * 0.3f, 3, static_cast<float>(w) * 0.4f, static_cast<float>(h) - 8);
    g.setColour(Colour(0x80000000));
    g.fillRoundedRectangle(r.translated(1.5f, 3), 6);
    g.setGradientFill(chromeGradient(r, false));
    g.fillRoundedRectangle(r, 6);
    g.setColour(Colour(0xff2a2a2e));
    // Five grip ribs stand 5 pixels apart around the centre, spanning 21.5 pixels in all, so a
    // much narrower picture would push them off the cap.
    for (int i = -2; i <= 2; ++i)
        g.fillRect(r.getCentreX() + static_cast<float>(i) * 5.0f - 0.75f, r.getY() + 8, 1.5f, r.getHeight() - 16);
    g.setColour(Colour(0xffffae42));
    // The accent line is 2 pixels wide and drawn after the ribs, so it hides the middle one and
    // runs 5 pixels further at both ends.
    g.fillRect(r.getCentreX() - 1.0f, r.getY() + 3, 2.0f, r.getHeight() - 6);
    g.setColour(Colour(0xff101012));
    g.drawRoundedRectangle(r, 6, 1.5f);
    return img;
}

Image paintBxFaderCap(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    const Rectangle<float> r(4, 4, static_cast<float>(w) - 8, static_cast<float>(h) - 8);
    juce::ColourGradient body(Colour(0xff3b3c41), r.getTopLeft(), Colour(0xff121215), r.getBottomLeft(), false);
    // Three stops packed between 0.45 and 0.55 fold the vertical gradient into a dark crease
    // across the middle, where the pale pointer line is then laid.
    body.addColour(0.45, Colour(0xff26272b));
    body.addColour(0.5, Colour(0xff0b0b0d));
    body.addColour(0.55, Colour(0xff2b2c31));
    g.setGradientFill(body);
    g.fillRoundedRectangle(r, 6);
    g.setColour(Colour(0xffe8e8ea));
    g.fillRect(r.getX() + 3, r.getCentreY() - 1.5f, r.getWidth() - 6, 3.0f);
    g.setColour(Colour(0x40ffffff));
    g.drawRoundedRectangle(r.reduced(1), 5, 1.0f);
    g.setColour(Colour(0xff050505));
    g.drawRoundedRectangle(r, 6, 1.5f);
    return img;
}

// A lamp in a dark satin bezel. Lit and dark must read apart at a glance even at 7 pixels: the lit
// lens is white-hot in the middle, saturated at its rim, and its light spills over the bezel; the
// dark lens is near black with only a faint tint and a dull reflection.
Image paintLed(int size, Colour colour, bool on)
{
    auto img = canvas(size, size);
    Graphics g(img);
    // The bezel and lens scale with the size, but the black gap around the lens is a fixed 3
    // pixels. The bezel therefore shows as a ring only if 0.17 * c is above 3, that is from about
    // 36 pixels up.
    const float c = static_cast<float>(size) / 2, bezel = c * 0.97f, lens = c * 0.8f;
    const Point<float> centre(c, c);
    g.setGradientFill(juce::ColourGradient(Colour(0xff5c5f66), c, c - bezel, Colour(0xff131417), c, c + bezel, false));
    g.fillEllipse(c - bezel, c - bezel, 2 * bezel, 2 * bezel);
    g.setColour(Colour(0xff050506));
    g.fillEllipse(c - lens - 3, c - lens - 3, 2 * lens + 6, 2 * lens + 6);
    if (on)
    {
        juce::ColourGradient body(colour.interpolatedWith(Colour(0xffffffff), 0.8f), centre, colour,
                                  centre + Point<float>(lens, 0), true);
        body.addColour(0.4, colour.interpolatedWith(Colour(0xffffffff), 0.35f));
        g.setGradientFill(body);
        g.fillEllipse(c - lens, c - lens, 2 * lens, 2 * lens);
        // Both glows follow the lens disc because they must lie on top of it, the coloured one
        // first and the white core last.
        glow(g, centre, bezel, colour, 0.5f);
        glow(g, centre, lens * 0.5f, Colour(0xffffffff), 0.8f);
    }
    else
    {
        // The tint's centre is moved up and left by 0.3 of the lens radius, so a dark lens looks
        // like a dome lit from that side and not like a flat disc.
        juce::ColourGradient body(colour.withMultipliedBrightness(0.12f).withMultipliedSaturation(0.6f),
                                  centre.translated(-lens * 0.3f, -lens * 0.3f), Colour(0xff040404),
                                  centre + Point<float>(lens, lens), true);
        g.setGradientFill(body);
        g.fillEllipse(c - lens, c - lens, 2 * lens, 2 * lens);
    }
    // Glass dome highlight, dull on a dark lens.
    juce::ColourGradient dome(Colour(on ? 0x90ffffffu : 0x20ffffffu), c, c - lens * 0.8f, Colour(0x00ffffff), c, c,
                              false);
    g.setGradientFill(dome);
    // The ellipse ends at c - 0.2 * lens, before the gradient reaches zero at c, so its lower rim
    // still has a quarter of the top's strength.
    g.fillEllipse(c - lens * 0.5f, c - lens * 0.8f, lens, lens * 0.6f);
    return img;
}

Image paintPlate(int w, int h)
{
    auto img = canvas(w, h);
    Graphics g(img);
    const Rectangle<float> r(4, 4, static_cast<float>(w) - 8, static_cast<float>(h) - 8);
    const float corner = 26;
    g.setColour(Colour(0xaa000000));
    g.fillRoundedRectangle(r.translated(0, 3), corner);
    juce::Path plate;
    plate.addRoundedRectangle(r, corner);
    fillTextured(g, plate, brushedMetal(w, h, Colour(0xff3c3d43), 0.3f, 301));
    juce::ColourGradient light(Colour(0x30ffffff), 0, r.getY(), Colour(0x48000000), 0, r.getBottom(), false);
    g.setGradientFill(light);
    g.fillPath(plate);
    g.setColour(Colour(0x60ffffff));
    g.drawRoundedRectangle(r.reduced(2), corner - 2, 1.5f);
    g.setColour(Colour(0xff0a0a0c));
    g.drawRoundedRectangle(r, corner, 2.5f);
    for (float x : { 24.0f, static_cast<float>(w) - 24.0f })
        for (float y : { 24.0f, static_cast<float>(h) - 24.0f })
        {
            // Screw centres lie 24 pixels in from the edges. The plate's corner arc is centred at
            // (30, 30) with radius 26, and the screw reaches about 15.5 pixels from there, so it
            // stays well inside the rounding.
            const Rectangle<float> screw(x - 7, y - 7, 14, 14);
            g.setGradientFill(chromeGradient(screw, true));
            g.fillEllipse(screw);
            g.setColour(Colour(0xff1a1a1c));
            g.drawLine(x - 5, y - 2, x + 5, y + 2, 2.0f);
            g.drawEllipse(screw, 1.0f);
        }
    return img;
}

} // namespace art
