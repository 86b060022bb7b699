// The tuner panel's face (760 x 300 at 1x): a rack plate with the two display windows, the beds
// of the mode switches with their printed names, and the row the panel's buttons sit on.
#include "FaceKit.h"
#include "Pictures.h"

namespace art
{

namespace
{

// A dark glass window with a bright bezel, the panel draws its read-outs into it.
void window(Graphics& g, Rectangle<float> r)
{
    g.setColour(Colour(0xff0a0a0c));
    g.fillRoundedRectangle(r.expanded(5), 7);
    g.setGradientFill(chromeGradient(r.expanded(4), true));
    g.drawRoundedRectangle(r.expanded(3.5f), 6, 1.6f);
    recess(g, r, 4, Colour(0xff0b0f1c));
    juce::ColourGradient glass(Colour(0x16ffffff), r.getX(), r.getY(), Colour(0x00ffffff),
                               r.getX() + r.getWidth() * 0.5f, r.getBottom(), false);
    g.setGradientFill(glass);
    g.fillRoundedRectangle(r, 4);
}

} // namespace

Image paintTunerPlate(int k)
{
    Image img(Image::ARGB, 760 * k, 300 * k, true);
    Graphics g(img);
    const float fk = static_cast<float>(k);
    g.addTransform(juce::AffineTransform::scale(fk));
    const Rectangle<float> plate(0, 0, 760, 300);
    juce::Path face;
    face.addRoundedRectangle(plate, 10);
    fillTexturedAt(g, face, brushedMetal(760 * k + 2, 300 * k + 2, Colour(0xffa8a8ae), 0.22f, 6101, fk), {}, fk);
    juce::ColourGradient sheen(Colour(0x30ffffff), 0, 0, Colour(0x40000000), 0, 300, false);
    g.setGradientFill(sheen);
    g.fillPath(face);
    g.setColour(Colour(0xff2a2b2f));
    g.drawRoundedRectangle(plate.reduced(0.8f), 10, 1.6f);
    // Rack ears with their slotted holes.
    for (float x : { 22.0f, 738.0f })
        for (float y : { 40.0f, 260.0f })
        {
            const Rectangle<float> slot(x - 9, y - 5, 18, 10);
            g.setColour(Colour(0x60ffffff));
            g.fillRoundedRectangle(slot.translated(0, 1), 5);
            g.setColour(Colour(0xff101114));
            g.fillRoundedRectangle(slot, 5);
            screw(g, { x, y }, 4.2f, 0.5f);
        }
    const Colour ink(0xff1d1e22);
    printText(g, "VIRN  TUNER", { 62, 12, 240, 24 }, 14, ink, juce::Justification::centredLeft, 0.3f);
    printText(g, "CHROMATIC / STROBE", { 420, 12, 284, 24 }, 9.5f, ink.withAlpha(0.7f),
              juce::Justification::centredRight, 0.25f);
    window(g, { 62, 44, 122, 156 });
    window(g, { 212, 44, 368, 156 });
    // Mode lamps and switch beds (switches at 600 and 656, 48 x 46, from y 84).
    printText(g, "MODE", { 600, 36, 104, 14 }, 9, ink, juce::Justification::centred, 0.3f);
    for (float x : { 600.0f, 656.0f })
        recess(g, { x - 2, 82, 52, 50 }, 8, Colour(0xff1a1b1e));
    printText(g, "CHROM", { 594, 136, 60, 14 }, 8.5f, ink);
    printText(g, "STROBE", { 650, 136, 60, 14 }, 8.5f, ink);
    // The lower row: a dark strip under the buttons and the reference read-out.
    recess(g, { 56, 238, 654, 42 }, 8, Colour(0xff202126));
    printText(g, "REF", { 470, 224, 96, 14 }, 8.5f, ink);
    return img;
}

} // namespace art
