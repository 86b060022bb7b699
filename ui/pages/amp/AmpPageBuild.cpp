// Building the AMP page: every control at its place on the design, bound to its parameter.
#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "rig/FactoryRigLookup.h"
#include "ui/editor/SliderText.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/Palette.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"
#include "ui/widgets/BatToggle.h"

namespace virn::ui
{
namespace
{
// Indexed by amp number, and one entry longer than ampDescriptions. ampAccent clamps to 0..5 while
// the five amp buttons read 0..4, so a change in length here needs the matching limit in ampAccent
// changed too.
const juce::Colour ampAccents[6] = { juce::Colour(0xffb48cff), juce::Colour(0xffaacdff), juce::Colour(0xffff5f32),
                                     juce::Colour(0xffffae42), juce::Colour(0xffff9a3c), juce::Colour(0xffe8e4da) };

// Same order as the amp buttons: entry i is the tooltip of button i, and entry 3 doubles as the
// tooltip of the capture nameplate. Reordering the rows would put the wrong text on a button
// without any compile error.
const juce::String ampDescriptions[5] = {
    "DOVUDO: sparkling American-style clean combo (blackface flavour). Huge headroom, glassy highs and firm lows; for "
    "cleans, funk, worship and as a pedal platform. Pushed hard it gives a soft, warm edge.",
    "DAZU: tweed-style crunch (a jumped 1950s four-input head). Warm, touch-sensitive breakup that cleans up with your "
    "guitar's volume; for blues, classic rock, country and roots rhythm.",
    "ZOZEROZOVO: modern high-gain head. Tight lows, thick saturated mids and a fast attack; for metal, djent and "
    "hard-rock rhythm, and singing leads with a boost in front.",
    "CAPTURE: plays any neural capture (.nam) of a real amp, pedal or full rig, with VIRN's tone controls, cab and "
    "effects. Click the face to browse the capture library, or drop a .nam here.",
    "VIRIVU BX: VIRN's bass head on its 8x10. Round, warm tube bass that growls when you dig in; 5-way FREQ for the "
    "MIDDLE knob, ULTRA LO / ULTRA HI and a 9-band graphic EQ. For rock, funk, slap, fingerstyle and dub."
};

// One button after the five amp buttons. A row with a factoryRig gets its button only when
// findFactoryRigIndex finds that rig; a row with nullptr gets one unconditionally. The row index,
// not the button's place on screen, is what pickFamily receives.
struct FamilyEntry
{
    const char* label;
    const char* factoryRig; // nullptr: no rig tied to the row
    juce::uint32 accent;
    const char* tooltip;
};
// The three placeholder rows name a rig that does not exist, so only ROVAVURAD makes a button.
const FamilyEntry familyTable[4] = {
    { "-", "-", 0xffe0484a, "" },
    { "-", "-", 0xffd8e2ee, "" },
    { "-", "-", 0xff8be07a, "" },
    { "ROVAVURAD", nullptr, 0xffffae42, "ROVAVURAD: CLEAN 1 / CLEAN 2, CRUNCH, BLAST 1 / BLAST 2." },
};

// Parameter id, centre in page coordinates and tooltip of one control. The same struct serves the
// knobs and the bass head's lever switches. The row number becomes the index in ampKnobs, bxKnobs
// or bxSwitches, so the order of a table is part of its meaning.
struct KnobPlace
{
    const char* pid;
    float x, y;
    const char* tooltip;
};
const KnobPlace ampKnobTable[7] = { { "ampGain", 303.7f, 488.7f, "" },   { "ampBass", 486.2f, 488.5f, "" },
                                    { "ampMid", 589.2f, 489.1f, "" },    { "ampTreble", 686.1f, 488.5f, "" },
                                    { "ampMaster", 782.8f, 488.9f, "" }, { "ampPresence", 880.3f, 489.7f, "" },
                                    { "ampOutput", 982.1f, 489.4f, "" } };
// Five of these six rows carry ids that ampKnobTable also has, so the bass head's GAIN, BASS,
// MIDDLE, TREBLE and MASTER are second sliders on the same parameters. Only qbFreq is new here.
const KnobPlace bxKnobTable[6] = {
    { "ampGain", 233.5f, 384.5f, "GAIN: drive into the head" },
    { "ampBass", 301.5f, 384.5f, "BASS: low shelf" },
    { "ampMid", 368.0f, 384.5f, "MIDDLE: boost / cut at FREQ" },
    { "qbFreq", 446.5f, 385.0f, "FREQ: 220 / 450 / 800 / 1.6k / 3k Hz (the MIDDLE knob's centre)" },
    { "ampTreble", 513.5f, 384.5f, "TREBLE: high shelf" },
    { "ampMaster", 580.0f, 384.5f, "MASTER: output level" },
};
// buildBassAmpControls takes the id, x and tooltip from a row; the height of the pivot, 390, is
// written in that loop, so moving the switches vertically means editing it there.
const KnobPlace bxSwitchTable[4] = {
    { "qbChannel", 622.0f, 390.0f,
      "CHANNEL: up = DRIVE (the tube head's growl, more with GAIN), down = CLEAN (no breakup at any GAIN; GAIN sets "
      "how "
      "hard you hit it)" },
    { "qbUltraLo", 662.5f, 390.0f,
      "ULTRA LO: deep, house-shaking lows (+9 dB around 40-60 Hz, slight mid dip) (up = on)" },
    { "qbUltraHi", 703.0f, 390.0f,
      "ULTRA HI: +8 dB top end (5-10 kHz) and a slight mid scoop for slap and pick (up = on)" },
    { "qbEqOn", 745.5f, 390.0f, "GRAPHIC EQ: the 9 sliders in or out (up = in)" },
};
// Band b pairs this frequency with the parameter qbEqParamId(b). The list only feeds the tooltips;
// changing a number here relabels a fader and does not retune it.
const int bxBandHz[9] = { 33, 63, 125, 250, 500, 1000, 2000, 4000, 8000 };

// Component properties carry the accent as text. All eight digits survive the cast to int because
// the hex conversion works on the bit pattern: 0xffb48cff becomes "ffb48cff", alpha included.
juce::String hexOf(juce::uint32 argb) { return juce::String::toHexString(int(argb)); }

// A closed outline through the points, in zone coordinates.
juce::Path outline(std::initializer_list<juce::Point<float>> points)
{
    // The first point has to open the sub-path, otherwise JUCE would start the first line at the
    // origin and add a stray corner. Closing it joins the last point to the first, so callers
    // don't repeat the starting point. An empty list gives an empty path.
    juce::Path p;
    bool first = true;
    for (auto pt : points)
    {
        if (first)
            p.startNewSubPath(pt);
        else
            p.lineTo(pt);
        first = false;
    }
    p.closeSubPath();
    return p;
}
} // namespace

// Returns a face picture from a cache that fills on demand. Out-of-range faces are clamped to
// 0..4. The alternative picture exists only for face 4; asking for it on another face returns the
// slot's untouched image, so callers must cope with an image that isn't valid.
const juce::Image& AmpPage::facePicture(int face, bool alternative, bool twice)
{
    static const char* const faces[5] = { "amp_nebula", "amp_vega", "amp_betelgeuse", "amp_capture", "amp_virivu" };
    static const char* const kinds[5] = { "_png", "_png", "_jpg", "_jpg", "_jpg" };
    face = juce::jlimit(0, 4, face);
    // Twenty slots: five faces, times two sizes, times two variants. The 2x alternative of face 4
    // lands in 10 + 5 + 4 = 19, the last one; a sixth face would need new strides as well as a
    // larger cache.
    const size_t slot = size_t((alternative ? 10 : 0) + (twice ? 5 : 0) + face);
    if (!facePictureLoaded[slot])
    {
        // Marked before the attempt, so a picture that can't be found is looked up once and not
        // again on each call.
        facePictureLoaded[slot] = true;
        const juce::String stem = alternative ? (face == 4 ? "amp_rovavurad_mock" : "") : faces[face];
        const juce::String kind = alternative ? "_jpg" : kinds[face];
        // The joined name is a temporary String, and the raw pointer into it is valid only until
        // this statement ends. Face 4 at double size asks for "amp_virivu_2x_jpg".
        if (stem.isNotEmpty())
            facePictures[slot] = loadEmbeddedImage((stem + (twice ? "_2x" : "") + kind).toRawUTF8());
    }
    return facePictures[slot];
}

juce::Colour AmpPage::ampAccent(int amp) { return ampAccents[juce::jlimit(0, 5, amp)]; }

// The limit here is 4, not the 5 of ampAccent, because there are five texts. An amp number of 5
// therefore gets the bass head's description.
const juce::String& AmpPage::ampDescription(int amp) { return ampDescriptions[juce::jlimit(0, 4, amp)]; }

// The build steps run in a fixed order. buildAmpControls creates faceArea, which the banner loop
// below dereferences, and buildCaptureControls creates importButton, which importCapture uses as
// the anchor of its menu. refreshFromState comes last, when the controls it may touch exist.
AmpPage::AmpPage(EditorModel& p, EditorServices& s) : PageBase(p, s)
{
    setName("AMP");
    buildAmpControls();
    buildBassAmpControls();
    buildCaptureControls();
    buildModePanel();
    nameplateArea = addClickArea(
        { 150, 185, 980, 165 }, [this](juce::Component&) { importCapture(); }, ampDescriptions[3]);
    buildRadioZone();
    nameplateArea->setComponentID("captureNameplate");
    // The KEYS banner is painted over the face and the nameplate; a click on it dismisses it
    // rather than reaching the areas beneath.
    for (auto* area : { faceArea, nameplateArea })
        area->letsThrough = [this, area](juce::Point<int> local) {
            // The test point arrives relative to the click area, while the banner is measured on
            // the page, hence the added position. A local point (10, 5) in the nameplate at (150,
            // 185) is tested as (160, 190). The banner's area is asked for on each test, so it may
            // move.
            return keysBannerArea().contains((area->getPosition() + local).toFloat());
        };
    // Runs before the refresh, so the first state shown already includes whatever the migration
    // changed. Sessions on chain B skip it.
    if (!model.chain().isChainB())
        model.chain().migrateRovavuradSession();
    refreshFromState();
}

// Builds the shared tone knobs, the two bat switches, the row of amp and family buttons, the AMP
// ON toggle and the face click area. The knobs start with the first amp's accent.
void AmpPage::buildAmpControls()
{
    for (int i = 0; i < 7; ++i)
        ampKnobs[size_t(i)] = addKnob(ampKnobTable[i].pid, { ampKnobTable[i].x, ampKnobTable[i].y }, 36.12f,
                                      KnobShape::amp, ampAccents[0], false);
    static const char* const bright[4] = { "sw_bright_nebula_png", "sw_bright_vega_png", "sw_bright_betelgeuse_png",
                                           "sw_bright_capture_png" };
    for (int i = 0; i < 4; ++i)
        brightSwitchImages[i] = loadEmbeddedImage(bright[i]);
    brightToggle = addBatToggle("ampBright", { 372, 448, 40, 86 }, { 390.6f, 488.1f }, 1.0f, true,
                                "BRIGHT: up = on: adds sparkle and bite around 3 kHz before the amp (great for clean "
                                "and darker guitars)");
    // Second control on the ampOn parameter, beside the AMP ON toggle made further down; both are
    // bound to the same id. The pivot (1093, 396) is the exact centre of the 74 px square, so the
    // two must move together. It starts hidden.
    ampOnBatToggle = addBatToggle("ampOn", { 1056, 359, 74, 74 }, { 1093.0f, 396.0f }, 19.0f / 13.0f, true,
                                  "POWER: amp on/off. Off runs the pedals and effects with no amp, at the level they "
                                  "came in.");
    ampOnBatToggle->frontView = true;
    ampOnBatToggle->setVisible(false);

    const auto& names = ampModelChoices();
    // Buttons sit 110 px apart and are 102 wide, leaving 8 px gaps: x runs 255, 365, 475, 585,
    // 695. A missing model name gives a blank button instead of an out-of-range read, and the
    // index i still goes to pickAmp.
    for (int i = 0; i < 5; ++i)
    {
        auto* b = addTextButton(i < names.size() ? names[i] : juce::String(), { 255 + 110 * i, 668, 102, 30 },
                                [this, i] { pickAmp(i); });
        b->getProperties().set("accent", hexOf(ampAccents[i].getARGB()));
        b->getProperties().set("ampsel", true);
        ampSelectButtons[size_t(i)] = b;
    }
    for (int i = 0; i < 5; ++i)
        ampSelectButtons[size_t(i)]->setTooltip(ampDescriptions[i]);

    // Counts buttons placed, not rows read, so skipped rows leave no hole. ROVAVURAD is row 3 but
    // the first one made, so it sits at x = 805 + 110 * 0, one step after the last amp button, yet
    // its click passes 3 to pickFamily. A skipped row leaves its familyButtons entry unwritten, so
    // check an entry before using it.
    int made = 0;
    for (int r = 0; r < 4; ++r)
    {
        const auto& row = familyTable[r];
        if (row.factoryRig != nullptr && findFactoryRigIndex(row.factoryRig) < 0)
            continue;
        auto* b = addTextButton(row.label, { 805 + 110 * made, 668, 102, 30 }, [this, r] { pickFamily(r); });
        ++made;
        b->getProperties().set("accent", hexOf(row.accent));
        b->getProperties().set("ampsel", true);
        b->setTooltip(row.tooltip);
        b->setComponentID(juce::String("ampBtn.") + row.label);
        familyButtons[size_t(r)] = b;
    }

    auto& ampOn = addToggle("ampOn", new juce::ToggleButton("AMP ON"));
    ampOn.setBounds(140, 669, 96, 28);
    ampOn.setTooltip("AMP ON: off runs your pedals and effects with no amp, at the level they came in, with no added "
                     "latency. For an amp or modeler's FX loop.");

    // The area has no click action of its own, so the normal cursor is set to avoid suggesting
    // one.
    faceArea = addClickArea({ 110, 60, 950, 360 }, nullptr, {});
    faceArea->setMouseCursor(juce::MouseCursor::NormalCursor);
    faceArea->setComponentID("ampFace");
}

// Builds the bass head's own knobs, lever switches and nine graphic EQ faders. The faders are made
// by hand here, not through addKnob, because they need a vertical style and a value popup.
void AmpPage::buildBassAmpControls()
{
    // spriteKnobs is page state shared by the build steps. It is switched off around these addKnob
    // calls and put back afterwards; leaving the loop early without the restore would change knobs
    // built later.
    const bool sprite = spriteKnobs;
    spriteKnobs = false;
    for (int i = 0; i < 6; ++i)
    {
        auto* k = addKnob(bxKnobTable[i].pid, { bxKnobTable[i].x, bxKnobTable[i].y }, 21.0f, KnobShape::bxKnob,
                          juce::Colour(0xffff9a3c), false);
        k->setTooltip(bxKnobTable[i].tooltip);
        editKnobStyle(*k, [](KnobStyle& style) { style.hardware = 1; });
        bxKnobs[size_t(i)] = k;
    }
    spriteKnobs = sprite;
    for (int i = 0; i < 4; ++i)
    {
        // The box is 36 by 56 around the pivot: x = 622 gives a left edge of 604, and 362 + 28
        // gives the pivot height 390.
        const float x = bxSwitchTable[i].x;
        bxSwitches[size_t(i)] = addBatToggle(bxSwitchTable[i].pid, { juce::roundToInt(x - 18.0f), 362, 36, 56 },
                                             { x, 390.0f }, 0.85f, true, bxSwitchTable[i].tooltip);
    }
    for (int b = 0; b < 9; ++b)
    {
        // Faders stand 35 px apart and are 34 wide, so neighbours don't overlap: band 0 is centred
        // on 815, band 8 on 1095.
        const float x = 815.0f + 35.0f * float(b);
        auto* fader = own<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        // A press on the track doesn't make the value jump to the mouse; the drag moves it from
        // where it was.
        fader->setSliderSnapsToMousePosition(false);
        KnobStyle style;
        style.shape = KnobShape::bxFader;
        style.thumbRadius = 18;
        style.capScale = 0.7;
        setKnobStyle(*fader, style);
        fader->getProperties().set(ownUnlitProperty, true);
        fader->setBounds(juce::roundToInt(x - 17.0f), 342, 34, 96);
        // With no text box, the popup is where the value can be read. It shows on drag and on
        // hover, and disappears after 1200 ms of hovering.
        fader->setPopupDisplayEnabled(true, true, this, 1200);
        addAndMakeVisible(fader);
        const auto pid = qbEqParamId(b);
        if (auto* parameter = model.parameters.getParameter(pid))
        {
            // The attachment keeps references to both the parameter and the slider, so it must be
            // destroyed before the fader. If the id isn't found, the fader stays on the page with
            // no parameter behind it.
            sliderAttachments.add(new juce::SliderParameterAttachment(*parameter, *fader));
            ui::keepValueOnTextWithoutNumber(*fader);
        }
        fader->getProperties().set("pid", pid);
        // Has to follow the attachment, whose constructor sets the parameter's default as the
        // double-click value. Set here, 0.0 is what a double click returns to.
        fader->setDoubleClickReturnValue(true, 0.0);
        const int hz = bxBandHz[b];
        // Whole thousands are shortened: 500 stays "500" and 8000 becomes "8k". The integer
        // division would drop a fraction, so a band at 1600 would read "1k".
        const juce::String label = hz < 1000 ? juce::String(hz) : juce::String(hz / 1000) + "k";
        fader->setTooltip("GRAPHIC EQ " + label + " Hz: ");
        bxEqSliders[size_t(b)] = fader;
    }
}

// Builds the buttons around the capture slot. FULL and LITE write 0 and 1 to the same parameter,
// capQuality, so the choice lives in the parameter and not in the buttons.
void AmpPage::buildCaptureControls()
{
    importButton = addTextButton("LOAD CAPTURE", { 440, 600, 150, 30 }, [this] { importCapture(); });
    fullButton = addTextButton("FULL", { 604, 600, 60, 30 }, [this] { setParam("capQuality", 0.0f); });
    liteButton = addTextButton("LITE", { 664, 600, 60, 30 }, [this] { setParam("capQuality", 1.0f); });
    removeButton = addTextButton("REMOVE", { 740, 600, 100, 30 }, [this] { removeCapture(); });
    getCapturesButton = addTextButton("GET CAPTURES", { 290, 600, 136, 30 }, [this] { openCaptureLibrary(); });
    importButton->setTooltip("LOAD CAPTURE: pick a neural capture (.nam) from the library or your disk; it plays on "
                             "the CAPTURE amp");
    fullButton->setTooltip("FULL: the capture's full-size network (best detail, more CPU)");
    liteButton->setTooltip("LITE: the capture's lighter network (less CPU, nearly the same sound; handy in dual mode)");
    removeButton->setTooltip("REMOVE: unload the capture from the CAPTURE amp");
    getCapturesButton->setTooltip(
        "Opens TONE3000's most-downloaded neural captures in your browser. Download one, then drop it here.");
    // The panel is created on first use, so the test covers both "never built" and "built but
    // hidden"; either one opens it, and a visible panel is closed.
    auditionButton = addTextButton("AUDITION", { 154, 600, 120, 30 }, [this] {
        showCaptureBrowser(!(captureBrowser != nullptr && captureBrowser->isVisible()));
    });
    auditionButton->setTooltip("AUDITION: try the .nam captures in a folder of yours, one after another with the "
                               "arrow keys. Nothing is kept until you press KEEP.");

    previousButton = addInvisibleButton(
        { 172, 263, 46, 46 }, [this] { stepCapture(-1); }, "PREVIOUS capture in the folder");
    nextButton = addInvisibleButton(
        { 1062, 263, 46, 46 }, [this] { stepCapture(1); }, "NEXT capture in the folder");
    for (auto* arrow : { previousButton, nextButton })
    {
        arrow->setVisible(false);
        // The buttons draw nothing themselves, so a change of hover or press state has to repaint
        // the page for it to show.
        arrow->onStateChange = [this] { repaint(); };
    }

    bypassCabButton = addTextButton("BYPASS", { 768, 199, 96, 30 }, [this] { chooseCab(true); });
    keepCabButton = addTextButton("KEEP CAB", { 872, 199, 104, 30 }, [this] { chooseCab(false); });
    // A stored choice of 1 flips to false, keep the cab; any other value, not only 0, flips to
    // true, bypass it. The zero origin is only a starting position.
    changeCabButton = addTextButton("CHANGE", { 0, 0, 70, 20 }, [this] {
        model.captures().setFullRigChoice(model.captures().ampCaptureView().fullRigChoice != 1);
    });
    bypassCabButton->setTooltip("The capture already includes a cab: switch VIRN's cab off for this capture");
    keepCabButton->setTooltip("Keep VIRN's cab on for this capture");
    changeCabButton->setTooltip("Flip your cab choice for this capture");
}

// Builds the GUITAR / BASS / KEYS selector with the controls of the bass and keys modes. Both sets
// share one row: DI BLEND and DRIVE are both centred on x = 1158, COMP and HORN / DRUM on 1222,
// and the SPINAR buttons cover the XOVER and CLEAN LOW places. The two sets must therefore not be
// visible together.
void AmpPage::buildModePanel()
{
    constexpr int px = 926, py = 602;
    static const char* const texts[3] = { "GUITAR", "BASS", "KEYS" };
    static const char* const tips[3] = {
        "GUITAR: the full rig (pedals, amp, cab)",
        "BASS MODE: splits your signal. The lows below XOVER stay clean (they skip the amp), the amp gets the rest, "
        "and a compressed DI can be blended in",
        "KEYS MODE: stereo input to the post FX with no amp or cab, with the SPINAR rotary speaker. Your pedals and "
        "capture pedals still work. For keyboards, synths and drum machines"
    };
    for (int i = 0; i < 3; ++i)
    {
        modeButtons[size_t(i)] =
            addTextButton(texts[i], { px + 10 + 64 * i, py + 6, 60, 22 }, [this, i] { switchMode(i); });
        modeButtons[size_t(i)]->setTooltip(tips[i]);
    }
    bassModeButton = modeButtons[1];

    // The reverse of the bass head: these small arcs are built with spriteKnobs on, then the
    // earlier setting is restored.
    const bool sprite = spriteKnobs;
    spriteKnobs = true;
    const KnobPlace knobs[6] = {
        { "bxXover", px + 104.0f, py + 54.0f,
          "XOVER: crossover frequency (40-400 Hz). Below it your bass stays clean and tight; above it goes through the "
          "amp" },
        { "bxLow", 1094.0f, py + 54.0f,
          "CLEAN LOW: level of the clean low band (on VIRIVU BX, noon = level with the amp; left = off, the amp gets "
          "only the highs)" },
        { "bxDi", 1158.0f, py + 54.0f,
          "DI BLEND: mixes in the clean, compressed direct signal (full range) for definition and punch" },
        { "bxComp", 1222.0f, py + 54.0f,
          "COMP: bass compressor on the clean low + DI paths (left = off, right = studio squash)" },
        { "rtDrive", px + 232.0f, py + 54.0f,
          "DRIVE: the rotary cabinet's tube preamp, from clean to growl (level held)" },
        { "rtBal", px + 296.0f, py + 54.0f,
          "HORN / DRUM: balance between the low drum rotor (left) and the treble horn (right)" },
    };
    juce::Slider* made[6] {};
    for (int i = 0; i < 6; ++i)
    {
        made[i] = addKnob(knobs[i].pid, { knobs[i].x, knobs[i].y }, 13.0f, KnobShape::arc, Palette::amber, false);
        made[i]->setTooltip(knobs[i].tooltip);
    }
    spriteKnobs = sprite;
    // Relies on the order of the table above: rows 0 to 3 are the bass knobs, 4 and 5 the rotary
    // pair. A row inserted in the middle would hand the wrong slider to a member.
    for (int i = 0; i < 4; ++i)
        bassKnobs[size_t(i)] = made[i];
    rotorDriveKnob = made[4];
    rotorBalanceKnob = made[5];

    // The guitar cab is remembered before the bass cab is loaded. In the other order, the bass cab
    // would already be in place when the cab to return to is noted.
    bassCabButton = addTextButton("BASS CAB", { px + 344 - 90, py + 6, 80, 22 }, [this] {
        model.cabinets().rememberGuitarCab();
        loadBassCab();
    });
    bassCabButton->setTooltip(
        "Loads the VIRIVU 810 bass cab IRs (VIRN's own 8x10: dynamic + ribbon mic) on the CAB page");
    spinarButton = addTextButton("SPINAR", { px + 10, py + 42, 74, 26 },
                                 [this] { setParam("rtOn", paramValue("rtOn") > 0.5f ? 0.0f : 1.0f); });
    spinarButton->setTooltip("SPINAR rotary speaker on / off (off = the keys go straight to the post FX)");
    rotorSpeedButton = addTextButton("SLOW", { px + 96, py + 42, 84, 26 },
                                     [this] { setParam("rtFast", paramValue("rtFast") > 0.5f ? 0.0f : 1.0f); });
    rotorSpeedButton->setTooltip(
        "Rotor speed: SLOW (chorale) / FAST (tremolo). The rotors speed up and slow down with real inertia");
}

// Adds three closed shapes, pushed left to right, so their index follows their place on the face.
// Points are relative to the zone's corner at (212, 203): (80.2, 5) in the second shape is (292.2,
// 208) on the page. Moving the bounds moves all three together. The zone is added hidden.
void AmpPage::buildRadioZone()
{
    radioZone = std::make_unique<RozeruvRadioZone>(model.chain().radioVoice());
    radioZone->outlines.push_back(outline({ { 15, 10.2f },
                                            { 9.2f, 15.8f },
                                            { 6.2f, 30.2f },
                                            { 8.5f, 30.5f },
                                            { 17.2f, 73.2f },
                                            { 27.2f, 146 },
                                            { 31, 155 },
                                            { 40.5f, 155 },
                                            { 46.8f, 150.8f },
                                            { 49, 142.5f },
                                            { 40.8f, 33 },
                                            { 42.5f, 31 },
                                            { 36.2f, 14.5f },
                                            { 28, 9.8f },
                                            { 27.8f, 7.8f } }));
    radioZone->outlines.push_back(outline({ { 80.2f, 5 },
                                            { 72.2f, 8 },
                                            { 65.5f, 14.8f },
                                            { 62.8f, 20.5f },
                                            { 61.2f, 34.8f },
                                            { 63.8f, 67 },
                                            { 69, 96.8f },
                                            { 69.5f, 149.8f },
                                            { 71.8f, 157.8f },
                                            { 73.5f, 157.8f },
                                            { 77.2f, 163.2f },
                                            { 83.2f, 165 },
                                            { 88.5f, 163.2f },
                                            { 94, 157.8f },
                                            { 96.2f, 148.2f },
                                            { 96, 85.8f },
                                            { 99, 33.8f },
                                            { 95, 15.8f },
                                            { 86.8f, 7.8f } }));
    radioZone->outlines.push_back(
        outline({ { 161.5f, 0 },      { 129.8f, 0 },     { 129.8f, 2.5f }, { 135, 6.8f },     { 135, 11 },
                  { 129.5f, 13.5f },  { 125.2f, 18.5f }, { 120.5f, 39 },   { 116.5f, 41.8f }, { 119.5f, 44.5f },
                  { 112.2f, 116 },    { 112, 139.2f },   { 114.8f, 154 },  { 116.8f, 157 },   { 122.8f, 158.8f },
                  { 131.5f, 156.8f }, { 135, 153 },      { 138, 144.8f },  { 142.5f, 94.8f }, { 154.2f, 36.2f },
                  { 154.2f, 21.8f },  { 159, 21.5f },    { 165.8f, 29 },   { 165.8f, 4.2f },  { 163.8f, 4.2f } }));
    radioZone->setBounds(212, 203, 166, 176);
    addChildComponent(radioZone.get());
}

} // namespace virn::ui
