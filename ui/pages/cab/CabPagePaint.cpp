// The CABINET page's paint: the cab picture, the right-hand plates with the mic strips, their
// readouts, IR-EQ thumbnails and IR lines, then the lower-left panel.
#include "ui/pages/cab/CabPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/pages/cab/CabPageDraw.h"
#include "ui/pages/cab/CabPageText.h"

#include <cmath>

namespace virn::ui
{
namespace
{
const auto left = juce::Justification::centredLeft;
const auto right = juce::Justification::centredRight;
const auto centre = juce::Justification::centred;
// Used where a strip needs attention: a negative speaker code, or a credit line that begins with
// "IR ".
const juce::Colour warning(0xffe8a33a);
} // namespace

// Draws from back to front in fixed page coordinates: background, cab, plates with their strips,
// dual-view tags, then the left panel. When paintTallLayout returns true, nothing here is drawn.
void CabPage::paint(juce::Graphics& g)
{
    if (paintTallLayout(g))
        return;
    g.fillAll(Palette::background);
    const bool dual = paramValue("cabBOn") > 0.5f;
    const bool bypassed = cabBypassed();
    const bool bass = isBassCab();
    // A bass cab counts as the 4x10 only when a bass cab IR is present. Otherwise it gets the 810
    // picture and title.
    const bool bass4x10 = bass && model.cabinets().hasBassCabIr();
    if (dual)
    {
        drawCabPair(g, bypassed);
    }
    else
    {
        // Photo index: 4 and 3 are the two bass cabs, and without a bass cab it is the clamped
        // type of the cab being edited.
        const int face = bass4x10 ? 4
                         : bass   ? 3
                                  : cabgeo::clampType(paramValue(targetCab() == 1 ? "cabBType" : "cabType"));
        {
            // Keeps the resampling quality and opacity set for the photo from carrying over into
            // later drawing.
            juce::Graphics::ScopedSaveState state(g);
            g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
            g.setOpacity(1.0f);
            // The first variant is preferred and the second is the fallback. If neither image is
            // valid, the background stays visible.
            const auto& image = cabPhoto(face, true).isValid() ? cabPhoto(face, true) : cabPhoto(face, false);
            if (image.isValid())
                g.drawImage(image, { 168.0f, 2.0f, 480.0f, 432.0f });
        }
        if (bypassed)
        {
            // The veil covers the same rectangle as the photo, so the two must be moved together.
            // The mics are drawn afterwards and so lie on top of it.
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x8c)));
            g.fillRect(168.0f, 2.0f, 480.0f, 432.0f);
            drawReadableText(g,
                             fullRigCabActive()
                                 ? cabtext::utf8("CAB BYPASSED \xc2\xb7 FULL-RIG CAPTURE ALREADY INCLUDES A CAB")
                                 : juce::String("CAB OFF"),
                             { 8, 200, 800, 40 }, 16.0f, Palette::amber, centre, juce::Font::bold);
        }
        drawMics(g, bypassed, true);
    }

    const auto dot = "  " + cabtext::middleDot() + "  ";
    drawPlate(g, { 818.0f, 8.0f, 454.0f, 80.0f },
              bass4x10 ? "CABINET" + dot + "B4x10"
              : bass   ? "CABINET" + dot + "VIRIVU 810"
                       : juce::String("OHMS"),
              11.0f);
    drawReadableText(g, "SPEAKER", { 1082, 23, 50, 22 }, 9.5f, Palette::textDim, right, juce::Font::bold);
    // The arrow is given as UTF-8 bytes through cabtext::utf8, because juce::String expects plain
    // ASCII in an ordinary literal.
    if (!bass)
        drawReadableText(g, cabtext::utf8("\xe2\x86\x92"), { 976, 23, 10, 22 }, 10.0f, Palette::textDim, centre,
                         juce::Font::bold);
    for (int m = 0; m < 2; ++m)
        paintMicStrip(g, m);
    drawPlate(g, { 818.0f, 588.0f, 454.0f, 76.0f }, "MIC BLEND", 0.0f);
    drawReadableText(g, "MIC 1", { 840, 632, 42, 14 }, 10.0f, Palette::text.withAlpha(juce::uint8(0xbf)), left,
                     juce::Font::bold);
    drawReadableText(g, "MIC 2", { 1208, 632, 42, 14 }, 10.0f, Palette::text.withAlpha(juce::uint8(0xbf)), right,
                     juce::Font::bold);

    // With two cabs on screen, tags at four heights name the one that the controls edit.
    if (dual)
    {
        const juce::String name = editCab == 1 ? "CAB B" : "CAB A";
        const float ys[4] = { 1.5f, 93.5f, 338.5f, 581.5f };
        // Whole-number partners of ys, needed because the text area takes integers. Change both
        // arrays together.
        const int textYs[4] = { 2, 94, 338, 582 };
        for (int i = 0; i < 4; ++i)
        {
            g.setColour(juce::Colour(0xff141416));
            g.fillRoundedRectangle(1016.0f, ys[i], 58.0f, 15.0f, 4.0f);
            g.setColour(Palette::amber.withAlpha(juce::uint8(0xe6)));
            // The outline is set in by half a unit on each side, so its one-unit stroke stays
            // within the filled box.
            g.drawRoundedRectangle(1016.5f, ys[i] + 0.5f, 57.0f, 14.0f, 4.0f, 1.0f);
            drawReadableText(g, name, { 1016, textYs[i], 58, 15 }, 9.5f, Palette::amber, centre, juce::Font::bold);
        }
    }
    paintLeftView(g);
}

void CabPage::paintMicStrip(juce::Graphics& g, int m)
{
    // The second strip is the first moved down by 245, so y0 is 120 for mic 0 and 365 for mic 1.
    // Anything added to a strip must include this offset.
    const int r = 245 * m;
    const float y0 = 120.0f + float(r);
    const int cab = targetCab();
    const auto colour = micColour(m);
    drawPlate(g, micStripPlate(m), m == 0 ? "MIC 1" : "MIC 2", 4.0f);

    const auto tone = targetMicTone(m);
    // Zero and above is a speaker that has a label. Below zero there is none: -2 stands for a bass
    // cab and -1 for an unknown speaker, and both turn the caption to the warning colour.
    const int code = tone.speakerSource;
    drawReadableText(g, "IR SPK", { 1036, r + 110, 74, 20 }, 9.5f, code < 0 ? warning : Palette::textDim, right,
                     juce::Font::bold);
    if (code == -2)
        drawReadableText(g, "BASS CAB: no speaker swap", irSpeakerLineArea(m), 9.0f, warning, right, juce::Font::bold);
    else if (code == -1)
        drawReadableText(g, "UNKNOWN: speaker swap off, set IR SPK", irSpeakerLineArea(m), 9.0f, warning, right,
                         juce::Font::bold);
    else
        drawReadableText(g, "IR: " + speakerCodeLabel(code), irSpeakerLineArea(m), 9.0f, Palette::textDim, right,
                         juce::Font::bold);

    g.setColour(colour.withAlpha(juce::uint8(0x8c)));
    // For mic 0 this frame runs from 156 to 308 and holds the IR lines, the rule at 285 and the
    // thumbnail under it.
    g.drawRoundedRectangle(1000.0f, y0 + 36.0f, 264.0f, 152.0f, 6.0f, 1.4f);
    g.setColour(colour.withAlpha(juce::uint8(0x40)));
    g.fillRect(1008.0f, float(r + 285), 248.0f, 1.0f);
    paintIrThumbnail(g, m, float(r + 288));

    drawReadableText(g, "DIST", { 1164, r + 289, 32, 16 }, 9.5f, Palette::textDim, left, juce::Font::bold);
    drawReadableText(g, cabtext::inches(targetMicInches(m)), { 1194, r + 289, 62, 16 }, 11.0f, Palette::text, right,
                     juce::Font::bold);
    drawReadableText(g, "LEVEL", { 832, r + 218, 76, 14 }, 10.0f, Palette::textDim, centre, juce::Font::bold);
    drawReadableText(g, "POSITION", { 912, r + 218, 76, 14 }, 10.0f, Palette::textDim, centre, juce::Font::bold);

    const auto id = [cab, m](const char* field) { return cabMicParamId(cab, m, field); };
    drawReadableText(g, "PAN " + cabtext::panText(paramValue(id("Pan"))), { 820, r + 284, 66, 14 }, 9.5f,
                     Palette::textDim, centre, juce::Font::bold);
    drawReadableText(g, "ALIGN " + cabtext::alignText(paramValue(id("Align"))), { 876, r + 284, 66, 14 }, 9.5f,
                     Palette::textDim, centre, juce::Font::bold);
    const float angle = paramValue(id("Angle"));
    // An angle below 0.05 counts as straight and keeps the plain text colour; above that the mic's
    // own colour marks it as turned.
    drawReadableText(g, "ANGLE " + juce::String(cabtext::roundEven(angle)) + cabtext::degree(),
                     { 932, r + 284, 66, 14 }, 9.5f, angle < 0.05f ? Palette::text : colour, centre, juce::Font::bold);
    paintIrLines(g, m, r);
}

// Samples the tone at 47 points over a 92-unit width and builds two paths from them: an open curve
// for the line and a closed shape for the tint below it.
void CabPage::paintIrThumbnail(juce::Graphics& g, int m, float y1)
{
    const auto colour = micColour(m);
    g.setColour(juce::Colour(0xff0d0e10));
    g.fillRoundedRectangle(1064.0f, y1, 92.0f, 17.0f, 3.0f);
    const auto tone = targetMicTone(m);
    juce::Path curve, fill;
    // The fill starts at the bottom left corner, follows the curve and drops to the bottom right
    // before closing. The curve stays open, so its stroke draws no bottom edge.
    fill.startNewSubPath(1064.0f, y1 + 17.0f);
    for (int k = 0; k <= 46; ++k)
    {
        // Equal steps in the logarithm of frequency: k = 0 gives 20 Hz, k = 23 about 632 Hz and k
        // = 46 gives 20 kHz.
        const double f = std::exp(2.995732 + k * 6.907755 / 46.0);
        // With the EQ off the curve is a flat line at 0 dB, drawn in the dim colour below.
        const double db = tone.eqOn ? micToneMagnitude(tone, f) : 0.0;
        const float x = 1064.0f + float(k) * 92.0f / 46.0f;
        const float y = y1 + 8.5f + 6.5f * float(juce::jlimit(-1.0, 1.0, -db / 15.0));
        if (k == 0)
            curve.startNewSubPath(x, y);
        else
            curve.lineTo(x, y);
        fill.lineTo(x, y);
    }
    fill.lineTo(1156.0f, y1 + 17.0f);
    fill.closeSubPath();
    g.setColour(tone.eqOn ? colour.withAlpha(juce::uint8(0x29)) : Palette::textDim.withAlpha(juce::uint8(0x0f)));
    g.fillPath(fill);
    g.setColour(tone.eqOn ? colour : Palette::textDim.withAlpha(juce::uint8(0x8c)));
    g.strokePath(curve, juce::PathStrokeType(1.3f));
    g.setColour(colour.withAlpha(juce::uint8(0x40)));
    g.drawRoundedRectangle(1064.0f, y1, 92.0f, 17.0f, 3.0f, 0.8f);
}

void CabPage::paintIrLines(juce::Graphics& g, int m, int r)
{
    const int cab = targetCab();
    // Fetched once, so every line below describes the same state.
    const auto view = model.cabinets().cabIrView(cab);
    // Without a user IR the strip names the built-in cab and mic voice, adds a loading hint and
    // stops there.
    if (!view.userIr[m])
    {
        const int type = cabgeo::clampType(paramValue(cab == 1 ? "cabBType" : "cabType"));
        // Held to 0 to 8 before it is used to look up a name.
        const int voice = juce::jlimit(0, 8, int(paramValue(cabMicParamId(cab, m, "Voice"))));
        drawReadableText(
            g, "NO IR " + cabtext::middleDot() + " VIRN BUILT-IN " + cabTypeChoices()[type] + " " + micVoiceName(voice),
            { 1008, r + 204, 250, 20 }, 11.0f, Palette::textDim, left, juce::Font::bold);
        drawReadableText(g, "Load or drop a .wav impulse response", { 1008, r + 224, 250, 16 }, 10.5f, Palette::textDim,
                         left, juce::Font::plain);
        return;
    }
    const auto credit = cabtext::makeIrCredit(juce::File(view.irPath[m]));
    drawReadableText(g, credit.displayName, { 1008, r + 204, 250, 20 }, 12.0f, Palette::text, left, juce::Font::bold);
    // Height of the last line. Without a credit line it starts at r + 256 and is 14 high. A credit
    // pushes the rest down by 16, so it starts at r + 272 and must shrink to 12 to end at r + 284,
    // just above the rule at r + 285.
    int y = r + 224, h = 14;
    if (credit.credit.isNotEmpty())
    {
        // A credit with this prefix is drawn slightly larger and in the warning colour.
        const bool supplier = credit.credit.startsWith("IR ");
        drawReadableText(g, credit.credit, { 1008, r + 224, 250, 16 }, supplier ? 11.0f : 10.5f,
                         supplier ? warning : Palette::text.withAlpha(juce::uint8(0xe6)), left, juce::Font::plain);
        y = r + 240;
        h = 12;
    }
    drawReadableText(g, cabtext::streamLine(view.irChannels[m], view.irLength[m], view.irRate[m]), { 1008, y, 250, 16 },
                     10.5f, Palette::textDim, left, juce::Font::plain);
    // A loaded IR can still be switched off, and then the built-in mic is the one in use, so the
    // line says which applies.
    const bool irOn = paramValue(cabMicParamId(cab, m, "IrOn")) > 0.5f;
    drawReadableText(g,
                     irOn ? juce::String("IR REPLACES THE BUILT-IN MIC")
                          : "IR OFF " + cabtext::middleDot() + " USING BUILT-IN MIC",
                     { 1008, y + 16, 250, 16 }, 10.0f, irOn ? micColour(m) : Palette::textDim, left, juce::Font::bold);
    // Shown only on the second strip, and only when both mics have a user IR: mic 2's was settled
    // by the early return above and mic 1's is tested here. The switch read is that of the cab
    // being edited.
    if (m == 1 && view.userIr[0] && paramValue(cab == 1 ? "cabBMicAutoAlign" : "cabAutoAlign") > 0.5f)
        drawReadableText(
            g, "AUTO-ALIGNED TO MIC 1 " + cabtext::middleDot() + " " + cabtext::alignOffsetText(view.micAlignMs),
            { 1008, y + 32, 250, h }, 10.0f, juce::Colour(0xd9e8a33a), left, juce::Font::bold);
}

} // namespace virn::ui
