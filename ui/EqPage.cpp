#include "ui/EqPage.h"

#include "params/ParameterLookup.h"
#include "processor/VirnProcessor.h"
#include "ui/EmbeddedImage.h"
#include "ui/Palette.h"
#include "ui/PressButton.h"

#include <cmath>

namespace virn::ui
{

namespace
{
struct GraphicPreset
{
    float gains[9];
    float h, l;
};

// FLAT, TIGHT METAL, SCOOP, MID PUSH, BRIGHT CLEAN, DARK JAZZ.
const GraphicPreset graphicPresets[] = {
    { { 0, 0, 0, 0, 0, 0, 0, 0, 0 }, 0.0f, 1.0f },
    { { -3, -1.5f, 0, -2.5f, -1, 1.5f, 2.5f, 1, -1 }, 0.42f, 0.82f },
    { { 3, 2, 0, -4, -5, -3, 1, 3, 2 }, 0.0f, 1.0f },
    { { -2, -1, 1, 3.5f, 4, 2, 0, -1, -2 }, 0.25f, 0.9f },
    { { 0, -1, -1, 0, 1, 2, 3, 3.5f, 2.5f }, 0.18f, 1.0f },
    { { 1.5f, 2, 1, 0, -1, -2.5f, -4, -6, -8 }, 0.0f, 0.55f },
};
} // namespace

EqPage::EqPage(VirnProcessor& p, EditorServices& s) : PageBase(p, s)
{
    faceArt = loadEmbeddedImage("eqf_art_jpg");
    capOn = loadEmbeddedImage("eqf_cap_png");
    capOff = loadEmbeddedImage("eqf_cap_off_png");

    addKnob("eqHpf", { 163.5f, 325.0f }, 49.0f, "arc", Palette::amber, false)
        ->setTooltip("HPF (low cut): removes the lows below the frequency you set. Set it to about 80-120 Hz to "
                     "tighten a boomy, flubby low end (great for high gain). All the way left = off.");
    addKnob("eqLpf", { 1032.0f, 325.0f }, 49.0f, "arc", Palette::amber, false)
        ->setTooltip("LPF (high cut): removes the highs above the frequency you set. Set it to about 6-10 kHz to "
                     "tame fizz and harsh highs. All the way right = off.");

    auto eqSwitch = std::make_unique<PressButton>(nullptr, 4.0f);
    auto* sw = eqSwitch.get();
    sw->isLit = [sw] { return sw->getToggleState(); };
    sw->setTooltip("EQ on / bypass (pushed in = on). Off runs the amp with the graphic EQ out.");
    sw->setBounds(978, 448, 78, 52);
    addToggle(std::move(eqSwitch), "eqOn");

    auto* combo = own<juce::ComboBox>();
    combo->addItemList({ "FLAT", "TIGHT METAL", "SCOOP", "MID PUSH", "BRIGHT CLEAN", "DARK JAZZ" }, 1);
    combo->setTextWhenNothingSelected("EQ PRESETS");
    combo->setBounds(1080, 16, 180, 28);
    combo->onChange = [this, combo] { applyGraphicPreset(combo->getSelectedItemIndex()); };
    addAndMakeVisible(combo);
    presetCombo = combo;

    tenPlate = loadEmbeddedImage("ten_plate_jpg");

    const char* texts[] = { "9-BAND EQ", "VIRN TEN" };
    const char* tips[] = { "The 9-band graphic EQ",
                           "VIRN TEN: 10-band GRAPHIC / PARAMETRIC guitar EQ (runs after the 9-band EQ)" };
    for (int i = 0; i < 2; ++i)
    {
        auto* b = addTextButton(texts[i], { 16 + 128 * i, 16, 124, 28 }, tips[i], [this, i] { selectEqView(i == 1); });
        (i == 0 ? graphicViewButton : tenViewButton) = b;
    }

    tenView = plainParameterValue(processor.parameters, "teqOn").value_or(0.0f) > 0.5f;
    initTenChrome();
    selectEqView(tenView);
}

void EqPage::initTenChrome()
{
    auto* bar = own<TenPresetBar>(*this);
    bar->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    bar->setBounds(700, 16, 564, 28);
    bar->setTooltip("VIRN TEN presets");
    addAndMakeVisible(bar);
    tenPresetBar = bar;

    auto* menu = own<TenPresetMenu>(*this);
    addChildComponent(menu);
    tenPresetMenu = menu;

    auto* ed = own<juce::TextEditor>();
    ed->setFont(juce::Font(11.0f, juce::Font::bold));
    ed->setJustification(juce::Justification::centred);
    ed->setIndents(2, 1);
    ed->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff0c0d0f));
    ed->setColour(juce::TextEditor::textColourId, juce::Colour(0xffd6d7da));
    ed->setColour(juce::TextEditor::outlineColourId, juce::Colour(0xffffb04a));
    ed->setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffffb04a));
    ed->setColour(juce::TextEditor::highlightColourId, juce::Colour(0x59ffb04a));
    ed->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffffb04a));
    ed->setInputRestrictions(16);
    ed->onReturnKey = [this] { commitValueEdit(); };
    ed->onEscapeKey = [this, ed] {
        ed->setVisible(false);
        editingBand = -1;
    };
    ed->onFocusLost = [this, ed] {
        if (ed->isVisible())
            commitValueEdit();
    };
    addChildComponent(ed);
    valueEditor = ed;
}

void EqPage::applyGraphicPreset(int index)
{
    if (index < 0 || index >= int(std::size(graphicPresets)))
        return;
    const auto& row = graphicPresets[index];
    for (int band = 0; band < 9; ++band)
        setParam("eq" + juce::String(band + 1), row.gains[band]);
    setParam("eqHpf", 20.0f * std::pow(15.0f, row.h));
    setParam("eqLpf", juce::jmin(2000.0f * std::pow(10.0f, row.l), 20000.0f));
}

// The band editing this commits to belongs to the page's mouse handling, still to be built;
// until then there is never a band being edited.
void EqPage::commitValueEdit()
{
    if (valueEditor == nullptr || !valueEditor->isVisible() || editingBand < 0)
        return;
    valueEditor->setVisible(false);
    editingBand = -1;
}

void EqPage::selectEqView(bool ten)
{
    tenView = ten;
    for (auto* child : getChildren())
    {
        if (child == graphicViewButton || child == tenViewButton || child == tenPresetMenu || child == valueEditor)
            continue;
        if (child == tenPresetBar)
            child->setVisible(ten);
        else
            child->setVisible(!ten);
    }
    if (!ten)
    {
        if (tenPresetMenu != nullptr)
            tenPresetMenu->setVisible(false);
        if (valueEditor != nullptr)
            valueEditor->setVisible(false);
        editingBand = -1;
    }
    if (graphicViewButton != nullptr)
        graphicViewButton->setToggleState(!ten, juce::dontSendNotification);
    if (tenViewButton != nullptr)
        tenViewButton->setToggleState(ten, juce::dontSendNotification);
    repaint();
}

} // namespace virn::ui
