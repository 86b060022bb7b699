// The EQ page's painting: the 9-band face with its caps and approximate curve; the TEN view
// is painted by paintTenPanel.
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/pages/eq/EqCurves.h"
#include "ui/pages/eq/EqGeometry.h"
#include "ui/pages/eq/TenKey.h"

#include <cmath>

namespace virn::ui
{

// Paints the tall layout if that applies, otherwise the TEN panel or the 9-band face. The 9-band
// face is built back to front: background art, ON/OFF key, curve, caps and the value label of a
// cap being dragged. Its gains are read once, so curve, caps and label agree within a paint, and
// the EQ switch picks the lit or dimmed look.
void EqPage::paint(juce::Graphics& g)
{
    if (paintTallLayout(g))
        return;
    if (tenViewShown)
        paintTenPanel(g);
    else
        paintGraphicView(g);
}

void EqPage::paintGraphicView(juce::Graphics& g)
{
    g.fillAll(pageColour());
    if (eqArtImage.isValid())
        g.drawImageAt(eqArtImage, 0, 0);
    const bool on = paramValue("eqOn") > 0.5f;

    // The ON/OFF key face under the EQ switch, always raised.
    const juce::Rectangle<float> key { 980, 450, 74, 48 };
    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x73)));
    g.fillRoundedRectangle(key.translated(0, 3), 5.0f);
    juce::ColourGradient body(juce::Colour(0xff4a4c50), 0, 450, juce::Colour(0xff1c1e22), 0, 498, false);
    body.addColour(0.45, juce::Colour(0xff2e3034));
    g.setGradientFill(body);
    g.fillRoundedRectangle(key, 5.0f);
    g.setColour(juce::Colour(0xff6a6c70));
    g.drawRoundedRectangle(key, 5.0f, 1.0f);
    g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(0x24)));
    g.drawLine(986, 451.2f, 1048, 451.2f, 0.8f);
    if (on)
    {
        g.setColour(juce::Colour(0xe6ffb347));
        g.fillEllipse(990.5f, 470.5f, 7, 7);
    }
    drawTenText(g, on ? "ON" : "OFF", { 996, 450, 58, 48 }, 11.0f, 0.12f, juce::Colour(on ? 0xfff2f3f4 : 0xff9a9ca0),
                juce::Justification::centred);

    float gains[9];
    for (int i = 0; i < 9; ++i)
        gains[i] = paramValue("eq" + juce::String(i + 1));
    const float hpf = paramValue("eqHpf"), lpf = paramValue("eqLpf");
    juce::Path curve;
    for (int m = 0; m <= 560; m += 4)
    {
        // Spreads 20 Hz to 20 kHz logarithmically over 560 units: m = 280 gives about 632 Hz.
        const float f = 20.0f * std::pow(1000.0f, static_cast<float>(m) / 560.0f);
        const juce::Point<float> pt(350.0f + static_cast<float>(m),
                                    graphicCurveY(graphicCurveLevel(gains, hpf, lpf, f)));
        if (m == 0)
            curve.startNewSubPath(pt);
        else
            curve.lineTo(pt);
    }
    const auto colour = on ? Palette::amber : Palette::textDim;
    g.setColour(colour.withAlpha(static_cast<juce::uint8>(0x40)));
    // The wide translucent stroke goes first, so the thin line lies on top of its glow.
    g.strokePath(curve, juce::PathStrokeType(5.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    g.setColour(colour);
    g.strokePath(curve, juce::PathStrokeType(1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    const auto& cap = on ? capImage : capOffImage;
    for (int i = 0; i < 9; ++i)
        if (cap.isValid())
            g.drawImageAt(cap, static_cast<int>(std::round(eqgeo::graphicCapX[i] - 15.0f)),
                          static_cast<int>(std::round(300.0f - 7.75f * gains[i])));

    // The range check guards the array index, and gains within 0.05 dB of zero get no label.
    if (eqDragBand >= 0 && eqDragBand < 9 && std::abs(gains[eqDragBand]) > 0.05f)
    {
        const float gain = gains[eqDragBand];
        // Only the plus needs adding; a negative number brings its own sign.
        const auto text = (gain > 0 ? "+" : "") + juce::String(gain, 1) + " dB";
        // Keeps the label just above the cap: at +4 dB it spans y 246 to 264 and the cap starts at
        // 269.
        const float capY = 334.6f - 7.75f * gain;
        const juce::Rectangle<int> box(static_cast<int>(std::round(eqgeo::graphicCapX[eqDragBand] - 40.0f)),
                                       static_cast<int>(std::round(capY - 58.0f)), 80, 18);
        g.setColour(juce::Colours::black.withAlpha(0.55f));
        g.fillRoundedRectangle(box.toFloat(), 4.0f);
        drawReadableText(g, text, box, 12.0f, Palette::amber, juce::Justification::centred, juce::Font::bold);
    }
}

} // namespace virn::ui
