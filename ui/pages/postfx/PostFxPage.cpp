// Building the POST FX page: every control over the rack art, the plain column and the right
// column, in the order the page is layered.
#include "ui/pages/postfx/PostFxPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "rig/ModulePresets.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/Palette.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/ThreeWayToggle.h"

#include <cmath>

namespace virn::ui
{
namespace
{

constexpr float knobT = 21.648f;       // ZADA ZAZ and DARUV EDO knobs
constexpr float freezeHoldMs = 400.0f; // a longer press freezes only while held

const char* const freezeTip =
    "FREEZE: holds the reverb that's ringing right now, forever, so you can keep playing over it (your new notes "
    "stay dry and clear). Click = latch (click again and it fades out with DECAY). Press and hold = momentary "
    "(frozen only while held). Right-click: MIDI learn.";
const char* const delayHelp = "ZADA ZAZ (delay): repeats what you play, like an echo. Set the gap between repeats, how "
                              "many repeats you hear and how loud they are.";
const char* const reverbHelp = "DARUV EDO (reverb): puts your guitar in a room, hall or plate so it sounds like a real "
                               "space. DECAY sets how long it rings; the mix sets how much of the room you hear.";
const char* const voiceLabHelp = "VOICELAB (harmonizer): adds up to four harmony notes that follow what you play, in "
                                 "the key and scale you pick.";

// The C++ remainder keeps the sign of i, so n is added before a second remainder: for n = 12, -1
// gives 11 and 12 gives 0. n must not be zero.
int wrapIndex(int i, int n) { return ((i % n) + n) % n; }
} // namespace

// Takes two opposite corners in rack art coordinates and maps each through rackPoint, so the
// result follows the place and scale of the art on the page.
juce::Rectangle<float> PostPage::rackRect(float x1, float y1, float x2, float y2) const
{
    return juce::Rectangle<float>::leftTopRightBottom(rackPoint(x1, y1).x, rackPoint(x1, y1).y, rackPoint(x2, y2).x,
                                                      rackPoint(x2, y2).y);
}

// The centre is mapped through rackPoint, but the size is only multiplied by rackScale, since a
// width or height has no offset to add.
juce::Rectangle<float> PostPage::rackCentred(float cx, float cy, float w, float h) const
{
    return juce::Rectangle<float>(w * rackScale, h * rackScale).withCentre(rackPoint(cx, cy));
}

namespace
{
// Position and size are rounded separately, so the size doesn't change with the position. The
// right edge can therefore differ from its own rounding: x 10.4 with width 20.4 gives 10 and 20,
// an edge at 30 where 30.8 would round to 31.
juce::Rectangle<int> wholePixels(juce::Rectangle<float> r)
{
    return { juce::roundToInt(r.getX()), juce::roundToInt(r.getY()), juce::roundToInt(r.getWidth()),
             juce::roundToInt(r.getHeight()) };
}
} // namespace

// The order of the build calls matters. buildSideColumns places loadIrButton, which
// buildReverbControls creates, and buildClickAreas comes after the knobs so that its harmony pad
// cover lies above them. refreshFromState comes last, when the controls it may touch exist.
PostPage::PostPage(EditorModel& p, EditorServices& s) : PageBase(p, s)
{
    setName("POST FX");
    rackImage = loadEmbeddedImage("post_rack_noknobs_jpg");
    buildDelayControls();
    buildReverbControls();
    binaryImage = loadEmbeddedImage("rack_binary_jpg");
    buildBinaryControls();
    buildVoiceLabControls();
    buildPressButtons();
    buildSideColumns();
    buildClickAreas();
    refreshFromState();
}

PostPage::~PostPage()
{
    // A release the page never saw (the window closed mid-drag) must not leave the host's
    // gestures open.
    endVoiceDrag();
}

// lift raises the knob's centre by that fraction of its radius: 0.2 with a radius of 21.648 moves
// it up about 4.3 pixels from the point given. ringPad goes into the style as a separate edit once
// the knob has been made.
juce::Slider* PostPage::addArcKnob(const juce::String& pid, juce::Point<float> centre, float radius,
                                   juce::Colour accent, bool bipolar, float lift, float ringPad)
{
    auto* knob = addKnob(pid, { centre.x, centre.y - lift * radius }, radius, KnobShape::arc, accent, bipolar);
    editKnobStyle(*knob, [ringPad](KnobStyle& style) { style.ringPad = double(ringPad); });
    return knob;
}

void PostPage::buildDelayControls()
{
    // Fixes the look shared by the delay knobs, so each call below gives just a parameter, a place
    // in the art and a radius. The radius is used as given, without rackScale, unlike the Binary
    // and VoiceLab knobs.
    auto groupT = [this](const char* pid, float x, float y, float radius) {
        auto* k = addArcKnob(pid, rackPoint(x, y), radius, Palette::amber, false, 0.2f, 1.0f);
        editKnobStyle(*k, [](KnobStyle& style) { style.glowScale = 0.3; });
        return k;
    };
    timeKnob = groupT("tlTime", 315, 180, knobT);
    groupT("tlFb", 447, 180, knobT);
    groupT("tlMix", 575, 180, knobT);
    groupT("tlMod", 705, 180, knobT);
    groupT("tlHiCut", 831.5f, 180, knobT);
    groupT("tlLoCut", 957, 180, knobT);
    // The note knob sits exactly on the time knob. It starts hidden, because two visible knobs in
    // one spot would overlap and the upper one would take the mouse from the other.
    noteKnob = groupT("tlNote", 315, 180, knobT);
    // The text holds a middle dot as two UTF-8 bytes, so it must be wrapped in CharPointer_UTF8; a
    // juce::String built from a plain char pointer expects ASCII.
    noteKnob->setTooltip(juce::CharPointer_UTF8("TIME (SYNC on): musical note length (1/16, 1/8T, 1/8, 1/8D, 1/4T, "
                                                "1/4, 1/4D...). LCD shows ms \xc2\xb7 note"));
    noteKnob->setVisible(false);

    // Only the pivot follows the art. The 28 by 44 box around it is in page pixels and keeps its
    // size at any rackScale.
    const auto pp = rackPoint(1058, 196);
    addBatToggle("tlPingPong", wholePixels({ pp.x - 14, pp.y - 22, 28, 44 }), pp, 0.7f, true,
                 "PING-PONG on / off (up = on): true stereo ping-pong. The first repeat on the left, then right, then "
                 "left... Off = the regular stereo delay");
    widthKnob = groupT("tlWidth", 1138, 196, 13.4218f);
    widthKnob->setTooltip("WIDTH (ping-pong): how far each repeat is panned. 100 % = hard left / right, 0 % = centred");
}

void PostPage::buildReverbControls()
{
    auto groupT = [this](const char* pid, float x, float y, float radius) {
        auto* k = addArcKnob(pid, rackPoint(x, y), radius, Palette::amber, false, 0.2f, 1.0f);
        editKnobStyle(*k, [](KnobStyle& style) { style.glowScale = 0.3; });
        return k;
    };
    groupT("slDecay", 441.5f, 509.5f, knobT);
    groupT("slSize", 564, 509.5f, knobT);
    groupT("slPre", 690, 509.5f, knobT);
    groupT("slMix", 812, 509.5f, knobT);
    groupT("slDamp", 932.6f, 509.5f, knobT);
    groupT("slMod", 1054.4f, 509.5f, knobT);
    shimmerKnob = groupT("slShimmer", 700, 424, 15.1536f);
    shimmerKnob->setTooltip("SHIMMER: amount and length of the octave-up voice that regenerates in the reverb tail");

    // xs is the right edge of the shimmer knob, its centre plus its radius. The label, the on
    // switch and the style switch are all placed from it, at 12, 98 and 150 pixels to the right,
    // so moving the knob means changing its centre here as well as in the groupT call.
    const float xs = rackPoint(700, 424).x + 15.1536f, ys = rackPoint(700, 424).y;
    addLabel({ int(xs + 12), int(ys) - 9, 74, 18 }, "SHIMMER", 11.0f, 0.12f, Palette::text,
             juce::Justification::centredLeft);
    const juce::Point<float> shimPivot(xs + 98, ys);
    auto* shimOn = addBatToggle(
        "slShimOn", wholePixels({ shimPivot.x - 14, shimPivot.y - 22, 28, 44 }), shimPivot, 0.7f, true,
        "SHIMMER on / off (up = on, light = on): octave-up feedback voice in the Daruv Edo tail, on any reverb type");
    shimOn->fitBoundsToGlow();

    shimStyleSwitch = own<ThreeWayChoiceToggle>();
    // centre is in page coordinates, and the bounds are laid around it by half their size: 16 to
    // each side and 26 up and down. Change the centre and the bounds together, or the switch and
    // its mouse area drift apart.
    shimStyleSwitch->centre = { xs + 98 + 52, ys };
    shimStyleSwitch->scale = 0.7f;
    shimStyleSwitch->setBounds(juce::roundToInt(shimStyleSwitch->centre.x - 16),
                               juce::roundToInt(shimStyleSwitch->centre.y - 26), 32, 52);
    shimStyleSwitch->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    shimStyleSwitch->setTooltip(
        "SHIMMER STYLE (up = AIR, middle = CLASSIC FB, down = VIOLIN). AIR: octaves climb inside a wide plate "
        "reverb, softer and wider each pass. CLASSIC FB: the octave rises inside the reverb's own feedback loop. "
        "VIOLIN: the octave-up string section that swells in the tail.");
    shimStyleSwitch->onPick = [this](int position) { changeShimmerStyle(position); };
    addAndMakeVisible(shimStyleSwitch);
    const char* styles[3] = { "AIR", "CLASSIC FB", "VIOLIN" };
    // The labels are rows of 14 pixels starting 22 above the switch's centre, at -22, -8 and +6,
    // so the middle one lies about level with it. Their order follows the switch positions from
    // top to bottom.
    for (int k = 0; k < 3; ++k)
        styleLabels[size_t(k)] = addLabel({ int(shimStyleSwitch->centre.x + 18), int(ys) - 22 + 14 * k, 76, 14 },
                                          styles[k], 9.0f, 0.1f, Palette::text, juce::Justification::centredLeft);

    // The button is made with empty bounds and can't be seen or clicked until buildSideColumns
    // gives it a place in the left column.
    loadIrButton = addTextButton("LOAD IR", {}, {}, [this] { showLoadIrMenu(); });
    loadIrButton->setTooltip(
        "LOAD IR: use a real space (a reverb impulse response, .wav / .aiff / .flac, up to 20 s) in Daruv Edo's IR "
        "mode. Zero latency. MIX and DAMP still work; the low end is kept clean. Saved with rigs and exported in "
        ".virnrig");
}

void PostPage::buildBinaryControls()
{
    const auto dbOnPivot = stripPoint(215, 77);
    addBatToggle("dbOn", wholePixels({ dbOnPivot.x - 14, dbOnPivot.y - 20, 28, 40 }), dbOnPivot, 0.62f, true,
                 "BINARY (doubler / widener): makes one guitar sound like two takes panned left and right. On / off: "
                 "up = on");
    // The radius scales with the art here, and the lambda below takes it by reference, which works
    // because the lambda is used only within this function.
    const float r = 26.0f * rackScale;
    auto groupB = [&](const char* pid, float x, const char* tip) {
        auto* k = addArcKnob(pid, stripPoint(x, 66), r, Palette::amber, false, 0.0f, 1.0f);
        k->setTooltip(tip);
        return k;
    };
    doubleKnob = groupB("dbAmt", 560,
                        "DOUBLE (CLASSIC): level of the two extra 'takes' panned hard left and right (level-held: it "
                        "gets wider, not louder)");
    spreadKnob = groupB("dbSpread", 720,
                        "SPREAD (CLASSIC): how late the doubles are (6-30 ms). Short = tight double, long = big and "
                        "loose");
    driftKnob = groupB("dbDrift", 880,
                       "DRIFT: the natural timing / pitch wander of a real double take (0 = robotic, right = loose "
                       "player)");
    groupB("dbWidth", 1040, "WIDTH: stereo width (0 = mono, 100 % = as is, 200 % = extra wide). The lows stay centred");
    // dbCenter lies on the spot of dbAmt, and dbSpr2 on that of dbSpread. The pointers to all four
    // are kept, because only one knob of each pair can be usable at a time; the dbWidth knob has
    // its place to itself and its pointer is dropped.
    centerKnob = groupB("dbCenter", 560,
                        "CENTER: how much of the original stays in the middle (0 = left and right are two separate "
                        "takes: the widest, starkest double)");
    spread2Knob = groupB("dbSpr2", 720,
                         "SPREAD: how late the right-hand take is (0.5-30 ms). Short = tight and wide, long = big and "
                         "loose");
    const auto widePivot = stripPoint(468, 77);
    wideToggle =
        addBatToggle("dbWide", wholePixels({ widePivot.x - 14, widePivot.y - 20, 28, 40 }), widePivot, 0.62f, true,
                     "WIDE (up = on, light = on): the tight wide double: the right side is the left 1 ms "
                     "later, no drift, no tone change. SPREAD and DRIFT rest");
    wideToggle->fitBoundsToGlow();
}

void PostPage::buildVoiceLabControls()
{
    // These are the left starts of the four voice columns in art coordinates, 226 apart. Each
    // control adds its own offset: for the second voice the button is centred at 506, the step
    // knob at 575 and the level knob at 655.
    const float xs[4] = { 268, 494, 720, 946 };
    const float r = 26.6f * rackScale;
    for (int i = 0; i < 4; ++i)
    {
        // Parameter IDs count voices from 0 while the button text and tooltip count from 1. Step
        // is drawn as bipolar because it goes both ways from its middle; Level fills from one end.
        addArcKnob(voiceParamId(i, "Step"), rackPoint(xs[i] + 81, 852), r, Palette::amber, true, 0.4f, 6.0f);
        addArcKnob(voiceParamId(i, "Level"), rackPoint(xs[i] + 161, 852), r, Palette::amber, false, 0.4f, 6.0f);
        addPressToggle(voiceParamId(i, "On"), wholePixels(rackCentred(xs[i] + 12, 867, 54, 41)),
                       "Voice " + juce::String(i + 1) + " on/off", 3.0f)
            ->setButtonText("V" + juce::String(i + 1));
    }
    addArcKnob("vlMix", rackPoint(185, 888), 28.0f * rackScale, Palette::amber, false, 0.4f, 6.0f);
    addPressToggle("vlOn", wholePixels(rackRect(155, 744, 214, 799)),
                   juce::String(voiceLabHelp) + " BYPASS: on / bypass", 4.0f)
        ->setButtonText("ON");
}

void PostPage::buildPressButtons()
{
    // A step back is written as a step forward by n - 1, so the remainder never sees a negative
    // number: with 12 keys, 0 plus 11 gives 11, and 11 plus 1 gives 0. Both the add and n in a
    // call must match the number of choices the parameter has.
    auto step = [this](const char* pid, int add, int n) {
        return [this, pid, add, n] { setParam(pid, float((int(paramValue(pid)) + add) % n)); };
    };
    // The returned function keeps pid as a bare pointer and runs long after this call, so pid must
    // be a string literal or something else that lives as long as the button.
    auto flip = [this](const char* pid) { return [this, pid] { setParam(pid, paramOn(pid) ? 0.0f : 1.0f); }; };
    // The lamp reads the parameter whenever it is asked, so it also follows changes made by the
    // host, a preset or the plain column.
    auto litBy = [this](const char* pid) { return [this, pid] { return paramOn(pid); }; };
    auto button = [this](float cx, float cy, float w, float h, std::function<void()> click, std::function<bool()> lit,
                         const juce::String& tip, float corner) {
        return addPressButton(wholePixels(rackCentred(cx, cy, w, h)), std::move(click), std::move(lit), tip, corner);
    };
    // The button texts name the caps the art prints; the page shows them only without the art.
    button(775, 772, 49, 37, step("vlKey", 11, 12), {}, {}, 3)->setButtonText("-");
    button(833, 772, 49, 37, step("vlKey", 1, 12), {}, {}, 3)->setButtonText("+");
    button(896.6f, 772, 49, 37, step("vlScale", 8, 9), {}, {}, 3)->setButtonText("-");
    button(957.4f, 772, 49, 37, step("vlScale", 1, 9), {}, {}, 3)->setButtonText("+");
    // Nine harmonies: adding 8 and taking the remainder steps one back, so 0 goes to 8.
    button(
        1027.8f, 772, 49, 37, [this] { applyHarmonyPreset((harmonyIndex + 8) % 9); }, {}, {}, 3)
        ->setButtonText("-");
    button(
        1094.2f, 772, 49, 37, [this] { applyHarmonyPreset((harmonyIndex + 1) % 9); }, {}, {}, 3)
        ->setButtonText("+");
    button(185.6f, 115.7f, 66, 58, flip("tlOn"), litBy("tlOn"),
           juce::String(delayHelp) + " BYPASS: on / bypass (pushed in = on)", 4)
        ->setButtonText("ON");
    button(
        1097, 118.9f, 60, 46, [this] { model.practice().tapTempo(); }, {}, "Tap tempo", 4)
        ->setButtonText("TAP");
    syncButton = addPressToggle("tlSync", wholePixels(rackCentred(1004, 118.9f, 58, 44)),
                                juce::CharPointer_UTF8("SYNC on / off (pushed in = on): lock delay time to host / tap "
                                                       "BPM. TIME knob then picks musical subdivisions; LCD shows ms "
                                                       "\xc2\xb7 note"),
                                4.0f);
    button(
        862.8f, 292.5f, 82, 56,
        [this] {
            // A negative index means no preset is current. Previous then starts from the table
            // size and lands on the last entry, while Next turns -1 into 0, the first. Past either
            // end, selectTimeLabPreset wraps around.
            selectTimeLabPreset((timeLabPresetIndex < 0 ? int(timeLabPresets().size()) : timeLabPresetIndex) - 1);
        },
        {}, "Previous Zada Zaz preset", 4)
        ->setButtonText("<");
    button(
        964.4f, 292.5f, 82, 56, [this] { selectTimeLabPreset(timeLabPresetIndex + 1); }, {}, "Next Zada Zaz preset", 4)
        ->setButtonText(">");
    button(184.2f, 446.8f, 66, 58, flip("slOn"), litBy("slOn"),
           juce::String(reverbHelp) + " BYPASS: on / bypass (pushed in = on)", 4)
        ->setButtonText("ON");
    // The click handler is left empty on purpose: press and release are both handled in
    // onFreezeStateChanged, and a click action as well would change the parameter a second time.
    freezeButton = button(296.4f, 527.4f, 84, 38, {}, litBy("slFreeze"), freezeTip, 4);
    freezeButton->setButtonText("FREEZE");
    freezeButton->getProperties().set("pid", "slFreeze");
    freezeButton->onStateChange = [this] { onFreezeStateChanged(); };
    button(
        296.4f, 571.3f, 84, 38,
        [this] {
            // Works as the Zada Zaz arrows do: with nothing current, Previous picks the last
            // entry, and the wrap is left to selectSpaceLabPreset.
            selectSpaceLabPreset((spaceLabPresetIndex < 0 ? int(spaceLabPresets().size()) : spaceLabPresetIndex) - 1);
        },
        {}, "Previous Daruv Edo preset", 4)
        ->setButtonText("<");
    button(
        296.4f, 615, 84, 38, [this] { selectSpaceLabPreset(spaceLabPresetIndex + 1); }, {}, "Next Daruv Edo preset", 4)
        ->setButtonText(">");
}

void PostPage::onFreezeStateChanged()
{
    const bool down = freezeButton->isDown();
    // JUCE reports hover changes through the same callback, so a call in which the button's down
    // state hasn't changed is dropped. Without this, moving the mouse over the button while it is
    // up would count as a release.
    if (down == freezePress.down)
        return;
    freezePress.down = down;
    if (juce::ModifierKeys::getCurrentModifiersRealtime().isRightButtonDown())
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (down)
    {
        // The press acts at once, so the reverb is caught without waiting for the release. If
        // freeze was off, it goes on and turnedOn is set: a release after 150 ms leaves it
        // latched, one after 650 ms turns it off again. If freeze was already on, the press turns
        // it off and clears turnedOn, so the release that follows does nothing.
        const bool wasOff = paramValue("slFreeze") < 0.5f;
        freezePress.turnedOn = wasOff;
        freezePress.pressMs = now;
        setParam("slFreeze", wasOff ? 1.0f : 0.0f);
    }
    else if (freezePress.turnedOn && now - freezePress.pressMs > double(freezeHoldMs))
        setParam("slFreeze", 0.0f);
}

void PostPage::buildSideColumns()
{
    // The left column fills the strip beside the rack, with a margin of 16 on each side: a
    // rackLeft of 200 gives controls 168 wide. The strip must be clearly wider than 32, or the
    // widths drop to zero and below.
    const int w = int(rackLeft) - 32;
    // These plain controls use the same parameter IDs as the controls on the rack art, so either
    // one sets the same value and both have to show it.
    addToggleButton("tlOn", "ZADA ZAZ", { 16, 34, w, 22 });
    addToggleButton("tlSync", "SYNC TO BPM", { 16, 62, w, 22 });
    addChoiceCombo("tlNote", { 16, 90, w, 26 }, nullptr);
    addTextButton("TAP", { 16, 124, w, 30 }, {}, [this] { model.practice().tapTempo(); });
    delayReadout = addLabel({ 16, 160, w, 20 }, {}, 12.0f, 0.0f, Palette::amber, juce::Justification::centred);
    addToggleButton("slOn", "DARUV EDO", { 16, 272, w, 22 });
    addChoiceCombo("slAlgo", { 16, 300, w, 26 }, nullptr);
    addToggleButton("slFreeze", "FREEZE", { 16, 334, w, 22 })->setTooltip(freezeTip);
    // Uses the button made in buildReverbControls, which must have run before; the pointer isn't
    // checked here.
    loadIrButton->setBounds(40, 362, int(rackLeft) - 80, 26);

    // The art is 1280 units wide, so this is its right edge in page pixels and the start of the
    // right column.
    const int xr = int(1280 * rackScale + rackLeft);
    // The pan knobs form a two by two grid, with the column from k % 2 and the row from k / 2: the
    // fourth, k = 3, lands at xr + 98 and y 606.
    for (int k = 0; k < 4; ++k)
        addPlainKnob(voiceParamId(k, "Pan"), { xr + 18 + 80 * (k % 2), 520 + 86 * (k / 2), 52, 52 }, true);
    // The width comes from rackLeft, the left strip, so the readout is centred in the right column
    // only while both strips are equally wide.
    tempoReadout =
        addLabel({ xr + 10, 40, int(rackLeft) - 20, 22 }, {}, 13.0f, 0.0f, Palette::text, juce::Justification::centred);
}

namespace
{
// Lies over the harmony pad and hands the presses there to the page: the squares of the voice
// knobs below the pad reach into its lower edge, where a voice an octave down sits, and a press
// on that voice would turn a knob instead.
struct HarmonyPadCover : juce::Component, juce::TooltipClient
{
    explicit HarmonyPadCover(PostPage& p) : page(p) {}
    // Each event is converted to the page's coordinates before it is handed on, so the page's own
    // handlers can compare the position with the pad as if the press had reached them directly.
    void mouseMove(const juce::MouseEvent& e) override { page.mouseMove(e.getEventRelativeTo(&page)); }
    void mouseDown(const juce::MouseEvent& e) override { page.mouseDown(e.getEventRelativeTo(&page)); }
    void mouseDrag(const juce::MouseEvent& e) override { page.mouseDrag(e.getEventRelativeTo(&page)); }
    void mouseUp(const juce::MouseEvent& e) override { page.mouseUp(e.getEventRelativeTo(&page)); }
    // JUCE asks the component under the mouse for its tooltip, and over the pad that is this
    // cover, so the page's text has to be passed on.
    juce::String getTooltip() override { return page.getTooltip(); }
    PostPage& page;
};
} // namespace

void PostPage::buildClickAreas()
{
    // The clicked area is handed to the menu function, which gives the menu a component to open
    // beside.
    addClickArea(
        wholePixels(rackCentred(718, 95, 436, 70)), [this](juce::Component& c) { openTimeLabMenu(c); },
        "Click for the Zada Zaz preset list");
    addClickArea(
        wholePixels(rackCentred(515.5f, 425.5f, 229, 86)), [this](juce::Component& c) { openSpaceLabMenu(c); },
        "Click for the Daruv Edo preset list");
    addClickArea(
        wholePixels(rackRect(999, 697, 1123, 747)), [this](juce::Component& c) { openHarmonyMenu(c); },
        "Click for the VoiceLab harmony list");
    // The key and scale readouts each open the list of their parameter's choices.
    auto choiceArea = [this](juce::Rectangle<float> area, const juce::StringArray& choices, const char* pid,
                             const char* tooltip) {
        addClickArea(
            wholePixels(area),
            [this, list = &choices, pid](juce::Component& c) {
                // The list is kept by address and read on a later click, so the choices passed in
                // must outlive the page. The current value is read at the time of the click, so
                // the tick shows the present choice, and the picked row number is itself the
                // parameter value.
                showChoiceList(c, *list, int(paramValue(pid)), [this, pid](int i) { setParam(pid, float(i)); });
            },
            tooltip);
    };
    choiceArea(rackRect(753, 697, 855, 747), voiceLabKeyChoices(), "vlKey", "Click to choose the key");
    choiceArea(rackRect(873, 697, 981, 747), voiceLabScaleChoices(), "vlScale", "Click to choose the scale");

    auto* padCover = own<HarmonyPadCover>(*this);
    // The bounds are rounded outwards, so the cover leaves no uncovered sliver along a fractional
    // edge of the pad.
    padCover->setBounds(harmonyPadArea().getSmallestIntegerContainer());
    // Later children lie in front of earlier ones in JUCE, so the cover has to be added after the
    // voice knobs it shields the pad from.
    addAndMakeVisible(padCover);
}

void PostPage::showChoiceList(juce::Component& target, const juce::StringArray& items, int currentIndex,
                              std::function<void(int)> onPick)
{
    juce::PopupMenu menu;
    // Item IDs start at 1, because a popup menu returns 0 when it is closed without a choice; the
    // callback takes the 1 off again, so the first row picks index 0.
    for (int i = 0; i < items.size(); ++i)
        menu.addItem(i + 1, items[i], true, i == currentIndex);
    // With showMenus false the function stops before anything opens, and onPick isn't called.
    if (!showMenus)
        return;
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(&target).withMaximumNumColumns(1).withStandardItemHeight(22),
        [pick = std::move(onPick)](int id) {
            if (id >= 1)
                pick(id - 1);
        });
}

void PostPage::selectTimeLabPreset(int index)
{
    const auto table = timeLabPresets();
    // Takes an index one step past either end, as the arrow buttons send it, and wraps it: -1
    // becomes the last preset. The table must not be empty, since its size is the divisor.
    const int i = wrapIndex(index, int(table.size()));
    timeLabPresetIndex = i;
    applyTimeLabPreset(applyPresetSetter(model.parameters), i);
    // The number shown counts from 1 and is padded to two digits, so index 0 reads "01" and index
    // 9 reads "10".
    services.showStatus("ZADA ZAZ " + juce::String(i + 1).paddedLeft('0', 2) + ": " + table[size_t(i)].name);
    repaint();
}

void PostPage::selectSpaceLabPreset(int index)
{
    const auto table = spaceLabPresets();
    // The wrapped index, not the one passed in, is stored, so the next arrow press starts from a
    // valid row of the table.
    const int i = wrapIndex(index, int(table.size()));
    spaceLabPresetIndex = i;
    applySpaceLabPreset(applyPresetSetter(model.parameters), i);
    services.showStatus("DARUV EDO " + juce::String(i + 1).paddedLeft('0', 2) + ": " + table[size_t(i)].name);
    repaint();
}

} // namespace virn::ui
