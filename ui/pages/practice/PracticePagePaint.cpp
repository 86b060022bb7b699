// What the practice page shows: the three panels with the looper's state, the metronome's
// tempo and beat, the song player's position and A-B loop, and the buttons' labels and enabled
// states; plus the signature that decides when all of it is redrawn. Reads state only.
#include "ui/pages/practice/PracticePage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"

#include <cmath>

namespace virn::ui
{
namespace
{

// Title, subtitle and description are placed relative to the area, in the page's wide-layout
// coordinates.
struct Panel
{
    juce::Rectangle<int> area;
    const char* title;
    const char* subtitle;
    const char* description;
};
// The order is fixed: tallLayoutSections() picks panels by index. The painters of the readouts
// repeat x (24, 442, 860) and, where needed, the width 396 as literals, so an area changed here
// must be changed there and in build() as well.
const Panel panels[3] = {
    { { 24, 40, 396, 650 },
      "ECLIPSE",
      "LOOPER",
      "Records everything you play through the rig (not the metronome or the song). Map REC to a footswitch: "
      "right-click it, MIDI Learn." },
    { { 442, 40, 396, 650 },
      "KEPLER",
      "METRONOME \xc2\xb7 DRUM GROOVES",
      "Click or synthesised drum grooves at the rig tempo (shared with Zada Zaz sync). In a DAW it follows the host "
      "tempo and bar position while it plays." },
    { { 860, 40, 396, 650 },
      "PARALLAX",
      "SLOW-DOWN PLAYER",
      "Slow a song down without changing its pitch, loop the hard part with A-B and play along. Drop any audio file "
      "on this page." },
};

// The colour serves both the state word and the progress bar; led is the image name handed to
// drawLed().
struct StateLook
{
    const char* word;
    juce::Colour colour;
    const char* led;
};
// The numbers follow LooperState in PracticePageLoops.cpp. State 0 and any unknown value fall to
// EMPTY.
StateLook lookOf(int state)
{
    switch (state)
    {
    case 1:
        return { "RECORDING", juce::Colour(0xffff4a3a), "led_on_red" };
    case 2:
        return { "PLAYING", juce::Colour(0xff6dff9a), "led_on" };
    case 3:
        return { "OVERDUB", Palette::amber, "led_on_amber" };
    case 4:
        return { "STOPPED", juce::Colour(0xffa7a8ac), "led_off" };
    default:
        return { "EMPTY", Palette::textDim, "led_off" };
    }
}

// Indexed by the value of mtGroove, so the order must match that parameter's choices. The clamp to
// 0..7 in paintMetronome() depends on there being eight entries.
const char* const grooveNames[8] = { "CLICK 4/4", "CLICK 3/4", "ROCK",  "HALF-TIME",
                                     "FUNK",      "SHUFFLE",   "METAL", "BALLAD 6/8" };
const juce::Colour labelGrey { 0xffd8d6d0 };

// Lets the frequent refreshes leave a button alone when its label already fits.
void setTextIfChanged(juce::Button* b, const juce::String& text)
{
    if (b->getButtonText() != text)
        b->setButtonText(text);
}
} // namespace

// The looper and the metronome side by side, the player below them, each with its shadow.
std::vector<std::vector<TallSection>> PracticePage::tallLayoutSections()
{
    // Adds 6 pixels on each side to take in the shadow: the first panel's 24, 40, 396 x 650
    // becomes 18, 34, 408 x 662. Its bottom edge is 696, exactly where the shadow, shifted down by
    // 6, ends.
    auto section = [](int panel) {
        const auto r = panels[panel].area.toFloat();
        return TallSection { std::max(0.0f, r.getX() - 6), std::max(0.0f, r.getY() - 6), r.getWidth() + 12,
                             r.getHeight() + 12, 0 };
    };
    return { { section(0), section(1) }, { section(2) } };
}

void PracticePage::paint(juce::Graphics& g)
{
    // When the tall layout has handled the painting, nothing of the wide one may be drawn over it.
    if (paintTallLayout(g))
        return;
    g.fillAll(juce::Colour(0xff0d0d0f));
    // Radial: centred at (640, 200) and reaching its darkest at a radius of 700.
    g.setGradientFill(
        juce::ColourGradient(juce::Colour(0xff1d1d21), 640, 200, juce::Colour(0xff09090a), 640, 900, true));
    g.fillAll();
    // Panels go first, because their opaque bodies would cover the readouts.
    for (int i = 0; i < 3; ++i)
        paintPanel(g, i);
    paintLooper(g);
    paintMetronome(g);
    paintPlayer(g);
}

void PracticePage::paintPanel(juce::Graphics& g, int index)
{
    const auto& p = panels[index];
    const auto r = p.area.toFloat();
    g.setColour(juce::Colour(0x80000000));
    g.fillRoundedRectangle(r.translated(0, 6), 10.0f);
    g.setColour(juce::Colour(0xff141416));
    g.fillRoundedRectangle(r, 8.0f);
    drawPlate(g, r, {}, 0.0f);
    const int x = p.area.getX(), y = p.area.getY(), w = p.area.getWidth(), h = p.area.getHeight();
    drawReadableText(g, p.title, { x + 22, y + 16, 200, 24 }, 18.0f, Palette::text, juce::Justification::centredLeft,
                     juce::Font::bold);
    // The subtitle may hold UTF-8 bytes, such as KEPLER's middle dot, so it is wrapped explicitly;
    // a plain char pointer is taken as ASCII.
    drawReadableText(g, juce::CharPointer_UTF8(p.subtitle), { x + 22, y + 40, 300, 16 }, 11.0f, Palette::textDim,
                     juce::Justification::centredLeft, juce::Font::bold);
    // The field behind the readouts spans y 106 to 278, so the state, time, tempo and progress
    // drawn later must stay within it.
    drawNineSlice(g, getAssetImage("well"), juce::Rectangle<float>(float(x + 20), float(y + 66), float(w - 40), 172.0f),
                  22, 7.0f);
    g.setColour(Palette::textDim);
    g.setFont(juce::Font(11.5f));
    drawFittedTextUniform(g, p.description, { x + 24, y + h - 112, w - 48, 80 }, juce::Justification::topLeft, 4);
}

void PracticePage::paintLooper(juce::Graphics& g)
{
    const int x = 24, w = 396;
    // One view serves the whole method, so the word, the time and the bar agree with each other.
    const auto v = model.practice().getLooperView();
    const auto look = lookOf(v.state);
    drawLed(g, look.led, { float(x + 46), 140.0f }, 14.4516f);
    drawReadableText(g, look.word, { x + 64, 124, 260, 32 }, 24.0f, look.colour, juce::Justification::centredLeft,
                     juce::Font::bold);
    // While recording, the length is still growing and both figures are the same. Afterwards an 8
    // s loop at fraction 0.25 reads "2.0 / 8.0 s".
    const float shown = v.state == 1 ? v.lengthSeconds : v.lengthSeconds * v.playFraction;
    const juce::String time = v.state == 0 ? juce::String("up to 60 s")
                                           : juce::String(shown, 1) + " / " + juce::String(v.lengthSeconds, 1) + " s";
    drawReadableText(g, time, { x + 40, 176, w - 80, 30 }, 20.0f, Palette::text, juce::Justification::centredLeft,
                     juce::Font::plain);
    g.setColour(juce::Colour(0xff050506));
    g.fillRoundedRectangle(float(x + 40), 232.0f, float(w - 80), 12.0f, 4.0f);
    if (v.state != 0)
    {
        // A recording has no final length to measure against, so its bar is full. Otherwise it
        // follows the fraction: 0.25 of 316 pixels is 79. The minimum of 4 keeps a sliver visible
        // at the start.
        const float f = v.state == 1 ? 1.0f : v.playFraction;
        g.setColour(look.colour.withAlpha(juce::uint8(0xd9)));
        g.fillRoundedRectangle(float(x + 40), 232.0f, std::max(4.0f, float(w - 80) * f), 12.0f, 4.0f);
    }
    // Readiness is tested first, so an overdub whose undo is already available shows UNDO READY,
    // not the request to wait.
    const char* hint = v.undoReady ? "UNDO READY" : v.state == 3 ? "UNDO: after one full pass" : "";
    drawReadableText(g, hint, { x + 40, 248, 260, 16 }, 10.5f, Palette::textDim, juce::Justification::centredLeft,
                     juce::Font::bold);
    drawReadableText(g, "LEVEL", { 182, 532, 80, 16 }, 11.0f, labelGrey, juce::Justification::centred,
                     juce::Font::bold);
}

void PracticePage::paintMetronome(juce::Graphics& g)
{
    const int x = 442;
    const bool on = paramOn("mtOn");
    // The clamp keeps the index inside grooveNames whatever the parameter holds.
    const int groove = juce::jlimit(0, 7, int(paramValue("mtGroove")));
    drawReadableText(g, juce::String(model.practice().getTempoBpm(), 1), { x + 40, 116, 220, 64 }, 54.0f,
                     on ? Palette::text : Palette::text.withAlpha(juce::uint8(0x99)), juce::Justification::centredLeft,
                     juce::Font::bold);
    drawReadableText(g, "BPM", { x + 248, 146, 60, 24 }, 14.0f, Palette::textDim, juce::Justification::centredLeft,
                     juce::Font::bold);
    drawReadableText(g, grooveNames[groove], { x + 40, 186, 300, 22 }, 14.0f, Palette::amber,
                     juce::Justification::centredLeft, juce::Font::bold);
    // Index 1, CLICK 3/4, gets three lamps; the other grooves get four, BALLAD 6/8 included.
    const int count = groove == 1 ? 3 : 4;
    const int beat = model.practice().getMetronomeBeat();
    for (int i = 0; i < count; ++i)
    {
        // Beats count from 0. A beat outside the lamps' range, or a metronome that is off, lights
        // none of them.
        const bool lit = on && beat == i;
        // The first lamp is amber to mark the downbeat, lit or not.
        const char* led = i == 0 ? (lit ? "led_on_amber" : "led_off_amber") : (lit ? "led_on" : "led_off");
        drawLed(g, led, { float(x + 54 + 46 * i), 238.0f }, 16.5161f);
    }
    drawReadableText(g, "VOLUME", { 600, 532, 80, 16 }, 11.0f, labelGrey, juce::Justification::centred,
                     juce::Font::bold);
}

void PracticePage::paintPlayer(juce::Graphics& g)
{
    const int x = 860, w = 396;
    const auto v = model.practice().getPlayerView();
    // Zero length stands for no song. The divisions by v.length below rely on this test.
    const bool loaded = v.length > 0.0f;
    const auto c = loaded ? Palette::text : Palette::textDim;
    drawReadableText(g, loaded ? songName : juce::String("NO SONG LOADED"), { x + 40, 122, w - 80, 26 }, 16.0f, c,
                     juce::Justification::centredLeft, juce::Font::bold);
    if (loaded)
        drawReadableText(g, formatMinSec(v.position) + " / " + formatMinSec(v.length), { x + 40, 158, 300, 26 }, 20.0f,
                         c, juce::Justification::centredLeft, juce::Font::plain);
    else
        drawReadableText(g, "LOAD SONG or drop a file here", { x + 40, 158, 300, 26 }, 12.0f, c,
                         juce::Justification::centredLeft, juce::Font::plain);
    drawReadableText(g, "SPEED " + juce::String(juce::roundToInt(paramValue("ppSpeed"))) + " %   PITCH KEPT",
                     { x + 40, 192, 300, 18 }, 12.0f, Palette::amber, juce::Justification::centredLeft,
                     juce::Font::bold);
    const float barX = float(x + 40), barW = float(w - 80);
    g.setColour(juce::Colour(0xff050506));
    g.fillRoundedRectangle(barX, 232.0f, barW, 12.0f, 4.0f);
    if (loaded)
    {
        // A negative loopA means no start point is set.
        if (v.loopA >= 0.0f)
        {
            // In a 120 s song, A at 30 s lands at 900 + 316 * 30 / 120 = 979.
            const float x1 = barX + barW * v.loopA / v.length;
            // With B at 60 s the band ends at 1058. Until B lies after A, a 2-pixel mark shows
            // where A is.
            const float x2 = v.loopA < v.loopB ? barX + barW * v.loopB / v.length : x1 + 2.0f;
            g.setColour(Palette::amber.withAlpha(juce::uint8(0x59)));
            g.fillRect(x1, 228.0f, std::max(2.0f, x2 - x1), 20.0f);
        }
        g.setColour(juce::Colour(0xd96dff9a));
        // Drawn over the A-B band, which still shows 4 pixels above and below the bar.
        g.fillRoundedRectangle(barX, 232.0f, std::max(4.0f, barW * v.position / v.length), 12.0f, 4.0f);
    }
    drawReadableText(g, "SPEED", { 948, 532, 80, 16 }, 11.0f, labelGrey, juce::Justification::centred,
                     juce::Font::bold);
    drawReadableText(g, "VOLUME", { 1088, 532, 80, 16 }, 11.0f, labelGrey, juce::Justification::centred,
                     juce::Font::bold);
}

uint64_t PracticePage::stateSignature()
{
    SignatureHash h;
    for (const char* id : { "lpLevel", "mtOn", "mtGroove", "mtSub", "mtVol", "ppSpeed", "ppVol" })
        h.addParam(paramValue(id));
    const auto l = model.practice().getLooperView();
    const auto p = model.practice().getPlayerView();
    for (int64_t v :
         { int64_t(l.lengthSeconds * 10.0f), int64_t(model.practice().getMetronomeBeat()), int64_t(l.state),
           int64_t(l.undoReady), int64_t(l.playFraction * 400.0f), int64_t(p.position * 10.0f), int64_t(p.playing),
           int64_t(double(p.loopB) * 1000.0 + 10.0 * double(p.loopA)), int64_t(model.practice().getTempoBpm() * 10.0) })
        h.add(v);
    return h.h;
}

void PracticePage::refreshFromState()
{
    // Labels and enabled states are derived afresh from the two views, so calling this at any
    // time, or repeatedly, gives the same result for the same state.
    const auto l = model.practice().getLooperView();
    const auto p = model.practice().getPlayerView();
    const int s = l.state;
    // Indexed by looper state; each text names what the next press does, so PLAYING and STOPPED
    // both offer OVERDUB. The clamp below guards the five entries.
    static const char* const recTexts[5] = { "REC", "CLOSE LOOP", "OVERDUB", "END DUB", "OVERDUB" };
    setTextIfChanged(recButton, recTexts[juce::jlimit(0, 4, s)]);
    // Lit while recording or overdubbing. This mirrors the looper's state and is not a press, so
    // no notification is sent.
    recButton->setToggleState(s == 1 || s == 3, juce::dontSendNotification);
    setTextIfChanged(loopPlayButton, s == 2 || s == 3 ? "STOP" : "PLAY");
    loopPlayButton->setEnabled(s != 0);
    undoButton->setEnabled(l.undoReady);
    loopClearButton->setEnabled(s != 0);
    // Saving and sending need a finished take, playing or stopped. writeLoopFile() checks the
    // state again, since it can change while the save dialog is open.
    saveLoopButton->setEnabled(s == 2 || s == 4);
    parallaxButton->setEnabled(s == 2 || s == 4);
    const bool loaded = p.length > 0.0f;
    setTextIfChanged(songPlayButton, p.playing ? "PAUSE" : "PLAY");
    songPlayButton->setEnabled(loaded);
    // Negative points are unset, which gives the three steps: no A, A without B, then both set and
    // ready to clear.
    setTextIfChanged(setLoopButton, p.loopA < 0.0f ? "SET LOOP A" : p.loopB < 0.0f ? "SET LOOP B" : "CLEAR A-B LOOP");
    setLoopButton->setEnabled(loaded);
    songClearButton->setEnabled(loaded);
}

} // namespace virn::ui
