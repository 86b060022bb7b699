// What the CABINET page reads of its chain, which cab and controls it shows, its refresh and
// its state signature.
#include "ui/pages/cab/CabPage.h"

#include "params/ParameterChoices.h"
#include "params/ParameterIds.h"
#include "processor/interfaces/EditorModel.h"
#include "rig/PedalOrderEdit.h"
#include "storage/ContentFolders.h"
#include "ui/pages/cab/CabPageText.h"

namespace virn::ui
{
namespace
{
constexpr float dimmedAlpha = 0.32f;
constexpr int dualAreaTop = 474, dualAreaRight = 803;

bool factoryBassIrPresent()
{
    // Looked up on the first call and kept for the life of the process, so refreshes don't touch
    // the disk; a file added later is noticed only after a restart.
    static const bool present =
        resolveFactoryContent(Library::Kind::irs, "VIRN Bass 8x10 - Dynamic (VIRN original, CC0).wav").existsAsFile();
    return present;
}

// The page base's signature hash, fed with values rounded to thousandths.
struct CabSignature : SignatureHash
{
    // 0.25 enters the hash as 250, and a change too small to alter the rounded thousandth leaves
    // the signature as it was. This add hides the base's own, so everything fed through
    // CabSignature is scaled.
    void add(double v) { SignatureHash::add(int64_t(std::llround(v * 1000.0))); }
};

uint64_t pathHash(const juce::String& path) { return uint64_t(path.hashCode64()); }
uint64_t round32(double v) { return uint64_t(int64_t(int32_t(std::nearbyint(v)))); }
} // namespace

// editCab can still be 1 while cab B is switched off, so the switch is tested too and cab A is the
// target until it is on again.
int CabPage::targetCab() const { return paramValue("cabBOn") > 0.5f && editCab == 1 ? 1 : 0; }
// A negative forcedCab means no override. Otherwise it decides which cab micScene describes, while
// edits through setMicParam still go to targetCab.
int CabPage::focusCab() const { return forcedCab >= 0 ? (forcedCab > 0 ? 1 : 0) : targetCab(); }

juce::String CabPage::focusMicParamId(int mic, const char* field) const
{
    return cabMicParamId(focusCab(), mic, field);
}

float CabPage::micDistNorm(int cab, int mic) const
{
    if (auto* p = model.parameters.getParameter(cabMicParamId(cab, mic, "Dist")))
        return p->getValue();
    return 0.0f;
}

float CabPage::targetMicDist(int mic) const { return micDistNorm(targetCab(), mic); }
float CabPage::targetMicInches(int mic) const { return paramValue(cabMicParamId(targetCab(), mic, "Dist")); }

MicTone CabPage::targetMicTone(int mic) const
{
    return targetCab() == 1 ? model.cabinets().micToneCabB(mic) : model.cabinets().micToneCabA(mic);
}

// The capture's own cabinet takes over only if cabAuto is on, ampModel is 3 and a capture is
// loaded. A capture that includes a cab counts at once; one that only may include it counts when
// the full-rig choice is 1. cabBypassed then answers as if cabOn were off, and refreshFromState
// dims controls.
bool CabPage::fullRigCabActive() const
{
    if (paramValue("cabAuto") <= 0.5f || int(paramValue("ampModel")) != 3)
        return false;
    const auto amp = model.captures().ampCaptureView();
    return amp.loaded && (amp.includesCab || (amp.mayIncludeCab && model.captures().getFullRigChoice() == 1));
}

bool CabPage::cabBypassed() const { return paramValue("cabOn") < 0.5f || fullRigCabActive(); }

juce::File CabPage::currentIr(int cab, int mic) const
{
    const auto view = model.cabinets().cabIrView(cab);
    return view.userIr[mic] && view.irPath[mic].isNotEmpty() ? juce::File(view.irPath[mic]) : juce::File();
}

// Only cab A can be a bass cab, so a forced or edited cab B answers false at once. User IRs decide
// before the bassOn fallback: with a non-bass IR on mic 1 and a bass IR on mic 2 the answer is
// true; with a non-bass IR on mic 1 alone it is false whatever bassOn says.
bool CabPage::isBassCab() const
{
    if (forcedCab > 0)
        return false;
    if (forcedCab < 0 && paramValue("cabBOn") > 0.5f && editCab != 0)
        return false;
    const auto view = model.cabinets().cabIrView(0);
    if (view.userIr[0])
    {
        if (isBassCabName(view.irPath[0]))
            return true;
        return view.userIr[1] && isBassCabName(view.irPath[1]);
    }
    if (view.userIr[1])
        return isBassCabName(view.irPath[1]);
    return paramValue("bassOn") >= 0.5f && !factoryBassIrPresent();
}

std::vector<std::vector<TallSection>> CabPage::tallLayoutSections()
{
    return { { { 8, 0, 800, 440, 1.6666666f } },
             { { 14, 442, 788, 274, 0 } },
             { { 815, 96, 452, 238, 0 }, { 815, 341, 452, 238, 0 } },
             { { 815, 2, 452, 86, 0 }, { 815, 582, 452, 118, 0 } } };
}

void CabPage::applyCabView()
{
    const bool dual = paramValue("cabBOn") > 0.5f;
    const int target = dual ? editCab : 0;
    // The current-widget pointers are rebound only when the cab changes, so code that recreates
    // the widgets must also make shownCab differ, or they keep pointing at the old ones.
    if (target != shownCab)
    {
        shownCab = target;
        for (int m = 0; m < 2; ++m)
        {
            curLoadIrButtons[m] = loadIrButtons[target][m];
            curClearIrButtons[m] = clearIrButtons[target][m];
            curPrevIrButtons[m] = prevIrButtons[target][m];
            curNextIrButtons[m] = nextIrButtons[target][m];
            curDistSliders[m] = distSliders[target][m];
            curIrEqToggles[m] = irEqToggles[target][m];
            for (int k = 0; k < 6; ++k)
                curIrEqKnobs[m][k] = irEqKnobs[target][m][k];
        }
        for (int k = 0; k < 4; ++k)
            curCabTypeButtons[k] =
                cabTypeButtons[target][k] != nullptr ? cabTypeButtons[target][k] : cabTypeButtons[0][k];
        curOhmsCombo = ohmsCombos[target];
        curSpeakerCombo = speakerCombos[target];
    }
    const bool ohmsShown = !isBassCab();
    const CabIrView views[2] = { model.cabinets().cabIrView(0), model.cabinets().cabIrView(1) };
    auto show = [](juce::Component* w, bool v) {
        if (w != nullptr && w->isVisible() != v)
            w->setVisible(v);
    };
    for (int c = 0; c < 2; ++c)
        for (auto* w : cabWidgets[c])
        {
            // Start from whether the widget's cab is the one shown, then narrow it: distance
            // sliders need view 0, EQ controls view 1, and a clear button needs a user IR on its
            // mic. Widgets that match none of the tests show in every view.
            bool v = shownCab == c;
            if (w == ohmsCombos[0])
                v = shownCab == 0 && ohmsShown;
            for (int m = 0; m < 2; ++m)
            {
                if (w == distSliders[c][m])
                    v = v && leftView == 0;
                if (w == irEqToggles[c][m]
                    || std::find(std::begin(irEqKnobs[c][m]), std::end(irEqKnobs[c][m]), w)
                           != std::end(irEqKnobs[c][m]))
                    v = v && leftView == 1;
                if (w == clearIrButtons[c][m])
                    v = v && views[c].userIr[m];
            }
            show(w, v);
        }
    show(ampTapCombo, ohmsShown || shownCab == 1);
    for (auto* w : dualWidgets)
        show(w, leftView == 2);
    show(dualClearIrButton, leftView == 2 && views[1].userIr[0]);
    show(timeAlignToggle, leftView == 0);
    show(dualCabToggle, paramValue("cabBOn") > 0.5f);
    show(topBlendSlider, paramValue("cabBOn") > 0.5f);
    show(phaseButton, paramValue("cabBOn") > 0.5f);
}

void CabPage::selectLeftView(int view)
{
    // leftView is set first, as applyCabView derives visibility from it. The tabs are switched
    // without notification, so setting them triggers no callbacks.
    leftView = view;
    micDistanceTab->setToggleState(leftView == 0, juce::dontSendNotification);
    irEqTab->setToggleState(leftView == 1, juce::dontSendNotification);
    dualCabTab->setToggleState(leftView == 2, juce::dontSendNotification);
    applyCabView();
    repaint();
}

juce::String pickFittingText(juce::ComboBox& combo, const juce::StringArray& candidates)
{
    if (candidates.isEmpty())
        return {};
    const auto font = combo.getLookAndFeel().getComboBoxFont(combo);
    // 36 pixels of the width are kept free of text. Candidates are tried in the order given, so
    // callers list the fullest wording first; the last one is returned even if it is too wide.
    const float available = float(combo.getWidth() - 36);
    for (const auto& c : candidates)
        if (font.getStringWidthFloat(c) <= available)
            return c;
    return candidates[candidates.size() - 1];
}

void CabPage::refreshFromState()
{
    // A rig change resets the cab selection; the cab B IR a factory rig must not inherit is
    // cleared by the rig loader itself, so the rig sounds the same with the editor closed.
    const auto& state = model.parameters.state;
    const bool edited = bool(state.getProperty("rigEdited", false));
    // The edited flag is part of the key, so going back from an edited rig to the same rig
    // unedited also counts as a change. The bars keep the key from ever being empty, which leaves
    // an empty lastRigKey to mean the first refresh.
    const auto rigKey = state.getProperty("rigKind").toString() + "|" + state.getProperty("rigName").toString() + "|"
                        + (edited ? "e" : "");
    if (rigKey != lastRigKey)
    {
        const bool first = lastRigKey.isEmpty();
        lastRigKey = rigKey;
        // The first refresh keeps the selection, and so does an edit, which changes the key but
        // brings no new rig.
        if (!first && !edited)
        {
            if (paramValue("cabBOn") < 0.5f && leftView == 2)
                selectLeftView(0);
            editCab = 0;
        }
    }

    const bool dual = paramValue("cabBOn") > 0.5f;
    const auto ohm = cabtext::ohmSuffix();
    for (int cab = 0; cab < 2; ++cab)
        if (auto* combo = ohmsCombos[cab])
        {
            const juce::String letter = cab == 0 ? "A" : "B";
            const auto type = cabTypeChoices()[cabgeo::clampType(paramValue(cab == 0 ? "cabType" : "cabBType"))];
            const juce::StringArray candidates =
                dual
                    ? juce::StringArray { "CAB " + letter + " " + type + " 16" + ohm, letter + " " + type + " 16" + ohm,
                                          "CAB " + letter + " 16" + ohm, letter + " 16" + ohm }
                    : juce::StringArray { type + " 16" + ohm, "CAB 16" + ohm };
            // The width is tested with the "16" text, the widest of the three, and the other two
            // reuse its stem, so all items share one wording. If "A 16 Ω" is chosen, the stem is
            // "A " and the items read "A 4 Ω", "A 8 Ω" and "A 16 Ω".
            const auto chosen = pickFittingText(*combo, candidates);
            const auto stem = chosen.substring(0, chosen.lastIndexOf("16"));
            setComboItemTexts(*combo, { stem + "4" + ohm, stem + "8" + ohm, stem + "16" + ohm });
        }

    for (int cab = 0; cab < 2; ++cab)
        if (auto* combo = speakerCombos[cab])
        {
            const auto view = model.cabinets().cabIrView(cab);
            bool agree = true;
            int enabled = 0, code = -1;
            for (int mic = 0; mic < 2; ++mic)
            {
                if (paramValue(cabMicParamId(cab, mic, "On")) < 0.5f)
                    continue;
                const int source =
                    (cab == 1 ? model.cabinets().micToneCabB(mic) : model.cabinets().micToneCabA(mic)).speakerSource;
                // A speaker name is shown only if all enabled mics have a user IR with the same
                // non-negative source. With sources 2 and 5 the second mic fails the test and the
                // box reads "STOCK", as it does with no mic enabled.
                agree = agree && source >= 0 && view.userIr[mic] && (enabled == 0 || source == code);
                code = source;
                ++enabled;
            }
            const auto first = agree && enabled > 0
                                   ? pickFittingText(*combo, { speakerCodeLabel(code) + " (STOCK)", "STOCK" })
                                   : juce::String("STOCK");
            juce::StringArray texts;
            for (int i = 0; i < combo->getNumItems(); ++i)
                texts.add(combo->getItemText(i));
            if (texts.isEmpty())
                texts.add(first);
            else
                texts.set(0, first);
            setComboItemTexts(*combo, texts);
        }

    const int t = int(paramValue("cabType"));
    const bool bass = isBassCab();
    if (!bass)
    {
        // While cab B is shown these are cab B's buttons and get cab A's type here; the loop over
        // cabBType below then corrects them, so it has to run after this.
        curCabTypeButtons[0]->setToggleState(t <= 0, juce::dontSendNotification);
        curCabTypeButtons[1]->setToggleState(t == 1, juce::dontSendNotification);
        curCabTypeButtons[2]->setToggleState(t >= 2, juce::dontSendNotification);
    }
    else
    {
        for (int k = 0; k < 3; ++k)
            cabTypeButtons[0][k]->setToggleState(false, juce::dontSendNotification);
    }
    cabTypeButtons[0][3]->setToggleState(bass && !model.cabinets().hasBassCabIr(), juce::dontSendNotification);
    const int tb = int(paramValue("cabBType"));
    for (auto* set : { cabTypeButtons[1], dualCabTypeButtons })
    {
        set[0]->setToggleState(tb <= 0, juce::dontSendNotification);
        set[1]->setToggleState(tb == 1, juce::dontSendNotification);
        set[2]->setToggleState(tb >= 2, juce::dontSendNotification);
    }
    applyCabView();

    const float p = fullRigCabActive() ? dimmedAlpha : 1.0f;
    for (auto* w : dualWidgets)
        w->setAlpha(p);
    float speakerAlpha = 1.0f;
    if (paramValue("bassOn") > 0.5f || (targetMicTone(0).speakerSource == -2 && targetMicTone(1).speakerSource == -2))
        speakerAlpha = dimmedAlpha;
    const float u = juce::jmin(speakerAlpha, p);
    for (auto* w : widgets)
    {
        auto id = w->getProperties()["pid"].toString();
        if (id.isEmpty())
            id = w->getProperties()["comboPid"].toString();
        const auto b = w->getBounds();
        const bool inDualArea = leftView == 2 && b.getY() >= dualAreaTop && b.getRight() < dualAreaRight;
        if (id == "cabOhms" || id == "ampTap" || id == "cabBOhms")
        {
            if (!juce::approximatelyEqual(w->getAlpha(), u))
                w->setAlpha(u);
            continue;
        }
        const float target = inDualArea ? p : 1.0f;
        // Apart from the three selectors above, widgets higher than y 474 are never dimmed here,
        // so their alpha is left alone. Those from there down are also set back to 1, which undoes
        // the dimming once the view or the capture changes.
        if ((target < 1.0f || b.getY() >= dualAreaTop) && !juce::approximatelyEqual(w->getAlpha(), target))
            w->setAlpha(target);
    }
}

// Hashes the state the page depends on, but also moves the distance markers: each call advances
// distMarkerShown by one step, so an additional call per poll would speed up the motion. A newly
// drawn parameter must join one of the lists or be hashed separately, as the distances are, or its
// change leaves the result as it was.
uint64_t CabPage::stateSignature()
{
    static const char* const listA[] = {
        "cabType",     "cabOn",       "cabAuto",      "mic1Pos",      "mic2Pos",      "mic1On",     "mic2On",
        "mic1IrOn",    "mic2IrOn",    "ampModel",     "bassOn",       "cabAutoAlign", "mic1Inv",    "mic2Inv",
        "mic1Align",   "mic2Align",   "mic1Pan",      "mic2Pan",      "mic1EqOn",     "mic2EqOn",   "mic1EqLc",
        "mic2EqLc",    "mic1EqLow",   "mic2EqLow",    "mic1EqMid",    "mic2EqMid",    "mic1EqFreq", "mic2EqFreq",
        "mic1EqHigh",  "mic2EqHigh",  "mic1EqHc",     "mic2EqHc",     "cabTimeAlign", "mic1Voice",  "mic2Voice",
        "mic1EqLowHz", "mic2EqLowHz", "mic1EqHighHz", "mic2EqHighHz", "mic1EqQ",      "mic2EqQ"
    };
    static const char* const listB[] = { "mic1Angle", "mic2Angle", "cabBOn",    "cabBType",      "cabBVoice",
                                         "cabBPos",   "cabBDist",  "cabBAngle", "cabBLevel",     "cabALevel",
                                         "cabBPan",   "cabBInv",   "cabBAlign", "cabBAutoAlign", "cabBAutoLevel",
                                         "cabBMatch", "cabBBlend", "cabBIrOn",  "cabAInv",       "cabBOhms",
                                         "cabWiring", "cabOhms",   "ampTap",    "cabSpkSrc",     "cabSpkSrc2" };
    static const juce::StringArray listC = [] {
        juce::StringArray ids { "cabBm1On",     "cabBm2On",         "cabBm1Level", "cabBm2Level",  "cabBm2Pos",
                                "cabBm2IrOn",   "cabBm1Inv",        "cabBm2Inv",   "cabBm1Align",  "cabBm2Align",
                                "cabBm1Pan",    "cabBm2Pan",        "cabBm2Dist",  "cabBm2Voice",  "cabBm2Angle",
                                "cabBMicBlend", "cabBMicAutoAlign", "cabBSpeaker", "cabBm1SpkSrc", "cabBm2SpkSrc" };
        for (const char* field :
             { "EqOn", "EqLc", "EqLow", "EqMid", "EqFreq", "EqHigh", "EqHc", "EqLowHz", "EqHighHz", "EqQ" })
            for (int mic = 0; mic < 2; ++mic)
                ids.add(cabMicParamId(1, mic, field));
        return ids;
    }();

    CabSignature a, b;
    for (const char* id : listA)
        a.add(paramValue(id));
    for (const char* id : listB)
        b.add(paramValue(id));

    const bool dual = paramValue("cabBOn") > 0.5f;
    const auto analysis = model.cabinets().dualCabAnalysis();
    const double rate = model.chain().preparedSampleRate();
    const bool autoAlign = paramValue("cabBAutoAlign") > 0.5f;
    // 96 samples at 48000 Hz give 2 ms; with a manual 4.5, limited to 3, the total is 5 ms.
    // Without a valid analysis or rate the automatic part is 0 and the division is skipped.
    const double autoDelay = autoAlign && analysis.valid && rate > 0 ? analysis.lagSamples * 1000.0 / rate : 0.0;
    const double total = juce::jlimit(-6.0, 6.0, autoDelay + juce::jlimit(-3.0, 3.0, double(paramValue("cabBAlign"))));

    const auto viewA = model.cabinets().cabIrView(0), viewB = model.cabinets().cabIrView(1);
    uint64_t pShown[2] {};
    for (int m = 0; m < 2; ++m)
    {
        const float target = targetMicDist(m), shown = distMarkerShown[m];
        float next = target;
        // The marker jumps to its target when nothing is shown yet (negative), while this mic is
        // dragged, or once the gap is below 0.002. Otherwise it eases: from 0.2 towards 0.7 the
        // first call gives 0.2 + 0.5 * 0.38 = 0.39.
        if (shown >= 0.0f && distDragMic != m && std::abs(target - shown) >= 0.002f)
            next = shown + (target - shown) * 0.38f; // closes 38 % of the gap per poll
        distMarkerShown[m] = next;
        pShown[m] = round32(double(next) * 4000.0);
    }
    const uint64_t e = dual ? uint64_t(editCab) : 0;
    uint64_t h3 = 0;
    if (dual && editCab == 1)
    {
        CabSignature c;
        for (const auto& id : listC)
            c.add(paramValue(id));
        h3 = 131 * c.h + round32(1000.0 * viewB.micAlignMs);
    }
    const uint64_t fullRig = fullRigCabActive() ? 1 : 0;
    // With all four indices at -1 the sum is -8 * 61 - 8 + 496 = 0, so that state adds nothing to
    // the hash, and no negative number reaches the cast as long as -1 is the lowest index.
    const uint64_t hover =
        uint64_t(uint32_t((7 * hoverEqMic + hoverEqHandle) * 61 + 7 * eqDragMic + eqDragHandle + 496));
    const uint64_t view = ((uint64_t(leftView) * 131 + pShown[0]) * 131 + pShown[1]);

    // The dual-cab view also prints the analysis' level, correlation and comb figures: they
    // join the signature so that "measuring..." gives way as soon as an analysis arrives.
    CabSignature dualView;
    dualView.add(analysis.valid ? 1.0 : 0.0);
    dualView.add(analysis.levelRatio);
    dualView.add(analysis.correlation);
    dualView.add(analysis.worstCombDb);
    dualView.add(analysis.worstCombHz);

    uint64_t s = a.h;
    // The factor 2 keeps two equal paths apart: with plain hashes, the same IR on both mics would
    // cancel to 0 under xor.
    s ^= 2 * pathHash(viewA.irPath[1]);
    s ^= pathHash(viewA.irPath[0]);
    s ^= fullRig << 43;
    s ^= uint64_t(viewA.userIr[0]) << 41;
    s ^= uint64_t(viewA.userIr[1]) << 42;
    s ^= round32(1000.0 * viewA.micAlignMs) << 20;
    s ^= h3;
    s ^= 7 * pathHash(viewB.irPath[1]);
    s ^= uint64_t(viewB.userIr[1]) << 47;
    s ^= e << 46;
    s ^= hover << 50;
    s ^= view << 3;
    s ^= (uint64_t(viewB.userIr[0]) << 44) + 31 * b.h + pathHash(viewB.irPath[0]) + round32(1000.0 * total);
    if (dual)
        s ^= dualView.h * 0x9e3779b97f4a7c15ull;
    return s;
}

cabgeo::MicScene CabPage::micScene() const
{
    const int cab = focusCab();
    const bool dual = paramValue("cabBOn") > 0.5f;
    const int type = cabgeo::clampType(paramValue(cab == 1 ? "cabBType" : "cabType"));
    const bool bass = isBassCab();
    cabgeo::MicScene s;
    s.transform = cabgeo::cabTransform(dual, cab, type);
    s.drawing = cabgeo::drawingFor(type, bass, bass && model.cabinets().hasBassCabIr());
    for (int m = 0; m < 2; ++m)
    {
        s.pos[size_t(m)] = paramValue(cabMicParamId(cab, m, "Pos"));
        s.voice[size_t(m)] = int(paramValue(cabMicParamId(cab, m, "Voice")));
        s.shownDist[size_t(m)] = shownMicDist(m);
    }
    // This follows the edited cab, not the focused one: it turns false only when cab B is on, is
    // being edited and has its mic 2 off.
    s.mic2Grabbable = !(dual && editCab == 1 && paramValue(cabMicParamId(1, 1, "On")) < 0.5f);
    return s;
}

float CabPage::shownMicDist(int mic) const
{
    // The eased markers belong to the target cab. A different focused cab reads its parameter
    // directly, without easing, and so does the target cab before stateSignature has set a marker.
    if (focusCab() == targetCab())
        return distMarkerShown[mic] >= 0.0f ? distMarkerShown[mic] : targetMicDist(mic);
    return micDistNorm(focusCab(), mic);
}

// Cuts near the ends of their range get a fixed handle frequency: a low cut of 20 gives 30 Hz and
// a high cut of 20000 gives 16000 Hz, while 80 and 12000 are returned as they are. Bands outside 0
// to 4 are clamped.
float CabPage::handleFrequency(const MicTone& t, int band)
{
    switch (juce::jlimit(0, 4, band))
    {
    case 0:
        return t.lowCut > 20.5f ? t.lowCut : 30.0f;
    case 1:
        return t.lowFreq;
    case 2:
        return t.midFreq;
    case 3:
        return t.highFreq;
    default:
        return t.highCut < 19950.0f ? t.highCut : 16000.0f;
    }
}

std::optional<juce::Point<float>> CabPage::eqHandlePoint(int mic, int band) const
{
    const auto t = targetMicTone(mic);
    if (!t.eqOn)
        return std::nullopt;
    const float f = handleFrequency(t, band);
    // The height is worked out from the whole MicTone at that frequency, not from the band's own
    // gain, so moving one band can also shift the handles of others.
    return juce::Point<float>(cabgeo::eqGraphX(mic, f), cabgeo::eqGraphY(float(micToneMagnitude(t, f))));
}

cabgeo::EqHandlePoints CabPage::eqHandlePoints() const
{
    cabgeo::EqHandlePoints points {};
    for (int m = 0; m < 2; ++m)
        for (int b = 0; b < 5; ++b)
            points[size_t(m)][size_t(b)] = eqHandlePoint(m, b);
    return points;
}

void CabPage::setMicParam(int mic, const char* field, float value)
{
    // Writes to the edited cab even if another is forced into view. The value is in the
    // parameter's own units; comparing after the conversion spares the host a notification when
    // the same value comes again.
    if (auto* p = model.parameters.getParameter(cabMicParamId(targetCab(), mic, field)))
    {
        const float normalised = p->convertTo0to1(value);
        if (std::abs(normalised - p->getValue()) > 1e-6f)
            p->setValueNotifyingHost(normalised);
    }
}

// Opens or closes the host gesture for the parameters listed for a band, three for the middle one.
// Begin and end must come in pairs with the same mic and band, and targetCab must not change in
// between, since the end looks the ids up again.
void CabPage::eqBandGesture(int mic, int band, bool starting)
{
    static const char* const fields[5][3] = { { "EqLc", nullptr, nullptr },
                                              { "EqLowHz", "EqLow", nullptr },
                                              { "EqFreq", "EqMid", "EqQ" },
                                              { "EqHighHz", "EqHigh", nullptr },
                                              { "EqHc", nullptr, nullptr } };
    for (const char* field : fields[juce::jlimit(0, 4, band)])
        if (field != nullptr)
            if (auto* p = model.parameters.getParameter(cabMicParamId(targetCab(), mic, field)))
            {
                if (starting)
                    p->beginChangeGesture();
                else
                    p->endChangeGesture();
            }
}

} // namespace virn::ui
