/*
 * Paints the editor's canvas behind and above its child components. Root::paint works from back to
 * front: header background, wells, labels and live meters, then the status strip along the bottom,
 * whose right-hand text comes from statusStripRightText. The levels are read anew from the chain's
 * block statistics on each paint, so the meters move only as often as the canvas is repainted.
 * paintOverChildren runs after the children have painted and adds what they must not cover: the
 * update dot and the passing status message that showStatus sets.
 */
#include "processor/UpdateVersion.h"
#include "processor/VirnProcessor.h"
#include "ui/editor/EditorGeometry.h"
#include "ui/editor/VirnEditor.h"
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace virn
{

namespace
{
using ui::Palette;

// Built from its UTF-8 bytes, because a juce::String made from a plain char literal expects ASCII.
const juce::String middleDot = juce::String::fromUTF8("\xc2\xb7");

juce::Colour meterGreen { 0xff6fdc78 }, meterAmber { 0xffe6b040 }, meterRed { 0xffe0503c };

// Paints a screw head centred on the given point, from the bottom up: a shadow shifted one pixel
// down, the shaded head, its rim and the cross slot.
void drawHeaderScrew(juce::Graphics& g, float cx, float cy)
{
    g.setColour(juce::Colour(0x8c000000));
    g.fillEllipse(cx - 4.8f, cy - 3.8f, 9.6f, 9.6f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffd9dbe0), cx - 2.1f, cy - 2.52f, juce::Colour(0xff4a4d53),
                                           cx + 2.52f, cy + 4.2f, true));
    g.fillEllipse(cx - 4.2f, cy - 4.2f, 8.4f, 8.4f);
    g.setColour(juce::Colour(0x73000000));
    g.drawEllipse(cx - 4.2f, cy - 4.2f, 8.4f, 8.4f, 0.6f);
    juce::Path slot;
    slot.addRectangle(-2.604f, -0.55f, 5.208f, 1.1f);
    slot.addRectangle(-0.55f, -2.604f, 1.1f, 5.208f);
    g.setColour(juce::Colour(0xff202226));
    // The slot is drawn round the origin, turned there and only then moved into place. In the
    // other order the rotation would swing it round the canvas corner.
    g.fillPath(slot, juce::AffineTransform::rotation(juce::degreesToRadians(20.0f)).translated(cx, cy));
}

// Draws the text twice, a dark copy one pixel lower and the label over it, which makes it look
// engraved. The order matters, as the dark copy would otherwise cover the label.
void drawHeaderLabel(juce::Graphics& g, const juce::String& text, int x, int width)
{
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.setColour(juce::Colour(0x8c000000));
    g.drawText(text, x, 3, width, 12, juce::Justification::centred);
    g.setColour(Palette::warmGrey);
    g.drawText(text, x, 2, width, 12, juce::Justification::centred);
}

void drawWell(juce::Graphics& g, juce::Rectangle<float> r)
{
    // The corner size follows the height of low wells and stops at 7: a 20-pixel well gets 6, a
    // 58-pixel well gets 7 instead of 17.4.
    ui::drawNineSlice(g, ui::getAssetImage("well"), r, 22, juce::jmin(0.3f * r.getHeight(), 7.0f));
    g.setGradientFill(juce::ColourGradient(juce::Colour(0x61000000), 0.0f, r.getY(), juce::Colour(0x00000000), 0.0f,
                                           r.getY() + 9.0f, false));
    g.fillRoundedRectangle(r.getX() + 1.5f, r.getY() + 1.5f, juce::jmax(0.0f, r.getWidth() - 3.0f),
                           juce::jmax(0.0f, r.getHeight() - 3.0f), 5.0f);
    // The light line under the well is inset by 5 pixels at each end, so a well of 10 pixels or
    // less gets none.
    const float length = r.getWidth() - 10.0f;
    if (length > 0.0f)
    {
        g.setColour(juce::Colour(0x17ffffff));
        g.fillRect(r.getX() + 5.0f, std::floor(r.getBottom()), length, 1.0f);
    }
}

// Draws nine LEDs from the bottom up, with the lit ones given by ui::litLedCount: five of the base
// colour, three amber and a red one on top. When dark, the top LED uses the same image as the
// lower five.
void drawLedMeter(juce::Graphics& g, juce::Rectangle<float> area, float level)
{
    const int litCount = ui::litLedCount(level);
    const float step = area.getHeight() / 9.0f;
    // The image box is sized from the LED pitch or the width, whichever is tighter. In the
    // header's 12 by 41 area the pitch is about 4.56 pixels and the box comes to about 4.47, so
    // neighbours do not overlap.
    const float s = juce::jmin(step / 2.0f, area.getWidth() / 2.0f) * 0.95f * 128.0f / 62.0f;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    for (int i = 0; i < 9; ++i)
    {
        const bool lit = i < litCount;
        const char* name = i < 5   ? (lit ? "led_on" : "led_off")
                           : i < 8 ? (lit ? "led_on_amber" : "led_off_amber")
                                   : (lit ? "led_on_red" : "led_off");
        const auto& image = ui::getAssetImage(name);
        // A missing image leaves a gap in the meter; the other LEDs keep their places, since these
        // depend on the index alone.
        if (!image.isValid())
            continue;
        const auto box =
            juce::Rectangle<float>(s, s).withCentre({ area.getCentreX(), area.getBottom() - (i + 0.5f) * step });
        g.drawImage(image, box, juce::RectanglePlacement::stretchToFit);
    }
}

// 0 while the gate is fully open, 1 while it is shut.
float gateReduction(float gain) { return gain < 0.0f ? 1.0f : 1.0f - juce::jmin(1.0f, gain); }

juce::String loadText(float load)
{
    return load < 0.0995f ? juce::String(load * 100.0f, 1) + "%" : juce::String(juce::roundToInt(load * 100.0f)) + "%";
}

// A property that is not set reads as an empty string, which is what the callers test for.
juce::String rigProperty(const VirnProcessor& p, const char* key)
{
    return p.parameters.state.getProperty(key).toString();
}
} // namespace

// Builds the right half of the status strip: the amp or amps to be named, then tempo, sample rate,
// buffer size and round trip. Chain B is named only with dual mode on, chain B present and a view
// other than chain A; the side-by-side view names both chains.
juce::String VirnEditor::statusStripRightText() const
{
    juce::String description = processorRef.describeAmp();
    auto* chainB = processorRef.getChainB();
    if (rawParam("dualOn") > 0.5f && chainB != nullptr && dualView != ui::DualView::chainA)
        description = dualView == ui::DualView::chainB
                          ? "B: " + chainB->describeAmp()
                          : "A: " + processorRef.describeAmp() + "  " + middleDot + "  B: " + chainB->describeAmp();
    // A processor that was never prepared (a standalone without an audio device) has no rate; the
    // strip then says so instead of estimating a round trip over a rate of 1 Hz.
    const bool rateKnown = processorRef.getSampleRate() > 0.0;
    const double rate = juce::jmax(1.0, processorRef.getSampleRate());
    int block = deviceBufferSize;
    // Without a buffer size from the device, the block size is taken from the best source there
    // is: the largest block of the last second, then the size the chain was prepared for, then the
    // planned size. The lower limit of 1 keeps it positive.
    if (block <= 0)
    {
        const int seen = processorRef.editorModel().chain().blockStats().maxBlockLastSecond.load();
        const int prepared = processorRef.editorModel().chain().preparation().maxBlockSize.load();
        // Before any preparation the processor plans for 512-sample blocks.
        const int planned = processorRef.getBlockSize() > 0 ? processorRef.getBlockSize() : 512;
        block = juce::jmax(1, seen > 0 ? seen : prepared > 0 ? prepared : planned);
    }
    // With a known device buffer the stored roundTripMs is used as it is. Otherwise the estimate
    // is one block in, one block out and the processor's latency: 256-sample blocks and 64 samples
    // of latency at 48000 Hz give (512 + 64) * 1000 / 48000 = 12.0 ms.
    const double roundTrip =
        deviceBufferSize > 0 ? roundTripMs : (2.0 * block + processorRef.getLatencySamples()) * 1000.0 / rate;
    const juce::String sep = "  " + middleDot + "  ";
    // The round trip can be shown without a sample rate if the device buffer is known, because
    // that figure is not worked out from the rate here.
    return description + "   " + middleDot + "   "
           + juce::String(processorRef.editorModel().chain().transport().tempoBpm.load(), 1) + " BPM" + sep
           + (rateKnown ? juce::String(rate / 1000.0, 1) : juce::String("--")) + " kHz" + sep + "BUF "
           + juce::String(block) + sep
           + (rateKnown || deviceBufferSize > 0 ? juce::String(roundTrip, 1) : juce::String("--")) + " ms";
}

// Later drawing covers earlier drawing, so the wells must come after the header background, and
// the labels and meters after the wells.
void VirnEditor::Root::paint(juce::Graphics& g)
{
    auto& e = editor;
    auto& p = e.processorRef;
    const auto& blocks = p.editorModel().chain().blockStats();
    g.fillAll(Palette::background);
    ui::drawStripBackground(g, { 0.0f, 0.0f, 1280.0f, 104.0f });
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x12ffffff), 0.0f, 0.0f, juce::Colour(0x00ffffff), 0.0f, 52.0f, false));
    g.fillRect(0, 0, 1280, 104);
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0x0fffffff), 0.0f, 0.0f, juce::Colour(0x00ffffff), 576.0f, 0.0f, true));
    g.fillRect(0, 0, 1280, 104);
    // Pairs of row and colour: light and dark one-pixel lines that edge the header at top and
    // bottom and form a groove at rows 64 and 65, between the controls and the title row.
    const std::pair<int, juce::uint32> lines[] = {
        { 0, 0x29ffffff }, { 103, 0x99000000 }, { 64, 0x80000000 }, { 65, 0x12ffffff }
    };
    for (const auto& [y, colour] : lines)
    {
        g.setColour(juce::Colour(colour));
        g.fillRect(0, y, 1280, 1);
    }
    for (const auto& [x, y] : { std::pair { 5.5f, 98.0f }, { 1274.5f, 98.0f }, { 5.5f, 71.0f }, { 1274.5f, 71.0f } })
        drawHeaderScrew(g, x, y);
    for (const auto& r : { juce::Rectangle<float>(8, 3, 132, 58),
                           { 140, 3, 114, 58 },
                           { 260, 3, 134, 58 },
                           { 402, 3, 94, 58 },
                           { 502, 3, 124, 58 },
                           { 632, 3, 98, 58 },
                           { 1130, 3, 142, 58 } })
        drawWell(g, r);

    g.setColour(Palette::text);
    g.setFont(juce::Font(20.0f, juce::Font::bold).withExtraKerningFactor(0.3f));
    g.drawText("VIRN", 18, 64, 140, 40, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff8a9099));
    g.setFont(juce::Font(7.5f, juce::Font::bold));
    g.drawText("v" + update::currentVersion(), 19, 94, 74, 9, juce::Justification::centredLeft);
    g.setColour(Palette::textDim);
    g.setFont(juce::Font(10.0f, juce::Font::bold));
    if (e.latencyLabel == nullptr)
        g.drawText("RIG PLAYER", 100, 64, 100, 40, juce::Justification::centredLeft);

    drawHeaderLabel(g, "INPUT", 14, 56);
    drawHeaderLabel(g, "INTERFACE", 70, 68);
    drawHeaderLabel(g, "GATE", 140, 110);

    // The gate meter: how far the gate is closing right now, growing up from the slot's foot.
    g.setColour(juce::Colour(0xff1c1d20));
    g.fillRoundedRectangle(202.0f, 16.0f, 6.0f, 40.0f, 2.0f);
    if (e.rawParam("gateOn") > 0.5f)
    {
        const float reduction = gateReduction(blocks.gateGain.load());
        // A reduction of 2 percent or less draws nothing, so an open gate leaves the slot empty.
        if (reduction > 0.02f)
        {
            g.setColour(reduction > 0.85f ? meterRed : reduction > 0.4f ? meterAmber : meterGreen);
            // The slot is 40 pixels high with its foot at y = 56. A reduction of 0.5 gives an
            // amber bar 20 pixels high that starts at y = 36; a very small one is raised to 3
            // pixels so that it can be seen.
            const float h = juce::jmax(40.0f * reduction, 3.0f);
            g.fillRoundedRectangle(202.0f, 56.0f - h, 6.0f, h, 2.0f);
        }
    }
    g.setColour(juce::Colour(0x24ffffff));
    g.drawRoundedRectangle(202.0f, 16.0f, 6.0f, 40.0f, 2.0f, 0.6f);

    drawHeaderLabel(g, "QUALITY", 262, 108);
    drawHeaderLabel(g, "TRANSPOSE", 372, 72);
    drawHeaderLabel(g, "CPU", 446, 56);

    // Read once and limited to 0..1, so that the bars, the colours and the figures in the header
    // and the status strip agree within one paint, and no bar runs out of its slot.
    const float load = juce::jlimit(0.0f, 1.0f, blocks.cpuLoad.load());
    // Missing audio is tested first, since a load figure says nothing then: the colour turns
    // amber, the bars stay empty and the text says NO AUDIO in a smaller font that fits the same
    // box.
    const auto colour = e.noAudio ? meterAmber : load < 0.4f ? meterGreen : load < 0.85f ? meterAmber : meterRed;
    ui::drawNineSlice(g, ui::getAssetImage("well"), { 448, 18, 54, 40 }, 22, 7.0f);
    g.setColour(juce::Colour(0xff1c1d20));
    g.fillRoundedRectangle(453.0f, 24.0f, 44.0f, 7.0f, 3.5f);
    if (load > 0.0f && !e.noAudio)
    {
        g.setColour(colour);
        // At least 4 pixels wide: a load of 0.05 would give 2.2, too narrow for the rounded ends.
        // A load of 0.5 gives 22 of the 44 pixels.
        g.fillRoundedRectangle(453.0f, 24.0f, juce::jmax(44.0f * load, 4.0f), 7.0f, 3.5f);
    }
    g.setColour(colour);
    g.setFont(juce::Font(e.noAudio ? 9.5f : 13.0f, juce::Font::bold));
    g.drawText(e.noAudio ? juce::String("NO AUDIO") : loadText(load), 448, 34, 54, 20, juce::Justification::centred);

    drawHeaderLabel(g, "A  /  B", 506, 120);
    drawHeaderLabel(g, "DOUBLER", 632, 98);
    drawHeaderLabel(g, "OUTPUT", 1134, 56);

    ui::drawNineSlice(g, ui::getAssetImage("well"), { 1206, 5, 50, 47 }, 22, 7.0f);
    // The peaks decay with the blocks; when none come they would stand at the last levels.
    drawLedMeter(g, { 1214, 8, 12, 41 }, e.noAudio ? 0.0f : blocks.inputPeak.load());
    drawLedMeter(g, { 1236, 8, 12, 41 }, e.noAudio ? 0.0f : blocks.outputPeak.load());
    g.setColour(Palette::warmGrey);
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    g.drawText("IN", 1210, 52, 20, 10, juce::Justification::centred);
    g.drawText("OUT", 1230, 52, 24, 10, juce::Justification::centred);

    // The status strip.
    const int y0 = e.logicalHeight - 16;
    // The strip is placed from logicalHeight, so it stays on the bottom edge when the canvas
    // height changes. What is drawn in it must take its y from y0.
    ui::drawStripBackground(g, { 0.0f, float(y0), 1280.0f, 16.0f });
    g.setColour(Palette::textDim);
    g.setFont(juce::Font(9.0f, juce::Font::bold));
    g.drawText("CPU", 1090, y0, 24, 16, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff1c1d20));
    g.fillRoundedRectangle(1114.0f, float(y0 + 6), 40.0f, 5.0f, 2.5f);
    if (load > 0.0f && !e.noAudio)
    {
        g.setColour(colour);
        g.fillRoundedRectangle(1114.0f, float(y0 + 6), juce::jmax(40.0f * load, 3.0f), 5.0f, 2.5f);
    }
    g.setColour(colour);
    g.setFont(juce::Font(e.noAudio ? 8.5f : 10.0f, juce::Font::bold));
    g.drawText(e.noAudio ? juce::String("NO AUDIO") : loadText(load), 1158, y0, 46, 16,
               juce::Justification::centredLeft);
    g.setColour(Palette::textDim);
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    // Three digits and more overfill the box at this size: the text shrinks to fit rather than
    // losing its unit to an ellipsis.
    ui::drawFittedTextUniform(g, "LAT " + juce::String(p.getLatencySamples()) + " smp", { 1204, y0, 52, 16 },
                              juce::Justification::centredRight, 1);

    const auto sep = "  " + middleDot + "  ";
    const juce::Font regular(10.0f);
    // The right text says what plays; a long capture name or both chains' amps make it reach into
    // the left text's half, so the left text gives way to it (cut with an ellipsis) instead of
    // being drawn through it.
    const auto rightText = e.statusStripRightText();
    const int leftRoom = ui::statusStripLeftRoom(regular.getStringWidthFloat(rightText));
    g.setFont(regular);
    // An artist's rig with a name to credit replaces the usage hints with the credit. With the
    // kind set but the artist empty, the hints stay.
    if (rigProperty(p, "rigKind") == "artist" && rigProperty(p, "rigArtist").isNotEmpty())
    {
        const auto url = rigProperty(p, "rigArtistUrl");
        // Three runs, because the artist's name in the middle has its own font and colour. The
        // address is shown without its scheme; a text without "://" is not shown.
        const juce::String runs[] = {
            "VIRN Rig Player v" + update::currentVersion() + sep + rigProperty(p, "rigName") + "  ",
            "by " + rigProperty(p, "rigArtist"),
            sep + (url.contains("://") ? url.fromFirstOccurrenceOf("://", false, false) : juce::String())
        };
        int x = 10;
        // Stops as soon as the left text's room is used up, so later runs are dropped whole.
        for (int i = 0; i < 3 && x < 10 + leftRoom; ++i)
        {
            const juce::Font font = i == 1 ? juce::Font(10.0f, juce::Font::bold) : regular;
            g.setFont(font);
            g.setColour(i == 1 ? Palette::amber : Palette::textDim);
            const int w = int(std::ceil(font.getStringWidthFloat(runs[i])));
            // The box never passes the end of the room. With leftRoom at 300, a run 100 pixels
            // wide that starts at x = 250 gets min(102, 60) = 60 pixels; x then becomes 350, past
            // 310, and the loop ends.
            g.drawText(runs[i], x, y0, juce::jmin(w + 2, 10 + leftRoom - x), 16, juce::Justification::centredLeft);
            x += w;
        }
    }
    else
    {
        g.drawText("VIRN Rig Player v" + update::currentVersion() + sep
                       + "drag .nam onto AMP or PRE FX, .wav IRs onto CAB" + sep + "double-click a control to reset",
                   10, y0, leftRoom, 16, juce::Justification::centredLeft);
    }
    g.setFont(regular);
    g.setColour(Palette::text.withAlpha(juce::uint8(0xcc)));
    g.drawText(rightText, 10, y0, ui::statusStripTextWidth, 16, juce::Justification::centredRight);
}

void VirnEditor::Root::paintOverChildren(juce::Graphics& g)
{
    auto& e = editor;
    // The dot reaches 3 pixels above the button, where the button's own painting would be clipped,
    // so it is drawn here. An unset updDot counts as false.
    if (auto* about = e.aboutButton; about != nullptr && about->isVisible() && bool(about->getProperties()["updDot"]))
    {
        const auto b = about->getBounds().toFloat();
        g.setColour(juce::Colour(0x99000000));
        // A dark disc of 10 pixels under an amber one of 8 leaves a one-pixel ring that sets the
        // dot off from the button.
        g.fillEllipse(b.getRight() - 10.0f, b.getY() - 3.0f, 10.0f, 10.0f);
        g.setColour(Palette::amber);
        g.fillEllipse(b.getRight() - 9.0f, b.getY() - 2.0f, 8.0f, 8.0f);
    }
    // The message is not cleared when its time is up; it is just no longer drawn, so it leaves the
    // screen with the first repaint after statusUntilMs.
    if (e.statusText.isNotEmpty() && juce::Time::getMillisecondCounterHiRes() < e.statusUntilMs)
    {
        const juce::Font font(14.0f, juce::Font::bold);
        const int w = juce::jmin(int(std::ceil(font.getStringWidthFloat(e.statusText))), 860);
        // The box is the text width plus 20 pixels on each side, centred on the 1280-pixel canvas:
        // a width of 200 gives x = 520 and a 240-pixel box. Text wider than 860 pixels is cut with
        // an ellipsis.
        const juce::Rectangle<int> box((1240 - w) / 2, e.logicalHeight - 86, w + 40, 36);
        g.setColour(juce::Colour(0xf0141417));
        g.fillRoundedRectangle(box.toFloat(), 8.0f);
        g.setColour(Palette::amber.withAlpha(juce::uint8(0xb2)));
        g.drawRoundedRectangle(box.toFloat(), 8.0f, 1.0f);
        g.setColour(Palette::text);
        g.setFont(font);
        g.drawText(e.statusText, box, juce::Justification::centred, true);
    }
}

} // namespace virn
