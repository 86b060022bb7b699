// The CABINET page's construction: every control, its bounds, parameter, texts and tooltips,
// in the order that is also their z-order.
#include "ui/pages/cab/CabPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/pages/cab/CabPageText.h"
#include "ui/widgets/LinearBar.h"

namespace virn::ui
{
namespace
{
// Kept as hex text because the same value is stored as a button property and also parsed with
// Colour::fromString for knob accents.
const juce::String green = "ff4cd964", amber = "ffe8a33a";
juce::String micColourText(int mic) { return mic == 0 ? green : amber; }

const char* const impedanceHelp =
    "Match AMP and CAB ohms for the normal sound. CAB above the AMP tap (8 on 4, 16 on 8): the power stage breaks up "
    "a little sooner and the speaker's bass bump and top end flatten (tighter, a touch darker). CAB below the tap: "
    "more sag and more bass bump and top end (looser, brighter). Strongest on amps with little negative feedback; "
    "bass rigs ignore it";
const char* const speakerHelp =
    "Speaker: re-voices the cab to another speaker type (all cones, both mics). STOCK = the IR exactly as captured "
    "(named when the IR's own speaker is known from its name / pack docs or your IR SPK setting). Celestion / Jensen "
    "/ EV types follow the makers' published response curves; HERITAGE GREENBACK, DV-77 and ROCKDRIVER JR come from "
    "licensed real IRs. Zero latency.";
// The degree signs are UTF-8 bytes, so this text has to go through cabtext::utf8 before it becomes
// a tooltip. When editing, keep a character that is not a hex digit right after \xb0, since a hex
// escape swallows any hex digits that follow it.
const char* const angleHelp =
    "ANGLE: turn the mic off-axis, 0\xc2\xb0 (straight at the cone) to 90\xc2\xb0 (15-30\xc2\xb0 is subtle, as "
    "measured). Rolls off the top / cone fizz like a real angled SM57 (fitted to a real on-axis + angled capture "
    "pair). Double-click: on-axis";
const char* const irSpeakerHelp = "IR speaker: the speaker this IR was recorded with. AUTO reads it from the IR name / "
                                  "pack docs. If it is UNKNOWN, SPEAKER swaps are off for this mic until you set it "
                                  "here.";
const char* const timeAlignHelp =
    "TIME ALIGN on: moving a mic back changes its tone and level only, both mics stay in phase.\nOff: the farther "
    "mic also arrives later (real time of flight, sound travels 1 ft per ~0.9 ms). No added latency either way.";
// Starts with a space because it is appended to "Mic 1" or "Mic 2".
const char* const distanceHelp =
    " distance from the grille, 0 to 12 in: back = less proximity bass, slightly smoother top, lower level. Snaps to "
    "0, 1, 2, 4, 6, 8, 12 in; hold Option / Alt (iPad: hold, then drag) for in-between. Double-click: 1 in (as "
    "captured)";
// Shared by both cabs' impedance combos and the amp tap, so the entries have to stay in the choice
// order of all three parameters.
const juce::StringArray ohmMenuTexts { "4 ohms", "8 ohms", "16 ohms" };
} // namespace

// Loads a photo on first request and hands out a reference to the cached entry. Asking for the
// double-size version of a guitar cab loads nothing, since that table has names for the two bass
// cabs only; a caller has to cope with an entry that was never filled.
const juce::Image& CabPage::cabPhoto(int type, bool twice)
{
    // Both tables run in the order of cabgeo::Drawing, with the 8x10 at 3 and the 4x10 at 4.
    static const char* const photos[5] = { "cab_4x12_jpg", "cab_2x12_jpg", "cab_1x12_jpg", "cab_virivu810_jpg",
                                           "cab_b410_jpg" };
    static const char* const photos2x[5] = { nullptr, nullptr, nullptr, "cab_virivu810_2x_jpg", "cab_b410_2x_jpg" };
    type = juce::jlimit(0, 4, type);
    auto& image = twice ? cabImages2x[type] : cabImages[type];
    if (!cabPhotoLoaded[twice ? 1 : 0][type])
    {
        // Marked before loading and regardless of the outcome, so an absent name or a failed load
        // is not tried again on later calls.
        cabPhotoLoaded[twice ? 1 : 0][type] = true;
        if (const char* name = twice ? photos2x[type] : photos[type])
            image = loadEmbeddedImage(name);
    }
    return image;
}

CabPage::CabPage(EditorModel& p, EditorServices& s) : PageBase(p, s)
{
    setName("CABINET");
    // Both cabs get a complete set of header and strip controls at the same bounds. cabWidgets
    // keeps the two sets apart, so a control that belongs to one cab has to be pushed to that
    // cab's list.
    for (int cab = 0; cab < 2; ++cab)
    {
        buildCabHeader(cab);
        for (int mic = 0; mic < 2; ++mic)
            buildMicStrip(cab, mic);
    }
    buildTabs();
    buildDualView();
    // Stays out of the cab and dual lists, being one setting for the whole page.
    timeAlignToggle = addToggleButton("cabTimeAlign", "TIME ALIGN", { 630, 453, 150, 22 });
    timeAlignToggle->getProperties().set("amberRing", true);
    timeAlignToggle->setTooltip(timeAlignHelp);
    for (int cab = 0; cab < 2; ++cab)
        buildLeftPanel(cab);
    buildBottomAndTopStrip();

    // The starting view is set once all builders have run, because the tab pointers used below,
    // like the other control pointers, are assigned there.
    editCab = 0;
    leftView = 0;
    // Set without notification so that choosing the initial tab does not run its click handler
    // during construction.
    micDistanceTab->setToggleState(true, juce::dontSendNotification);
    irEqTab->setToggleState(false, juce::dontSendNotification);
    dualCabTab->setToggleState(false, juce::dontSendNotification);
    applyCabView();
    repaint();
    refreshFromState();
}

CabPage::~CabPage()
{
    // A release the page never saw (the window closed mid-drag) must not leave the host's
    // gestures open.
    endDrag();
}

// Builds a horizontal slider bound to the parameter pid, drawn as bipolar. It comes back without a
// tooltip, so callers that want one set it on the returned slider.
juce::Slider* CabPage::bar(const juce::String& pid, juce::Rectangle<int> bounds, double doubleClickValue)
{
    auto* slider = own<LinearBar>(juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    slider->setBounds(bounds);
    editKnobStyle(*slider, [](KnobStyle& style) { style.bipolar = true; });
    addAndMakeVisible(slider);
    bindSlider(*slider, pid);
    slider->setTooltip({});
    // Comes after bindSlider, so this return value stands whatever the binding sets up. It is in
    // the slider's own units: 0.5 is the middle of a 0..1 blend.
    slider->setDoubleClickReturnValue(true, doubleClickValue);
    return slider;
}

// Builds the row of type buttons and the impedance and speaker combos for one cab. The amp tap,
// CAB ON, SMART BYPASS and the 8x10 button are made for cab 0 alone.
void CabPage::buildCabHeader(int cab)
{
    auto& list = cabWidgets[cab];
    for (int k = 0; k < 3; ++k)
    {
        // The buttons sit 56 px apart at x 830, 886 and 942, which puts the 8x10 button below next
        // in the row at 998. The handler copies cab and k because both are gone by the time of a
        // click.
        auto* b = addTextButton(cabTypeChoices()[k], { 830 + 56 * k, 49, 52, 28 }, {},
                                [this, cab, k] { selectCabType(cab, k); });
        cabTypeButtons[cab][k] = b;
        list.push_back(b);
    }
    if (cab == 0)
    {
        auto* b = addTextButton("8x10", { 998, 49, 52, 28 },
                                "VIRIVU 810: VIRN's own 8x10 bass cab (dynamic + ribbon mic IRs)",
                                [this] { loadVirivu810(); });
        cabTypeButtons[0][3] = b;
        list.push_back(b);
        // Not added to the list, unlike the 8x10 button above: it does not belong to CAB A's own
        // set.
        addToggleButton("cabOn", "CAB ON", { 1054, 49, 90, 28 });
    }
    auto* speaker = new MenuTextCombo();
    speaker->menuTexts = cabSpeakerChoices();
    // CAB A's parameter ids do not follow CAB B's pattern ("cabSpk2" against "cabBSpeaker"), so
    // they are spelled out rather than built from a prefix.
    addChoiceCombo(cab == 0 ? "cabSpk2" : "cabBSpeaker", { 1136, 23, 114, 22 }, speaker);
    speaker->setTooltip(speakerHelp);
    speakerCombos[cab] = speaker;
    list.push_back(speaker);

    auto* ohms = new MenuTextCombo();
    ohms->menuTexts = ohmMenuTexts;
    addChoiceCombo(cab == 0 ? "cabOhms" : "cabBOhms", { 986, 23, 96, 22 }, ohms);
    ohms->setTooltip(juce::String("CAB: this cab's impedance (ohms; the cab named here, CAB A when DUAL CAB is on). ")
                     + impedanceHelp);
    ohmsCombos[cab] = ohms;
    list.push_back(ohms);

    if (cab == 0)
    {
        ampTapCombo = new MenuTextCombo();
        ampTapCombo->menuTexts = ohmMenuTexts;
        addChoiceCombo("ampTap", { 888, 23, 88, 22 }, ampTapCombo);
        // Gives the items their own texts with the AMP prefix, while menuTexts holds the plain ohm
        // values. It runs after addChoiceCombo so that it has the last word on the item texts.
        setComboItemTexts(*ampTapCombo, { "AMP 4" + cabtext::ohmSuffix(), "AMP 8" + cabtext::ohmSuffix(),
                                          "AMP 16" + cabtext::ohmSuffix() });
        ampTapCombo->setTooltip(juce::String("AMP: the amp's output tap (ohms). ") + impedanceHelp);
        addToggleButton("cabAuto", "SMART BYPASS", { 1148, 49, 120, 28 });
    }
}

// Builds the controls of one mic of one cab. The second mic's strip is the first one moved down by
// 245 px: its ON button is at y 377 instead of 132.
void CabPage::buildMicStrip(int cab, int mic)
{
    auto& list = cabWidgets[cab];
    const int y0 = 245 * mic;
    const auto colour = micColourText(mic);
    // Turns a field name into the parameter id for this cab and mic, so one body serves all four
    // strips.
    const auto id = [cab, mic](const char* field) { return cabMicParamId(cab, mic, field); };
    const auto number = juce::String(mic + 1);

    list.push_back(addToggleButton(id("On"), "ON", { 1188, y0 + 132, 70, 22 }));
    for (auto [field, x] : { std::pair { "Level", 842 }, std::pair { "Pos", 922 } })
    {
        auto* knob = addPlainKnob(id(field), { x, y0 + 160, 56, 56 }, false);
        // The lambda refers to the local colour, so editKnobStyle has to run it before this method
        // returns. The same holds for the other accent lambdas that capture by reference.
        editKnobStyle(*knob, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
        list.push_back(knob);
    }
    // stepIr, like loadIr below, is told the mic but not the cab, although the button itself
    // belongs to one cab's set.
    auto* prev =
        addTextButton({}, { 1008, y0 + 164, 28, 28 }, "Previous IR (every factory IR in menu order, across all packs)",
                      [this, mic] { stepIr(mic, -1); });
    // The sign matches the step passed to stepIr; the next button carries 1. Both are created
    // without text.
    prev->getProperties().set("tri", -1);
    auto* load = addTextButton("LOAD IR", { 1040, y0 + 164, 80, 28 }, {}, [this, mic] { loadIr(mic); });
    load->getProperties().set("tint", colour);
    load->getProperties().set("accent", colour);
    auto* next =
        addTextButton({}, { 1124, y0 + 164, 28, 28 }, "Next IR (every factory IR in menu order, across all packs)",
                      [this, mic] { stepIr(mic, 1); });
    next->getProperties().set("tri", 1);
    // Captures the cab as well as the mic, since the two cabs are cleared through different model
    // calls. The button clears the cab it was built for.
    auto* clear = addTextButton(cabtext::utf8("\xc3\x97"), { 1158, y0 + 164, 28, 28 }, {}, [this, cab, mic] {
        if (cab == 1)
            model.cabinets().clearCabBIr(mic);
        else
            model.cabinets().clearCabIr(mic);
    });
    prevIrButtons[cab][mic] = prev;
    loadIrButtons[cab][mic] = load;
    nextIrButtons[cab][mic] = next;
    clearIrButtons[cab][mic] = clear;
    for (auto* b : { prev, load, next, clear })
        list.push_back(b);

    list.push_back(addToggleButton(id("IrOn"), "USE IR", { 1190, y0 + 164, 72, 28 }));
    auto* pan = addPlainKnob(id("Pan"), { 830, y0 + 236, 46, 46 }, true);
    editKnobStyle(*pan, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
    // CAB A's double-click spreads the mics hard left and right (-1 and 1), whereas CAB B's
    // returns to the centre because it is panned as one cab.
    if (cab == 0)
    {
        pan->setTooltip(
            "PAN: where this mic sits in STEREO (mono sum unchanged). Double-click: Mic 1 left / Mic 2 right");
        pan->setDoubleClickReturnValue(true, mic == 0 ? -1.0 : 1.0);
    }
    else
    {
        pan->setTooltip(
            "PAN: moves CAB B in the STEREO mix (CAB B stays one cab; mono sum unchanged). Double-click: centre");
        pan->setDoubleClickReturnValue(true, 0.0);
    }
    list.push_back(pan);
    auto* align = addPlainKnob(id("Align"), { 886, y0 + 236, 46, 46 }, true);
    editKnobStyle(*align, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
    align->setTooltip("Fine-tune Mic " + number + " timing by hand, " + cabtext::utf8("\xc2\xb1") + "2 ms");
    align->setDoubleClickReturnValue(true, 0.0);
    list.push_back(align);
    auto* angle = addPlainKnob(id("Angle"), { 942, y0 + 236, 46, 46 }, false);
    editKnobStyle(*angle, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
    angle->setTooltip(cabtext::utf8(angleHelp));
    angle->setDoubleClickReturnValue(true, 0.0);
    list.push_back(angle);
    auto* invert = addToggleButton(id("Inv"), cabtext::utf8("\xc3\x98 INVERT"), { 1080, y0 + 132, 104, 22 });
    invert->setTooltip("Flips Mic " + number + " polarity, try it if the blend sounds thin");
    list.push_back(invert);
    // buildLeftPanel makes a second toggle for this same EqOn parameter, so neither button may
    // hold state of its own.
    auto* eq = addToggleButton(id("EqOn"), "EQ", { 1008, y0 + 287, 50, 20 });
    eq->getProperties().set("amberRing", true);
    eq->setTooltip("IR EQ for Mic " + number + ": printed into the IR (no extra CPU, no added latency)");
    list.push_back(eq);
    auto* voice = addChoiceCombo(id("Voice"), { 892, y0 + 110, 140, 24 }, nullptr);
    voice->getProperties().set("micThumbs", true);
    voice->setTooltip("Built-in mic for Mic " + number + " (a loaded IR replaces it)");
    list.push_back(voice);
    // CAB A's two ids are literals, and the first mic's has no number; CAB B's come from
    // cabMicParamId.
    const juce::String speakerSource = cab == 0 ? juce::String(mic == 0 ? "cabSpkSrc" : "cabSpkSrc2") : id("SpkSrc");
    auto* irSpeaker = addChoiceCombo(speakerSource, { 1114, y0 + 110, 144, 20 }, nullptr);
    irSpeaker->setTooltip(irSpeakerHelp);
    list.push_back(irSpeaker);
}

void CabPage::buildTabs()
{
    // The tab numbers are shared with cabgeo: distance markers are hit in view 0 and EQ handles in
    // view 1, so renumbering a tab has to include hitDistMarker and hitEqHandle.
    micDistanceTab = addTextButton("MIC DISTANCE", { 46, 451, 132, 26 }, {}, [this] { selectLeftView(0); });
    irEqTab = addTextButton("IR EQ", { 184, 451, 84, 26 }, {}, [this] { selectLeftView(1); });
    dualCabTab = addTextButton("DUAL CAB", { 274, 451, 100, 26 },
                               "ONE AMP INTO TWO CABS: add CAB B (its own cab, mic, position, angle) in parallel with "
                               "this cab",
                               [this] { selectLeftView(2); });
}

// Builds the controls of the DUAL CAB tab, collected in dualWidgets rather than in a cab's list.
// Several parameters here have a second control elsewhere: cabOhms and cabBOhms in the headers,
// and cabBOn, cabBBlend and cabBInv in the top strip. In this view amber marks CAB B and green CAB
// A, not the two mics.
void CabPage::buildDualView()
{
    auto& list = dualWidgets;
    for (int k = 0; k < 3; ++k)
    {
        // Passes cab 1 outright, so these buttons change CAB B whichever cab is being edited.
        auto* b =
            addTextButton(cabTypeChoices()[k], { 96 + 52 * k, 492, 48, 22 }, {}, [this, k] { selectCabType(1, k); });
        b->getProperties().set("accent", amber);
        dualCabTypeButtons[k] = b;
        list.push_back(b);
    }
    auto* mic = addChoiceCombo("cabBVoice", { 264, 493, 150, 20 }, nullptr);
    mic->setTooltip("CAB B built-in mic (a loaded IR replaces it)");
    list.push_back(mic);
    auto* on = addToggleButton("cabBOn", "CAB B ON", { 422, 492, 92, 22 });
    on->setTooltip("DUAL CAB: the amp also feeds CAB B, in parallel (zero added latency)");
    list.push_back(on);
    dualLoadIrButton = addTextButton("LOAD IR", { 44, 522, 90, 24 }, {}, [this] { loadIrB(); });
    dualLoadIrButton->getProperties().set("tint", amber);
    dualLoadIrButton->getProperties().set("accent", amber);
    list.push_back(dualLoadIrButton);
    // Clears mic 0 of CAB B, the one mic this view offers.
    dualClearIrButton =
        addTextButton(cabtext::utf8("\xc3\x97"), { 138, 522, 24, 24 }, {}, [this] { model.cabinets().clearCabBIr(0); });
    list.push_back(dualClearIrButton);
    list.push_back(addToggleButton("cabBIrOn", "USE IR", { 422, 523, 92, 22 }));

    struct KnobRow
    {
        const char* pid;
        bool bipolar;
        double doubleClick;
        const char* tooltip;
    };
    // The double-click values are in the units of each parameter: 1.0 for the distance is one
    // inch, while 0.35 for the position lies about a third of the way from centre to edge.
    const KnobRow knobs[6] = {
        { "cabBPos", false, 0.35, "POSITION: centre of the cone (bright) to the edge (dark)" },
        { "cabBAngle", false, 0.0, "ANGLE: off-axis 0 to 90 degrees (rolls off the top like a real angled mic)" },
        { "cabBDist", false, 1.0,
          "DISTANCE from the grille, 0-12 in (proximity bass and top; time of flight is aligned)" },
        { "cabBLevel", true, 0.0, "CAB B LEVEL (on top of AUTO LEVEL)" },
        { "cabBPan", true, 0.0, "CAB B PAN in STEREO (mono sum unchanged)" },
        { "cabBAlign", true, 0.0,
          "ALIGN: fine timing of CAB B against CAB A, +-3 ms (+ = B later), on top of AUTO ALIGN" },
    };
    // The bound has to match the table's size. Knobs are 80 px apart, so the last one spans x 450
    // to 496.
    for (int i = 0; i < 6; ++i)
    {
        auto* knob = addPlainKnob(knobs[i].pid, { 50 + 80 * i, 556, 46, 46 }, knobs[i].bipolar);
        editKnobStyle(*knob, [](KnobStyle& style) { style.accent = juce::Colour::fromString(amber); });
        knob->setDoubleClickReturnValue(true, knobs[i].doubleClick);
        knob->setTooltip(knobs[i].tooltip);
        list.push_back(knob);
    }
    auto* bPhase = addToggleButton("cabBInv", cabtext::utf8("B \xc3\x98 PHASE"), { 44, 672, 112, 22 });
    bPhase->setTooltip("Flips CAB B polarity (click-free). Against CAB A: lows and the matching mids cancel = a "
                       "hollow, distinct blend");
    list.push_back(bPhase);
    auto* bOhms = addChoiceCombo("cabBOhms", { 44, 644, 92, 20 }, nullptr);
    bOhms->setTooltip(
        "CAB B impedance. Both cabs share the amp's OUTPUT TAP: parallel 16+16 = 8, 8+16 = 5.3, 8+8 = 4 ohm");
    list.push_back(bOhms);
    auto* wiring = addChoiceCombo("cabWiring", { 142, 644, 104, 20 }, nullptr);
    wiring->setTooltip("How the two cabs share the tap. PARALLEL: the amp's two jacks (a real head's outputs are wired "
                       "in parallel), same voltage on both. SERIES: a series cable / box, the voltage splits by each "
                       "cab's impedance");
    list.push_back(wiring);
    auto* aLevel = addPlainKnob("cabALevel", { 544, 516, 46, 46 }, true);
    editKnobStyle(*aLevel, [](KnobStyle& style) { style.accent = juce::Colour::fromString(green); });
    aLevel->setTooltip("CAB A LEVEL");
    aLevel->setDoubleClickReturnValue(true, 0.0);
    list.push_back(aLevel);
    auto* aPhase = addToggleButton("cabAInv", cabtext::utf8("A \xc3\x98 PHASE"), { 612, 584, 112, 22 });
    aPhase->setTooltip("Flips CAB A polarity (click-free)");
    list.push_back(aPhase);
    auto* aOhms = addChoiceCombo("cabOhms", { 532, 584, 72, 20 }, nullptr);
    aOhms->setTooltip("CAB A impedance (the same control as the CABINET page's CAB OHMS)");
    list.push_back(aOhms);
    // "cabBAutoAlign" lines up the two cabs. Aligning CAB B's own two mics is "cabBMicAutoAlign",
    // made in buildLeftPanel.
    auto* autoAlign = addToggleButton("cabBAutoAlign", "AUTO ALIGN", { 612, 512, 160, 22 });
    autoAlign->setTooltip("Lines CAB B up with CAB A (cross-correlation of the two IRs as they play). The earlier cab "
                          "is delayed inside the cab: zero added latency");
    list.push_back(autoAlign);
    auto* autoLevel = addToggleButton("cabBAutoLevel", "AUTO LEVEL", { 612, 536, 160, 22 });
    autoLevel->setTooltip("Matches CAB B to CAB A over 200 Hz-5 kHz");
    list.push_back(autoLevel);
    auto* match = addToggleButton("cabBMatch", "LOUDNESS MATCH", { 612, 560, 160, 22 });
    match->setTooltip("CAB BLEND changes tone, not level (A alone, B alone and every blend at the same loudness)");
    list.push_back(match);
    auto* blend = bar("cabBBlend", { 560, 610, 192, 26 }, 0.5);
    blend->setTooltip("CAB BLEND: A to B");
    list.push_back(blend);
}

// Builds one cab's distance sliders and IR EQ knobs for both mics, then the AUTO ALIGN toggle and
// mic blend bar that join the pair. The controls of both views go into the same cab list, so
// membership in it does not tell which view a control belongs to.
void CabPage::buildLeftPanel(int cab)
{
    auto& list = cabWidgets[cab];
    for (int mic = 0; mic < 2; ++mic)
    {
        const auto colour = micColourText(mic);
        const auto id = [cab, mic](const char* field) { return cabMicParamId(cab, mic, field); };
        auto* dist = own<eqmic::SnapDistSlider>();
        dist->setSliderStyle(juce::Slider::LinearHorizontal);
        dist->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
        dist->setBounds(540, 522 + 106 * mic, 228, 22);
        editKnobStyle(*dist, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
        addAndMakeVisible(dist);
        bindSlider(*dist, id("Dist"));
        dist->setDoubleClickReturnValue(true, 1.0);
        dist->setTooltip("Mic " + juce::String(mic + 1) + distanceHelp);
        // Assigned after bindSlider, so a text formatter installed by the binding cannot replace
        // the inches display.
        dist->textFromValueFunction = [](double v) { return cabtext::inches(v); };
        distSliders[cab][mic] = dist;
        list.push_back(dist);

        auto* eq = addToggleButton(id("EqOn"), "EQ", { 338 + 376 * mic, 491, 52, 20 });
        eq->getProperties().set("amberRing", true);
        irEqToggles[cab][mic] = eq;
        list.push_back(eq);
        // The position in this array is also the index into irEqKnobs and decides the bipolar test
        // below.
        const char* const fields[6] = { "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc" };
        for (int k = 0; k < 6; ++k)
        {
            // Spreads six knobs over the 342 px of the EQ graph, 57 px each, starting at the
            // graph's own left edge of 44 (420 for the second mic).
            const double centre = 44.0 + 376.0 * mic + 57.0 * (k + 0.5);
            // All these centres end in .5, so the tie rule matters: 72.5 becomes 72 and 129.5
            // becomes 130, giving x 51 and 109. Subtracting 21, half the knob's width, turns the
            // centre into a left edge.
            const int x = int(std::nearbyint(centre)) - 21; // ties to even, the default rounding mode
            // Indices 1, 2 and 4 are EqLow, EqMid and EqHigh, drawn as bipolar; the other three
            // are not.
            auto* knob = addPlainKnob(id(fields[k]), { x, 613, 42, 42 }, k == 1 || k == 2 || k == 4);
            editKnobStyle(*knob, [&](KnobStyle& style) { style.accent = juce::Colour::fromString(colour); });
            irEqKnobs[cab][mic][k] = knob;
            list.push_back(knob);
        }
    }
    auto* autoAlign =
        addToggleButton(cab == 0 ? "cabAutoAlign" : "cabBMicAutoAlign", "AUTO ALIGN", { 1136, 594, 126, 24 });
    autoAlign->setTooltip("Auto Align: lines up Mic 2 with Mic 1 so the blend sounds full, not thin or phasey.");
    list.push_back(autoAlign);
    // "cabBMicBlend" mixes the two mics inside CAB B, while "cabBBlend" mixes CAB A with CAB B;
    // swapping them would still bind but move the wrong mix.
    list.push_back(bar(cab == 0 ? "micBlend" : "cabBMicBlend", { 890, 626, 310, 26 }, 0.5));
}

// Builds the stereo switch and default button at the bottom and the dual-cab controls along the
// top. Apart from DEFAULT CAB, which joins CAB A's list, they are in no list.
void CabPage::buildBottomAndTopStrip()
{
    addToggleButton("cabStereo", "STEREO  (MIC PAN)", { 842, 670, 260, 26 });
    cabWidgets[0].push_back(addTextButton("DEFAULT CAB", { 1118, 670, 134, 26 }, {}, [this] { toggleDefaultCab(); }));
    // Bound to the same parameter as the CAB B ON button of the dual view, so either one switches
    // the second cab.
    dualCabToggle = addToggleButton("cabBOn", "DUAL CAB", { 24, 12, 118, 26 });
    dualCabToggle->setTooltip(
        "DUAL CAB: one amp into two cabs. Click a cab to edit it; switch off to go back to one cab");
    topBlendSlider = bar("cabBBlend", { 318, 14, 180, 22 }, 0.5);
    topBlendSlider->setTooltip(
        "CAB BLEND: CAB A to CAB B (loudness matched: tone changes, not level). Double-click: 50 / 50");
    // The button is handed over as a unique_ptr, so the page keeps just the returned pointer. It
    // takes no bounds in this call and gets them on the next line.
    phaseButton = addToggle(std::make_unique<PhaseBtn>(), "cabBInv");
    phaseButton->setBounds(700, 12, 104, 26);
    phaseButton->setTooltip("PHASE: click to flip CAB B's polarity against CAB A (click-free). Green = in phase, amber "
                            "= out of phase (hollow, thinner blend)");
}

} // namespace virn::ui
