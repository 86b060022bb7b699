// Everything on the AMP page that is not a child control: the face, its state-dependent print
// (jewels, LEDs, levers, the bass head's labels), the mode plate, the KEYS banner, the ROVAVURAD
// status, the capture's nameplate and the caption line.
#include "params/ParameterChoices.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/pages/amp/AmpPageFaces.h"
#include "ui/widgets/BatToggle.h"

#include <cmath>
#include <map>

namespace virn::ui
{
namespace
{
const juce::Colour labelColour(0xffe8e4da);
const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");
const juce::String wideDot = juce::String::fromUTF8("  \xc2\xb7  ");
constexpr int captureAmp = 3, virivuAmp = 4, rovavuradFace = 4;

// The lower bound keeps the divisions by the scale away from zero. From 0.95 up the page counts as
// full size and the base text sizes apply.
bool inShrunkRange(float s) { return s > 0.05f && s < 0.95f; }

// A label drawn twice, a pixel lower in black first, at full scale whatever the page's.
void shadowedLabel(juce::Graphics& g, const juce::String& text, float centreY, int x, int width, float base, float cap)
{
    const float s = currentPaintScale();
    // On a shrunk page the size grows so that the text still comes out 11 pixels high, up to the
    // cap. With a cap of 14.4, a scale of 0.9 gives 12.2, while a scale of 0.5 would need 22 and
    // gets 14.4.
    const float f = inShrunkRange(s) ? std::min(11.0f / s, cap) : base;
    const juce::Rectangle<int> r(x, juce::roundToInt(centreY - (f + 6.0f) / 2.0f), width, juce::roundToInt(f + 6.0f));
    // The size above already allows for the page's scale, so the scale is set to 1 for the two
    // draws. It is shared state and must be put back at the end, or what is painted next would
    // take the page for unscaled.
    currentPaintScale() = 1.0f;
    drawReadableText(g, text, r.translated(0, 1), f, juce::Colours::black.withAlpha(juce::uint8(0x99)),
                     juce::Justification::centred, juce::Font::bold);
    drawReadableText(g, text, r, f, labelColour, juce::Justification::centred, juce::Font::bold);
    currentPaintScale() = s;
}

void centredLabel(juce::Graphics& g, const juce::String& text, float cx, float cy, int width, float base, float cap)
{
    // Turns a centre into the left edge the other helper wants: a centre of 368 with a width of 68
    // starts at 334.
    shadowedLabel(g, text, cy, juce::roundToInt(cx - width / 2.0f), width, base, cap);
}

void readable(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, float size, juce::Colour c,
              bool left = false)
{
    drawReadableText(g, text, r, size, c, left ? juce::Justification::centredLeft : juce::Justification::centred,
                     juce::Font::bold);
}

const juce::Image& jewelImage(const char* face, bool lit, int k)
{
    // Each picture is loaded on its first use under a name such as nebula_jewel_on_2x_png and then
    // kept, whatever the loader returned. A std::map never moves its entries, so the references
    // handed out stay good while further pictures are added; faceJewel() holds four of them at
    // once.
    static std::map<juce::String, juce::Image> cache;
    const juce::String name = juce::String(face) + "_jewel_" + (lit ? "on" : "off") + "_" + juce::String(k) + "x_png";
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.emplace(name, loadEmbeddedImage(name.toRawUTF8())).first;
    return it->second;
}

void faceJewel(juce::Graphics& g, const char* face, juce::Point<float> anchor, bool lit)
{
    drawJewel(g, anchor, lit, jewelImage(face, true, 2), jewelImage(face, false, 2), jewelImage(face, true, 1),
              jewelImage(face, false, 1));
}

void brightLed(juce::Graphics& g, bool lit)
{
    drawIndicatorLed(g, 395.5f, 391.5f, lit, juce::Colour(lit ? 0xffff805b : 0xff5a3934),
                     juce::Colour(lit ? 0xff9f381a : 0xff240b07), juce::Colour(0x40ff5a2a));
}
} // namespace

void AmpPage::paint(juce::Graphics& g)
{
    const float before = currentPaintScale();
    const auto t = getTransform();
    // Averages the horizontal and vertical scale of the page's transform; a page shown at three
    // quarters gives 0.75. The text helpers read this shared value, so every way out of paint()
    // puts the earlier one back.
    currentPaintScale() = t.isIdentity() ? 1.0f : (std::abs(t.mat00) + std::abs(t.mat11)) / 2.0f;
    // A true result means the tall layout has painted the page, and nothing below may draw over
    // it.
    if (paintTallLayout(g))
    {
        currentPaintScale() = before;
        return;
    }
    // The picture follows the face and amp that refreshFromState() last placed the controls for,
    // not the live parameters. Between a parameter change and the next refresh, the artwork
    // therefore still fits the knobs on it. A negative value falls back to the live state.
    const int face = placedFace >= 0 ? placedFace : ampFaceIndex();
    const int m = placedModel >= 0 ? placedModel : juce::jlimit(0, 4, int(paramValue("ampModel")));
    // With the bass head selected, the one special face that can show is ROVAVURAD, and the page
    // then counts as guitar amp 2, as in ampIndex().
    const int drawn = m == virivuAmp && face != 0 ? 2 : m;
    g.fillAll(pageColour());
    g.setColour(juce::Colours::black); // pictures draw at the context's opacity
    const bool alternative = face != 0;
    // The number alone does not name a picture: 4 is the bass head without the alternative flag
    // and the ROVAVURAD face with it. Both have to be passed on together.
    const int picture = alternative ? face : drawn;
    drawFaceImage(g, facePicture(picture, alternative, false),
                  isHighDensity(g) ? facePicture(picture, alternative, true) : juce::Image());

    if (drawn == virivuAmp && face == 0)
        paintBassFace(g);
    if (face == 0 && (drawn == 2 || drawn == captureAmp))
        paintKnobRow(g, currentPaintScale());
    paintModePlate(g);
    if (paramValue("keysOn") > 0.5f)
        paintKeysBanner(g, drawn);
    // This face stops here because paintRovavuradDetails() writes its own status into the strip
    // where the caption below would go.
    if (face == rovavuradFace)
    {
        paintRovavuradDetails(g);
        currentPaintScale() = before;
        return;
    }
    paintFaceDetails(g, drawn, face);
    if (drawn == captureAmp && paramValue("keysOn") <= 0.5f)
        paintCaptureBlock(g, face);
    // In the order of the ampModel choices, one entry for each value drawn can take from 0 to 4.
    static const char* const kinds[5] = { " \xc2\xb7 CLEAN", " \xc2\xb7 CRUNCH", " \xc2\xb7 HIGH GAIN",
                                          " \xc2\xb7 NEURAL", " \xc2\xb7 BASS" };
    readable(g, ampModelChoices()[drawn] + juce::String::fromUTF8(kinds[drawn]), { 0, 640, 1280, 22 }, 12.0f,
             ampAccent(drawn));
    currentPaintScale() = before;
}

void AmpPage::paintBassFace(juce::Graphics& g)
{
    for (int b = 0; b < 9; ++b)
    {
        // The nine slots stand 35 pixels apart, from 815 to 1095. The band labels further down use
        // the same two numbers, so a change here has to be made there too.
        const float x = 815.0f + 35.0f * float(b);
        g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xd9)));
        g.fillRoundedRectangle(x - 3.0f, 352.0f, 6.0f, 76.0f, 3.0f);
        // A faint light line at the foot of the slot and a dark one at its head make it look cut
        // into the panel.
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x1a)));
        g.drawHorizontalLine(427, x - 3.0f, x + 3.0f);
        g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x80)));
        g.drawHorizontalLine(353, x - 3.0f, x + 3.0f);
        g.setColour(labelColour.withAlpha(juce::uint8(0xa6)));
        // The long marks sit at the heights of the +12, 0 and -12 labels; the shorter ones at 375
        // and 405 are halfway between.
        for (float y : { 360.0f, 390.0f, 420.0f })
        {
            g.drawLine(x - 12.0f, y, x - 4.5f, y);
            g.drawLine(x + 4.5f, y, x + 12.0f, y);
        }
        for (float y : { 375.0f, 405.0f })
        {
            g.drawLine(x - 9.0f, y, x - 4.5f, y);
            g.drawLine(x + 4.5f, y, x + 9.0f, y);
        }
    }
    // the power jewel: ribbed disc, metal ring, a lens that is always lit
    const juce::Point<float> c(784.0f, 385.0f);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x59)));
    for (int i = 0; i < 28; ++i)
    {
        // Angle 0 points straight up and grows clockwise, hence sine for x and minus cosine for y.
        // The ribs run from radius 13.46 to 16.15, just outside the metal disc of radius 13
        // painted next.
        const float a = juce::MathConstants<float>::twoPi * float(i) / 28.0f;
        g.drawLine(c.x + 13.46f * std::sin(a), c.y - 13.46f * std::cos(a), c.x + 16.15f * std::sin(a),
                   c.y - 16.15f * std::cos(a), 1.0f);
    }
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff9a9ca2), c.x, c.y - 13, juce::Colour(0xff1a1a1c), c.x, c.y + 13, false));
    g.fillEllipse(c.x - 13, c.y - 13, 26, 26);
    // A radial gradient whose bright point lies up and left of the middle, which makes the lens
    // look domed.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xffffc070), c.x - 3, c.y - 3, juce::Colour(0xff8a2a00),
                                           c.x + 8, c.y + 8, true));
    g.fillEllipse(c.x - 9, c.y - 9, 18, 18);
    g.setColour(juce::Colours::white.withAlpha(juce::uint8(0xbf)));
    g.fillEllipse(c.x - 5, c.y - 6, 4, 3);

    shadowedLabel(g, "INPUT", 351, 151, 70, 12, 14.4f);
    const char* const knobs[6] = { "GAIN", "BASS", "MIDDLE", "FREQ", "TREBLE", "MASTER" };
    const float knobX[6] = { 233.5f, 301.5f, 368.0f, 446.5f, 513.5f, 580.0f };
    for (int i = 0; i < 6; ++i)
        centredLabel(g, knobs[i], knobX[i], 429, 68, 12.5f, 15);
    shadowedLabel(g, "POWER", 418, 749, 70, 11, 13.2f);
    const char* const freqs[5] = { "220", "450", "800", "1.6k", "3k" };
    const float radius[5] = { 42, 38, 40.5f, 38, 42 }, lift[5] = { -1, -6, 0, -6, -1 };
    for (int j = 0; j < 5; ++j)
    {
        // The labels fan out around the FREQ knob at 446.5, 385, a step of 1.2828 radians being
        // about 73.5 degrees. The middle one, j = 2, sits straight above at y 344.5. For "220" the
        // angle is -2.57, which puts it at the lower left, near 423.6, 419.2 after its lift of -1.
        const float a = float(j - 2) * 1.2828f;
        centredLabel(g, freqs[j], 446.5f + radius[j] * std::sin(a), 385.0f - radius[j] * std::cos(a) + lift[j], 34,
                     9.5f, 11.4f);
    }
    const float sx[4] = { 622, 662.5f, 703, 745.5f };
    const char* const top[4] = { "", "ULTRA", "ULTRA", "GRAPHIC" };
    const char* const mid[4] = { "DRIVE", "LO", "HI", "EQ" };
    const char* const bottom[4] = { "CLEAN", "OFF", "OFF", "OFF" };
    for (int i = 0; i < 4; ++i)
    {
        // The first switch has no upper line, and its empty string is skipped.
        if (*top[i] != 0)
            centredLabel(g, top[i], sx[i], 345, 42, 9, 10.8f);
        centredLabel(g, mid[i], sx[i], 356, 42, 9.5f, 11.4f);
        centredLabel(g, bottom[i], sx[i], 425, 34, 9, 10.8f);
        // The first switch chooses between DRIVE and CLEAN and has no off position, so it gets no
        // lamp. The index matches bxSwitches, so these tables must keep that array's order.
        if (i == 0)
            continue;
        // The lamp follows the button's own toggle state; a switch that does not exist shows as
        // dark.
        const bool lit = bxSwitches[size_t(i)] != nullptr && bxSwitches[size_t(i)]->getToggleState();
        g.setColour(juce::Colour(0xff1a1a1c));
        g.fillEllipse(sx[i] - 3.5f, 332.0f, 7.0f, 7.0f);
        if (lit)
        {
            // The wide translucent glow goes down first so that the small bright core lies on top
            // of it.
            g.setColour(juce::Colour(0xffffa030).withAlpha(juce::uint8(0x38)));
            g.fillEllipse(sx[i] - 6.0f, 329.5f, 12.0f, 12.0f);
        }
        g.setColour(juce::Colour(lit ? 0xffffa030 : 0xff3a2008));
        g.fillEllipse(sx[i] - 2.1f, 333.4f, 4.2f, 4.2f);
    }
    const char* const bands[9] = { "33", "63", "125", "250", "500", "1k", "2k", "4k", "8k" };
    for (int b = 0; b < 9; ++b)
        centredLabel(g, bands[b], 815.0f + 35.0f * float(b), 452, 34, 10, 12);
    shadowedLabel(g, "+12", 360, 1111, 26, 9.5f, 11.4f);
    shadowedLabel(g, "0", 390, 1111, 26, 9.5f, 11.4f);
    shadowedLabel(g, "-12", 420, 1111, 26, 9.5f, 11.4f);
    shadowedLabel(g, "Hz", 452, 1113, 22, 9.5f, 11.4f);
}

void AmpPage::paintKnobRow(juce::Graphics& g, float s)
{
    const char* const labels[8] = { "GAIN", "BRIGHT", "BASS", "MID", "TREBLE", "MASTER", "PRESENCE", "OUTPUT" };
    // These are the x positions of blackCentres in AmpPagePlacement.cpp, with BRIGHT added at 378
    // between GAIN and BASS. Moving a knob there means moving its label here.
    const float xs[8] = { 280, 378, 476, 574, 671, 769, 867, 965 };
    const bool shrunk = inShrunkRange(s);
    // On a shrunk page the letters aim at 7 real pixels but never go below 10 page units: a scale
    // of 0.5 gives 14, and 0.8 would give 8.75 and is raised to 10.
    const float z = shrunk ? std::max(7.0f / s, 10.0f) : 10.5f;
    // Half of the box height of 1.2 z is taken off, so the text stays centred on 434 (431 at full
    // size) whatever its size. With z = 14 the box runs from 425.6 to 442.4.
    const float top = (shrunk ? 434.0f : 431.0f) - 0.6f * z;
    // In KEYS mode the labels fade along with the knobs, which refreshFromState() dims.
    const float a = paramValue("keysOn") > 0.5f ? 0.45f : 1.0f;
    g.setFont(juce::Font(z, juce::Font::bold).withExtraKerningFactor(0.06f));
    for (int i = 0; i < 8; ++i)
    {
        const juce::Rectangle<float> box(xs[i] - 65.0f, top, 130.0f, 1.2f * z);
        g.setColour(juce::Colours::black.withAlpha(juce::uint8(std::min(255.0f, 153.0f * a))));
        g.drawText(labels[i], box.translated(0, 0.8f), juce::Justification::centred, false);
        g.setColour(juce::Colour(0xffe8e4da).withAlpha(0.92f * a));
        g.drawText(labels[i], box, juce::Justification::centred, false);
    }
}

void AmpPage::paintModePlate(juce::Graphics& g)
{
    drawPlate(g, modePlateArea(), {}, 0.0f);
    constexpr int px = 926, py = 602;
    const juce::Colour plateText(0xffd8d6d0);
    if (paramValue("bassOn") > 0.5f)
    {
        const char* const labels[4] = { "XOVER", "CLEAN LOW", "DI BLEND", "COMP" };
        // The captions stand 64 pixels apart, the first box starting at 998 and the last at 1190.
        for (int i = 0; i < 4; ++i)
            readable(g, labels[i], { 998 + 64 * i, 676, 64, 14 }, 10.5f, plateText);
        readable(g, juce::String(int(paramValue("bxXover"))) + " Hz", { 940, 648, 60, 16 }, 11, Palette::amber, true);
        readable(g, "XOVER", { 940, 664, 60, 14 }, 10, Palette::textDim, true);
    }
    else if (paramValue("keysOn") > 0.5f)
    {
        readable(g, "DRIVE", { px + 200, py + 74, 64, 14 }, 10.5f, plateText);
        readable(g, hornDrumLabel, hornDrumLabelArea(), hornDrumLabelHeight, plateText);
        // An opaque colour comes first because the lamp picture would otherwise take on the
        // opacity of the colour last set.
        g.setColour(juce::Colours::black);
        g.drawImage(getAssetImage(paramValue("rtOn") > 0.5f ? "led_on" : "led_off"),
                    { px + 86.39f, py + 76.39f, 7.23f, 7.23f });
        readable(g, "STEREO IN", { px + 98, py + 73, 90, 14 }, 10, Palette::textDim, true);
    }
    else
    {
        readable(g, "BASS: clean lows / DI blend / bass comp", { 936, 640, 324, 14 }, 10, Palette::textDim, true);
        readable(g, "KEYS: stereo in / amp off / SPINAR", { 936, 658, 324, 14 }, 10, Palette::textDim, true);
    }
}

void AmpPage::paintKeysBanner(juce::Graphics& g, int drawn)
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    const double age = (now - keysBannerStartMs) / 1000.0;
    const float c = float(keysBannerLevel(now));
    // The level is already 0 once the banner has run out or been clicked away, and painting then
    // drops through to the small badge, which stays for as long as KEYS is on.
    if (age >= 0.0 && age < 2.5 && c > 0.0f)
    {
        // The banner sits lower on the bass head. keysBannerArea() repeats this choice and the
        // size for its hit test, so the two have to change together.
        const float y0 = drawn == virivuAmp ? 540.0f : 260.0f;
        // Every colour is multiplied by the level, so the panel, frame and text fade as one.
        g.setColour(juce::Colours::black.withAlpha(0.78f * c));
        g.fillRoundedRectangle(360, y0, 560, 76, 10);
        g.setColour(juce::Colour(0xffffb04a).withAlpha(0.6f * c));
        g.drawRoundedRectangle(361, y0 + 1, 558, 74, 10, 1.2f);
        readable(g, juce::String::fromUTF8("KEYS MODE  \xc2\xb7  AMP OFF"), { 360, int(y0) + 6, 560, 40 }, 18,
                 juce::Colour(0xfff2efe8).withAlpha(c));
        readable(g, "Stereo input to the POST FX (amp and cab bypassed, pedals still work)",
                 { 360, int(y0) + 42, 560, 22 }, 12, Palette::textDim.withMultipliedAlpha(c));
        return;
    }
    const juce::Point<float> at = drawn == virivuAmp ? juce::Point<float>(1012, 92) : juce::Point<float>(976, 196);
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xb8)));
    g.fillRoundedRectangle(at.x, at.y, 142, 22, 11);
    g.setColour(juce::Colour(0x8cffb04a));
    g.drawRoundedRectangle(at.x + 0.5f, at.y + 0.5f, 141, 21, 11, 1);
    readable(g, juce::String::fromUTF8("KEYS  \xc2\xb7  AMP OFF"), { int(at.x), int(at.y), 142, 22 }, 11,
             juce::Colour(0xffffb04a));
}

void AmpPage::paintRovavuradDetails(juce::Graphics& g)
{
    const int channel = juce::jlimit(0, 2, int(paramValue("anChannel")));
    const int voicing = paramValue("anVoicing") > 0.0f ? 1 : 0;
    // The lever's position runs from -1 to 1: channels 0, 1 and 2 give -1, 0 and 1. The 260 and
    // 370 are the x positions of the knobs that mouseDown() tests.
    drawRovavuradToggle(g, 260, float(channel - 1));
    drawRovavuradToggle(g, 370, voicing == 0 ? -0.85f : 0.85f);
    const unsigned mask = rovavuradMask();
    const juce::Rectangle<int> names[3] = { { 275, 393, 40, 14 }, { 275, 409, 50, 14 }, { 275, 425, 38, 14 } };
    for (int c = 0; c < 3; ++c)
        if (!rovavuradChannelAvailable(mask, c))
            coverRovavuradLegend(g, facePicture(4, true, false), names[c].getPosition(), names[c].getHeight(),
                                 names[c].getWidth());
    // Channel 1 has a single set and so no voicing names to cover. For the other two, each voicing
    // has its own set, and a clear bit for that set in the mask means it has not been delivered.
    if (channel != 1)
        for (int v = 0; v < 2; ++v)
            if ((mask & (1u << rovavuradSetOf(channel, v))) == 0)
                coverRovavuradLegend(g, facePicture(4, true, false), { 382, v == 0 ? 397 : 419 }, 16, 14);
    drawVegaJewel(g, paramValue("ampOn") > 0.5f);

    static const char* const setNames[5] = { "CLEAN 1", "CLEAN 2", "CRUNCH", "BLAST 1", "BLAST 2" };
    juce::String line = "ROVAVURAD" + dot;
    // A running notice takes precedence over the loading text, and that over the name of the set.
    // stateSignature() tests the same deadline, so its value changes when the notice ends.
    if (juce::Time::getMillisecondCounter() < noticeUntilMs)
        line << noticeText;
    else if (model.rovavurad().rovavuradLoadedCount() < 1)
        line << "loading models";
    else
    {
        // The set that sounds can differ from the one asked for, and then both are named. Playing
        // 3 with 4 asked for reads "BLAST 1", then "BLAST 2 not delivered yet". A negative number
        // means that nothing plays.
        const int playing = model.rovavurad().rovavuradPlayingSet(channel, voicing);
        const int asked = rovavuradSetOf(channel, voicing);
        line << (playing < 0 ? juce::String("no models") : juce::String(setNames[juce::jmin(playing, 4)]));
        if (playing != asked)
            line << wideDot << setNames[asked] << " not delivered yet";
    }
    readable(g, line, { 0, 640, 1280, 22 }, 12, Palette::amber);
}

void AmpPage::paintFaceDetails(juce::Graphics& g, int drawn, int face)
{
    const bool on = paramValue("ampOn") > 0.5f, bright = paramValue("ampBright") > 0.5f;
    // The special faces bring their own print, so the lamps and jewels of the ordinary amps must
    // not be laid over them. The one addition is a lamp on face 2 while BRIGHT is on.
    if (face >= 1 && face <= 3)
    {
        if (face == 2 && bright)
            drawIndicatorLed(g, 290.5f, 414, true, juce::Colour(0xffc8e1ff), juce::Colour(0xff73879f),
                             juce::Colour(0x40b8d8ff));
        return;
    }
    switch (drawn)
    {
    case 0:
    {
        drawIndicatorLed(g, 290.5f, 394.5f, bright, juce::Colour(bright ? 0xffb1a6ff : 0xff403c59),
                         juce::Colour(bright ? 0xff60579f : 0xff100d23), juce::Colour(0x409a8cff));
        const bool dense = isHighDensity(g);
        // This jewel is drawn straight from the picture that suits the screen's density instead of
        // through drawJewel(). The two pictures get slightly different sides, 52.49 and 52.04, and
        // a picture that failed to load is left out.
        const auto& image = jewelImage("nebula", on, dense ? 2 : 1);
        if (image.isValid())
        {
            const float side = dense ? 52.49f : 52.04f;
            g.setOpacity(1.0f);
            g.drawImage(image, { 995.94f, 370.53f, side, side }, juce::RectanglePlacement::stretchToFit);
        }
        break;
    }
    case 1:
        drawVegaJewel(g, on);
        break;
    case 2:
        faceJewel(g, "betelgeuse", { 1047.4f, 388.8f }, on);
        brightLed(g, bright);
        break;
    case captureAmp:
        faceJewel(g, "capture", { 1047.3f, 388.9f }, on);
        brightLed(g, bright);
        break;
    // The bass head lands here, its lamps being part of paintBassFace().
    default:
        break;
    }
}

void AmpPage::paintCaptureBlock(juce::Graphics& g, int face)
{
    // The block follows the nameplate, which refreshCaptureControls() shortens when knobs reach
    // into it. The fallback is the same rectangle that function starts from.
    const auto area = nameplateArea != nullptr ? nameplateArea->getBounds() : juce::Rectangle<int>(150, 185, 980, 165);
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    const auto view = model.captures().ampCaptureView();
    // r is 1 when there is a folder to step through. The name then keeps 110 pixels free on each
    // side for the arrows; without a folder it keeps 16. On a width of 980 that is 760 against
    // 948.
    const int r = view.folderCount >= 1 ? 1 : 0;
    if (view.loaded)
    {
        const auto info = model.captures().ampCaptureInfo();
        if (face == 0)
        {
            g.setFont(juce::Font(32.0f, juce::Font::plain).withExtraKerningFactor(0.22f));
            g.setColour(juce::Colour(0xffe8e8ee));
            drawFittedTextUniform(
                g, info.name, { x + 110 - 94 * (1 - r), y, std::max(0, w - 220 + 188 * (1 - r)), std::max(0, h - 58) },
                juce::Justification::centred, 1);
        }
        if (r == 1)
        {
            paintArrows(g);
            readable(g,
                     juce::String(view.folderIndex + 1) + " / " + juce::String(view.folderCount) + wideDot
                         + view.folderName.toUpperCase(),
                     { x + 110, y + 8, std::max(0, w - 220), 22 }, 13, juce::Colour(0xffffae42));
        }
        if (face == 0)
        {
            juce::String line = info.modelClass;
            if (info.slimmable)
                line << dot << "FULL/LITE";
            const auto type = info.gearType.toLowerCase();
            // Known gear types get a fixed label in whatever case they were written. A missing
            // type reads CAPTURE, and an unknown one is shown as it stands, in capitals.
            juce::String label = type == "amp"                                                         ? "AMP"
                                 : type == "pedal"                                                     ? "PEDAL"
                                 : type == "pedal_amp"                                                 ? "PEDAL + AMP"
                                 : type == "amp_cab"                                                   ? "AMP + CAB"
                                 : type == "amp_pedal_cab" || type == "full_rig" || type == "full-rig" ? "FULL RIG"
                                 : type == "preamp"                                                    ? "PREAMP"
                                 : type.isEmpty()                                                      ? "CAPTURE"
                                                  : info.gearType.toUpperCase();
            line << dot << label;
            // Without a gear name, maker and model stand in. The trim removes the joining space
            // when one of them is missing, and leaves nothing at all when both are.
            const auto gear = info.gear.isNotEmpty() ? info.gear : (info.gearMake + " " + info.gearModel).trim();
            if (gear.isNotEmpty())
                line << dot << gear.toUpperCase();
            readable(g, line, { x + 80, y + h - 52, std::max(0, w - 160), 16 }, 12, juce::Colour(0xffffae42));
            if (info.category.isNotEmpty())
                readable(g, info.category.toUpperCase() + juce::String::fromUTF8(" \xe2\x80\x94 ") + info.vibe,
                         { x + 16, y + h - 70, std::max(0, w - 32), 16 }, 12, juce::Colour(0xffcfcfd6));
        }
        const bool cabAuto = paramValue("cabAuto") > 0.5f;
        juce::String rigLine;
        // A capture known to include a cab is always reported. One that merely may include it gets
        // a line once the player has answered, with 1 for bypass and another non-negative number
        // for keep; a negative choice means no answer yet.
        if (view.includesCab)
            rigLine = juce::String::fromUTF8(cabAuto ? "FULL RIG CAPTURE \xc2\xb7 VIRN CAB BYPASSED"
                                                     : "FULL RIG CAPTURE \xc2\xb7 CAB STILL ON (SMART BYPASS OFF)");
        else if (view.mayIncludeCab && cabAuto && view.fullRigChoice >= 0)
            rigLine = juce::String::fromUTF8(view.fullRigChoice == 1
                                                 ? "LOOKS LIKE A FULL RIG \xc2\xb7 VIRN CAB BYPASSED (YOUR CHOICE)"
                                                 : "LOOKS LIKE A FULL RIG \xc2\xb7 VIRN CAB KEPT (YOUR CHOICE)");
        if (rigLine.isNotEmpty())
            readable(g, rigLine, { x, y + h - 28, std::max(0, w - 90), 16 }, 11, Palette::textDim);
        // The same test decides in refreshCaptureControls() whether the bypass and keep buttons
        // are shown. If the two drift apart, the question appears without its buttons or the
        // buttons without the question.
        if (cabAuto && paramValue("cabOn") > 0.5f && int(paramValue("ampModel")) == captureAmp && view.mayIncludeCab
            && !view.includesCab && view.fullRigChoice < 0)
        {
            g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xd1)));
            g.fillRoundedRectangle(300, 192, 684, 44, 9);
            g.setColour(juce::Colour(0xbfffb04a));
            g.drawRoundedRectangle(301, 193, 682, 42, 9, 1.3f);
            // The text ends at 762 and the frame at 984, which leaves the right part of the frame
            // free.
            readable(g, juce::String::fromUTF8("Looks like a full-rig capture \xe2\x80\x94 bypass VIRN cab?"),
                     { 316, 192, 446, 44 }, 15, juce::Colour(0xfff2efe8), true);
        }
        if (info.inputLevelKnown)
            readable(g,
                     "CAPTURE INPUT " + juce::String(info.inputLevelDbu, 1)
                         + juce::String::fromUTF8(" dBu \xc2\xb7 YOUR CAL ") + juce::String(paramValue("inCal"), 1)
                         + " dBu",
                     { 290, 700, 620, 18 }, 11, Palette::textDim);
        return;
    }
    // With no capture loaded, the block shows either the loading text or the invitation to drop a
    // file.
    readable(g, captureLoading ? "LOADING CAPTURE" : "DROP A .NAM CAPTURE HERE", { x, y, w, std::max(0, h - 36) }, 22,
             juce::Colour(0xffcfcfd6));
    readable(g, juce::String::fromUTF8("A1 and A2 (Full / Lite) amp captures \xc2\xb7 or click LOAD CAPTURE"),
             { x, y + h - 32, w, 22 }, 13, Palette::textDim);
}

void AmpPage::paintArrows(juce::Graphics& g)
{
    for (auto* b : { previousButton, nextButton })
    {
        if (b == nullptr)
            continue;
        const auto bounds = b->getBounds().toFloat();
        const bool down = b->isDown();
        g.setColour(juce::Colours::black);
        drawNineSlice(g, getAssetImage(down ? "btn_down" : "btn_up"), bounds, 40, 12);
        // A pressed arrow moves down by one pixel. The height is fixed and not taken from the
        // button's bounds, so moving the buttons up or down means changing it here as well.
        const float cx = bounds.getX() + 23.0f, cy = down ? 287.0f : 286.0f;
        const float dir = b == previousButton ? -1.0f : 1.0f;
        juce::Path tri;
        // dir turns the tip to the left for the previous button and to the right for the next one.
        tri.addTriangle(cx + dir * 2.85f, cy, cx - dir * 2.85f, cy - 9.2f, cx - dir * 2.85f, cy + 9.2f);
        g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x8c)));
        g.fillPath(tri, juce::AffineTransform::translation(0, 1.2f));
        g.setColour(juce::Colour(b->isOver() || down ? 0xffe8e8ee : 0xdbe8e8ee));
        g.fillPath(tri);
    }
}

} // namespace virn::ui
