/*
 * Builds the EQ page's controls, switches between the 9-band face and the TEN panel, and carries
 * values between the page and the host's parameters. The parameters hold the settings: edits are
 * written to them, and refreshTenBands copies them into tenModel. stateSignature condenses what
 * the shown view depends on into one number and also brings up the TEN view when TEN is switched
 * on. Gestures opened during a press are remembered in eqDragBand or gestureIds, so that
 * endOpenGestures can close them from a view switch or the destructor.
 */
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/look/EmbeddedImage.h"
#include "ui/look/Palette.h"
#include "ui/pages/eq/TenKey.h"
#include "ui/pages/eq/TenPresetBar.h"
#include "ui/pages/eq/TenPresetFiles.h"
#include "ui/widgets/PressButton.h"

#include <cmath>

namespace virn::ui
{

namespace
{
// One row of the 9-band preset box. The cuts are stored as exponents, so 0 to 1 spans 20 to 300 Hz
// for the low cut and 2 to 20 kHz for the high cut.
struct GraphicPreset
{
    float gains[9];
    float lowCutExponent, highCutExponent; // low cut 20 x 15^t Hz, high cut min(2000 x 10^u, 20000) Hz
};

// FLAT, TIGHT METAL, SCOOP, MID PUSH, BRIGHT CLEAN, DARK JAZZ.
const GraphicPreset graphicEqPresets[] = {
    { { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f, 1.0f },
    { { -3, -1.5f, 0, -2.5f, -1, 1.5f, 2.5f, 1, -1 }, 0.42f, 0.82f },
    { { 3, 2, 0, -4, -5, -3, 1, 3, 2 }, 0.0f, 1.0f },
    { { -2, -1, 1, 3.5f, 4, 2, 0, -1, -2 }, 0.25f, 0.9f },
    { { 0, -1, -1, 0, 1, 2, 3, 3.5f, 2.5f }, 0.18f, 1.0f },
    { { 1.5f, 2, 1, 0, -1, -2.5f, -4, -6, -8 }, 0.0f, 0.55f },
};
} // namespace

juce::String teqParamId(const char* field, int band0) { return "teq" + juce::String(field) + juce::String(band0 + 1); }

EqPage::EqPage(EditorModel& p, EditorServices& s) : PageBase(p, s), userPresetFolder(tenfiles::presetsFolder())
{
    eqArtImage = loadEmbeddedImage("eqf_art_jpg");
    capImage = loadEmbeddedImage("eqf_cap_png");
    capOffImage = loadEmbeddedImage("eqf_cap_off_png");

    addKnob("eqHpf", { 163.5f, 325.0f }, 49.0f, KnobShape::arc, Palette::amber, false)
        ->setTooltip("HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to "
                     "tighten a boomy, flubby low end (great for high gain). All the way left = off.");
    addKnob("eqLpf", { 1032.0f, 325.0f }, 49.0f, KnobShape::arc, Palette::amber, false)
        ->setTooltip("LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to "
                     "tame fizz and harsh highs. All the way right = off.");

    addPressToggle("eqOn", { 978, 448, 78, 52 },
                   "EQ on / bypass (pushed in = on). Off runs the amp with the graphic EQ out.", 4.0f)
        ->setWantsKeyboardFocus(true);

    auto* combo = own<juce::ComboBox>();
    combo->addItemList({ "FLAT", "TIGHT METAL", "SCOOP", "MID PUSH", "BRIGHT CLEAN", "DARK JAZZ" }, 1);
    combo->setTextWhenNothingSelected("EQ PRESETS");
    combo->setBounds(1080, 16, 180, 28);
    // The item index is also the row in graphicEqPresets, so the list above and that table must
    // keep the same order.
    combo->onChange = [this, combo] { applyGraphicPreset(combo->getSelectedItemIndex()); };
    addAndMakeVisible(combo);
    eqPresetCombo = combo;

    tenPlateImage = loadEmbeddedImage("ten_plate_jpg");

    const char* texts[] = { "9-BAND EQ", "VIRN TEN" };
    const char* tips[] = { "The 9-band graphic EQ",
                           "VIRN TEN: 10-band GRAPHIC / PARAMETRIC guitar EQ (runs after the 9-band EQ)" };
    // The index is captured by value because the click comes long after the loop has ended; button
    // 1 is the TEN view.
    for (int i = 0; i < 2; ++i)
        viewButtons[i] =
            addTextButton(texts[i], { 16 + 128 * i, 16, 124, 28 }, tips[i], [this, i] { selectEqView(i == 1); });

    // Taken before the first view is chosen, so that stateSignature does not mistake a TEN that
    // was already on for one just switched on.
    lastTenOn = paramValue("teqOn") > 0.5f;
    // Must come before selectEqView: showTenView sets the preset bar's visibility and recognises
    // the TEN children by the pointers stored here.
    initTenChrome();
    selectEqView(lastTenOn);
}

EqPage::~EqPage()
{
    // A release the page never saw (the window closed mid-drag) must not leave the host's
    // gesture open: the host would hold the parameter in its touch state for good.
    endOpenGestures();
    // The editor outlives this part of the page (the base deletes it); a focus change while it
    // goes must not commit into a page that is no longer there.
    if (valueEditor != nullptr)
    {
        valueEditor->onFocusLost = nullptr;
        valueEditor->onReturnKey = nullptr;
        valueEditor->onEscapeKey = nullptr;
    }
    // This callback captures the page as well, so it is dropped for the same reason as the
    // editor's.
    if (eqPresetCombo != nullptr)
        eqPresetCombo->onChange = nullptr;
}

void EqPage::initTenChrome()
{
    auto* bar = own<TenPresetBar>(*this);
    bar->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    bar->setBounds(700, 16, 564, 28);
    bar->setTooltip("VIRN TEN presets");
    addAndMakeVisible(bar);
    tenPresetBar = bar;

    auto* list = own<TenPresetMenu>(*this);
    // Added hidden, like the value editor below; both appear only when asked for.
    addChildComponent(list);
    tenPresetMenu = list;

    auto* ed = own<juce::TextEditor>();
    ed->setFont(juce::Font(11.0f, juce::Font::bold));
    ed->setJustification(juce::Justification::centred);
    ed->setIndents(2, 1);
    ed->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0c0d0f));
    ed->setColour(juce::TextEditor::textColourId, tencolour::light);
    ed->setColour(juce::TextEditor::outlineColourId, tencolour::amber);
    ed->setColour(juce::TextEditor::focusedOutlineColourId, tencolour::amber);
    ed->setColour(juce::TextEditor::highlightColourId, tencolour::amber.withAlpha(static_cast<juce::uint8>(0x59)));
    ed->setColour(juce::CaretComponent::caretColourId, tencolour::amber);
    ed->setInputRestrictions(16);
    ed->onReturnKey = [this] { commitValueEditor(); };
    ed->onEscapeKey = [this] { cancelValueEditor(); };
    // Losing focus counts as accepting the text, but only while the editor is visible. Code that
    // hides it first can therefore let the focus go without a commit.
    ed->onFocusLost = [this, ed] {
        if (ed->isVisible())
            commitValueEditor();
    };
    addChildComponent(ed);
    valueEditor = ed;
}

void EqPage::applyGraphicPreset(int index)
{
    // Also covers the index -1 that a combo box reports when nothing is selected.
    if (index < 0 || index >= int(std::size(graphicEqPresets)))
        return;
    const auto& row = graphicEqPresets[index];
    for (int band = 0; band < 9; ++band)
        setParam("eq" + juce::String(band + 1), row.gains[band]);
    // TIGHT METAL, for example, has exponents 0.42 and 0.82, which give about 62 Hz here and about
    // 13.2 kHz below. FLAT gives 20 Hz and 20 kHz, where graphicCurveLevel draws no cut.
    setParam("eqHpf", 20.0f * std::pow(15.0f, row.lowCutExponent));
    setParam("eqLpf", juce::jmin(2000.0f * std::pow(10.0f, row.highCutExponent), 20000.0f));
}

void EqPage::selectEqView(bool ten) { showTenView(ten); }

void EqPage::showTenView(bool ten)
{
    // Whatever drag was under way belongs to the view that goes; its gestures end with it.
    endOpenGestures();
    tenViewShown = ten;
    // Every child not listed here is treated as part of the 9-band face. A new TEN control must
    // join the exceptions, or it would show in the wrong view.
    for (auto* child : getChildren())
    {
        if (child == viewButtons[0] || child == viewButtons[1] || child == tenPresetBar || child == tenPresetMenu
            || child == valueEditor)
            continue;
        child->setVisible(!ten);
    }
    if (tenPresetBar != nullptr)
        tenPresetBar->setVisible(ten);
    if (!ten)
    {
        if (tenPresetMenu != nullptr)
            tenPresetMenu->setVisible(false);
        if (valueEditor != nullptr)
        {
            // Hidden before the focus is given away: onFocusLost commits only a visible editor, so
            // a view switch discards a half-typed value.
            valueEditor->setVisible(false);
            valueEditor->giveAwayKeyboardFocus();
        }
        valueEditKind = 0;
        valueEditBand = -1;
    }
    // Set without notification, since this only mirrors the view already chosen and must not set
    // off the buttons' listeners.
    if (viewButtons[0] != nullptr)
        viewButtons[0]->setToggleState(!ten, juce::dontSendNotification);
    if (viewButtons[1] != nullptr)
        viewButtons[1]->setToggleState(ten, juce::dontSendNotification);
    tenDragTarget = -1;
    tenDragKind = noPress;
    // the preset control pinned into a tall layout is the one of the view now shown
    if (!placements.empty())
    {
        applyTallLayout(true, tallHeight, tallScale);
        // An open menu hangs below the pinned bar, not wherever its own middle falls.
        if (tenPresetMenu != nullptr && tenPresetMenu->isVisible() && tenPresetBar != nullptr)
            tenPresetMenu->setTransform(tenPresetBar->getTransform());
    }
    repaint();
}

// Null for an unknown id, so each caller tests the result.
juce::RangedAudioParameter* EqPage::parameter(const juce::String& id) const
{
    return model.parameters.getParameter(id);
}

// Takes the value in the parameter's own units (Hz, dB, Q) and converts it to the 0 to 1 the host
// expects. It opens no gesture; that is left to the caller.
void EqPage::writeRaw(const juce::String& id, float value)
{
    if (auto* p = parameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(value));
}

void EqPage::openGesture(const juce::String& paramId)
{
    // A drag may ask for the same parameter repeatedly. Only the first request begins a gesture,
    // which keeps every begin matched by the single end in endOpenGestures.
    if (gestureIds.contains(paramId))
        return;
    if (auto* p = parameter(paramId))
    {
        p->beginChangeGesture();
        gestureIds.add(paramId);
    }
}

void EqPage::endOpenGestures()
{
    // The 9-band drag is tracked by its band alone, not in gestureIds: eqDragBand 4 stands for
    // "eq5". Both records are cleared here, so a second call ends nothing twice.
    if (eqDragBand >= 0)
    {
        if (auto* p = parameter("eq" + juce::String(eqDragBand + 1)))
            p->endChangeGesture();
        eqDragBand = -1;
    }
    for (const auto& id : gestureIds)
        if (auto* p = parameter(id))
            p->endChangeGesture();
    gestureIds.clear();
}

void EqPage::toggleSwitch(const juce::String& paramId)
{
    if (auto* p = parameter(paramId))
    {
        // A switch is a complete gesture in itself, so it needs no entry in gestureIds. The values
        // here are normalised, with 0.5 as the border between off and on.
        p->beginChangeGesture();
        p->setValueNotifyingHost(p->getValue() > 0.5f ? 0.0f : 1.0f);
        p->endChangeGesture();
    }
}

void EqPage::scaleBandQ(int band0, float factor)
{
    if (band0 < 0 || band0 >= TenEqModel::numBands)
        return;
    const auto id = teqParamId("Q", band0);
    // Scaling by a factor makes each step the same ratio at any width. The result is held to 0.3
    // to 12: a Q of 8 with factor 2 stops at 12.
    setParam(id, juce::jlimit(0.3f, 12.0f, paramValue(id) * factor));
    tenSelectedBand = band0;
    repaint();
}

//==============================================================================
uint64_t EqPage::stateSignature()
{
    // Only the change from off to on switches the view, so a player who returns to the 9-band face
    // while TEN stays on is left there.
    const bool on = paramOn("teqOn");
    if (on && !lastTenOn && !tenViewShown)
        showTenView(true);
    lastTenOn = on;

    // Only what the shown view draws: TEN edits do not repaint the 9-band face, nor the reverse.
    SignatureHash h;
    // The view itself is hashed first, so a switch changes the signature even if no parameter
    // moved.
    h.add(tenViewShown);
    if (tenViewShown)
    {
        // Together with the band fields below, this covers every parameter refreshTenBands reads.
        // One added there belongs here too, or its changes would leave the signature as it was.
        for (const char* id :
             { "teqOn", "teqMode", "teqShelfLo", "teqShelfHi", "teqHpfOn", "teqHpf", "teqLpfOn", "teqLpf", "teqOut" })
            h.addParam(paramValue(id));
        for (int b = 0; b < TenEqModel::numBands; ++b)
            for (const char* field : { "G", "F", "Q", "Dyn", "Thr" })
                h.addParam(paramValue(teqParamId(field, b)));
        return h.h;
    }
    for (const char* id : { "eqOn", "eq1", "eq2", "eq3", "eq4", "eq5", "eq6", "eq7", "eq8", "eq9", "eqHpf", "eqLpf" })
        h.addParam(paramValue(id));
    return h.h;
}

void EqPage::refreshTenBands()
{
    // Copies parameters only: the model's sampleRate, which tenResponseDb divides by, is not set
    // here.
    tenModel.parametric = paramValue("teqMode") > 0.5f;
    for (int b = 0; b < TenEqModel::numBands; ++b)
    {
        auto& band = tenModel.bands[b];
        band.gain = paramValue(teqParamId("G", b));
        band.frequency = paramValue(teqParamId("F", b));
        band.q = paramValue(teqParamId("Q", b));
        band.dynamic = paramValue(teqParamId("Dyn", b)) > 0.5f;
        band.threshold = paramValue(teqParamId("Thr", b));
    }
    // Only the outer bands have a shelf switch; the flags of bands 1 to 8 are left alone, and
    // tenResponseDb ignores them.
    tenModel.bands[0].shelf = paramValue("teqShelfLo") > 0.5f;
    tenModel.bands[9].shelf = paramValue("teqShelfHi") > 0.5f;
    tenModel.highPassOn = paramValue("teqHpfOn") > 0.5f;
    tenModel.highPassFrequency = paramValue("teqHpf");
    tenModel.lowPassOn = paramValue("teqLpfOn") > 0.5f;
    tenModel.lowPassFrequency = paramValue("teqLpf");
    tenModel.outputGainDb = paramValue("teqOut");
}

} // namespace virn::ui
