// Painting the board: the slate, every pedal face with its lamp and printed texts, the capture
// slots. A pure function of the parameters, what the audio thread publishes, the capture slots
// and the page's layout; the controls paint themselves on top.
#include "ui/pages/prefx/PreFxPage.h"

#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/Palette.h"
#include "ui/look/PrintedText.h"
#include "ui/pages/prefx/PedalLamps.h"

#include <cmath>

namespace virn::ui
{

namespace
{
const juce::Colour ink(0xffeeeeea), titleInk(0xfff2efe8), subtitleInk(0xffe4e4de);
constexpr int centred = juce::Justification::centred, right = juce::Justification::centredRight,
              left = juce::Justification::centredLeft;

// Loaded on the first call and shared by every page afterwards. The image may be invalid, which
// paint checks before using it.
const juce::Image& slatePicture()
{
    static const juce::Image slate = loadEmbeddedImage("board_slate_jpg");
    return slate;
}

// One line of a label fitted into a box, bold unless asked otherwise; it stays readable in the
// shrunk dual view.
void drawLabel(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
               juce::Colour colour, bool bold = true)
{
    drawReadableText(g, text, area, height, colour, juce::Justification::centred,
                     bold ? juce::Font::bold : juce::Font::plain);
}

juce::Point<float> artScale(juce::Rectangle<float> r)
{
    const bool wide = r.getWidth() > r.getHeight();
    return { r.getWidth() / (wide ? 660.0f : 330.0f), r.getHeight() / (wide ? 346.0f : 471.0f) };
}

// The patch is a 32 by 32 piece of the face with the lamp dark, laid over the lamp in the picture.
// Full opacity therefore means an unlit lamp, and zero leaves the picture's lit lamp showing.
void drawPatch(juce::Graphics& g, const juce::Image& patch, juce::Rectangle<float> face, float u, float v,
               float opacity)
{
    // A fully lit lamp or a missing patch needs no drawing.
    if (opacity <= 0.001f || !patch.isValid())
        return;
    const auto s = artScale(face);
    g.setOpacity(std::min(1.0f, opacity));
    g.drawImage(patch, { face.getX() + u * s.x, face.getY() + v * s.y, 32.0f * s.x, 32.0f * s.y },
                juce::RectanglePlacement::stretchToFit);
    // The opacity belongs to the graphics context; left low, it would make the images drawn
    // afterwards translucent too.
    g.setOpacity(1.0f);
}

int choiceIndex(float value, int count) { return juce::jlimit(0, count - 1, juce::roundToInt(value)); }
} // namespace

void PreFxPage::paint(juce::Graphics& g)
{
    // Comes before the tall layout is tried, so the art is loaded whichever way the page is then
    // painted.
    loadBoardArt();
    if (paintTallLayout(g))
        return;
    g.fillAll(juce::Colour(0xff000000));
    const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // The backdrop is cached in physical pixels, so a page of 1280 by 720 at scale 1.5 keeps a
    // 1920 by 1080 picture. Rescaling the slate with high quality is costly and is done only when
    // this size changes.
    const int wantW = std::max(1, juce::roundToInt(float(getWidth()) * scale)),
              wantH = std::max(1, juce::roundToInt(float(getHeight()) * scale));
    const auto& slate = slatePicture();
    if (slate.isValid() && (backdropCache.getWidth() != wantW || backdropCache.getHeight() != wantH))
        backdropCache = slate.rescaled(wantW, wantH, juce::Graphics::highResamplingQuality);
    if (backdropCache.isValid())
        g.drawImage(backdropCache, getLocalBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
    // Applies to the pedal pictures that follow, which are stretched from their full size on each
    // paint.
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);

    // Later calls paint over earlier ones, so this order decides what shows where faces overlap.
    // The move overlay and the signal path come after all the pedals for that reason.
    paintUpperRow(g);
    paintMagnetar(g);
    paintCaptureSlots(g);
    paintDavodoPanel(g);
    paintPostPedals(g);
    paintSingularity(g);

    // The x follows the pedal through its face as the row is reordered; the y is fixed because the
    // upper row does not move vertically.
    drawLabel(g, "OTA", { juce::roundToInt(board.upperFace(1).getX() + 24.8f), 178, 32, 14 }, 8.5f,
              switchOn("ncClassic") ? Palette::amber : ink);
    paintFxLoopSwitch(g);
    paintMoveOverlay(g);
    paintSignalPath(g);
}

void PreFxPage::paintUpperRow(juce::Graphics& g)
{
    // These are pedal codes, not positions: the sequence of painting stays the same however the
    // player has ordered the row.
    for (int code : { 0, 2, 3, 5, 6, 1, 4 })
        paintUpperFace(g, code);
}

void PreFxPage::paintUpperFace(juce::Graphics& g, int code)
{
    const auto face = board.upperFace(code);
    const auto body = board.upperBody(code);
    // Maps a code to its row in the face table. Code 4 has a record of its own, and its -1 must
    // not be used as an index, so each lookup below tests for code 4 first. Code 1 borrows the
    // measurements of orbitFace but has its own picture and patch.
    const int rowOfCode[7] = { horizonFace, orbitFace, pulsarFace, virivuFace, -1, orbitFace, cepheidFace };
    const PedalFace& record = code == 4 ? crescentFace : pedalFaceTable[rowOfCode[code]];
    const juce::Image& art = code == 1 ? neutronArt : code == 4 ? crescentArt : faceArt[size_t(rowOfCode[code])];
    const juce::Image& patch = code == 1   ? neutronLedOff
                               : code == 4 ? crescentLedOff
                                           : ledOffArt[size_t(rowOfCode[code])];
    {
        juce::Graphics::ScopedSaveState state(g);
        // The picture fills the face, while the clip lets through just the pedal's body, 136 wide
        // for code 4 and 181 for the rest. The saved state ends with this block, so the texts
        // printed later are not clipped.
        g.reduceClipRegion(juce::roundToInt(body.getX()), 12, code == 4 ? 136 : 181, 283);
        if (art.isValid())
            g.drawImage(art, face, juce::RectanglePlacement::stretchToFit);
    }

    const auto readings = model.chain().boardReadings();
    const char* onIds[7] = { "hzOn", "ncOn", "puOn", "quOn", "ecOn", "orOn", "cpOn" };
    const bool on = switchOn(onIds[code]);
    // A plain lamp is either covered or bare. Codes 1, 6 and 4 replace this with an opacity that
    // follows the audio; for the first two it is one minus the brightness, so a brightness of 0.7
    // leaves a patch at 0.3.
    float patchOpacity = on ? 0.0f : 1.0f;
    if (code == 1)
        patchOpacity = 1.0f - neutronLampBrightness(on, readings.neutronGainReductionDb);
    else if (code == 6)
        patchOpacity =
            1.0f - cepheidLampBrightness(on, readings.cepheidLamp, paramValue("cpIntensity"), cepheidLedPeak);
    else if (code == 4)
        patchOpacity = crescentPatchOpacity(on, readings.crescentSweep);
    drawPatch(g, patch, face, float(record.ledPatchX), float(record.ledPatchY), patchOpacity);

    struct Printed
    {
        const char *a, *b, *c, *title;
    };
    // Indexed by pedal code. The blank row for code 4 keeps the following entries in step; that
    // pedal prints its own texts in the switch below.
    const Printed printed[7] = {
        { "THRESH", "RELEASE", "SUSTAIN", "GATE \xc2\xb7 SUSTAIN" },
        { "SQUEEZE", "ATTACK", "LEVEL", "COMPRESSOR" },
        { "DRIVE", "TONE", "LEVEL", "OVERDRIVE \xc2\xb7 BOOST" },
        { "OCT -1", "OCT +1", "DIRECT", "OCTAVE" },
        { "", "", "", "" },
        { "RATE", "DEPTH", "MIX", "CHORUS" },
        { "SPEED", "INTENSITY", "VOLUME", "OPTICAL VIBE" },
    };
    if (code != 4)
    {
        const auto& p = printed[code];
        drawKnobLabelsAndTitle(g, face, record, { p.a, p.b, p.c }, juce::String::fromUTF8(p.title));
    }
    const float r = record.knobRadius;
    // Positions are art units of this face, so every text moves and scales with its pedal.
    auto print = [&](const juce::String& text, float x, float y, float h, float k, int just,
                     juce::Colour colour = ink) { drawPrintedText(g, face, text, x, y, h, k, colour, just, true); };
    switch (code)
    {
    case 0:
        // The caption hangs below the small knob by a share of its radius, so it keeps its
        // distance if the record's knob size changes.
        print("PALM TIGHT", 68, 349 + 0.8f * r, 10, 0.04f, centred);
        break;
    case 2:
        print("TIGHT", 68, 349 + 0.8f * r, 11, 0.04f, centred);
        break;
    case 5:
    {
        const char* voices[3] = { "MODERN", "CLASSIC", "DIMENSION" };
        // Prints the name of the chosen voice, not a fixed caption, so it changes with the
        // parameter.
        print(voices[choiceIndex(paramValue("orVoice"), 3)], 149, 299, 10.5f, 0.02f, right);
        print("VOICE", 181, 299, 10, 0.04f, left);
        break;
    }
    case 6:
        print("CHORUS", 133, 275, 10.5f, 0.04f, right);
        print("VIBRATO", 133, 307, 10.5f, 0.04f, right);
        print("DEEP", 234, 291, 9.5f, 0.04f, left);
        // The ring marks an option that is in effect, so it needs both the pedal and its switch to
        // be on. Its x is relative to the face, its y a page coordinate.
        if (on && switchOn("cpDeep"))
            drawLitRing(g, { face.getX() + 128.4f, 186.6f });
        break;
    case 1:
        print("NEUTRON", 165, 239, 17, 0.22f, centred, titleInk);
        print("BLEND", 68, 369.24f, 11, 0.04f, centred);
        break;
    case 4:
    {
        print("CRESCENT", 165, 190, 17, 0.22f, centred, titleInk);
        {
            // Two equal circles, the second shifted 2.97 right and 0.65 up, are joined with the
            // even-odd rule, which drops the area they share. Filling the first circle through
            // that clip leaves the sliver on its left: a crescent. The second clip rectangle cuts
            // away what belongs to the second circle alone.
            const float u = face.getX();
            juce::Graphics::ScopedSaveState state(g);
            juce::Path moon;
            moon.addEllipse(u + 93.6f, 103.2f, 10.8f, 10.8f);
            moon.addEllipse(u + 96.57f, 102.55f, 10.8f, 10.8f);
            moon.setUsingNonZeroWinding(false);
            g.reduceClipRegion(moon);
            g.reduceClipRegion(juce::roundToInt(u + 93.6f), 103, 11, 11);
            g.setColour(juce::Colour(0xebf2efe8));
            g.fillEllipse(u + 93.6f, 103.2f, 10.8f, 10.8f);
        }
        print("PHASER", 165, 217, 11, 0.14f, centred, subtitleInk);
        print("SPEED", 168, 133.075f, 11.5f, 0.03f, centred);
        // One switch chooses between two captions: exactly one of them is amber while the pedal is
        // on, and neither when it is off.
        const bool block = switchOn("ecBlock");
        print("BLOCK", 127, 254, 10, 0.04f, right, on && block ? Palette::amber : ink);
        print("SCRIPT", 127, 282, 10, 0.04f, right, on && !block ? Palette::amber : ink);
        print("SCOOP", 214, 234, 10, 0.04f, centred);
        if (on && switchOn("ecScoop"))
            drawLitRing(g, { face.getX() + 128.4f, 172.8f });
        print("STEREO", 222, 322, 9.5f, 0.04f, centred);
        break;
    }
    default:
        break;
    }
}

void PreFxPage::paintMagnetar(juce::Graphics& g)
{
    const auto R = board.elementRect(PedalBoardGeometry::magnetarId);
    const auto s = artScale(R);
    if (magnetarArt.isValid())
        g.drawImage(magnetarArt, R, juce::RectanglePlacement::stretchToFit);
    const auto& face = pedalFaceTable[magnetarFace];
    const char* captions[6] = { "RATE", "DEPTH", "MANUAL", "REGEN", "MIX", "WIDTH" };
    for (int j = 0; j < 6; ++j)
        drawPrintedText(g, R, captions[j], face.knobX[j], 106.525f, 9, 0.02f, ink, centred, true);
    drawPrintedText(g, R, "DOUBLE FLANGER", 330, 146, 9.5f, 0.14f, subtitleInk, centred, true);
    // The sign shows the polarity of the regeneration as set by its switch.
    drawPrintedText(g, R, switchOn("mgRegenNeg") ? juce::String::fromUTF8("\xe2\x88\x92") : juce::String("+"), 75, 233,
                    11, 0, ink, centred, true);
    const char* modes[3] = { "NORMAL", "MATRIX", "THRU-0" };
    const char* shapes[3] = { "TRI", "SINE", "RANDOM" };
    drawPrintedText(g, R, modes[choiceIndex(paramValue("mgMode"), 3)], 142, 233, 8.5f, 0.02f, ink, centred, true);
    drawPrintedText(g, R, shapes[choiceIndex(paramValue("mgShape"), 3)], 290, 233, 8.5f, 0.02f, ink, centred, true);
    const juce::Colour captionInk(0xffc4d2ff);
    for (const auto& [text, x] : { std::pair { "REGEN", 75.0f }, std::pair { "MODE", 142.0f },
                                   std::pair { "SHAPE", 290.0f }, std::pair { "SYNC", 203.0f } })
        drawPrintedText(g, R, text, x, 285, 8.5f, 0.04f, captionInk, centred, true);

    // With the pedal off the lamp is covered and the method ends, so neither the sweep lights nor
    // the sync glow is painted.
    if (!switchOn("mgOn"))
    {
        drawPatch(g, magnetarLedOff, R, 489, 248, 1.0f);
        return;
    }
    // The reading comes from the audio side and is held between 0 and 1, the range the row of
    // lights covers.
    const float c = std::clamp(model.chain().boardReadings().magnetarSweep, 0.0f, 1.0f);
    for (int j = 0; j < 12; ++j)
    {
        // Each light loses 0.6 for every step it is away from the sweep position. At a sweep of
        // 0.5 the position is 5.5: lights 5 and 6 get 0.7, lights 4 and 7 get 0.1, and the others
        // stay dark.
        const float z = std::clamp(1.0f - 0.6f * std::abs(11.0f * c - float(j)), 0.0f, 1.0f);
        if (z <= 0.01f)
            continue;
        // The lights stand 29.4 art units apart, from 169.5 to 492.9.
        const juce::Point<float> p(R.getX() + (169.5f + 29.4f * float(j)) * s.x, R.getY() + 207.5f * s.y);
        g.setColour(juce::Colour(0xff7fa8ff).withAlpha(z * 0.25f));
        // Width and height both use the horizontal scale so that the lights stay round. A wide
        // halo at a quarter of the strength lies beneath the small bright core.
        g.fillEllipse(juce::Rectangle<float>(12.0f * s.x, 12.0f * s.x).withCentre(p));
        g.setColour(juce::Colour(0xffa3c0ff).withAlpha(z));
        g.fillEllipse(juce::Rectangle<float>(6.8f * s.x, 6.8f * s.x).withCentre(p));
    }
    if (switchOn("mgSync"))
    {
        const juce::Point<float> p(R.getX() + 203.0f * s.x, R.getY() + 264.0f * s.y);
        const float radius = 30.6f * s.x;
        // A radial glow from the middle of the switch, fading to the same colour at zero alpha
        // exactly at the edge of the circle, so no rim is visible.
        g.setGradientFill(
            juce::ColourGradient(juce::Colour(0x8cffb04a), p, juce::Colour(0x00ffb04a), p.translated(radius, 0), true));
        g.fillEllipse(juce::Rectangle<float>(2 * radius, 2 * radius).withCentre(p));
    }
}

void PreFxPage::paintPostPedals(juce::Graphics& g)
{
    const auto& row = pedalFaceTable[pulsarFace];
    struct Post
    {
        const char* on;
        const char* captions[3];
        const char* switchCaption;
    };
    // The row number is added to miraId to find the pedal's rectangle and also picks its picture
    // and patch, so the order here has to match the element ids and both art arrays.
    const Post posts[4] = {
        { "miOn", { "RATE", "DEPTH", "SHAPE" }, "ST" },
        { "sgOn", { "DRIVE", "BAL", "WIDTH" }, "FAST" },
        { "sdOn", { "BITS", "RATE", "MIX" }, "AA" },
        { "wmOn", { "RISE", "TREADLE", "FALL" }, "HARM" },
    };
    for (int e = 0; e < 4; ++e)
    {
        // The rectangle already includes the loop order and the scroll of the lower row, so
        // nothing below needs to know about either.
        const auto R = board.elementRect(PedalBoardGeometry::miraId + e);
        const auto s = artScale(R);
        {
            juce::Graphics::ScopedSaveState state(g);
            // Shows the middle 302 of the 330 art units and leaves out 14 on each side.
            g.reduceClipRegion(juce::roundToInt(R.getX() + 14.0f * s.x), juce::roundToInt(R.getY()),
                               juce::roundToInt(302.0f * s.x), juce::roundToInt(R.getHeight()));
            if (postArt[size_t(e)].isValid())
                g.drawImage(postArt[size_t(e)], R, juce::RectanglePlacement::stretchToFit);
        }
        if (!switchOn(posts[e].on))
            drawPatch(g, postLedOff[size_t(e)], R, 230, 331, 1.0f);
        for (int j = 0; j < 3; ++j)
            drawPrintedText(g, R, posts[e].captions[j], row.knobX[j], 153.4f, 9.5f, 0.02f, ink, centred, true);
        if (e == 0)
            drawPrintedText(g, R, "SYNC", 76, 352, 8.5f, 0.04f, ink, centred, true);
        drawPrintedText(g, R, posts[e].switchCaption, 252, 322, 8.5f, 0.04f, ink, centred, true);

        // The line of amber text under the controls. Row 2 sets none, so it stays empty and
        // nothing is printed for that pedal.
        juce::String value;
        if (e == 0)
        {
            const char* modes[3] = { "OPTICAL", "BIAS", "HARMONIC" };
            const char* notes[9] = { "1/1", "1/2", "1/4.", "1/4", "1/4T", "1/8.", "1/8", "1/8T", "1/16" };
            value = modes[choiceIndex(paramValue("miMode"), 3)];
            // The note value matters only in sync, so it is added just then: mode 2 with division
            // 4 reads HARMONIC and 1/4T.
            if (switchOn("miSync"))
                value << "  " << notes[choiceIndex(paramValue("miDiv"), 9)];
        }
        else if (e == 1)
        {
            value = switchOn("sgFast") ? "FAST" : "SLOW";
        }
        else if (e == 3)
        {
            const char* intervals[8] = { "+1 OCT", "+2 OCT", "-1 OCT", "DIVE", "+5TH", "+4TH", "-5TH", "DETUNE" };
            value = intervals[choiceIndex(paramValue("wmInterval"), 8)];
        }
        if (value.isNotEmpty())
            drawPrintedText(g, R, value, 165, 292, 8.5f, 0.06f, Palette::amber, centred, true);
    }
}

// This pedal has two complete pictures, lit and unlit, instead of a lamp patch.
void PreFxPage::paintSingularity(juce::Graphics& g)
{
    const auto R = board.elementRect(PedalBoardGeometry::singularityId);
    const float sx = R.getWidth() / 330.0f, x0 = R.getX() + 14.0f * sx, aw = 302.0f * sx;
    // One scale for both axes, the smaller of the two that fit, so the picture is not distorted. A
    // rectangle of 198 by 282.6 allows 0.1395 by height and 0.1373 by width, and the width
    // decides.
    const float k = std::min(R.getHeight() / 2026.0f, aw / 1320.0f);
    const float cx = x0 + aw / 2.0f, cy = R.getY() + R.getHeight() / 2.0f;
    juce::Graphics::ScopedSaveState state(g);
    g.reduceClipRegion(juce::roundToInt(x0), juce::roundToInt(R.getY()), juce::roundToInt(aw),
                       juce::roundToInt(R.getHeight()));
    const auto& art = switchOn("syOn") ? singularityLitArt : singularityUnlitArt;
    // The picture is 1728 by 2304, larger than the 1320 by 2026 area fitted to the pedal, and the
    // clip removes the rest. Its column 864 and row 1113 fall on the centre of the rectangle; that
    // row is a little above the picture's own middle.
    if (art.isValid())
        g.drawImage(art, { cx - 864.0f * k, cy - 1113.0f * k, 1728.0f * k, 2304.0f * k },
                    juce::RectanglePlacement::stretchToFit);
}

void PreFxPage::paintCaptureSlots(juce::Graphics& g)
{
    // Read once for all four slots, so their chain labels agree with one another.
    const auto order = model.rigs().getPedalOrder();
    const int firstEmpty = board.firstEmptySlot();
    for (int i = 0; i < 4; ++i)
    {
        const auto R = board.elementRect(i);
        if (!board.slotLoaded[size_t(i)])
        {
            // Of the empty slots just the first is drawn, as the tile for adding a capture.
            // relayoutLowerRow places the add button on the same slot.
            if (i != firstEmpty)
                continue;
            const auto T = R.reduced(6.0f);
            g.setColour(juce::Colour(0xff141417));
            g.fillRoundedRectangle(T, 12.0f);
            juce::Path outline, dashed;
            outline.addRoundedRectangle(T, 12.0f);
            // Dashes of 8 with gaps of 6. The dashed outline becomes a path of its own, which is
            // then filled rather than stroked.
            const float dashes[2] = { 8.0f, 6.0f };
            juce::PathStrokeType(1.5f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
                .createDashedStroke(dashed, outline, dashes, 2);
            g.setColour(juce::Colour(0xff4a4a52));
            g.fillPath(dashed);
            const auto c = T.getCentre();
            g.setColour(juce::Colour(0xffcfcfd6));
            g.fillRoundedRectangle(c.x - 3, c.y - 34, 6, 68, 3);
            g.fillRoundedRectangle(c.x - 34, c.y - 3, 68, 6, 3);
            drawLabel(g, "ADD CAPTURE",
                      { juce::roundToInt(T.getX()), juce::roundToInt(T.getY() + 0.68f * T.getHeight()),
                        juce::roundToInt(T.getWidth()), 18 },
                      10, juce::Colour(0xffcfcfd6));
            drawLabel(g, "tap or drop a .nam",
                      { juce::roundToInt(T.getX()), juce::roundToInt(T.getY() + 0.68f * T.getHeight() + 20),
                        juce::roundToInt(T.getWidth()), 16 },
                      10, Palette::textDim, false);
            continue;
        }

        const auto s = artScale(R);
        if (faceArt[captureFace].isValid())
            g.drawImage(faceArt[captureFace], R, juce::RectanglePlacement::stretchToFit);
        if (!switchOn(pcapParamId(i, "On")))
            drawPatch(g, ledOffArt[captureFace], R, 228, 345, 1.0f);
        drawKnobLabelsAndTitle(g, R, pedalFaceTable[captureFace], { "INPUT", "LEVEL" }, ".NAM CAPTURE");

        const auto info = model.captures().pedalCaptureInfo(i);
        // The display window on the face, inset by 2. Its height is zero because only its corner
        // and width are used; each line of text below brings its own height.
        const juce::Rectangle<float> W(R.getX() + 47.5f * s.x + 2.0f, R.getY() + 50.0f * s.y + 2.0f,
                                       std::max(0.0f, 237.5f * s.x - 4.0f), 0.0f);
        const auto& place = folderPlaces[size_t(i)];
        // Colour of an arrow, where action 0 is the left one and 1 the right, matching the index
        // into slotButtons. With fewer than two captures to step through, both are dimmed.
        auto arrowColour = [&](int action) {
            if (place.count < 2)
                return Palette::amber.withAlpha(juce::uint8(0x4c));
            // The buttons do not paint these arrows, so their hover and pressed states are read
            // here. A missing button, or a control that is no button, gives the normal colour.
            auto* b = dynamic_cast<juce::Button*>(slotButtons[size_t(i)][size_t(action)]);
            if (b != nullptr && b->getState() != juce::Button::buttonNormal)
            {
                // Moves each channel about 29 per cent of the way to white: 100 becomes 144, and
                // 255 stays 255.
                auto lift = [](juce::uint8 v) { return juce::uint8(255.0f - (255.0f - float(v)) * 0.71428573f); };
                const auto a = Palette::amber;
                return juce::Colour(lift(a.getRed()), lift(a.getGreen()), lift(a.getBlue()), a.getAlpha());
            }
            return Palette::amber;
        };
        drawLabel(g, juce::String::fromUTF8("\xe2\x97\x80"),
                  { juce::roundToInt(W.getX()), juce::roundToInt(W.getY()), 18, 22 }, 10, arrowColour(0));
        drawLabel(g, juce::String::fromUTF8("\xe2\x96\xb6"),
                  { juce::roundToInt(W.getX() + W.getWidth() - 18), juce::roundToInt(W.getY()), 18, 22 }, 10,
                  arrowColour(1));
        const int innerW = juce::roundToInt(std::max(0.0f, W.getWidth() - 36.0f));
        drawLabel(g, info.name, { juce::roundToInt(W.getX() + 18), juce::roundToInt(W.getY() + 2), innerW, 18 }, 12,
                  Palette::amber);
        // The stored index counts from zero, the display from one. The count is shown as at least
        // 1, so index 0 with a count of 0 reads 1 / 1.
        const auto folderLine = juce::String(place.index + 1) + " / " + juce::String(std::max(1, place.count))
                                + juce::String::fromUTF8(" \xc2\xb7 ") + model.captures().pedalCaptureTypeLabel(i);
        drawLabel(g, folderLine, { juce::roundToInt(W.getX() + 18), juce::roundToInt(W.getY() + 19), innerW, 11 }, 8.5f,
                  Palette::amber.withAlpha(juce::uint8(0xbf)));

        // A slimmable capture shows the choice of FULL and LITE; any other prints its model class
        // in the same strip.
        if (info.slimmable)
        {
            const float y0 = W.getY() + 31.0f, cx = W.getX() + W.getWidth() / 2.0f;
            const bool lite = model.captures().isPedalCaptureLite(i);
            // Two tiles of 30 with a gap of 2 between them, placed evenly about the centre of the
            // window. The filled one is the current choice.
            for (const auto& [label, x, selected] :
                 { std::tuple { "FULL", cx - 31.0f, !lite }, std::tuple { "LITE", cx + 1.0f, lite } })
            {
                if (selected)
                {
                    g.setColour(Palette::amber);
                    g.fillRoundedRectangle(x, y0, 30, 15, 2.5f);
                }
                else
                {
                    g.setColour(Palette::amber.withAlpha(juce::uint8(0x8c)));
                    g.drawRoundedRectangle(x + 0.5f, y0 + 0.5f, 29, 14, 2.5f, 1.0f);
                }
                drawLabel(g, label, { juce::roundToInt(x), juce::roundToInt(y0), 30, 15 }, 8.5f,
                          selected ? juce::Colour(0xff1a1206) : Palette::amber.withAlpha(juce::uint8(0xcc)));
            }
        }
        else
        {
            drawLabel(g, info.modelClass,
                      { juce::roundToInt(W.getX() + 18), juce::roundToInt(W.getY() + 31), innerW, 15 }, 8.5f,
                      Palette::amber.withAlpha(juce::uint8(0x8c)));
        }

        // Slot i has code 7 + i in the chain order, the numbering mouseUp uses when a capture is
        // dropped.
        const int code = 7 + i;
        const auto at = std::find(order.begin(), order.end(), code);
        // A slot whose code is missing from the order has no place to name.
        if (at == order.end())
            continue;
        // Codes outside 7 to 10 are the pedals that are not captures, 11 and 12 included. The
        // label appears when at least one of them comes later in the chain: in an order ending 3,
        // 7, 8 neither capture gets one, while in 7, 3, 8 the first does.
        const bool builtInAfter = std::any_of(at + 1, order.end(), [](int c) { return c < 7 || c > 10; });
        if (!builtInAfter)
            continue;
        const auto p = at - order.begin();
        // The test for position 0 must come first, since there is no element before it to name.
        // With the order 0, 7, 1 the label gives the display name of pedal 0.
        const juce::String label = p == 0 ? juce::String("FIRST IN CHAIN") : "AFTER " + pedalDisplayName(*(at - 1));
        drawLabel(g, label,
                  { juce::roundToInt(R.getX()), juce::roundToInt(R.getY() - 14), juce::roundToInt(R.getWidth()), 13 },
                  9, Palette::amber);
    }
}

} // namespace virn::ui
