// The VIRN TEN panel: keys, title, response graph with its computed curve, band dots or strip
// markers, and the band cards (PARAMETRIC) or faders (GRAPHIC). Paints from state only.
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/eq/EqCurves.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/EqHelpTexts.h"
#include "ui/pages/eq/TenKey.h"
#include "ui/pages/eq/TenValueParser.h"

#include <cmath>

namespace virn::ui
{
namespace
{
using juce::uint8;

// The table holds ten entries and is indexed without a check, so a caller must pass 0 to 9. The
// loops below run to TenEqModel::numBands, which therefore must not grow past this table.
juce::Colour bandColour(int band)
{
    static const bool red[10] = { false, true, true, true, false, false, false, true, true, false };
    return red[band] ? tencolour::red : tencolour::amber;
}

// Turns an opacity share into the byte that Colour::withAlpha takes; 0.45 gives 114.75 and so 115.
// Only the upper end is limited, so a share must not be negative. The byte type matters, because
// withAlpha has a float overload as well that reads its argument as 0 to 1.
uint8 alphaOf(float share)
{
    return static_cast<uint8>(juce::jmin(255, static_cast<int>(std::lround(255.0f * share))));
}

// The graph's scale, shared by the grid, the curve and the dots so that they line up: range
// decibels take up span pixels on either side of zeroY, and x places a frequency.
struct Panel
{
    juce::Rectangle<float> area;
    float range, zeroY, span;
    float x(float hz) const
    {
        // Limited to the audible decades first, so a frequency of zero never reaches the logarithm
        // and anything outside sits on the graph's edge.
        const float f = juce::jlimit(20.0f, 20000.0f, hz);
        // 6.9077554 is ln(1000), the logarithm of 20000 / 20. With it 20 Hz falls on the left
        // edge, 200 Hz a third of the way across and 20 kHz on the right edge.
        return area.getX() + area.getWidth() * std::log(f / 20.0f) / 6.9077554f;
    }
};

void paintGrid(juce::Graphics& g, const Panel& r, bool parametric)
{
    const float freqs[] = { 50, 100, 200, 500, 1000, 2000, 5000, 10000 };
    for (float f : freqs)
    {
        // The decade lines are opaque and the others weaker, at alpha 153.
        const bool major = f == 100 || f == 1000 || f == 10000;
        const float h = r.area.getHeight() - 8.0f;
        // Lines stop 4 px short of both edges, and their position is cut to a whole pixel so that
        // a 1 px line does not blur over two columns.
        g.setColour(juce::Colour(0xff1b1d1f).withAlpha(static_cast<uint8>(major ? 255 : 153)));
        if (h > 0)
            g.fillRect(juce::Rectangle<float>(std::trunc(r.x(f)), r.area.getY() + 4, 1, h));
        if (parametric)
            drawTenText(g, tenFrequencyText(f), { r.x(f) + 3, r.area.getBottom() - 15, 40, 12 }, 9.0f, 0.0f,
                        juce::Colour(0xff4a4c50), juce::Justification::centredLeft);
    }
    const float levels[] = { -12, -6, 6, 12 };
    const float w = r.area.getWidth() - 8.0f;
    for (float v : levels)
    {
        g.setColour(juce::Colour(0xff17191b));
        if (w > 0)
            g.fillRect(juce::Rectangle<float>(r.area.getX() + 4, std::trunc(r.zeroY - v * r.span / r.range), w, 1));
        // Labels appear in the parametric view only. Its range is 18, which is why the literal 18
        // here lands on the same height as r.range does for the line.
        if (parametric)
            drawTenText(g, (v > 0 ? "+" : "") + juce::String(static_cast<int>(v)),
                        { r.area.getX() + 6, r.zeroY - v * r.span / 18.0f - 12.0f, 30, 11 }, 9.0f, 0.0f,
                        juce::Colour(0xff4a4c50), juce::Justification::centredLeft);
    }
    // The zero line is not in the levels table; it is drawn last, in a lighter grey, and crosses
    // over the frequency lines.
    g.setColour(juce::Colour(0xff2a2c2f));
    if (w > 0)
        g.fillRect(juce::Rectangle<float>(r.area.getX() + 4, std::trunc(r.zeroY), w, 1));
}
} // namespace

// Paints strictly from back to front: plate, keys, graph, then either the cards or the faders.
// Both views share the graph code and differ in its area and decibel range. The mode and every
// band value come from tenModel, while the power state is read from its parameter.
void EqPage::paintTenPanel(juce::Graphics& g)
{
    g.fillAll(pageColour());
    if (tenPlateImage.isValid())
        g.drawImageAt(tenPlateImage, 0, 0);
    // Comes before the first read of tenModel, so everything painted below uses one and the same
    // state.
    refreshTenBands();
    const bool on = paramValue("teqOn") > 0.5f;
    const bool parametric = tenModel.parametric;
    // With the power off the band colours drop to alpha 115, but the page keeps painting its
    // values.
    const float dim = on ? 1.0f : 0.45f;
    const uint8 bandAlpha = alphaOf(dim);

    // Lamp keys pass 1 or 0 as led, so a dark lamp still shows when the key is off.
    drawTenKey(g, eqgeo::tenPowerBox, {}, "POWER", on, on ? 1 : 0, true);
    drawTenText(g, "VIRN TEN", { 196, 172, 240, 28 }, 21.0f, 0.22f,
                tencolour::light.withAlpha(static_cast<uint8>(0xeb)), juce::Justification::centredLeft);
    drawTenText(g, "10-BAND GUITAR EQ", { 197, 198, 240, 16 }, 9.5f, 0.2f, tencolour::midGrey,
                juce::Justification::centredLeft);
    drawTenKey(g, eqgeo::tenGraphicBox, {}, "GRAPHIC", !parametric, !parametric ? 1 : 0, false);
    drawTenKey(g, eqgeo::tenParametricBox, {}, "PARAMETRIC", parametric, parametric ? 1 : 0, false);
    drawTenKey(g, eqgeo::tenHpfBox, "HPF", tenFrequencyText(tenModel.highPassFrequency), tenModel.highPassOn,
               tenModel.highPassOn ? 1 : 0, false);
    drawTenKey(g, eqgeo::tenLpfBox, "LPF", tenFrequencyText(tenModel.lowPassFrequency), tenModel.lowPassOn,
               tenModel.lowPassOn ? 1 : 0, false);
    // A led of -1 leaves the lamp out, and on is fixed to false because this key shows a value and
    // has no pressed state.
    drawTenKey(g, eqgeo::tenOutBox, "OUT", tenGainText(tenModel.outputGainDb) + " dB", false, -1, false);

    // The struct has no defaults, so all four members must be set before x or paintGrid uses it.
    Panel r;
    r.area = parametric ? eqgeo::tenGraphArea : eqgeo::tenStripArea;
    r.range = parametric ? 18.0f : 15.0f;
    r.zeroY = r.area.getY() + r.area.getHeight() / 2.0f;
    // Keeps 6 px free at either end: a level of +range is drawn 6 px below the top edge, not on
    // it.
    r.span = r.area.getHeight() / 2.0f - 6.0f;
    const auto R = r.area;

    g.setColour(juce::Colours::black.withAlpha(static_cast<uint8>(0x8c)));
    g.fillRoundedRectangle(R.expanded(3.0f), 7.0f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<uint8>(0x12)));
    g.drawLine(R.getX() + 6, R.getBottom() + 3, R.getRight() - 6, R.getBottom() + 3, 1.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff050607), 0, R.getY(), juce::Colour(0xff0b0d0e), 0, R.getBottom(), false));
    g.fillRoundedRectangle(R, 5.0f);
    // A shadow along the top that fades out within 12 px, which makes the graph look recessed.
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(static_cast<uint8>(0x99)), 0, R.getY(),
                                           juce::Colours::transparentBlack, 0, R.getY() + 12, false));
    g.fillRoundedRectangle(R, 5.0f);

    {
        // Clips the grid, curve and dots to the inside of the frame. The saved state is restored
        // at the end of this block, so the gloss and border after it are not clipped.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(R.reduced(1.0f).toNearestInt());
        paintGrid(g, r, parametric);

        juce::Path line, areaPath;
        // The fill starts and ends on the zero line, so it covers the space between the curve and
        // 0 dB, above as well as below.
        areaPath.startNewSubPath(R.getX(), r.zeroY);
        // 272 steps give 273 points, both edges included. The frequency is the inverse of
        // Panel::x: at j = 136, t is 0.5 and f is 20 * sqrt(1000), about 632 Hz.
        for (int j = 0; j <= 272; ++j)
        {
            const float x = R.getX() + static_cast<float>(j) * R.getWidth() / 272.0f;
            const float t = juce::jlimit(0.0f, 1.0f, (x - R.getX()) / R.getWidth());
            const float f = 20.0f * std::pow(1000.0f, t);
            // The output gain is added to each point, so the curve moves up or down as a whole
            // with the OUT value.
            const float level = tenResponseDb(tenModel, f) + tenModel.outputGainDb;
            // Limited to 4 px outside the graph, beyond the clip. A deep cut thus runs out of view
            // instead of showing as a flat line along the edge, and the path stays within bounded
            // coordinates.
            const float y = juce::jlimit(R.getY() - 4, R.getBottom() + 4, r.zeroY - level * r.span / r.range);
            if (j == 0)
                line.startNewSubPath(x, y);
            else
                line.lineTo(x, y);
            areaPath.lineTo(x, y);
        }
        areaPath.lineTo(R.getRight(), r.zeroY);
        areaPath.closeSubPath();

        const auto curveColour = on ? tencolour::amber : juce::Colour(0xff6d6a64);
        g.setColour(on ? tencolour::amber.withAlpha(static_cast<uint8>(0x12)) : juce::Colour(0x0a6d6a64));
        g.fillPath(areaPath);
        // The same line is stroked three times, from wide and faint to narrow and opaque, which
        // gives a glow. The narrow stroke has to come last or the wider ones would tint it.
        const juce::PathStrokeType::JointStyle mitre = juce::PathStrokeType::mitered;
        g.setColour(curveColour.withAlpha(static_cast<uint8>(on ? 41 : 20)));
        g.strokePath(line, juce::PathStrokeType(6.0f, mitre, juce::PathStrokeType::butt));
        g.setColour(curveColour.withAlpha(static_cast<uint8>(on ? 89 : 51)));
        g.strokePath(line, juce::PathStrokeType(3.0f, mitre, juce::PathStrokeType::butt));
        g.setColour(juce::Colour(on ? 0xffffbf6e : 0xff6d6a64));
        g.strokePath(line, juce::PathStrokeType(1.5f, mitre, juce::PathStrokeType::butt));

        if (!parametric)
        {
            // The graphic view's bands have fixed centres, so short marks at the bottom edge stand
            // in for dots. They use 0.55 of the dimmed opacity: alpha 140 with the power on, 63
            // with it off.
            for (int b = 0; b < TenEqModel::numBands; ++b)
            {
                g.setColour(bandColour(b).withAlpha(alphaOf(0.55f * dim)));
                g.fillRect(
                    juce::Rectangle<float>(r.x(TenEqModel::fixedCentres[b]) - 0.75f, R.getBottom() - 9, 1.5f, 6));
            }
        }
        else
        {
            for (int b = 0; b < TenEqModel::numBands; ++b)
            {
                const auto& band = tenModel.bands[b];
                // A gain of 9 dB lies half of span above the zero line; 18 is the range of this
                // view.
                const float px = r.x(band.frequency), py = r.zeroY - band.gain * r.span / 18.0f;
                const bool lit = b == tenSelectedBand || b == tenDragTarget;
                const auto colour = bandColour(b);
                auto disc = [&](float d, float cy, juce::Colour c) {
                    g.setColour(c);
                    g.fillEllipse(px - d / 2, cy - d / 2, d, d);
                };
                // The order builds the dot: halo if lit, shadow 1.5 px lower, dark body, then the
                // coloured ring and the number on top.
                if (lit)
                    disc(34, py, colour.withAlpha(static_cast<uint8>(0x2e)));
                disc(21, py + 1.5f, juce::Colours::black.withAlpha(static_cast<uint8>(0xb2)));
                disc(19, py, juce::Colour(0xff0d0e10));
                g.setColour(colour.withAlpha(bandAlpha));
                g.drawEllipse(px - 8.5f, py - 8.5f, 17, 17, lit ? 2.2f : 1.5f);
                // A dynamic band gets a second, wider ring, which stays at its own alpha even when
                // the panel is dimmed.
                if (band.dynamic)
                {
                    g.setColour(colour.withAlpha(static_cast<uint8>(0xcc)));
                    g.drawEllipse(px - 12.5f, py - 12.5f, 25, 25, 1.0f);
                }
                drawTenText(g, juce::String(b + 1), { px - 9.5f, py - 9, 19, 19 }, 10.0f, 0.0f,
                            colour.withAlpha(bandAlpha), juce::Justification::centred);
            }
        }

        // The Q readout shows only while a dot or a card's Q is being dragged. The range check
        // comes first because the selection may name no band and is used as an index below.
        if (tenSelectedBand >= 0 && tenSelectedBand < TenEqModel::numBands
            && (tenDragKind == dotMove || tenDragKind == cardQ))
        {
            const auto& band = tenModel.bands[tenSelectedBand];
            const float px = r.x(band.frequency), py = r.zeroY - band.gain * r.span / 18.0f;
            // The box is 54 px wide and normally starts 16 px right of the dot, so it ends at px +
            // 70. Where that would pass the right margin it moves to the left side, from px - 70
            // to px - 16.
            const float bx = R.getRight() - 4 < px + 70 ? px - 70 : px + 16;
            g.setColour(juce::Colours::black.withAlpha(static_cast<uint8>(0xb8)));
            g.fillRoundedRectangle({ bx, py - 10, 54, 18 }, 3.0f);
            drawTenText(g, tenQText(band.q), { bx, py - 10, 54, 18 }, 11.0f, 0.0f, tencolour::amber,
                        juce::Justification::centred);
        }
    }

    // The gloss and the border go over the finished graph, so they also cover the ends of the
    // curve.
    g.setGradientFill(juce::ColourGradient(juce::Colours::white.withAlpha(static_cast<uint8>(0x0b)), R.getX(), R.getY(),
                                           juce::Colours::transparentWhite, R.getX() + 0.45f * R.getWidth(),
                                           R.getBottom(), false));
    g.fillRoundedRectangle(R.reduced(1.0f), 4.0f);
    g.setColour(juce::Colour(0xff2c2e31));
    g.drawRoundedRectangle(R, 5.0f, 1.0f);

    if (parametric)
    {
        for (int c = 0; c < TenEqModel::numBands; ++c)
        {
            const auto& band = tenModel.bands[c];
            // Texts are centred in a 104 px column around the band's centre; the card itself is 2
            // px narrower on each side, with its shadow 1 px lower.
            const float X = eqgeo::columnCentre(c) - 52.0f;
            const bool lit = c == tenSelectedBand || c == tenDragTarget;
            const auto colour = bandColour(c);
            g.setColour(juce::Colours::black.withAlpha(static_cast<uint8>(0x80)));
            g.fillRoundedRectangle({ X + 2, 477, 100, 60 }, 4.0f);
            g.setColour(juce::Colour(lit ? 0xff15171a : 0xff0c0d0f));
            g.fillRoundedRectangle({ X + 2, 476, 100, 60 }, 4.0f);
            g.setColour(lit ? colour.withAlpha(static_cast<uint8>(0xcc)) : juce::Colour(0xff26282b));
            g.drawRoundedRectangle({ X + 2, 476, 100, 60 }, 4.0f, lit ? 1.4f : 1.0f);
            drawTenText(g, juce::String(c + 1) + " " + tenBandNames[c], { X, 478, 104, 17 }, 10.5f, 0.12f,
                        colour.withAlpha(bandAlpha), juce::Justification::centred);
            drawTenText(g, tenFrequencyText(band.frequency) + " Hz", { X, 495, 104, 14 }, 11.0f, 0.0f,
                        tencolour::light.withAlpha(alphaOf(0.9f * dim + 0.05f)), juce::Justification::centred);
            // A gain within 0.04 dB of zero counts as flat and is shown in grey.
            drawTenText(g, tenGainText(band.gain) + " dB", { X, 508, 104, 14 }, 11.0f, 0.0f,
                        std::abs(band.gain) > 0.04f ? colour.withAlpha(bandAlpha) : tencolour::midGrey,
                        juce::Justification::centred);
            // Later choices replace earlier ones: the Q, then the shelf name on the first and last
            // band, then the threshold of a dynamic band. A dynamic low shelf with a threshold of
            // -24.4 therefore reads DYN -24.
            juce::String bottom = tenQText(band.q);
            if ((c == 0 || c == 9) && band.shelf)
                bottom = c == 0 ? "LO SHELF" : "HI SHELF";
            if (band.dynamic)
                bottom = "DYN " + juce::String(static_cast<int>(std::lround(band.threshold)));
            drawTenText(g, bottom, { X, 522, 104, 13 }, 9.5f, 0.0f,
                        band.dynamic ? colour.withAlpha(bandAlpha) : tencolour::midGrey, juce::Justification::centred);
        }
        // The cards end the parametric view; everything after this belongs to the faders.
        return;
    }

    // The faders use 3.4 px per decibel around y = 416, so +15 is at 365 and -15 at 467. The tick
    // marks and the cap below rely on the same two numbers.
    const float scale[] = { 15, 0, -15 };
    for (float v : scale)
        drawTenText(g, (v > 0 ? "+" : "") + juce::String(static_cast<int>(v)), { 96, 416 - 3.4f * v - 6, 26, 12 }, 9.0f,
                    0.0f, tencolour::midGrey, juce::Justification::centredRight);
    const auto& cap = on ? capImage : capOffImage;
    for (int c = 0; c < TenEqModel::numBands; ++c)
    {
        const float C = eqgeo::columnCentre(c);
        const float gain = tenModel.bands[c].gain;
        const auto colour = bandColour(c);
        drawTenText(g, tenBandNames[c], { C - 50, 322, 100, 16 }, 11.0f, 0.14f, colour.withAlpha(bandAlpha),
                    juce::Justification::centred);
        g.setColour(juce::Colour(0x669a9ca0));
        // The ticks are 17 px apart, which is 5 dB at 3.4 px each; the missing middle one at 415.5
        // is drawn wider below.
        for (float y : { 364.5f, 381.5f, 398.5f, 432.5f, 449.5f, 466.5f })
        {
            g.fillRect(juce::Rectangle<float>(C - 19, y, 6, 1));
            g.fillRect(juce::Rectangle<float>(C + 13, y, 6, 1));
        }
        g.setColour(juce::Colour(0xb29a9ca0));
        g.fillRect(juce::Rectangle<float>(C - 22, 415.5f, 9, 1));
        g.fillRect(juce::Rectangle<float>(C + 13, 415.5f, 9, 1));
        g.setColour(juce::Colour(0xff030304));
        g.fillRoundedRectangle({ C - 4, 344, 8, 144 }, 3.0f);
        g.setColour(juce::Colours::white.withAlpha(static_cast<uint8>(0x14)));
        g.drawLine(C - 3, 488.8f, C + 3, 488.8f, 1.0f);
        g.setColour(juce::Colours::black.withAlpha(static_cast<uint8>(0x99)));
        g.drawRoundedRectangle({ C - 4.8f, 343.2f, 9.6f, 145.6f }, 3.5f, 1.0f);
        // Without a cap image the slot stays empty, but the gain is still printed under it.
        if (cap.isValid())
        {
            const float w = static_cast<float>(cap.getWidth()), h = static_cast<float>(cap.getHeight());
            // The limit keeps the cap on the scale whatever the gain. At +6 dB capY is 416 - 20.4
            // = 395.6.
            const float capY = 416.0f - 3.4f * juce::jlimit(-15.0f, 15.0f, gain);
            // Drawn at 0.72 of its size; 0.36 is half of that and centres the cap on the column.
            // The vertical offset is in drawn pixels, so it must change along with the scale.
            g.drawImage(cap, { C - 0.36f * w, capY - 24.912004f, 0.72f * w, 0.72f * h });
        }
        drawTenText(g, tenGainText(gain), { C - 40, 493, 80, 15 }, 11.0f, 0.0f,
                    std::abs(gain) > 0.04f ? colour.withAlpha(bandAlpha) : tencolour::midGrey,
                    juce::Justification::centred);
        // Prints the fixed centre, the same value that places the marks in the graph, and not the
        // band's own frequency.
        drawTenText(g, tenFrequencyText(TenEqModel::fixedCentres[c]), { C - 40, 509, 80, 15 }, 10.5f, 0.0f,
                    tencolour::light.withAlpha(alphaOf(0.75f * dim + 0.1f)), juce::Justification::centred);
    }
}

} // namespace virn::ui
