/*
 * Paints the phase button and adapts JUCE's combo box and a linear slider to the page.
 * setComboItemTexts renames items in place by id, where the text at index n belongs to id n + 1;
 * MenuTextCombo numbers its own menu texts the same way. SnapDistSlider chooses between fine and
 * normal dragging in its mouse methods and applies the choice in snapValue.
 */
#include "ui/pages/cab/CabPageWidgets.h"

#include "ui/pages/cab/CabGeometry.h"

namespace virn::ui
{

void PhaseBtn::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState(); // on: CAB B is out of phase
    const juce::Colour base(on ? 0xffffb000 : 0xff4cd964);
    const int w = getWidth(), h = getHeight();
    const juce::Rectangle<float> r(1.0f, 1.0f, float(juce::jmax(w - 2, 0)), float(juce::jmax(h - 2, 0)));
    // The cast selects the overload with alpha from 0 to 255; the other one takes a float from 0
    // to 1.
    g.setColour(base.withAlpha(juce::uint8(down ? 0x4c : highlighted ? 0x38 : 0x24)));
    g.fillRoundedRectangle(r, 5.0f);
    g.setColour(base.withAlpha(juce::uint8(0xd9)));
    g.drawRoundedRectangle(r, 5.0f, 1.2f);
    const float cy = float(juce::jmax(h - 2, 0)) * 0.5f + 1.0f;
    g.setColour(base.withAlpha(juce::uint8(0x59)));
    g.fillEllipse(5.5f, cy - 6.0f, 12.0f, 12.0f);
    g.setColour(base);
    g.fillEllipse(8.0f, cy - 3.5f, 7.0f, 7.0f);
    g.setFont(juce::Font(9.5f, juce::Font::bold));
    g.drawFittedText(on ? "OUT OF PHASE" : "IN PHASE",
                     juce::Rectangle<int>(19, 1, juce::jmax(w - 20, 0), juce::jmax(h - 2, 0)),
                     juce::Justification::centred, 1);
}

void MenuTextCombo::showPopup()
{
    if (menuTexts.isEmpty())
    {
        juce::ComboBox::showPopup();
        return;
    }
    juce::PopupMenu menu;
    for (int i = 0; i < menuTexts.size(); ++i)
        menu.addItem(i + 1, menuTexts[i], true, getSelectedId() == i + 1);
    // The menu outlives this call, so the box may be gone when the choice arrives. A result of 0
    // means the menu was dismissed, which is why the ids start at 1.
    juce::Component::SafePointer<MenuTextCombo> self(this);
    menu.showMenuAsync(
        juce::PopupMenu::Options().withTargetComponent(this).withMinimumWidth(getWidth()).withStandardItemHeight(22),
        [self](int result) {
            if (self == nullptr)
                return;
            self->hidePopup();
            if (result > 0)
                self->setSelectedId(result, juce::sendNotificationAsync);
        });
}

void setComboItemTexts(juce::ComboBox& combo, const juce::StringArray& texts)
{
    if (texts.isEmpty())
        return;
    bool same = true;
    for (int i = 0; i < texts.size() && same; ++i)
        same = combo.getItemText(i) == texts[i];
    if (same)
        return;
    const int selected = combo.getSelectedId();
    for (int j = 0; j < texts.size(); ++j)
        if (combo.indexOfItemId(j + 1) >= 0)
            combo.changeItemText(j + 1, texts[j]);
    // changeItemText doesn't update the text shown in the closed box, so the selection is cleared
    // and set again, silently.
    if (selected >= 1)
    {
        combo.setSelectedId(0, juce::dontSendNotification);
        combo.setSelectedId(selected, juce::dontSendNotification);
    }
}

namespace eqmic
{

void SnapDistSlider::mouseDown(const juce::MouseEvent& e)
{
    // Cleared before the base call, so a value snapped during it doesn't use the last drag's mode.
    fineDrag = false;
    touchDrag = e.source.isTouch();
    pressTimeMs = clock ? clock() : juce::Time::getMillisecondCounter();
    dragMoved = false;
    LinearBar::mouseDown(e);
}

void SnapDistSlider::mouseDrag(const juce::MouseEvent& e)
{
    // The hold time is judged once, when the finger first passes the threshold, and the result
    // stays for the rest of the drag. Unsigned subtraction stays right when the millisecond
    // counter wraps.
    if (touchDrag && !dragMoved && juce::roundToInt(e.getDistanceFromDragStart()) >= touchMoveThreshold)
    {
        dragMoved = true;
        const uint32_t now = clock ? clock() : juce::Time::getMillisecondCounter();
        fineDrag = now - pressTimeMs >= uint32_t(touchHoldMs);
    }
    LinearBar::mouseDrag(e);
}

double SnapDistSlider::snapValue(double attemptedValue, DragMode)
{
    const bool fine = juce::ModifierKeys::currentModifiers.isAltDown() || fineDrag;
    return double(cabgeo::dragDistance(float(attemptedValue), fine));
}

} // namespace eqmic
} // namespace virn::ui
