/*
 * Prints labels and titles on a pedal face and draws a ring in the accent colour. Positions come
 * in the face's art units and are scaled to the rectangle being painted, while font heights are in
 * logical pixels. Text is measured, optionally centred by its visible ink, snapped to device
 * pixels and then drawn over a dark copy of itself. For a row of knobs, one height and spacing is
 * fitted to all labels first, so they match.
 */
#include "ui/look/PrintedText.h"

#include "ui/look/Palette.h"

#include <cmath>
#include <iostream>

namespace virn::ui
{

namespace
{
struct PrintSwitches
{
    bool noPrint, log;
};

const PrintSwitches& printSwitches()
{
    // Read once, on first use. Setting a variable to any text switches it on, even to 0.
    static const PrintSwitches switches {
        juce::SystemStats::getEnvironmentVariable("VIRN_NO_PRINT", {}).isNotEmpty(),
        juce::SystemStats::getEnvironmentVariable("VIRN_PRINT_LOG", {}).isNotEmpty()
    };
    return switches;
}

// Halves go away from zero: 2.5 becomes 3 and -2.5 becomes -3.
float roundAway(float v) { return std::round(v); }

juce::Point<float> artScale(juce::Rectangle<float> r)
{
    // A face wider than high is measured against art of 660 by 346, any other, a square included,
    // against 330 by 471. A face of 165 by 235.5 gives 0.5 both ways.
    const bool wide = r.getWidth() > r.getHeight();
    return { r.getWidth() / (wide ? 660.0f : 330.0f), r.getHeight() / (wide ? 346.0f : 471.0f) };
}

juce::Font printFont(float height, float kerning)
{
    juce::Font font(height, juce::Font::bold);
    // The factor is a share of the font height, so 0.03 at height 11.5 adds about 0.35 pixels
    // after each letter.
    font.setExtraKerningFactor(kerning);
    return font;
}

float boundsWidth(const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText(font, text, 0.0f, 0.0f);
    return glyphs.getBoundingBox(0, -1, true).getWidth();
}

// The bounds of the letters' outlines, without the empty space at their sides that the glyph cells
// include.
juce::Rectangle<float> inkOf(const juce::GlyphArrangement& glyphs)
{
    juce::Path outline;
    glyphs.createPath(outline);
    return outline.getBounds();
}
} // namespace

void drawPrintedText(juce::Graphics& g, juce::Rectangle<float> faceRect, const juce::String& text, float x, float y,
                     float fontHeight, float kerning, juce::Colour colour, int justification, bool opticalCentre)
{
    const float m = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Rounds the height to whole device pixels: 11.5 becomes 12 at scale 1 and stays 11.5 at scale
    // 2.
    const float h = roundAway(fontHeight * m) / m;
    const auto font = printFont(h, kerning);
    const float w = boundsWidth(font, text);
    const auto s = artScale(faceRect);
    const float ax = faceRect.getX() + x * s.x, ay = faceRect.getY() + y * s.y;

    // The box is one font height wider than the text, so rounding does not make the framework
    // shorten it. It is also 1.5 heights tall, with ay at its middle.
    const float W = w + h, H = 1.5f * h;
    float top = ay - 0.75f * h;
    float left = justification == juce::Justification::centredLeft    ? ax
                 : justification == juce::Justification::centredRight ? ax - W
                                                                      : ax - W / 2.0f;
    if (justification == juce::Justification::centred && opticalCentre)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, text, left, top, W, H, juce::Justification::centred, 1, 1.0f);
        juce::Rectangle<float> cells;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph(i);
            const auto cell = glyph.getBounds();
            if (!glyph.isWhitespace() && cell.getWidth() > 0.0f && cell.getHeight() > 0.0f)
                cells = cells.isEmpty() ? cell : cells.getUnion(cell);
        }
        // Centres the visible cells in the box first, so that spaces at the ends do not count;
        // what the ink is still off by is measured next.
        if (!cells.isEmpty())
            glyphs.moveRangeOfGlyphs(0, -1, left + W / 2.0f - cells.getCentreX(), 0.0f);
        const auto ink = inkOf(glyphs);
        if (ink.getWidth() > 0.0f && ink.getHeight() > 0.0f)
            left += ax - (ink.getX() + ink.getWidth() / 2.0f);
    }
    // Snapping comes after the optical shift, which would otherwise move the box off the pixel
    // grid again.
    left = roundAway(left * m) / m;
    top = roundAway(top * m) / m;

    const juce::Justification just(justification);
    const auto& switches = printSwitches();
    // Logging comes before the noPrint exit, so positions can be listed without drawing the text.
    if (switches.log)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addFittedText(font, text, left, top, W, H, just, 1, 1.0f);
        const auto ink = inkOf(glyphs);
        const char letter = justification == juce::Justification::centred       ? 'C'
                            : justification == juce::Justification::centredLeft ? 'L'
                                                                                : 'R';
        std::cerr << "PRINT|" << faceRect.getX() << "|" << faceRect.getY() << "|" << s.x << "|" << text << "|" << ax
                  << "|" << ay << "|" << (glyphs.getNumGlyphs() > 0 ? ink.getX() : 0.0f) << "|"
                  << (glyphs.getNumGlyphs() > 0 ? ink.getRight() : 0.0f) << "|" << letter << "\n";
    }
    if (switches.noPrint)
        return;
    g.setFont(font);
    // A dark copy at 60 % opacity, one logical pixel lower; it has to be drawn before the text it
    // lies under.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    g.drawText(text, juce::Rectangle<float>(left, top + 1.0f, W, H), just, false);
    g.setColour(colour);
    g.drawText(text, juce::Rectangle<float>(left, top, W, H), just, false);
}

float widestLabelWidth(const juce::StringArray& labels, float fontHeight, float kerning)
{
    const auto font = printFont(fontHeight, kerning);
    float widest = 0.0f;
    for (const auto& label : labels)
        widest = std::max(widest, boundsWidth(font, label));
    return widest;
}

// Tightens the spacing first, from 0.03 down to -0.02, and lowers the height only when that is not
// enough, from 11.5 down to 9.5. At both limits the labels may still be wider than available, and
// the fit is returned anyway.
LabelFit fitKnobLabels(const juce::StringArray& labels, float available)
{
    // Steps counted in whole hundredths and quarters, so the limits are met exactly.
    int kerningHundredths = 3, heightQuarters = 46; // 0.03 and 11.5
    // Captures the counters by reference, so each call measures with their current values.
    auto widest = [&] {
        return widestLabelWidth(labels, float(heightQuarters) / 4.0f, float(kerningHundredths) / 100.0f);
    };
    while (widest() > available && kerningHundredths > -2)
        --kerningHundredths;
    while (widest() > available && heightQuarters > 38)
        --heightQuarters;
    return { float(heightQuarters) / 4.0f, float(kerningHundredths) / 100.0f };
}

void drawKnobLabelsAndTitle(juce::Graphics& g, juce::Rectangle<float> faceRect, const PedalFace& face,
                            const juce::StringArray& labels, const juce::String& title)
{
    const auto s = artScale(faceRect);
    // The room is the distance between the first two knobs less 8 pixels: 100 art units at scale
    // 0.5 leave 42.
    const auto fit = fitKnobLabels(labels, s.x * (face.knobX[1] - face.knobX[0]) - 8.0f);
    // Compares addresses, not contents: a copy of that table entry would count as a different face
    // and get optical centring.
    const bool optical = &face != &pedalFaceTable[cepheidFace];
    for (int i = 0; i < labels.size() && i < 6; ++i)
        drawPrintedText(g, faceRect, labels[i], face.knobX[i], face.knobY + 1.75f * face.knobRadius + 9.0f, fit.height,
                        fit.kerning, juce::Colour(0xffeeeeea), juce::Justification::centred, optical);
    drawPrintedText(g, faceRect, title, face.width / 2.0f, face.titleY + 16.0f, 11.0f, 0.14f, juce::Colour(0xffe4e4de),
                    juce::Justification::centred, optical);
}

void drawLitRing(juce::Graphics& g, juce::Point<float> centre)
{
    const float m = std::max(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Snaps the radius as well as the centre: 9.22 becomes 9 at scales 1 and 2, and 9.33 at scale
    // 3.
    const float cx = roundAway(centre.x * m) / m, cy = roundAway(centre.y * m) / m, r = roundAway(9.22f * m) / m;
    const juce::Rectangle<float> ring(cx - r, cy - r, 2.0f * r, 2.0f * r);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x59)));
    g.drawEllipse(ring, 1.8f);
    // Wider than the solid ring drawn last, so 0.45 pixels of faint glow show on each side of it.
    g.setColour(Palette::amber.withAlpha(juce::uint8(0x38)));
    g.drawEllipse(ring, 2.7f);
    g.setColour(Palette::amber);
    g.drawEllipse(ring, 1.8f);
}

} // namespace virn::ui
