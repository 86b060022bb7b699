// The controls laid over the pedal photos, pedal by pedal, in the order the page builds them.
#include "ui/pages/prefx/PreFxPage.h"

#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/pages/prefx/BoardKnobs.h"
#include "ui/pages/prefx/PedalHelpTexts.h"
#include "ui/pages/prefx/SingKnobLnF.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/PressButton.h"
#include "ui/widgets/StompSwitch.h"
#include "ui/widgets/ThreeWayToggle.h"

namespace virn::ui
{

namespace
{
// Both radii are page units, already scaled. The full-size photo knobs below use this pair, while
// the smaller extra knobs (BLEND, TIGHT) bring their own radius and pass 0 in place of capRadius.
constexpr float knobRadius = 18.3456f, capRadius = 16.38f;
constexpr float faceScale = 0.6f; // the upper-row faces: 330 x 471 art units drawn 198 x 282.6

// The face x of an upper-row pedal and a face point on it.
float faceX(const PedalBoardGeometry& b, int code) { return b.upperFace(code).getX(); }
// Turns a point in face art units into page units. The 12 is the top of the upper row, so a change
// to it must be made in faceRect too. Example: (68, 330) lands at x = fx + 40.8, y = 12 + 198 =
// 210.
juce::Point<float> facePoint(float fx, float u, float v) { return { fx + faceScale * u, 12.0f + faceScale * v }; }
// The whole face at faceScale: 330 x 0.6 = 198 and 471 x 0.6 = 282.6. The sizes are written out,
// so changing faceScale alone would pull the footswitches away from the points facePoint gives.
juce::Rectangle<float> faceRect(float fx) { return { fx, 12.0f, 198.0f, 282.6f }; }
// The same idea as facePoint for a pedal drawn at any size: u and v are art units, stretched to
// fill the given rectangle. Used where the position comes from board.elementRect and not from the
// fixed upper row.
juce::Point<float> mapped(juce::Rectangle<float> r, float u, float v)
{
    // The rectangle's shape picks the art size: wider than tall means 660 x 346 units, otherwise
    // 330 x 471, and a square counts as tall. In a 198 x 282.6 rectangle u = 165 gives 165 x 198 /
    // 330 = 99, the middle.
    const bool wide = r.getWidth() > r.getHeight();
    return { r.getX() + u * r.getWidth() / (wide ? 660.0f : 330.0f),
             r.getY() + v * r.getHeight() / (wide ? 346.0f : 471.0f) };
}

// One row per upper pedal that fits the common pattern of three large knobs and a footswitch, so
// createUpperRow can build them in a single loop.
struct ThreeKnobPedal
{
    // The two numbers are not interchangeable: code asks the board where the pedal stands, row
    // picks its knob geometry from pedalFaceTable.
    int code, row;
    const char* knobs[3];
    const char* on;
};
// Codes 1 (NEUTRON) and 4 (CRESCENT) are left out because they borrow another pedal's face and are
// built by hand in createUpperRow. The array size is fixed at 5: a removed row without a new size
// would leave null parameter ids for the loop to use.
const ThreeKnobPedal threeKnobPedals[5] = {
    { 0, horizonFace, { "hzThresh", "hzRelease", "hzSquash" }, "hzOn" },
    { 2, pulsarFace, { "puDrive", "puTone", "puLevel" }, "puOn" },
    { 3, virivuFace, { "quSub", "quUp", "quDry" }, "quOn" },
    { 5, orbitFace, { "orRate", "orDepth", "orMix" }, "orOn" },
    { 6, cepheidFace, { "cpSpeed", "cpIntensity", "cpVolume" }, "cpOn" },
};
// One tip per HORIZON knob, in the order of its ids in threeKnobPedals. The last tip is two
// adjacent literals joined by the language, so a stray comma there would make a fourth entry and
// fail to compile.
const char* const horizonKnobTips[3] = {
    "THRESH: gate threshold. Raise it until hiss and hum stop between notes",
    "RELEASE: how fast the gate closes. Left = tight chugs, right = natural fades",
    "SUSTAIN: gentle levelling after the gate (fixed fast attack, auto make-up). Evens out notes and adds a little "
    "sustain. For real compression with ATTACK and BLEND, use NEUTRON",
};

// Tells the MIDI side about a click so linked controls can follow. It assigns onClick, so a
// handler set earlier on the same button is replaced. The model is held by reference and must
// outlive the button; the id is copied, so a temporary string is fine.
void reportClicks(EditorModel& model, juce::Button* b, const juce::String& pid)
{
    b->onClick = [&model, pid] { model.midi().applyDualLink(pid, LinkPhase::valueChanged, false); };
}
} // namespace

// Builds the seven pedals of the upper row: first the five regular ones from threeKnobPedals, then
// NEUTRON and CRESCENT, then the extra controls that PULSAR, CEPHEID and ORBIT carry beyond the
// common pattern. spriteKnobs is a page-wide flag that is raised before each batch of photo knobs
// and is down again when this returns.
void PreFxPage::createUpperRow()
{
    // Raised once here and kept up through the loop and the NEUTRON block, which lowers it after
    // its last knob.
    spriteKnobs = true;
    for (const auto& pedal : threeKnobPedals)
    {
        const auto& face = pedalFaceTable[pedal.row];
        const float fx = faceX(board, pedal.code);
        for (int j = 0; j < 3; ++j)
        {
            auto* knob = addBoardKnob(pedal.knobs[j], facePoint(fx, face.knobX[j], face.knobY), knobRadius);
            // The knob's x goes in twice in different units: facePoint has turned it into page
            // units for the position, while makeSpriteKnob gets the raw art coordinate. Keep both
            // fed from the same face.knobX value.
            makeSpriteKnob(*knob, face.knobX[j], 165.0f, 165.0f, capRadius);
            if (pedal.code == 0)
                knob->setTooltip(horizonKnobTips[j]);
        }
        // HORIZON carries its own text; the other four wrap their shared help text with
        // footswitchHelp. The explicit juce::String gives both branches of the conditional one
        // type.
        const auto tip = pedal.code == 0 ? juce::String("HORIZON (noise gate): cuts hiss and hum between notes, with "
                                                        "gentle SUSTAIN levelling to keep notes even. Footswitch: on / "
                                                        "bypass")
                                         : footswitchHelp(pedalHelpText(pedal.code));
        addStompSwitch(face, faceRect(fx), pedal.on, tip);
        if (pedal.code == 0)
        {
            // The bounds and the pivot are given separately and must agree: fx + 28.8 + 12 = fx +
            // 40.8 is 0.6 x 68, and 192 + 18 = 210 is 12 + 0.6 x 330, so the 24 x 36 box is
            // centred on the pivot. The other bat toggles on this row follow the same rule.
            auto* palm =
                addBatToggle("ptOn", { juce::roundToInt(fx + 28.8f), 192, 24, 36 }, facePoint(fx, 68, 330), 0.54f, true,
                             "PALM TIGHT (up = on, light = on): before the amp, pushes palm-muted notes down "
                             "faster as they choke, so chugs stay tight. Off on every factory rig; turn it on "
                             "for extra-tight chugs");
            palm->fitBoundsToGlow(0.0f);
            reportClicks(model, palm, "ptOn");
        }
    }

    // NEUTRON plays on the ORBIT face's geometry.
    {
        const auto& face = pedalFaceTable[orbitFace];
        const float fx = faceX(board, 1);
        const char* ids[3] = { "ncSqueeze", "ncAttack", "ncLevel" };
        const char* tips[3] = {
            "SQUEEZE: how hard it compresses (threshold down + ratio up together). Left = gentle levelling, right = "
            "country-chicken-picking squash",
            "ATTACK: left = fast (clamps the pick), right = slow (lets the pick click through, then holds the note)",
            "LEVEL: output volume, -12..+12 dB around unity (make-up is automatic)",
        };
        // The arrays ids and tips are read with the same index, left to right on the face.
        for (int j = 0; j < 3; ++j)
        {
            // Only the x positions come from ORBIT's table row. The height is a fixed 79.8 art
            // units, as on CRESCENT, so editing ORBIT's knobY does not move these knobs.
            auto* knob = addBoardKnob(ids[j], facePoint(fx, face.knobX[j], 79.8f), knobRadius);
            makeSpriteKnob(*knob, face.knobX[j], 165.0f, 165.0f, capRadius);
            knob->setTooltip(tips[j]);
        }
        addStompSwitch(face, faceRect(fx), "ncOn",
                       "NEUTRON: full dynamics compressor (SQUEEZE, ATTACK, LEVEL, parallel BLEND). Use it for pick "
                       "attack control, country squash or studio levelling. For gating plus light sustain, HORIZON is "
                       "enough");
        // A fourth, smaller knob at the lower left, 12.144 against the 18.3456 of the main three.
        // It must be made before spriteKnobs is lowered just below.
        auto* blend = addBoardKnob("ncBlend", facePoint(fx, 68, 334), 12.144f);
        makeSpriteKnob(*blend, 68.0f, 165.0f, 165.0f, 0.0f);
        blend->setTooltip("BLEND: parallel compression. Left = dry only, right = fully compressed. Halfway keeps your "
                          "pick attack with a sustained body");
        spriteKnobs = false;
    }

    // CRESCENT: one knob on a narrower body centred in the same face.
    const float crescentX = faceX(board, 4);
    {
        spriteKnobs = true;
        // The knob sits at 168, not at the face's exact middle of 165, which is 1.8 page units to
        // the right. The same 168 has to go to makeSpriteKnob on the next line.
        auto* speed = addBoardKnob("ecSpeed", facePoint(crescentX, 168, 79.8f), knobRadius);
        makeSpriteKnob(*speed, 168.0f, 165.0f, 165.0f, capRadius);
        speed->setTooltip("SPEED: sweep rate, 0.1 Hz (slow swoosh) to 10 Hz (fast warble)");
        addStompSwitch(pedalFaceTable[orbitFace], faceRect(crescentX), "ecOn",
                       "CRESCENT (phaser): a four-stage phaser, a slow swirl or a fast sweep through your tone. "
                       "Footswitch: on / bypass");
        // Box centre and pivot again match: 76.2 + 12 = 88.2 = 0.6 x 147 across, and 155 + 18 =
        // 173 against 12 + 0.6 x 268 = 172.8 down, the whole-pixel box being 0.2 off.
        auto* block = addBatToggle("ecBlock", { juce::roundToInt(crescentX + 76.2f), 155, 24, 36 },
                                   facePoint(crescentX, 147, 268), 0.54f, true,
                                   "CRESCENT voicing: up = BLOCK (feedback: deeper, sharper sweep), down = SCRIPT (no "
                                   "feedback: warmer, subtler)");
        reportClicks(model, block, "ecBlock");
        // A twin of BLOCK at the same height, its pivot 67 art units further right, which is 40.2
        // on the page (116.4 - 76.2).
        auto* scoop =
            addBatToggle("ecScoop", { juce::roundToInt(crescentX + 116.4f), 155, 24, 36 },
                         facePoint(crescentX, 214, 268), 0.54f, true,
                         "LOW SCOOP: up = on: the sweep reaches lower, a deeper low throb and a gentle dip in "
                         "the mids. Down = the standard CRESCENT");
        reportClicks(model, scoop, "ecScoop");
    }

    {
        // Back to PULSAR, whose three main knobs and footswitch the loop has already made. TIGHT
        // stands at the same face point as NEUTRON's BLEND, (68, 334), and is slightly larger.
        spriteKnobs = true;
        const float fx = faceX(board, 2);
        auto* tight = addBoardKnob("puTight", facePoint(fx, 68, 334), 12.672f);
        makeSpriteKnob(*tight, 68.0f, 165.0f, 165.0f, 0.0f);
        tight->setTooltip("TIGHT: cuts the lows before the amp (80-250 Hz) for tight palm mutes without losing gain");
        spriteKnobs = false;
    }

    {
        const float fx = faceX(board, 6);
        // This lever is larger than the others on the row, 32 x 48 at scale 0.96, so its half
        // sizes are 16 and 24: 82.4 + 16 = 98.4 = 0.6 x 164. DEEP beside it goes back to 24 x 36
        // and 0.54 but shares the pivot height of 291.
        auto* chorus = addBatToggle("cpChorus", { juce::roundToInt(fx + 82.4f), 163, 32, 48 }, facePoint(fx, 164, 291),
                                    0.96f, true, "CEPHEID mode: up = CHORUS (dry + wet), down = VIBRATO (wet only)");
        reportClicks(model, chorus, "cpChorus");
        auto* deep =
            addBatToggle("cpDeep", { juce::roundToInt(fx + 116.4f), 169, 24, 36 }, facePoint(fx, 214, 291), 0.54f, true,
                         "DEEP: up = on: a deeper, slower low throb with a springy pulse, like the original "
                         "vintage vibe. Down = the standard CEPHEID");
        reportClicks(model, deep, "cpDeep");
    }

    // getParameter returns null for an unknown id, and ThreeWayToggle takes a reference. If the
    // parameter is absent the toggle is simply not made and the rest of the row is unaffected.
    if (auto* voice = model.parameters.getParameter("orVoice"))
    {
        const float fx = faceX(board, 5);
        auto* toggle = new ThreeWayToggle(*voice, facePoint(fx, 165, 299));
        // This toggle is built by hand, so its parameter id is attached here under "pid", just as
        // createLowerRow does for the HOLD / TAP pad.
        toggle->getProperties().set("pid", "orVoice");
        toggle->setBounds(juce::roundToInt(fx + 87.0f), 171, 24, 40);
        toggle->setTooltip(
            "ORBIT VOICE: up = MODERN (three-voice ensemble), centre = CLASSIC (single bucket-brigade "
            "chorus, gentle and warm), down = DIMENSION (two anti-phase delays, wide and almost no pitch "
            "wobble; best in stereo / FX LOOP)");
        // The same report that reportClicks makes, hung on onChange because a three-position
        // control changes value and does not just click.
        toggle->onChange = [this] { model.midi().applyDualLink("orVoice", LinkPhase::valueChanged, false); };
        addOnTop(toggle);
    }

    // A press button is not tied to a parameter directly: one callback flips the value and the
    // other reads it back for the lit state, so both must name the same id. crescentX is declared
    // outside the CRESCENT block so it can still be used here.
    addPressButton(
        { juce::roundToInt(crescentX + 126.0f), 185, 14, 14 }, [this] { flipSwitch("ecStereo"); },
        [this] { return switchOn("ecStereo"); },
        "STEREO: in the FX LOOP the right channel sweeps a quarter-cycle behind the left (wide, still "
        "mono-safe). No effect in PRE",
        7.2f);
}

// Builds the controls of the four capture slots plus the button that adds a capture. Everything
// belonging to slot i is gathered in slotControls[i], and its rectangle and control bounds are
// recorded as the base layout. The lists are appended to and not cleared, so this is meant to run
// once per page.
void PreFxPage::createCaptureSlots()
{
    const auto& face = pedalFaceTable[captureFace];
    for (int i = 0; i < 4; ++i)
    {
        const auto R = board.elementRect(i);
        slotBaseRect[size_t(i)] = R;
        spriteKnobs = true;
        auto& controls = slotControls[size_t(i)];
        // The two knob x positions in art units also decide which parameter is bound: 95.5 is
        // below 100 and gives "In", 231.5 gives "Level". Moving a knob across 100 would bind the
        // wrong one.
        for (float knobX : { 95.5f, 231.5f })
        {
            auto* knob =
                addBoardKnob(pcapParamId(i, knobX < 100.0f ? "In" : "Level"), mapped(R, knobX, 189.0f), knobRadius);
            makeSpriteKnob(*knob, knobX, 165.0f, 165.0f, capRadius);
            controls.push_back(knob);
        }
        // Help texts for the slots follow those of the seven upper pedals, codes 0 to 6, so slot 0
        // uses 7 and slot 3 uses 10.
        controls.push_back(addStompSwitch(face, R, pcapParamId(i, "On"), footswitchHelp(pedalHelpText(7 + i))));
        // fromUTF8 is needed because juce::String expects plain ASCII from an ordinary literal.
        // The box ends 4 units inside the slot's right edge (30 - 26), and i is captured by value
        // because the callback runs long after the loop has ended.
        auto* remove = addTextButton(
            juce::String::fromUTF8("\xc3\x97"),
            { juce::roundToInt(R.getX() + R.getWidth() - 30.0f), juce::roundToInt(R.getY() + 4.0f), 26, 22 },
            "Remove this capture pedal", [this, i] { removeCapture(i); });
        removeCaptureButtons[size_t(i)] = remove;
        controls.push_back(remove);

        // Two opposite corners of the capture display, inset by 2 units on each side. In a 198 x
        // 282.6 slot they map to (28.5, 30) and (171, 83.4), which leaves an area 138.5 wide and
        // 49.4 high starting at (30.5, 32).
        const auto a = mapped(R, 47.5f, 50.0f), b = mapped(R, 285.0f, 139.0f);
        const juce::Rectangle<float> W(std::min(a.x, b.x) + 2.0f, std::min(a.y, b.y) + 2.0f,
                                       std::max(std::abs(b.x - a.x) - 4.0f, 0.0f), std::abs(b.y - a.y) - 4.0f);
        const float cx = W.getX() + W.getWidth() / 2.0f;
        // Click areas in the order previous, next, pick, FULL, LITE. Two 18-wide strips run down
        // the sides, the 28-high bar between them is 36 narrower than the display, and the two 30
        // x 15 boxes start 3 units under that bar with a gap of 2 around the centre line.
        const juce::Rectangle<float> areas[5] = {
            { W.getX(), W.getY(), 18.0f, W.getHeight() },
            { W.getX() + W.getWidth() - 18.0f, W.getY(), 18.0f, W.getHeight() },
            { W.getX() + 18.0f, W.getY(), std::max(W.getWidth() - 36.0f, 0.0f), 28.0f },
            { cx - 31.0f, W.getY() + 31.0f, 30.0f, 15.0f },
            { cx + 1.0f, W.getY() + 31.0f, 30.0f, 15.0f },
        };
        // Same order as the areas above. The shared index is also what slotButtonClicked receives,
        // so reordering one list means changing the other and that handler.
        const char* tips[5] = {
            "PREVIOUS capture in this folder",
            "NEXT capture in this folder",
            "Pick any capture in this folder, or load one from a file",
            "FULL: this capture's full-size network (best detail, more CPU)",
            "LITE: this capture's lighter network (less CPU, nearly the same sound)",
        };
        for (int k = 0; k < 5; ++k)
        {
            const auto& area = areas[k];
            // Both i and k are captured by value, so each button keeps its own slot and action
            // number after the loops end.
            auto* hot = addInvisibleButton(
                { juce::roundToInt(area.getX()), juce::roundToInt(area.getY()), juce::roundToInt(area.getWidth()),
                  juce::roundToInt(area.getHeight()) },
                [this, i, k] { slotButtonClicked(i, k); }, tips[k]);
            // The button is stored twice: here for lookup by slot and action, and in controls so
            // that it is treated as part of the slot.
            slotButtons[size_t(i)][size_t(k)] = hot;
            controls.push_back(hot);
        }
    }
    // Runs after all slots are complete, so slotBaseBounds[i][n] describes slotControls[i][n].
    // That pairing is by position only: a control added to a slot later would have no base bounds.
    for (size_t i = 0; i < 4; ++i)
        for (auto* c : slotControls[i])
            slotBaseBounds[i].push_back(c->getBounds());

    // Created with empty bounds, so it can't be clicked until layout code gives it a place.
    addCaptureButton = addInvisibleButton(
        {}, [this] { addCaptureClicked(); }, "Add a neural pedal capture (.nam)");

    const auto loopTip = "FX LOOP. PRE: VIRIVU, CRESCENT, ORBIT and CEPHEID sit in front of the amp (classic guitar "
                         "order). In BASS MODE VIRIVU always tracks the clean DI before the amp (cleanest octave), in "
                         "both positions. LOOP: they run after the amp and cab, on the whole signal (in BASS MODE "
                         "including the clean lows and DI), like an amp's effects loop, in the board's left-to-right "
                         "order. Saved per rig; bass rigs ship in LOOP. Drives (PULSAR, NEUTRON, HORIZON, capture "
                         "pedals) always stay in front. Drag the dots above a pedal to change the order";
    // The switch is one picture with two click areas, the left half for PRE and the right for
    // LOOP, so a click chooses a position and does not toggle. Trimming by half, instead of using
    // half as a width, leaves no dead column: a width of 101 splits into 50 and 51.
    const auto area = fxLoopSwitchArea.toNearestInt();
    const int half = std::max(area.getWidth() / 2, 0);
    addBoardClickArea(
        area.withWidth(half), [this](juce::Component&) { setFxLoop(false); }, loopTip);
    addBoardClickArea(
        area.withTrimmedLeft(half), [this](juce::Component&) { setFxLoop(true); }, loopTip);
}

// Builds MAGNETAR, the four pedals from MIRA to REDSHIFT and the SINGULARITY fuzz, then the
// clickable names and the HOLD / TAP pad on top. Positions come from the board's rectangles
// through mapped, except for SINGULARITY, which has its own singularityPlace. The last button
// belongs to NEUTRON in the upper row.
void PreFxPage::createLowerRow()
{
    {
        const auto R = board.elementRect(PedalBoardGeometry::magnetarId);
        const auto& face = pedalFaceTable[magnetarFace];
        spriteKnobs = true;
        const char* ids[6] = { "mgRate", "mgDepth", "mgManual", "mgRegen", "mgMix", "mgWidth" };
        for (int j = 0; j < 6; ++j)
        {
            // Uses addKnob and not addBoardKnob so that the colour can be chosen, which is why the
            // size, style and rotary range have to be set by hand below.
            auto* knob = addKnob(ids[j], mapped(R, face.knobX[j], 55.7f), knobRadius, KnobShape::arc,
                                 juce::Colour(0xff7fa8ff), false);
            // The same sizing as every board knob, in MAGNETAR's own blue.
            const auto centre = mapped(R, face.knobX[j], 55.7f);
            // 1.72 x 18.3456 is about 31.55, so the component is a square of 63 around the knob's
            // centre.
            const float halfSize = 1.72f * knobRadius;
            knob->setBounds(juce::roundToInt(centre.x - halfSize), juce::roundToInt(centre.y - halfSize),
                            juce::roundToInt(2.0f * halfSize), juce::roundToInt(2.0f * halfSize));
            // Must follow setBounds, since it reads the knob's position. The bounds are whole
            // pixels but the centre is not; the style keeps the remainder. With a centre at 100.3
            // the left edge is 68.75, rounded to 69, and the drawing centre becomes 31.3 inside
            // the component.
            editKnobStyle(*knob, [&](KnobStyle& style) {
                style.sprite = true;
                style.skirt = double(knobRadius);
                style.centre =
                    juce::Point<double>(double(centre.x - float(knob->getX())), double(centre.y - float(knob->getY())));
            });
            // Radians clockwise from the top: about 213 to 507 degrees, a turn of 294 degrees with
            // its middle at two pi, straight up. The final true stops the knob at its ends.
            knob->setRotaryParameters(3.7176f, 8.8488f, true);
            makeSpriteKnob(*knob, face.knobX[j], 330.0f, 330.0f, capRadius);
        }
        addStompSwitch(face, R, "mgOn", footswitchHelp(postPedalHelpText(0)));
        const auto pivot = mapped(R, 75.0f, 258.0f);
        // The one bat toggle here that passes false for the flag before the tip. The parameter
        // stands for negative feedback while the tip puts positive at the top, so up means off,
        // the reverse of the other levers.
        auto* regen = addBatToggle(
            "mgRegenNeg", { juce::roundToInt(pivot.x - 12.0f), juce::roundToInt(pivot.y - 18.0f), 24, 36 }, pivot,
            0.54f, false, "REGEN polarity: up = + (positive feedback, metallic), down = - (negative, hollow)");
        reportClicks(model, regen, "mgRegenNeg");
        addThreeWayToggle("mgMode", R, 142.0f,
                          "MODE: up = NORMAL, centre = FILTER MATRIX (sweep stopped, MANUAL places the comb), down = "
                          "THROUGH-ZERO (tape flange)");
        addThreeWayToggle("mgShape", R, 290.0f,
                          "LFO SHAPE: up = TRIANGLE, centre = SINE, down = RANDOM (smoothed sample & hold)");
        const auto sync = mapped(R, 203.0f, 264.0f);
        // The box is 28 wide because 2 x 13.885 = 27.77 rounds to that, and the same 13.885 is
        // passed on as the last argument. Keep the three uses equal.
        addPressButton(
            { juce::roundToInt(sync.x - 13.885f), juce::roundToInt(sync.y - 13.885f), 28, 28 },
            [this] { flipSwitch("mgSync"); }, [this] { return switchOn("mgSync"); },
            "SYNC: lock RATE to the host / tap tempo (RATE then picks 8 bars .. 1/8)", 13.885f);
    }

    const char* footIds[4] = { "miOn", "sgOn", "sdOn", "wmOn" };
    const char* footTips[4] = {
        "MIRA tremolo footswitch: on / bypass. After the cab (stereo). OPTICAL = lamp + photocell throb, BIAS = choppy "
        "power-tube wobble, HARMONIC = lows and highs pulse in opposite phase. Off on every rig",
        "SPINAR rotary speaker footswitch: on / bypass. After the cab (stereo, like a real rotary miked in stereo). "
        "Same rotor engine as KEYS mode. Off on every rig",
        "STARDUST bit crusher footswitch: on / bypass. After the cab. Off on every rig",
        "REDSHIFT expression pitch footswitch: on / bypass. First in the chain (before the drives and amp). TREADLE: "
        "heel = normal pitch, toe = the chosen interval (map it to an expression pedal / MIDI CC in your host). Off on "
        "every rig",
    };
    // footIds and footTips run in the order MIRA, SPINAR, STARDUST, REDSHIFT, and adding k to
    // miraId relies on the board's ids being consecutive in that same order. All four share
    // PULSAR's face row for the footswitch.
    for (int k = 0; k < 4; ++k)
        addStompSwitch(pedalFaceTable[pulsarFace], board.elementRect(PedalBoardGeometry::miraId + k), footIds[k],
                       footTips[k]);

    {
        // Place 7 is the footswitch; places 0 to 6 are the knobs built further down. The radius is
        // in the photo's units and is multiplied by the place's scale to fit the page.
        const auto place = board.singularityPlace(7);
        auto stomp = std::make_unique<StompSwitch>(103.74f * place.scale);
        stomp->setBounds(place.bounds);
        stomp->setTooltip("SINGULARITY fuzz footswitch: on / bypass. Six circuits (GE FACE, SI FACE, MUFF, BENDER, "
                          "OCTAVE, STARVED). First in the drive chain so your guitar volume cleans it up. Off on every "
                          "rig. Old rigs that had PLASMA on still play PLASMA.");
        // The plain pointer is taken before the move, because afterwards stomp is empty while
        // reportClicks still needs the switch.
        singularitySwitch = stomp.get();
        addToggle(std::move(stomp), "syOn");
        reportClicks(model, singularitySwitch, "syOn");
        // Raised for the knobs of the four lower pedals and lowered again before the SINGULARITY
        // knobs, which get a style of their own.
        spriteKnobs = true;
    }

    struct LowerKnob
    {
        // pedal counts from MIRA = 0 to REDSHIFT = 3 and position from 0 to 2. The position is
        // given explicitly, so the table need not run left to right: TREADLE, position 1, is
        // listed before RISE, position 0.
        int pedal, position;
        const char *id, *tip;
    };
    const LowerKnob lowerKnobs[] = {
        { 0, 0, "miRate", "RATE: 0.5 .. 12 Hz (with SYNC: the note value, tap the mode name to pick it)" },
        { 0, 1, "miDepth", "DEPTH: how deep the volume dips (the average loudness stays the same)" },
        { 0, 2, "miShape", "SHAPE: smooth sine (left) to hard square chop (right)" },
        { 1, 0, "sgDrive", "DRIVE: the rotary amp's tube grit (0 = clean)" },
        { 1, 1, "sgBal", "BALANCE: bass drum (left) <-> treble horn (right)" },
        { 1, 2, "sgWidth", "WIDTH: mono (left) to the two mics fully apart (right)" },
        { 2, 0, "sdBits", "BITS: 16 bits (left) down to 2 bits (right), continuous" },
        { 2, 1, "sdRate", "RATE: sample rate, 48 kHz (left) down to 1 kHz (right)" },
        { 2, 2, "sdMix", "MIX: dry (left) to fully crushed (right)" },
        { 3, 1, "wmTreadle",
          "TREADLE: heel (left) = normal pitch, toe (right) = the interval. Glides smoothly; automate it or map an "
          "expression pedal. In MOMENTARY / LATCH mode: the depth the pitch glides to" },
        { 3, 0, "wmRise",
          "RISE (MOMENTARY / LATCH): how long the pitch takes to glide up to the TREADLE depth, 10 ms .. 3 s" },
        { 3, 2, "wmFall", "FALL (MOMENTARY / LATCH): how long the pitch takes to glide back to normal, 10 ms .. 3 s" },
    };
    for (const auto& k : lowerKnobs)
        addLowerRowKnob(k.pedal, k.position, k.id, k.tip);
    spriteKnobs = false;

    struct SingKnob
    {
        const char* id;
        // In units of the SINGULARITY photo; the loop multiplies it by the scale of the knob's
        // place.
        float radius;
        const char* tip;
    };
    // The row number is the knob's identity: it selects the place on the board, the
    // singularityKnob style value and the slot in singKnobs, and row 3 gets the stepped range.
    // Rows can't be reordered without changing all of these.
    const SingKnob singTable[7] = {
        { "syLevel", 112.0f, "LEVEL: output volume. .714 = 0 dB on the pedal's scale; noon (.5) is about +3 dB" },
        { "syFuzz", 148.0f, "FUZZ: how hard the circuit is driven. Roll your guitar volume back to clean it up" },
        { "syTone", 112.0f, "TONE: darker (left) to brighter (right)" },
        { "syCircuit", 131.0f,
          "CIRCUIT: GE FACE, SI FACE, MUFF, BENDER, OCTAVE, STARVED. The chicken-head snaps to the printed ticks" },
        { "syBias", 70.0f, "BIAS: resting point of the stages. Left = smoother, right = closer to starved breakup" },
        { "syTemp", 67.0f, "TEMP: germanium heat. Up = more gain and leakage, softer and woollier, gates sooner" },
        { "syGate", 67.0f, "GATE: noise gate after the fuzz (0 = off)" },
    };
    for (int i = 0; i < 7; ++i)
    {
        const auto place = board.singularityPlace(i);
        // A single invalid image makes all seven knobs fall back to the board look, so the two
        // styles are never mixed on one pedal. JUCE does not take ownership of the look-and-feel
        // object, so the page must keep singKnobLnF alive while knobs use it.
        auto* knob = addBoardKnob(singTable[i].id, place.centre, place.scale * singTable[i].radius);
        // Without the photo's cut-outs the knobs keep the board's own knob look.
        if (std::all_of(singKnobArt.begin(), singKnobArt.end(), [](const juce::Image& im) { return im.isValid(); }))
            knob->setLookAndFeel(singKnobLnF.get());
        // Clears the sprite and knurl settings so they don't compete with the SINGULARITY style,
        // and passes the index i that tells the drawing code which knob this is.
        editKnobStyle(*knob, [i](KnobStyle& style) {
            style.sprite.reset();
            style.knurl.reset();
            style.singularityKnob = i;
        });
        constexpr float pi = juce::MathConstants<float>::pi;
        if (i == 3)
        {
            // CIRCUIT is a selector with six stops, 0 to 5. They spread over half a turn from nine
            // o'clock to three o'clock, 36 degrees apart, and the step of 1 makes the pointer snap
            // to them.
            knob->setRotaryParameters(1.5f * pi, 2.5f * pi, true);
            knob->setRange(0.0, 5.0, 1.0);
        }
        else
        {
            // The other six turn 270 degrees, from 225 to 495, so the middle of the travel points
            // straight up, which is the noon (.5) that the LEVEL tip speaks of.
            knob->setRotaryParameters(1.25f * pi, 2.75f * pi, true);
        }
        knob->setTooltip(singTable[i].tip);
        singKnobs[size_t(i)] = knob;
    }
    // Needs the finished singKnobs array, so it stays after the loop.
    layoutSingularityKnobs();

    // The first number is the pedal, counted from MIRA = 0 as in lowerKnobs, followed by the
    // position on its face.
    addLowerRowPressButton(0, 76, 330, "miSync",
                           "SYNC: lock the rate to the host tempo (tap the mode name for the note value)");
    addLowerRowPressButton(0, 252, 300, "miStereo",
                           "STEREO (HARMONIC mode): lows and highs swap sides between left and right. The mono sum "
                           "stays steady");
    addLowerRowPressButton(1, 252, 300, "sgFast",
                           "SLOW / FAST: the rotors speed up and slow down with their real inertia (horn ~1 s, drum "
                           "~4 s)");
    addLowerRowPressButton(2, 252, 300, "sdAA",
                           "AA: anti-alias filter before the sample-rate reducer (smoother vintage-sampler sound "
                           "instead of digital sparkle)");
    addLowerRowPressButton(3, 252, 300, "wmHarmony",
                           "HARMONY: your dry note plus the shifted one (off = shifted only, classic whammy)");

    // A 92 x 16 click box centred on the point (165, 292) of the pedal's face, where the mode or
    // interval name is shown; offsets 46 and 8 are its half sizes.
    auto nameArea = [this](int id) {
        const auto p = mapped(board.elementRect(id), 165.0f, 292.0f);
        return juce::Rectangle<int>(juce::roundToInt(p.x - 46.0f), juce::roundToInt(p.y - 8.0f), 92, 16);
    };
    // The menu is built at the moment of the click, and the choice comes back through the inner
    // callback, which captures the page and not the area. REDSHIFT below works the same way.
    addBoardClickArea(
        nameArea(PedalBoardGeometry::miraId),
        [this](juce::Component& area) { showMenu(miraMenu(), area, [this](int r) { applyMiraChoice(r); }); },
        "MIRA mode: OPTICAL / BIAS / HARMONIC, and the SYNC note value");
    addBoardClickArea(
        nameArea(PedalBoardGeometry::redshiftId),
        [this](juce::Component& area) { showMenu(redshiftMenu(), area, [this](int r) { applyRedshiftChoice(r); }); },
        "REDSHIFT interval at the toe: +1 OCT, +2 OCT, -1 OCT, DIVE (-2 OCT), +5TH, +4TH, -5TH, DETUNE (5..25 cents). "
        "MODE: TREADLE (the knob / an expression pedal), MOMENTARY (hold HOLD: glide up over RISE, release: back over "
        "FALL), LATCH (TAP toggles)");

    {
        const auto R = board.elementRect(PedalBoardGeometry::redshiftId);
        const auto a = mapped(R, 62.0f, 172.0f), b = mapped(R, 268.0f, 214.0f);
        // The pad is lit from the engine's redshiftEngaged reading and not from its own button
        // state, so it can show a pitch shift that something other than the mouse has set off.
        auto* pad = new HoldTapPad([this] { return model.chain().boardReadings().redshiftEngaged; }, 6.0f);
        // Copies the callback given to the constructor, so active and lit follow the same reading.
        pad->isActive = pad->isLit;
        // The parameter is a float; rounding and then limiting to 0..2 keeps an odd value from
        // naming a mode that doesn't exist. 1.4 gives 1 and 2.7 gives 2.
        pad->mode = [this] { return juce::jlimit(0, 2, juce::roundToInt(paramValue("wmMode"))); };
        // Both corners are rounded first and the size is their difference, so the right and bottom
        // edges land on the rounded corner too. From 10.4 to 20.6 this gives 10 to 21; rounding
        // the width of 10.2 alone would end at 20.
        const int x0 = juce::roundToInt(a.x), y0 = juce::roundToInt(a.y);
        pad->setBounds(x0, y0, juce::roundToInt(b.x) - x0, juce::roundToInt(b.y) - y0);
        pad->setTooltip("HOLD / TAP: MOMENTARY mode = hold it and the pitch glides to the TREADLE depth over RISE, let "
                        "go and it glides back over FALL. LATCH mode = each tap toggles. (TREADLE mode: not used; pick "
                        "the mode by tapping the interval name.) Automatable; right-click: MIDI learn (a footswitch "
                        "CC: 64+ = pressed)");
        pad->getProperties().set("pid", "wmTrig");
        // JUCE fires this for hover changes as well as presses, so padStateChanged can be told
        // "not down" several times in a row and has to cope with that. The right-button state goes
        // along because a right-click on the pad is meant for MIDI learn.
        pad->onStateChange = [this, pad] {
            padStateChanged(pad->getState() == juce::Button::buttonDown,
                            juce::ModifierKeys::currentModifiers.isRightButtonDown());
        };
        holdTapPad = pad;
        addOnTop(pad);
    }

    // NEUTRON's CLASSIC switch, board code 1. It is placed with the upper row's fixed coordinates
    // even though it is made here.
    addPressButton(
        { juce::roundToInt(faceX(board, 1) + 24.8f), 178, 32, 14 }, [this] { flipSwitch("ncClassic"); },
        [this] { return switchOn("ncClassic"); },
        "OTA: the CLASSIC 70s one-knob OTA compressor voice (fast attack, slow ~1 s bloom, a touch "
        "darker). Off = MODERN",
        3.0f);
}

// Builds the DAVODO synth panel: footswitch, voice picker, three knobs, the PRE / POST lever and
// two text switches. Everything is placed relative to the top left corner of davodoPanel, which
// must be set before this runs.
void PreFxPage::createDavodoPanel()
{
    const auto origin = davodoPanel.getPosition();
    // Panel offsets are plain page units with no art scaling, unlike facePoint and mapped.
    auto at = [origin](float dx, float dy) { return origin + juce::Point<float>(dx, dy); };

    auto stomp = std::make_unique<StompSwitch>(20.0f);
    const auto c = at(46, 60);
    stomp->setBounds(juce::roundToInt(c.x - 26.0f), juce::roundToInt(c.y - 26.0f), 52, 52);
    stomp->setTooltip("DAVODO footswitch: on / bypass. A synth that follows the notes you play (melody + chord tones) "
                      "and joins the guitar after the cab (POST) or before the amp (PRE). Off on every rig");
    // Taken before the move for the same reason as the SINGULARITY switch.
    auto* stompRaw = stomp.get();
    addToggle(std::move(stomp), "auOn");
    reportClicks(model, stompRaw, "auOn");

    auto box = [&](float dx, float dy, float w, float h) {
        const auto p = at(dx, dy);
        return juce::Rectangle<int>(juce::roundToInt(p.x), juce::roundToInt(p.y), juce::roundToInt(w),
                                    juce::roundToInt(h));
    };
    // The arrows only step the voice and have no state of their own, hence the callback that
    // answers false. They share the 124-wide strip under the voice name: the left one spans 178 to
    // 218, the right one 262 to 302.
    addPressButton(
        box(178, 64, 40, 26), [this] { stepDavodoVoice(-1); }, [] { return false; }, "Previous DAVODO voice", 4.0f);
    addPressButton(
        box(178 + 124 - 40, 64, 40, 26), [this] { stepDavodoVoice(1); }, [] { return false; }, "Next DAVODO voice",
        4.0f);
    addBoardClickArea(
        box(178, 16, 124, 42),
        [this](juce::Component& area) {
            showMenu(davodoVoiceMenu(), area, [this](int r) { applyDavodoVoiceChoice(r); });
        },
        "DAVODO voice: tap for the list, or step with the arrows");

    spriteKnobs = true;
    const char* ids[3] = { "auLevel", "auChorus", "auSustain" };
    // Offsets from the panel's left edge, 43 apart, which leaves 11.4 between neighbouring knobs
    // of radius 15.8.
    const float xs[3] = { 357.0f, 400.0f, 443.0f };
    const char* tips[3] = {
        "BLEND: guitar and synth, at an even loudness (0 % = guitar only, 100 % = synth only)",
        "CHORUS: stereo chorus on the synth only",
        "SUSTAIN: 0 = the synth fades with the string. Higher = it holds the note's attack level longer; full = it "
        "holds while the note rings. Pick again (same note or a new one) and the held note stops at once; mute or "
        "stop to release",
    };
    juce::Slider* knobs[3] {};
    for (int j = 0; j < 3; ++j)
        knobs[j] = addBoardKnob(ids[j], at(xs[j], 44), 15.8f);
    // As on the pedals, the raw offset goes in here while at() has already turned it into a page
    // position for the knob itself.
    for (int j = 0; j < 3; ++j)
        makeSpriteKnob(*knobs[j], xs[j], 400.0f, 86.0f, 0.0f);
    for (int j = 0; j < 3; ++j)
        makeDavodoMountKnob(*knobs[j]);
    for (int j = 0; j < 3; ++j)
        knobs[j]->setTooltip(tips[j]);
    spriteKnobs = false;

    const auto pivot = at(317, 35);
    // A 26 x 40 box centred on the pivot. Up is the parameter's on state, PRE.
    auto* prePost = addBatToggle(
        "auPre", { juce::roundToInt(pivot.x - 13.0f), juce::roundToInt(pivot.y - 20.0f), 26, 40 }, pivot, 0.6f, true,
        "PRE / POST (up = PRE, down = POST; the lit label shows where DAVODO joins). PRE: the synth goes in before the "
        "amp, so the drive and modulation pedals, the amp and the cab shape it with the guitar. POST: it joins after "
        "the cab, so the FX LOOP, MAGNETAR, EQ and ZADA ZAZ / DARUV EDO process it");
    prePost->fitBoundsToGlow(16.0f);
    // Both positions are real choices and neither means off, so the lever stays lit in each.
    // Setting the member is followed by an explicit repaint to show it.
    prePost->alwaysLit = true;
    prePost->repaint();
    reportClicks(model, prePost, "auPre");

    struct Switch
    {
        const char *name, *id;
        // Only the height and width differ between the two switches; the left edge at 86 and the
        // height of 17 are fixed in the loop. Rows at 64 and 82 leave 1 unit between them, and 86
        // + 92 = 178 ends exactly where the voice arrows begin.
        float dy, w;
        const char* tip;
    };
    const Switch switches[2] = {
        { "GLIDE", "auGlide", 64, 90,
          "GLIDE on: slides, bends, whammy dives and vibrato bend the synth smoothly, like a pitch wheel (no "
          "note-by-note steps). A new pick attack still lands cleanly on the new note. Off: the synth jumps note to "
          "note" },
        { "GTR TUNE", "auTune", 82, 92,
          "GTR TUNE. Lit = FOLLOW GUITAR: the synth tunes itself to your guitar. If the guitar sits a little flat or "
          "sharp of A440, DAVODO learns that from your steady, held notes over a few seconds and slides onto it "
          "smoothly (bends and vibrato are ignored, up to 50 cents either way). Off = A440: the synth stays at "
          "standard pitch" },
    };
    for (const auto& s : switches)
    {
        auto toggle = std::make_unique<juce::ToggleButton>(s.name);
        toggle->setBounds(box(86, s.dy, s.w, 17));
        toggle->getProperties().set("amberRing", true);
        toggle->setTooltip(s.tip);
        // addToggle takes over the unique_ptr, so the plain pointer is saved first for
        // reportClicks.
        auto* raw = toggle.get();
        addToggle(std::move(toggle), s.id);
        reportClicks(model, raw, s.id);
    }
}

} // namespace virn::ui
