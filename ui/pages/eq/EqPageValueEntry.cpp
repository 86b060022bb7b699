// The inline value editor over a TEN band card: opened by a click without movement on a card
// value, committed by Return or a loss of focus, dropped by Escape.
#include "ui/pages/eq/EqPage.h"

#include "processor/interfaces/EditorModel.h"
#include "ui/pages/eq/TenValueParser.h"

#include <cmath>

namespace virn::ui
{

void EqPage::openValueEditor(int kind, int band)
{
    if (valueEditor == nullptr || band < 0 || band >= TenEqModel::numBands)
        return;
    valueEditor->setVisible(false);
    valueEditor->giveAwayKeyboardFocus();
    valueEditKind = kind;
    valueEditBand = band;

    const int x = static_cast<int>(std::lround(98.4 + 108.8 * band)) - 2;
    juce::String field = "G";
    juce::Rectangle<int> box(x, 507, 108, 16);
    if (kind == tenValueQ)
        field = "Q", box = { x, 521, 108, 15 };
    else if (kind == tenValueFrequency)
        field = "F", box = { x, 494, 108, 16 };
    valueEditor->setBounds(box);
    // In a tall window the field goes where the window shows the card it edits.
    if (!placements.empty())
    {
        const int at = placementHolding(placements, box.toFloat().getCentre());
        valueEditor->setTransform(at >= 0 ? placements[size_t(at)].transform : juce::AffineTransform());
    }
    valueEditorShownText = tenEditorText(kind, paramValue(teqParamId(field.toRawUTF8(), band)));
    valueEditor->setText(valueEditorShownText, juce::dontSendNotification);
    valueEditor->setVisible(true);
    valueEditor->toFront(true);
    valueEditor->grabKeyboardFocus();
    valueEditor->selectAll();
}

void EqPage::commitValueEditor()
{
    if (valueEditor == nullptr)
    {
        valueEditKind = 0;
        valueEditBand = -1;
        return;
    }
    const bool armed = valueEditor->isVisible() && valueEditBand >= 0;
    const auto text = valueEditor->getText();
    const int kind = valueEditKind, band = valueEditBand;
    // Hidden before anything is applied, so the focus loss the hiding causes finds it closed.
    valueEditor->setVisible(false);
    valueEditor->giveAwayKeyboardFocus();
    valueEditKind = 0;
    valueEditBand = -1;
    if (!armed || text.trim().isEmpty())
        return;
    // Closed as it was opened: the band keeps its exact value, not the rounded one shown.
    if (text == valueEditorShownText)
    {
        tenSelectedBand = band;
        repaint();
        return;
    }

    // A text with no finite number in it leaves the band as it was.
    const auto value = parseTenValue(kind, text);
    if (!value)
        return;
    const char* field = kind == tenValueFrequency ? "F" : (kind == tenValueQ ? "Q" : "G");
    setParam(teqParamId(field, band), *value);
    tenSelectedBand = band;
    repaint();
}

void EqPage::cancelValueEditor()
{
    if (valueEditor != nullptr)
    {
        valueEditor->setVisible(false);
        valueEditor->giveAwayKeyboardFocus();
    }
    valueEditKind = 0;
    valueEditBand = -1;
}

} // namespace virn::ui
