/*
 * Paints the A/B mixer strip and its polarity button at fixed positions on a 1280 by 334 page. The
 * link caption and the state signature both read the dualLink parameter, so a change of the switch
 * shows up in both. A missing parameter counts as not linked.
 */
#include "ui/editor/DualMixer.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace virn::ui
{

namespace
{
juce::Font boldFont(float height, float kerning)
{
    return juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning);
}

// The dim text colour lifted toward white, as the captions want it.
juce::Colour captionColour()
{
    // Divides each channel's distance from 255 by 1.3: 0 becomes 58, and 255 stays.
    const auto lift = [](juce::uint8 c) { return juce::uint8(255.0 - (255.0 - double(c)) / 1.3); };
    const auto d = Palette::textDim;
    return juce::Colour(lift(d.getRed()), lift(d.getGreen()), lift(d.getBlue()), d.getAlpha());
}
} // namespace

void PhaseButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float w = float(getWidth()), h = float(getHeight());
    const float W = juce::jmax(0.0f, w - 2.0f), H = juce::jmax(0.0f, h - 2.0f);
    // The face lies 4 units inside the button at left and right: a width of 100 gives W 98 and fw
    // 92. The jmax calls keep a tiny button from giving negative sizes.
    const float fw = juce::jmax(0.0f, W - 6.0f), fh = juce::jmax(0.0f, H - 6.0f);
    const float y = down ? 5.0f : 4.0f;
    const bool lit = getToggleState();

    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    g.fillRoundedRectangle(1.0f, 3.0f, W, H, 6.0f);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff4a4b50), 1.0f, 1.0f, juce::Colour(0xff151518), 1.0f, H + 1.0f, false));
    g.fillRoundedRectangle(1.0f, 1.0f, W, H, 6.0f);
    if (lit)
    {
        // The glow reaches 2 units past the face on each side and is painted first, so the opaque
        // face leaves just its rim.
        g.setColour(juce::Colour(0x38ffa526));
        g.fillRoundedRectangle(2.0f, y - 2.0f, fw + 4.0f, fh + 4.0f, 5.0f);
    }
    // Both gradient points share this x, the middle of the face, so the colours run straight down.
    const float mid = fw / 2.0f + 4.0f;
    g.setGradientFill(juce::ColourGradient(juce::Colour(lit ? 0xffffc35a : 0xff2c2d31), mid, y,
                                           juce::Colour(lit ? 0xffc8620c : 0xff18191c), mid, y + fh, false));
    g.fillRoundedRectangle(4.0f, y, fw, fh, 4.0f);
    // The highlight stops 4 units short of either end of the face, which needs a face wider than
    // 8.
    if (fw > 8.0f)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(lit ? 0x59 : 0x1a)));
        g.fillRect(8.0f, std::floor(y) + 1.0f, fw - 8.0f, 1.0f);
    }
    if (highlighted && !lit)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0d)));
        g.fillRoundedRectangle(4.0f, y, fw, fh, 4.0f);
    }

    const juce::Colour ink(lit ? 0xff1a0d02 : 0xfff2efe8);
    const float cy = y + fh / 2.0f;
    g.setColour(ink);
    // The circle has its centre at x 20 and a radius of 8; the stroke runs at 45 degrees and
    // reaches 10.5 from that centre, 2.5 past the ring.
    g.drawEllipse(12.0f, cy - 8.0f, 16.0f, 16.0f, 2.2f);
    g.drawLine(12.575451f, cy + 7.4245496f, 27.42455f, cy - 7.4245496f, 2.2f);
    g.setFont(boldFont(13.0f, 0.08f));
    // The label ends 4 units before the face's right edge: with fw 92 it is 58 wide, from 34 to
    // 92.
    const float labelWidth = juce::jmax(0.0f, juce::jmax(0.0f, fw + 4.0f - 34.0f) - 4.0f);
    g.drawText("PHASE B", juce::Rectangle<float>(34.0f, y, labelWidth, fh), juce::Justification::centred, false);
}

DualMixer::DualMixer(EditorModel& a, EditorServices& s) : PageBase(a, s) { setSize(1280, 334); }

// Only the link state changes what the strip itself draws; the controls repaint themselves and
// the editor repaints the strip when an amp name changes.
uint64_t DualMixer::stateSignature()
{
    const auto* link = model.parameters.getRawParameterValue("dualLink");
    const auto v = uint64_t(link != nullptr ? std::llround(1000.0 * double(link->load())) : 0);
    // Both steps are one-to-one on 64 bits, so two different rounded values never share a
    // signature.
    return (v ^ 0x14650fb0739d0383ull) * 0x100000001b3ull;
}

bool DualMixer::linked() const
{
    const auto* link = model.parameters.getRawParameterValue("dualLink");
    return link != nullptr && link->load() > 0.5f;
}

void DualMixer::paint(juce::Graphics& g)
{
    const auto centred = juce::Justification::centred;
    g.fillAll(juce::Colour(0xff0b0b0d));

    const auto& well = getAssetImage("well");
    // Without the image the names are still drawn, on the plain background.
    if (well.isValid())
    {
        drawNineSlice(g, well, { 220.0f, 8.0f, 200.0f, 30.0f }, 22, 7.0f);
        drawNineSlice(g, well, { 860.0f, 8.0f, 200.0f, 30.0f }, 22, 7.0f);
    }
    g.setFont(boldFont(13.0f, 0.18f));
    g.setColour(Palette::amber);
    g.drawText("A  " + ampNameA, 220, 8, 200, 30, centred, true);
    g.setColour(juce::Colour(0xff8fc8ff));
    g.drawText("B  " + ampNameB, 860, 8, 200, 30, centred, true);

    if (const auto& plate = getAssetImage("plate"); plate.isValid())
        drawNineSlice(g, plate, { 220.0f, 90.0f, 840.0f, 200.0f }, 48, 22.0f);
    g.setFont(boldFont(12.0f, 0.2f));
    g.setColour(Palette::text);
    g.drawText("DUAL MIX", 220, 102, 840, 40, centred, true);

    g.setFont(boldFont(11.0f, 0.1f));
    g.setColour(captionColour());
    // Each x is the left edge of a 100-unit column, so A LEVEL is centred on 280. The link state
    // below uses the same x as LINK A+B and has to move with it.
    for (const auto& [text, x] : { std::pair<const char*, int> { "A LEVEL", 230 },
                                   { "A PAN", 330 },
                                   { "LINK A+B", 480 },
                                   { "B LEVEL", 630 },
                                   { "B PAN", 730 },
                                   { "B DELAY", 830 } })
        g.drawText(text, x, 228, 100, 16, centred, true);

    const bool on = linked();
    g.setFont(boldFont(10.0f, 0.1f));
    g.setColour(on ? Palette::amber : Palette::textDim);
    g.drawText(on ? "LINKED" : "INDEPENDENT", 480, 246, 100, 14, centred, true);
}

} // namespace virn::ui
