// The input set-up panel's drawing: the veil, the card with its two options, the list rows, the
// play button with its ring, the input meter and the status box; and the status light.
#include "processor/interfaces/EditorModel.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/panels/InputLevelAnalysis.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// The kerning factor is a share of the font height, so 0.2 at height 15 adds 3 pixels after a
// letter, and the spacing scales with the size.
juce::Font bold(float h, float kerning = 0.0f)
{
    return juce::Font(h, juce::Font::bold).withExtraKerningFactor(kerning);
}

// Draws one line of text and cuts it with an ellipsis when it is wider than r. It leaves its font
// and colour set on g, so code that draws after it has to choose its own colour again.
void text(juce::Graphics& g, const juce::String& s, juce::Font font, juce::Colour c, juce::Rectangle<float> r,
          juce::Justification j)
{
    g.setFont(font);
    g.setColour(c);
    g.drawText(s, r, j, true);
}

// -48 .. 0 dBFS across the meter track.
float meterX(float db) { return 368.0f + 266.0f * juce::jlimit(0.0f, 1.0f, (db + 48.0f) / 48.0f); }

// Multiplies red, green and blue and keeps the alpha. The casts drop the fraction and do not
// clamp, so f has to stay between 0 and 1 for a channel to fit in its byte.
juce::Colour scaled(juce::Colour c, float f)
{
    return juce::Colour::fromRGBA(juce::uint8(float(c.getRed()) * f), juce::uint8(float(c.getGreen()) * f),
                                  juce::uint8(float(c.getBlue()) * f), c.getAlpha());
}
} // namespace

// Paints from back to front: a translucent halo 3.4 r wide, a body 2 r wide, then a thin rim. With
// r = 4.5 the halo is 15.3 pixels across and the body 9, so a caller has to leave 1.7 r free
// around the centre. The radial gradient starts up and to the left of the centre, which puts the
// highlight there.
void drawStatusLed(juce::Graphics& g, juce::Point<float> c, float r, bool on)
{
    g.setColour(juce::Colour(on ? 0x594be04bu : 0x59ffa22cu));
    g.fillEllipse(juce::Rectangle<float>(3.4f * r, 3.4f * r).withCentre(c));
    juce::ColourGradient body(juce::Colour(on ? 0xffd9ffd2u : 0xffffe2a8u), c.x - 0.3f * r, c.y - 0.4f * r,
                              juce::Colour(on ? 0xff1b7a1bu : 0xff9a5a0cu), c.x + r, c.y + r, true);
    body.addColour(0.45, juce::Colour(on ? 0xff4be04bu : 0xffffa22cu));
    g.setGradientFill(body);
    g.fillEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c));
    g.setColour(juce::Colour(0xff555a5c));
    g.drawEllipse(juce::Rectangle<float>(2.0f * r, 2.0f * r).withCentre(c), 0.75f);
}

// Draws in fixed coordinates from back to front, so the order of the blocks matters: veil,
// pointer, shadow, card, then the contents. The level, peak and status it shows are read from
// members that other methods set.
void InterfaceSetupPanel::paint(juce::Graphics& g)
{
    juce::Path veil;
    veil.addRectangle(getLocalBounds().toFloat());
    veil.addRoundedRectangle(2.0f, 1.5f, 136.0f, 58.0f, 4.0f);
    // Even-odd filling turns the inner rounded rectangle into a hole, so the area at the top left
    // stays undimmed. With non-zero winding the second shape could be filled along with the first
    // and the hole would be lost.
    veil.setUsingNonZeroWinding(false);
    // The cast picks the withAlpha overload that takes 0 to 255; the other one takes a float from
    // 0 to 1. 0xa8 is 168 of 255, about 66 percent.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xa8)));
    g.fillPath(veil);

    juce::Path pointer;
    pointer.addRectangle(-8.0f, -8.0f, 16.0f, 16.0f);
    // The square is centred on the origin so that it turns about its own middle before it is
    // moved. Half its diagonal is 8 x 1.414 = 11.3, which puts the tip at y = 52.7, inside the
    // hole in the veil. The card starts at y = 63 and is painted later, so it covers the lower
    // half and leaves an arrow that seems to grow out of its top edge.
    pointer.applyTransform(
        juce::AffineTransform::rotation(juce::MathConstants<float>::pi / 4.0f).translated(103.5f, 64.0f));
    g.setColour(juce::Colour(0xff2e2f31));
    g.fillPath(pointer);
    g.setColour(juce::Colour(0xff4a4b4e));
    g.strokePath(pointer, juce::PathStrokeType(1.0f));

    // The shadow reaches 6 pixels past the card on the left and right and 21 below it, but starts
    // 9 pixels lower at the top, so the light seems to come from above.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xd9)));
    g.fillRoundedRectangle(14.0f, 72.0f, 662.0f, 464.0f, 14.0f);
    juce::ColourGradient card(juce::Colour(0xff323335), 20.0f, 63.0f, juce::Colour(0xff18191a), 60.0f, 515.0f, false);
    card.addColour(0.55, juce::Colour(0xff1f2022));
    g.setGradientFill(card);
    g.fillRoundedRectangle(20.0f, 63.0f, 650.0f, 452.0f, 9.0f);
    {
        // The saved state limits the clip region to this block; without it everything drawn later
        // would be clipped to the card as well. The loop lays a faint half-pixel line every 1.5
        // pixels as a brushed texture.
        juce::Graphics::ScopedSaveState save(g);
        g.reduceClipRegion(20, 63, 650, 452);
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x05)));
        for (float y = 63.0f; y < 515.0f; y += 1.5f)
            g.fillRect(20.0f, y, 650.0f, 0.5f);
    }
    g.setColour(juce::Colour(0xff4a4b4e));
    g.drawRoundedRectangle(20.0f, 63.0f, 650.0f, 452.0f, 9.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x1f)));
    g.drawLine(29.0f, 64.0f, 661.0f, 64.0f, 0.5f);

    // The four points lie 11 pixels in from the card's corners. Each gets a shaded disc with a
    // slanted slot, like a screw head.
    for (const auto& [sx, sy] : { std::pair<float, float> { 31, 74 }, { 659, 74 }, { 31, 504 }, { 659, 504 } })
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff9a9ca0), sx - 1.5f, sy - 2.0f, juce::Colour(0xff3a3b3d),
                                               sx + 4.0f, sy + 4.0f, false));
        g.fillEllipse(sx - 4.0f, sy - 4.0f, 8.0f, 8.0f);
        g.setColour(juce::Colour(0xff1a1a1a));
        g.drawLine(sx - 2.5f, sy - 1.7f, sx + 2.5f, sy + 1.7f, 1.0f);
    }

    const auto header = bold(15.0f, 0.2f);
    text(g, "INPUT SETUP", header, juce::Colour(0xfff0f1f2), { 40, 80, 200, 22 }, juce::Justification::centredLeft);
    // The badge is placed from the measured title, so it follows when the font comes out wider or
    // narrower. The title starts at x = 40, so w + 50 leaves about 10 pixels between them: a width
    // of 131.6 is cut to 131 and the badge starts at 181.
    const float w = float(int(header.getStringWidthFloat("INPUT SETUP")));
    g.setColour(juce::Colour(0x99ffaa3c));
    g.drawRoundedRectangle(w + 50.0f, 83.5f, 56.0f, 15.0f, 3.0f, 0.8f);
    text(g, "OPTIONAL", bold(7.5f, 0.17f), juce::Colour(0xffffb347), { w + 50.5f, 84, 56, 15 },
         juce::Justification::centred);

    // One attributed string holds both the bold and the plain run, so they wrap together as a
    // single paragraph; two separate draw calls could not share a line this way.
    juce::AttributedString intro;
    intro.setWordWrap(juce::AttributedString::byWord);
    intro.setLineSpacing(2.0f);
    intro.append("VIRN already sounds right out of the box. ", bold(10.5f), juce::Colour(0xffe8e9ea));
    intro.append("Do this once if you want your amps to react exactly like the real ones with your interface. Pick "
                 "one way below.",
                 juce::Font(10.5f), juce::Colour(0xffa9abae));
    intro.draw(g, { 40, 109, 610, 32 });

    paintOptionCard(g, 0, "PICK YOUR INTERFACE", "Choose it and you're done",
                    modelerChosenOrDetected()
                        ? juce::String(modelerTip)
                        : "VIRN sets the level for you. Leave your interface's gain knob where you normally keep it.");
    paintOptionCard(g, 1, "PLAY FOR 5 SECONDS", "Let VIRN listen",
                    "Press the button and strum like you mean it. VIRN finds the right level by itself.");

    // The divider runs down the middle of the gap between the cards (338 to 352, centre 345) and
    // breaks from y = 294 to 320 to make room for the letters at 296 to 318.
    g.setColour(juce::Colour(0xff34363a));
    g.fillRect(344.0f, 219.0f, 2.0f, 75.0f);
    g.fillRect(344.0f, 320.0f, 2.0f, 75.0f);
    const auto orArea = orLabelArea();
    // Each letter takes half of the 22 pixel label area: the O gets y = 296 to 307 and the R gets
    // 307 to 318.
    for (int i = 0; i < 2; ++i)
        text(g, i == 0 ? "O" : "R", bold(8.0f), juce::Colour(0xff6c6e72),
             orArea.withHeight(orArea.getHeight() / 2.0f).translated(0.0f, float(i) * orArea.getHeight() / 2.0f),
             juce::Justification::centred);

    text(g, "INPUT", bold(7.5f, 0.13f), juce::Colour(0xff6d7074), { 365, 361, 80, 10 },
         juce::Justification::centredLeft);
    text(g, "TOO HOT", bold(7.5f, 0.13f), juce::Colour(0xff6d7074), { 557, 361, 80, 10 },
         juce::Justification::centredRight);
    g.setColour(juce::Colour(0xff050606));
    g.fillRoundedRectangle(365.0f, 374.0f, 272.0f, 15.0f, 3.0f);
    g.setColour(juce::Colour(0xff34363a));
    g.drawRoundedRectangle(365.0f, 374.0f, 272.0f, 15.0f, 3.0f, 0.75f);
    // This band is -9 to -3 dBFS worked out by hand with meterX: 368 + 266 x 39 / 48 = 584.125 and
    // 368 + 266 x 45 / 48 = 617.375. The two edge marks and the SWEET SPOT caption further down,
    // centred on 600.75, use the same figures, so a change to the meter's scale or position has to
    // be carried into all of them.
    g.setColour(juce::Colour(0x1a5fd65a));
    g.fillRect(584.125f, 374.0f, 33.25f, 15.0f);

    // meterX clamps, so silence at -100 dB lands on 368 and no bar is drawn. The half pixel of
    // slack also skips a sliver too thin to see.
    const float p = meterX(meterDb);
    if (p > 368.5f)
    {
        // The gradient is tied to the ends of the track and not to the bar, so the colour at a
        // given x stays put while the level moves. Above -2 dB the right end turns red and the
        // middle green stop is left out; at exactly -2 dB the bar is still green.
        juce::ColourGradient bar(juce::Colour(0xff2f9a3a), 365.0f, 0.0f,
                                 juce::Colour(meterDb > -2.0f ? 0xffe0503cu : 0xff9df07au), 637.0f, 0.0f, false);
        if (meterDb <= -2.0f)
            bar.addColour(0.7, juce::Colour(0xff5fd65a));
        g.setGradientFill(bar);
        g.fillRect(368.0f, 376.5f, p - 368.0f, 10.0f);
        g.setColour(juce::Colour(0xff050606));
        // Dark cuts 1.5 pixels wide every 6 pixels split the bar into lit segments of 4.5. They
        // are half a pixel taller than the bar at both ends, so no lit edge shows through.
        for (float x = 372.5f; x < p; x += 6.0f)
            g.fillRect(x, 376.0f, 1.5f, 11.0f);
    }
    // Drawn after the bar so that the limits of the band stay visible when the level passes them.
    g.setColour(juce::Colour(0xcc8cf078));
    g.fillRect(583.625f, 374.0f, 1.0f, 15.0f);
    g.fillRect(616.875f, 374.0f, 1.0f, 15.0f);
    // The mark is left out near the bottom of the scale, where it would sit against the left end
    // of the track; the starting value of -100 hides it too.
    if (peakHoldDb > -47.0f)
    {
        g.setColour(juce::Colour(0xffe9ffe0));
        g.fillRoundedRectangle(meterX(peakHoldDb) - 1.0f, 375.5f, 2.0f, 12.0f, 1.0f);
    }
    text(g, "SWEET SPOT", bold(7.5f, 0.13f), juce::Colour(0xff7fcf78), { 540.75f, 392, 120, 10 },
         juce::Justification::centred);

    if (statusShown)
    {
        // The rows follow statusDone, statusAttention and statusNeutral, so they have to stay in
        // the order of those constants. The columns are the fill, the border, the main text and
        // the detail text.
        static const juce::uint32 colours[3][4] = { { 0xff13200f, 0x736ed264, 0xffd8f5d2, 0xff7eb578 },
                                                    { 0xff241a0e, 0x73ffa632, 0xfff5e2c8, 0xffd9a45c },
                                                    { 0xff17181a, 0x736c6f73, 0xffd8dadd, 0xff8a8c90 } };
        // The clamp keeps an unexpected kind inside the three rows; 5 would use the neutral
        // colours.
        const auto& k = colours[juce::jlimit(0, 2, statusKind)];
        const juce::Colour top(k[0]);
        // The lower edge is the same colour at 10/13 brightness: the green fill 0x13, 0x20, 0x0f
        // (19, 32, 15) becomes 14, 24, 11.
        g.setGradientFill(juce::ColourGradient(top, 0.0f, 407.0f, scaled(top, 0.7692308f), 0.0f, 443.0f, false));
        g.fillRoundedRectangle(365.0f, 407.0f, 272.0f, 36.0f, 5.0f);
        g.setColour(juce::Colour(k[1]));
        g.drawRoundedRectangle(365.0f, 407.0f, 272.0f, 36.0f, 5.0f, 0.8f);
        // The neutral kind has no light, yet its text keeps the same indent, so the message does
        // not shift sideways when the kind changes.
        if (statusKind != statusNeutral)
            drawStatusLed(g, { 378.0f, 425.0f }, 4.5f, statusKind == statusDone);
        g.setFont(bold(11.0f));
        g.setColour(juce::Colour(k[2]));
        // The message may use three lines and be squeezed to 75 percent of its width before it is
        // cut. Its area ends at x = 545, where the detail text begins, so the two cannot overlap.
        g.drawFittedText(statusText, 389, 407, 156, 36, juce::Justification::centredLeft, 3, 0.75f);
        text(g, statusDetail, bold(7.5f, 0.1f), juce::Colour(k[3]), { 545, 407, 84, 36 },
             juce::Justification::centredRight);
    }

    g.setColour(juce::Colour(0xff6c6f73));
    g.drawEllipse(40.0f, 480.0f, 12.0f, 12.0f, 1.0f);
    text(g, "i", bold(7.5f), juce::Colour(0xff9a9da1), { 40, 480, 12, 12 }, juce::Justification::centred);
    text(g, "Optional. VIRN works fine without it, and you can change it anytime here.", juce::Font(9.0f),
         juce::Colour(0xff8a8c90), { 58, 479, 380, 14 }, juce::Justification::centredLeft);
}

// The position comes from the field's own bounds, so the lens follows when the layout moves the
// field. The handle starts 2.8 pixels right and down, about 4 from the centre, just outside the
// circle's radius of 3.5.
void InterfaceSetupPanel::paintOverChildren(juce::Graphics& g)
{
    const auto field = searchField.getBounds().toFloat();
    const juce::Point<float> lens(field.getX() + 12.0f, field.getCentreY() - 1.0f);
    g.setColour(juce::Colour(0xff6a6d71));
    g.drawEllipse(juce::Rectangle<float>(7.0f, 7.0f).withCentre(lens), 1.25f);
    g.drawLine(lens.x + 2.8f, lens.y + 2.8f, lens.x + 5.5f, lens.y + 5.5f, 1.25f);
}

// Just the left edge is read from optionCardArea; the top, width and height are written out again
// here, so both places have to change together. The index also supplies the number in the disc, so
// card 0 shows "1".
void InterfaceSetupPanel::paintOptionCard(juce::Graphics& g, int index, const juce::String& caption,
                                          const juce::String& headline, const juce::String& description)
{
    const float x0 = optionCardArea(index).getX();
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff141516), 0.0f, 152.0f, juce::Colour(0xff0e0f10), 0.0f, 462.0f, false));
    g.fillRoundedRectangle(x0, 152.0f, 298.0f, 310.0f, 6.0f);
    g.setColour(juce::Colour(0xff3a3b3e));
    g.drawRoundedRectangle(x0, 152.0f, 298.0f, 310.0f, 6.0f, 0.8f);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(80)));
    g.drawLine(x0 + 6.0f, 153.5f, x0 + 292.0f, 153.5f, 1.5f);

    // The halo and the disc share the centre (x0 + 21.5, 172.5), so the 22 pixel glow shows evenly
    // around the 17 pixel disc.
    g.setColour(juce::Colour(0x4cff961e));
    g.fillEllipse(x0 + 10.5f, 161.5f, 22.0f, 22.0f);
    juce::ColourGradient disc(juce::Colour(0xffffcb7d), x0 + 19.5f, 169.0f, juce::Colour(0xffa65e0b), x0 + 29.5f,
                              180.5f, false);
    disc.addColour(0.55, juce::Colour(0xfff39a26));
    g.setGradientFill(disc);
    g.fillEllipse(x0 + 13.0f, 164.0f, 17.0f, 17.0f);
    text(g, juce::String(index + 1), bold(9.5f), juce::Colour(0xff1a1006), { x0 + 13.0f, 164, 17, 17 },
         juce::Justification::centred);
    text(g, caption, bold(9.5f, 0.16f), juce::Colour(0xff9fa1a4), { x0 + 36.0f, 164, 250, 17 },
         juce::Justification::centredLeft);
    text(g, headline, bold(12.5f), juce::Colour(0xfff2f3f4), { x0 + 13.0f, 189, 270, 16 },
         juce::Justification::centredLeft);
    g.setFont(juce::Font(9.0f));
    g.setColour(juce::Colour(0xff8e9094));
    drawFittedTextUniform(g, description, juce::Rectangle<int>(int(x0) + 13, 208, 270, 26),
                          juce::Justification::topLeft, 2);
}

// The list's own selection flag is ignored. What is highlighted comes from the stored mode and
// name and from suggestedRow, so a row looks chosen because the set-up says so and not because it
// was clicked last.
void InterfaceSetupPanel::paintListBoxItem(int row, juce::Graphics& g, int w, int h, bool)
{
    // A list box may ask for rows past the end to fill its visible area, so the bounds are checked
    // before the name is read.
    if (row < 0 || row >= rowNames.size())
        return;
    const auto& name = rowNames[row];
    const auto& table = interfaceTable();
    // The list can be filtered, so a row number on screen is not a table index. The name leads
    // back to the table entry, and -1 means it is not in the table; the index >= 0 tests below
    // keep that from being used as an index.
    const int index = findInterfaceIndex(name);
    const bool other = index >= 0 && table[size_t(index)].inputDbu < -100.0f;
    // Mode 1 is required as well as the name, so a stored name alone does not mark a row while
    // another mode is in force.
    const bool chosen = getInterfaceMode(model) == 1 && model.parameters.state.getProperty("ifName").toString() == name;
    // suggestedRow is an index into the whole table, so the mark stays on the right interface
    // while the list is filtered. The first test matters because -1 also means no suggestion, and
    // an unknown name would otherwise count as detected.
    const bool detected = index >= 0 && index == suggestedRow;
    const float fw = float(w), fh = float(h);
    if (chosen || detected)
    {
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2b2219), 0.0f, 1.0f, juce::Colour(0xff1e1912), 0.0f,
                                               fh - 1.0f, false));
        g.fillRoundedRectangle(1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 4.0f);
        g.setColour(juce::Colour(0x8cffa632));
        g.drawRoundedRectangle(1.0f, 1.0f, fw - 2.0f, fh - 2.0f, 4.0f, 0.8f);
    }
    g.setColour(juce::Colour(0xff0a0a0a));
    g.fillEllipse(8.0f, fh / 2.0f - 5.0f, 10.0f, 10.0f);
    g.setColour(juce::Colour(chosen || detected ? 0xffffa53au : 0xff55585cu));
    g.drawEllipse(8.5f, fh / 2.0f - 4.5f, 9.0f, 9.0f, 1.0f);
    // A chosen row and a detected row share the frame and the amber ring; the filled dot is what
    // tells a choice from a suggestion.
    if (chosen)
    {
        g.setColour(juce::Colour(0xffffbf63));
        g.fillEllipse(11.0f, fh / 2.0f - 2.0f, 4.0f, 4.0f);
    }
    const auto nameColour = chosen || detected ? juce::Colours::white : juce::Colour(0xffcfd1d4);
    // The table's name for this entry is too long for one line, so it is shown as a title in the
    // upper half of the row and examples in the lower half.
    if (index == modelerRow)
    {
        text(g, "Modeler as interface", juce::Font(10.0f), nameColour, { 26, 1, fw - 110.0f, fh / 2.0f },
             juce::Justification::bottomLeft);
        text(g, "Fractal, Helix, Quad Cortex, Kemper, etc.", juce::Font(8.0f), juce::Colour(0xff8e9094),
             { 26, fh / 2.0f + 1.0f, fw - 110.0f, fh / 2.0f - 2.0f }, juce::Justification::topLeft);
    }
    else
    {
        // The longest names (Native Instruments Komplete Audio 6 MK2) overrun the name's room by
        // a few pixels: squeezed a little rather than cut to an ellipsis.
        g.setFont(juce::Font(10.0f));
        g.setColour(nameColour);
        g.drawFittedText(name, juce::Rectangle<float>(26.0f, 0.0f, fw - 110.0f, fh).toNearestInt(),
                         juce::Justification::centredLeft, 1, 0.8f);
    }
    // The tag starts at fw - 84, exactly where the name's area (26 plus fw - 110) ends, so they
    // cannot overlap. The tests below are in order of priority: a row that is both detected and
    // chosen shows DETECTED, and the trim appears on a chosen row that was not detected.
    const juce::Rectangle<float> tag(fw - 84.0f, 0.0f, 76.0f, fh);
    if (other)
        text(g, "USE OPTION 2", bold(7.5f, 0.1f), juce::Colour(0xff6f7276), tag, juce::Justification::centredRight);
    else if (detected)
        text(g, "DETECTED", bold(7.5f, 0.1f), juce::Colour(0xffffb347), tag, juce::Justification::centredRight);
    else if (chosen)
        text(g, signedTrimText(model.inputPanels().getInputTrimDb()), bold(7.5f, 0.1f), juce::Colour(0xffffb347), tag,
             juce::Justification::centredRight);
}

// The fixed centre (59, 59) lines up with the captions, which are centred on getWidth, when the
// component is 118 pixels wide. The ring, the cap and the countdown all follow one progress value,
// e.
void InterfaceSetupPanel::PlayButton::paint(juce::Graphics& g)
{
    auto& p = panel.model;
    const bool measuring = p.inputPanels().isInputMeasureActive();
    // The mode has to be 2 as well, so picking an interface from the list, which also leaves a
    // status, does not light the full green ring.
    const bool finished = panel.statusShown && panel.statusKind == statusDone && getInterfaceMode(p) == 2;
    float e = 0.0f;
    if (measuring)
    {
        const int target = p.inputPanels().inputMeasureTarget();
        // A target below 2 is replaced by 1, which avoids dividing by zero, and the clamp holds
        // the ring at one full turn if the count runs past the target.
        e = juce::jlimit(0.0f, 1.0f, float(p.inputPanels().inputMeasureCount()) / float(target < 2 ? 1 : target));
    }
    else if (finished)
        e = 1.0f;
    const float cx = 59.0f, cy = 59.0f;
    g.setColour(juce::Colour(0xff141516));
    g.drawEllipse(cx - 57.0f, cy - 57.0f, 114.0f, 114.0f, 3.5f);
    if (e > 0.0f)
    {
        juce::Path arc;
        // Angles run clockwise from the top, so e = 0.25 ends the arc at three o'clock. The same
        // path is stroked twice, wide and translucent for the glow, then narrow and solid on top.
        arc.addCentredArc(cx, cy, 57.0f, 57.0f, 0.0f, 0.0f, juce::MathConstants<float>::twoPi * e, true);
        g.setColour(juce::Colour(measuring ? 0x59ffb347u : 0x595fd65au));
        g.strokePath(arc, juce::PathStrokeType(7.0f));
        g.setColour(juce::Colour(measuring ? 0xffffb347u : 0xff5fd65au));
        g.strokePath(arc, juce::PathStrokeType(3.5f));
    }
    // The shadow has the same size as the cap but sits 4 pixels lower, so a dark crescent shows
    // below once the cap is painted over it.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xcc)));
    g.fillEllipse(cx - 52.5f, cy - 48.5f, 105.0f, 105.0f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3d3e41), 0.0f, cy - 52.5f, juce::Colour(0xff1b1c1e), 0.0f,
                                           cy + 52.5f, false));
    g.fillEllipse(cx - 52.5f, cy - 52.5f, 105.0f, 105.0f);
    g.setColour(juce::Colour(0xff55575a));
    g.drawEllipse(cx - 52.5f, cy - 52.5f, 105.0f, 105.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x1f)));
    g.drawEllipse(cx - 51.0f, cy - 51.0f, 102.0f, 102.0f, 0.6f);

    juce::String line1 = "PLAY", line2 = "FOR 5 SECONDS";
    if (measuring)
    {
        line1 = "LISTENING";
        // Rounding up keeps the countdown from running ahead: halfway, 0.5 x 5 = 2.5 shows as 3.
        // At the very end the product is 0, and the lower limit keeps the text at 1 until the
        // measure is no longer active.
        line2 = juce::String(juce::jmax(1, int(std::ceil((1.0f - e) * 5.0f)))) + " SEC LEFT";
    }
    else if (panel.statusShown && panel.statusDetail.contains("APPLIED") && getInterfaceMode(p) == 2)
    {
        // This caption depends on the wording of statusDetail, and the search is case-sensitive.
        // Changing "APPLIED" where the status is set would bring back the plain PLAY caption.
        line1 = "PLAY AGAIN";
        line2 = juce::String::fromUTF8("5 SEC \xc2\xb7 DONE");
    }
    const float width = float(getWidth());
    text(g, line1, bold(13.0f, 0.08f), juce::Colour(0xffffb347), { 0, cy - 15.0f, width, 18 },
         juce::Justification::centred);
    text(g, line2, bold(8.5f, 0.12f), juce::Colour(0xff9a9ca0), { 0, cy + 5.0f, width, 12 },
         juce::Justification::centred);
}

} // namespace virn::ui
