// What the POST FX page draws itself, under its child controls: the rack art, the BINARY strip
// captions, the module LEDs and displays, the veils over modules that are off, the freeze glow,
// the VOICELAB read-outs and voice map, and the side plates. Reads state only.
#include "ui/pages/postfx/PostFxPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "rig/ModulePresets.h"
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace virn::ui
{
namespace
{

const juce::Colour iceBlue { 0xff9fdcff };
const juce::Colour captionGrey { 0xffd8d6d0 };
// Black at 0x73 of 0xff, about 45 percent, so the art stays visible underneath.
const juce::Colour veil { 0x73000000 };
constexpr float binaryLed = 11.2f / 1.55f, smallLed = 16.0f / 1.55f, moduleLed = 19.2f / 1.55f;

// Position and size are rounded separately, so the right edge can land a pixel away from the
// rounded original: x 10.4 with width 10.4 ends at 20, not 21.
juce::Rectangle<int> whole(juce::Rectangle<float> r)
{
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
             juce::roundToInt(r.getHeight()) };
}

juce::String twoDigits(int n) { return juce::String(n).paddedLeft('0', 2); }

// Limits before converting, because a value beyond the byte range would wrap round. 0.32 gives 82.
juce::uint8 alphaOf(float a)
{
    return a <= 0.0f ? juce::uint8(0) : a >= 1.0f ? juce::uint8(255) : juce::uint8(juce::roundToInt(255.0f * a));
}

} // namespace

// The order is the layering. The delay lights come before the veils and are darkened with their
// module; the two displays and module LEDs come after and show the off state through their own
// colours. If the tall layout reports that it has painted, nothing here is drawn.
void PostPage::paint(juce::Graphics& g)
{
    if (paintTallLayout(g))
        return;
    g.fillAll(juce::Colour(0xff0b0b0d));
    paintArtwork(g);
    paintBinaryStrip(g);
    paintDelayLights(g);
    paintVeils(g);
    paintDelayDisplay(g);
    drawLed(g, paramOn("tlOn") ? "led_on_amber" : "led_off_amber", rackPoint(185.6f, 71.5f), moduleLed);
    paintReverbDisplay(g);
    drawLed(g, paramOn("slOn") ? "led_on_amber" : "led_off_amber", rackPoint(184.2f, 401), moduleLed);
    paintFreezeGlow(g);
    paintVoiceLab(g);
    paintSideColumns(g);
}

// The rack art is laid out on a grid of 1280 by 1010 units, and the strip is 154 units high at the
// same scale. An image that did not load is skipped, leaving the plain background.
void PostPage::paintArtwork(juce::Graphics& g)
{
    if (rackImage.isValid())
        g.drawImage(rackImage, { rackLeft, rackTop, 1280 * rackScale, 1010 * rackScale });
    if (binaryImage.isValid())
        g.drawImage(binaryImage, { rackLeft, binaryTop, 1280 * rackScale, 154 * rackScale });
}

void PostPage::paintBinaryStrip(juce::Graphics& g)
{
    const bool on = paramOn("dbOn");
    const bool version2 = model.chain().getDoublerVersion() == 2;
    // The switch counts in version 2 alone, whatever the parameter holds in version 1.
    const bool wide = version2 && paramOn("dbWide");
    const float s = rackScale;
    if (!on)
    {
        // Laid down before the captions, values and LED, which are drawn on top of it and dim
        // through their own colours instead.
        g.setColour(veil);
        g.fillRect(juce::Rectangle<float>::leftTopRightBottom(stripPoint(82, 0).x, stripPoint(82, 0).y,
                                                              stripPoint(1212, 154).x, stripPoint(1212, 154).y));
    }
    // Positions follow the rack scale, but the text boxes and font sizes are fixed in pixels so
    // that small layouts stay legible.
    const int tx = juce::roundToInt(rackLeft + 262 * s), ty = juce::roundToInt(binaryTop + 50 * s);
    drawReadableText(g, "BINARY", { tx, ty, 200, 22 }, 17.0f, on ? Palette::text : Palette::textDim,
                     juce::Justification::centredLeft, juce::Font::bold);
    // The middle dot is two bytes in UTF-8, so the literal has to be wrapped; a plain char literal
    // is expected to be ASCII.
    drawReadableText(
        g, juce::CharPointer_UTF8(version2 ? "DOUBLER \xc2\xb7 WIDENER" : "DOUBLER \xc2\xb7 WIDENER \xc2\xb7 CLASSIC"),
        { tx, juce::roundToInt(binaryTop + 50 * s + 22), 200, 14 }, 10.0f, Palette::textDim,
        juce::Justification::centredLeft, juce::Font::bold);
    drawLed(g, on ? "led_on" : "led_off", stripPoint(215, 30), binaryLed);

    const float kx[4] = { 560, 720, 880, 1040 };
    const juce::String labels[4] = { version2 ? "CENTER" : "DOUBLE", "SPREAD", "DRIFT", "WIDTH" };
    // dbAmt and dbDrift are fractions and are multiplied by 100, so 0.35 reads "35 %"; dbCenter
    // and dbWidth are already in percent. With WIDE on, spread and drift show fixed values in
    // place of their parameters, which are not changed.
    const juce::String values[4] = {
        version2 ? juce::String(juce::roundToInt(paramValue("dbCenter"))) + " %"
                 : juce::String(juce::roundToInt(paramValue("dbAmt") * 100.0f)) + " %",
        wide ? juce::String("1.0 ms") : juce::String(paramValue(version2 ? "dbSpr2" : "dbSpread"), 1) + " ms",
        wide ? juce::String("0 %") : juce::String(juce::roundToInt(paramValue("dbDrift") * 100.0f)) + " %",
        juce::String(juce::roundToInt(paramValue("dbWidth"))) + " %",
    };
    for (int c = 0; c < 4; ++c)
    {
        // Columns 1 and 2 are SPREAD and DRIFT, the two whose read-outs WIDE replaces.
        const bool dim = !on || (wide && (c == 1 || c == 2));
        drawReadableText(
            g, labels[c],
            { juce::roundToInt(rackLeft + s * kx[c] - 40), juce::roundToInt(binaryTop + 118 * s - 7), 80, 14 }, 10.0f,
            dim ? Palette::textDim : captionGrey, juce::Justification::centred, juce::Font::bold);
        drawReadableText(
            g, values[c],
            { juce::roundToInt(rackLeft + s * (kx[c] + 36)), juce::roundToInt(binaryTop + 66 * s - 7), 56, 14 }, 10.0f,
            dim ? Palette::textDim : Palette::amber, juce::Justification::centredLeft, juce::Font::plain);
    }
    if (version2)
        drawReadableText(
            g, "WIDE", { juce::roundToInt(rackLeft + 468 * s - 30), juce::roundToInt(binaryTop + 118 * s - 7), 60, 14 },
            10.0f, on ? captionGrey : Palette::textDim, juce::Justification::centred, juce::Font::bold);
}

// Draws the ping-pong and sync lamps, the captions and the SYNC cap. A lamp lights when both the
// module and its own switch are on.
void PostPage::paintDelayLights(juce::Graphics& g)
{
    const bool tlOn = paramOn("tlOn"), pp = paramOn("tlPingPong"), sync = paramOn("tlSync");
    const float s = rackScale;
    const int captionY = juce::roundToInt(rackTop + 235 * s - 7);
    drawReadableText(g, "PING-PONG", { juce::roundToInt(rackLeft + 1026 * s), captionY, juce::roundToInt(64 * s), 14 },
                     9.5f, captionGrey, juce::Justification::centred, juce::Font::bold);
    // The dimmed colour is the caption grey at lower alpha, used while ping-pong is off.
    drawReadableText(g, "WIDTH", { juce::roundToInt(rackLeft + 1118 * s), captionY, juce::roundToInt(40 * s), 14 },
                     9.5f, pp ? captionGrey : juce::Colour(0x73d8d6d0), juce::Justification::centred, juce::Font::bold);

    const auto ppLed = rackPoint(1058, 162);
    if (tlOn && pp)
    {
        // A radial gradient that runs out 14 pixels from the centre, which is the radius of the
        // ellipse it fills, so the glow has no visible rim. The outer colour keeps the same red,
        // green and blue with zero alpha, so the fade does not shift in hue.
        juce::ColourGradient glow(juce::Colour(0xb2ffb040), ppLed, juce::Colour(0x00ffb040), ppLed.translated(14, 0),
                                  true);
        glow.addColour(0.35, juce::Colour(0x59ffb040));
        g.setGradientFill(glow);
        g.fillEllipse(juce::Rectangle<float>(28, 28).withCentre(ppLed));
        drawLed(g, "led_on_amber", ppLed, smallLed);
        // Two smaller discs over the LED, the inner one paler, give it a hot centre.
        g.setColour(juce::Colour(0xccffb848));
        g.fillEllipse(juce::Rectangle<float>(7, 7).withCentre(ppLed));
        g.setColour(juce::Colour(0xffffe2a0));
        g.fillEllipse(juce::Rectangle<float>(4, 4).withCentre(ppLed));
    }
    else
        drawLed(g, "led_off_amber", ppLed, smallLed);

    // The art has one cap for both buttons: TAP's, copied over SYNC's place and lettered here.
    const auto imageX = [this](float v) { return juce::roundToInt(v * float(rackImage.getWidth()) / 1280.0f); };
    // Source areas for drawImage are in the image's own pixels, so art units are converted by the
    // real image size. In an image 2560 pixels wide, unit 1066 becomes pixel 2132.
    const auto imageY = [this](float v) { return juce::roundToInt(v * float(rackImage.getHeight()) / 1010.0f); };
    if (rackImage.isValid())
    {
        // Restores the clip at the closing brace; without it the patch and lettering that follow
        // would be clipped to the cap as well.
        juce::Graphics::ScopedSaveState state(g);
        g.reduceClipRegion(whole(rackRect(973, 93, 1037, 143)));
        g.drawImage(rackImage, int(rackLeft + 973 * s), int(rackTop + 93 * s), juce::roundToInt(64 * s),
                    juce::roundToInt(50 * s), imageX(1066), imageY(93), imageX(64), imageY(50));
    }
    // Covers the middle of the copied cap so that the new lettering has a plain ground.
    g.setColour(juce::Colour(0xff1c1d1c));
    g.fillRoundedRectangle(rackRect(987, 110, 1024, 127), 2 * s);
    drawReadableText(g, "SYNC",
                     { juce::roundToInt(rackLeft + 978 * s), juce::roundToInt(rackTop + 110.6f * s),
                       juce::roundToInt(52 * s), juce::roundToInt(16 * s) },
                     12.0f, juce::Colour(0xffe6e5e2), juce::Justification::centred, juce::Font::bold);
    const auto syncLed = rackPoint(1004, 78);
    if (tlOn && sync)
    {
        // The lit lens is the art's own TAP lamp, copied.
        {
            juce::Graphics::ScopedSaveState state(g);
            juce::Path lens;
            // The copied area is a 30-unit square, so the circular clip keeps its corners off the
            // panel. Like the cap, it is taken from 93 units further right: 1082 - 989 and 1066 -
            // 973.
            lens.addEllipse(juce::Rectangle<float>(13 * s, 13 * s).withCentre(rackPoint(1004, 77)));
            g.reduceClipRegion(lens);
            g.drawImage(rackImage, int(rackLeft + 989 * s), int(rackTop + 62 * s), juce::roundToInt(30 * s),
                        juce::roundToInt(30 * s), imageX(1082), imageY(62), imageX(30), imageY(30));
        }
        // Unlike the ping-pong glow, this one is sized in art units and grows with the rack.
        juce::ColourGradient glow(juce::Colour(0x47ffb040), syncLed, juce::Colour(0x00ffb040),
                                  syncLed.translated(13 * s, 0), true);
        g.setGradientFill(glow);
        g.fillEllipse(juce::Rectangle<float>(26 * s, 26 * s).withCentre(syncLed));
    }
    else
        drawLed(g, "led_off_amber", syncLed, smallLed);
}

// Covers the bands of the delay and the reverb. VOICELAB's veil is drawn by paintVoiceLab, ahead
// of its read-outs.
void PostPage::paintVeils(juce::Graphics& g)
{
    g.setColour(veil);
    if (!paramOn("tlOn"))
        g.fillRect(rackRect(0, 40, 1280, 330));
    if (!paramOn("slOn"))
        g.fillRect(rackRect(0, 360, 1280, 660));
}

// Shows the delay time, with the factory preset's name above it when one is selected. With the
// module off, the same text is drawn at low alpha.
void PostPage::paintDelayDisplay(juce::Graphics& g)
{
    const auto d = rackCentred(718, 95, 436, 70);
    const bool tlOn = paramOn("tlOn"), sync = paramOn("tlSync");
    g.setColour(juce::Colour(0xff070604));
    g.fillRect(d);
    g.setColour(tlOn ? Palette::amber : Palette::amber.withAlpha(juce::uint8(0x4c)));
    // Limited because it indexes both the beat table and the note names.
    const int n = juce::jlimit(0, 11, int(paramValue("tlNote")));
    // Synced, the time is beats times 60000 over the tempo: half a beat at 120 BPM is 250 ms.
    // Otherwise tlTime is already in milliseconds.
    const double ms =
        sync ? delayNoteBeats()[size_t(n)] * 60000.0 / model.practice().getTempoBpm() : double(paramValue("tlTime"));
    auto valueArea = d;
    float valueFont = 24.0f;
    if (timeLabPresetIndex >= 0)
    {
        // The name takes the top 38 percent of the display. The value gets the rest and a slightly
        // smaller font.
        const float t = std::max(std::min(d.getHeight(), 0.38f * d.getHeight()), 0.0f);
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        // Preset indices count from 0 and are shown from 1, so index 0 reads "P01". A negative
        // index means no preset and never gets here.
        g.drawText("P" + twoDigits(timeLabPresetIndex + 1) + " " + timeLabPresets()[size_t(timeLabPresetIndex)].name,
                   juce::Rectangle<float>(d.getX() + 10, d.getY(), std::max(d.getWidth() - 20, 0.0f), t),
                   juce::Justification::centredLeft, true);
        valueFont = 22.0f;
        valueArea = d.withTrimmedTop(t);
    }
    juce::String text = juce::String(juce::roundToInt(ms)) + " ms";
    if (sync)
        text += juce::String(juce::CharPointer_UTF8(" \xc2\xb7 ")) + delayNoteChoices()[n];
    g.setFont(juce::Font(valueFont, juce::Font::bold));
    drawFittedTextUniform(g, text, whole(valueArea), juce::Justification::centred, 1);
}

void PostPage::paintReverbDisplay(juce::Graphics& g)
{
    const auto d = rackCentred(515.5f, 425.5f, 229, 86);
    const bool slOn = paramOn("slOn");
    // A freeze switch left on does not count while the module is off, so the display then shows
    // the dimmed algorithm name and curve.
    const bool frozen = slOn && paramOn("slFreeze");
    g.setColour(juce::Colour(0xff070604));
    g.fillRect(d);
    const auto base = frozen ? iceBlue : Palette::amber;
    const auto textColour = base.withAlpha(juce::uint8(std::min(255, juce::roundToInt(255.0f * (slOn ? 1.0f : 0.3f)))));
    if (frozen)
    {
        // The gradient runs from the centre to a corner, so its radius is half the diagonal and
        // the tint fades to nothing right at the corners.
        g.setGradientFill(juce::ColourGradient(iceBlue.withAlpha(juce::uint8(0x29)), d.getCentre(),
                                               iceBlue.withAlpha(juce::uint8(0)), d.getTopLeft(), true));
        g.fillRect(d);
        g.setColour(iceBlue.withAlpha(juce::uint8(0x8c)));
        g.drawRect(d, 1.0f);
    }
    g.setColour(textColour);
    const int algo = juce::jlimit(0, 4, int(paramValue("slAlgo")));
    const juce::String title = frozen ? juce::String("FROZEN") : reverbAlgoChoices()[algo];
    // The title line stays within the upper half of the display, above the curve.
    const juce::Rectangle<float> line(d.getX() + 8, d.getY() + 2, std::max(d.getWidth() - 16, 0.0f),
                                      std::min(std::max(d.getHeight() - 4, 0.0f), 0.5f * d.getHeight()));
    // With a preset selected, its name takes the left of the line and the title moves to the right
    // in a smaller font; without one, the title has the line to itself.
    if (spaceLabPresetIndex >= 0)
    {
        g.setFont(juce::Font(14.0f, juce::Font::bold));
        g.drawText("P" + twoDigits(spaceLabPresetIndex + 1) + " " + spaceLabPresets()[size_t(spaceLabPresetIndex)].name,
                   line, juce::Justification::centredLeft, true);
        g.setFont(juce::Font(11.0f, juce::Font::bold));
        g.drawText(title, line, juce::Justification::centredRight, true);
    }
    else
    {
        g.setFont(juce::Font(18.0f, juce::Font::bold));
        g.drawText(title, line, juce::Justification::centredLeft, true);
    }
    // The lower part, with a 4-pixel margin at the bottom: for a display 100 pixels high it starts
    // at 52, is 44 high and ends at 96.
    const juce::Rectangle<float> area(d.getX() + 8, d.getY() + 4 + 0.48f * d.getHeight(),
                                      std::max(d.getWidth() - 16, 0.0f),
                                      std::max(std::max(d.getHeight() - 8, 0.0f) - 0.48f * d.getHeight(), 0.0f));
    // A held reverb has no decay to plot, so the hint takes the curve's place.
    if (frozen)
    {
        g.setFont(juce::Font(10.0f, juce::Font::bold));
        g.drawText("HOLDING  -  PLAY OVER IT", area, juce::Justification::centred, true);
        return;
    }
    // The curve spans six units of decay on x; where it reaches the decay it has fallen ~60 dB.
    const float decay = std::max(paramValue("slDecay"), 0.2f);
    juce::Path curve;
    for (int i = 0; i <= 40; ++i)
    {
        const float x = area.getX() + float(i) * area.getWidth() / 40.0f;
        // With a decay of 3, the middle point (i = 20) gives exp(-6.9), about 0.001 or -60 dB.
        // With 12, the right edge is still at about 0.03. The floor of 0.2 on the decay keeps this
        // division away from zero.
        const float level = std::exp(-6.9f * 6.0f * (float(i) / 40.0f) / decay);
        // Screen y grows downwards, so level 1 is the top of the area and 0 its bottom.
        const float y = area.getBottom() - level * area.getHeight();
        if (i == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
    }
    g.strokePath(curve, juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void PostPage::paintFreezeGlow(juce::Graphics& g)
{
    if (!(paramOn("slOn") && paramOn("slFreeze")))
        return;
    const auto r = rackCentred(296.4f, 527.4f, 84, 38);
    // Swings between 0.64 and 1.0 about every 2.5 seconds. It is worked out from the clock at each
    // paint, so it moves only as often as the page is repainted.
    const float pulse = 0.82f + 0.18f * std::sin(float(juce::Time::getMillisecondCounterHiRes()) * 0.0025f);
    // Three translucent shapes, each 2.5 pixels larger than the next, overlap so that the glow is
    // strongest near the button. The corner radius grows with the size to keep the outlines
    // parallel.
    for (int k = 3; k >= 1; --k)
    {
        g.setColour(iceBlue.withAlpha(alphaOf(0.09f * pulse)));
        g.fillRoundedRectangle(r.expanded(2.5f * float(k)), 2.5f * float(k) + 4.0f);
    }
    g.setColour(iceBlue.withAlpha(alphaOf(0.32f * pulse)));
    g.fillRoundedRectangle(r.reduced(2.0f), 3.0f);
    g.setColour(iceBlue.withAlpha(juce::uint8(0xe6)));
    g.drawRoundedRectangle(r.reduced(1.5f), 3.0f, 1.2f);
}

// Draws the read-outs, the lamps and the voice map. The veil goes first, so everything after it
// keeps its own brightness and shows the off state by colour.
void PostPage::paintVoiceLab(juce::Graphics& g)
{
    const bool vlOn = paramOn("vlOn");
    if (!vlOn)
    {
        g.setColour(veil);
        g.fillRect(rackRect(0, 690, 1280, 1000));
    }
    const auto colour = vlOn ? Palette::amber : Palette::textDim;
    const int key = int(paramValue("vlKey")), scale = int(paramValue("vlScale"));
    // The harmony shown is the remembered index, not one worked out from the voice parameters. The
    // limit to 0..8 matches the nine table rows, so a negative index reads as TRIAD.
    const juce::String readouts[3] = { voiceLabKeyChoices()[key], voiceLabScaleChoices()[scale],
                                       harmonies()[size_t(juce::jlimit(0, 8, harmonyIndex))].name };
    const juce::Rectangle<float> boxes[3] = { rackRect(753, 697, 855, 747), rackRect(873, 697, 981, 747),
                                              rackRect(999, 697, 1123, 747) };
    for (int i = 0; i < 3; ++i)
        drawReadableText(g, readouts[i], whole(boxes[i].reduced(2.0f)), 12.0f, colour, juce::Justification::centred,
                         juce::Font::bold);

    const float ledSide = rackScale * 8.4f * 1.15f * 128.0f / 62.0f;
    const float ledX[4] = { 280, 506, 732, 958 };
    // With the module off, a voice's lamp is dark even if the voice itself is switched on.
    for (int v = 0; v < 4; ++v)
        drawLed(g, vlOn && paramOn(voiceParamId(v, "On")) ? "led_on_amber" : "led_off_amber", rackPoint(ledX[v], 831),
                ledSide);
    drawLed(g, vlOn ? "led_on_amber" : "led_off_amber", rackPoint(186, 727.5f), ledSide);

    const auto map = harmonyPadArea();
    g.setColour(juce::Colour(0xd91a1209));
    g.fillRect(map);
    g.setColour(Palette::amber.withAlpha(juce::uint8(0x1f)));
    // Five lines at the centre, at 22.5 percent and at 45 percent of the height either side of it.
    // Cutting to whole pixels keeps each line one pixel sharp instead of smeared over two.
    for (float k : { 1.0f, 0.5f, 0.0f, -0.5f, -1.0f })
        g.fillRect(map.getX(), float(int(map.getCentreY() + k * 0.45f * map.getHeight())), map.getWidth(), 1.0f);
    g.fillRect(float(int(map.getX() + map.getWidth() / 2)), map.getY(), 1.0f, map.getHeight());
    for (int v = 0; v < 4; ++v)
    {
        if (!paramOn(voiceParamId(v, "On")))
            continue;
        const auto p = voicePadPoint(v);
        // The dot's radius runs with the level: 0.8 gives 8 pixels, and 0 still gives 4, so a
        // voice turned right down stays visible on the map.
        const float r = paramValue(voiceParamId(v, "Level")) * 5.0f + 4.0f;
        // The halo, 1.8 times the dot's radius, is drawn first so that the dot covers its middle.
        // With the module off the dots remain, dimmed and without it.
        if (vlOn)
        {
            g.setColour(Palette::amber.withAlpha(juce::uint8(0x4c)));
            g.fillEllipse(juce::Rectangle<float>(3.6f * r, 3.6f * r).withCentre(p));
        }
        g.setColour(colour);
        g.fillEllipse(juce::Rectangle<float>(2 * r, 2 * r).withCentre(p));
        g.setColour(juce::Colours::black);
        g.setFont(juce::Font(9.0f, juce::Font::bold));
        g.drawText(juce::String(v + 1), juce::Rectangle<float>(2 * r, 2 * r).withCentre(p),
                   juce::Justification::centred, true);
    }
}

// The plates fill the margins beside the rack, with 10 pixels of space on either side. For a
// rackLeft of 200 the left column runs from 10 to 190, and the right one gets the same width.
void PostPage::paintSideColumns(juce::Graphics& g)
{
    const float cw = rackLeft - 20, xr = rackLeft + 1280 * rackScale + 10;
    drawPlate(g, { 10, 8, cw, 182 }, {}, 0);
    drawPlate(g, { 10, 246, cw, 158 }, {}, 0);
    drawPlate(g, { xr, 8, cw, 66 }, "TEMPO", 0);
    drawPlate(g, { xr, 486, cw, 196 }, "VOICE PAN", 0);
    // Two columns 80 pixels apart and two rows 86 apart: V4 (i = 3) lands at xr + 88, 660. These
    // heights are fixed pixels and do not follow the rack scale, so they have to move together
    // with the VOICE PAN plate.
    for (int i = 0; i < 4; ++i)
        drawReadableText(g, "V" + juce::String(i + 1), { int(xr) + 8 + (i % 2) * 80, 574 + 86 * (i / 2), 52, 14 },
                         10.0f, Palette::textDim, juce::Justification::centred, juce::Font::bold);
}

} // namespace virn::ui
