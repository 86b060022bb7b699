#include "ui/NameDialog.h"

#include "ui/Palette.h"

namespace virn::ui
{

NameDialog::NameDialog()
{
    setWantsKeyboardFocus(true);
    field.setFont(juce::Font(16.0f, juce::Font::bold));
    field.setJustification(juce::Justification::centredLeft);
    field.setIndents(12, 0);
    field.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::textColourId, Palette::text);
    field.setColour(juce::TextEditor::highlightColourId, Palette::amber.withAlpha(juce::uint8(0x59)));
    field.setColour(juce::CaretComponent::caretColourId, Palette::amber);
    field.setInputRestrictions(256);
    field.onReturnKey = [this] { accept(); };
    field.onEscapeKey = [this] { cancel(); };
    saveButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
    addAndMakeVisible(field);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(cancelButton);
}

void NameDialog::ask(const juce::String& t, const juce::String& p, const juce::String& initialText, bool textField,
                     const juce::String& buttonText, bool isDestructive, std::function<void(const juce::String&)> onOk)
{
    title = t;
    prompt = p;
    withTextField = textField;
    destructive = isDestructive;
    pending = std::move(onOk);
    field.setText(initialText, false);
    field.setVisible(textField);
    saveButton.setButtonText(buttonText.isNotEmpty() ? buttonText : juce::String("SAVE"));
    saveButton.getProperties().set("tint", (isDestructive ? juce::Colour(0xffe0503c) : Palette::amber).toString());
    setVisible(true);
    toFront(false);
    resized();
    repaint();
    if (textField && isShowing())
        field.grabKeyboardFocus();
}

void NameDialog::accept()
{
    const auto text = field.getText().trim();
    if (withTextField && text.isEmpty())
    {
        if (field.isShowing())
            field.grabKeyboardFocus();
        return;
    }
    setVisible(false);
    auto callback = std::move(pending);
    pending = nullptr;
    if (callback)
        callback(withTextField ? text : juce::String());
}

void NameDialog::cancel()
{
    setVisible(false);
    pending = nullptr;
}

void NameDialog::resized()
{
    const auto box = juce::Rectangle<int>(460, 200).withCentre(getLocalBounds().getCentre());
    field.setBounds(box.getX() + 24, box.getY() + 92, box.getWidth() - 48, 36);
    saveButton.setBounds(box.getRight() - 24 - 110, box.getBottom() - 50, 110, 30);
    cancelButton.setBounds(box.getRight() - 24 - 230, box.getBottom() - 50, 110, 30);
}

void NameDialog::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xb0000000));
    const auto box = juce::Rectangle<int>(460, 200).withCentre(getLocalBounds().getCentre()).toFloat();
    g.setColour(Palette::panel);
    g.fillRoundedRectangle(box, 10.0f);
    g.setColour(Palette::amber.withAlpha(0.6f));
    g.drawRoundedRectangle(box.reduced(0.5f), 10.0f, 1.0f);
    g.setColour(Palette::text);
    g.setFont(juce::Font(17.0f, juce::Font::bold));
    g.drawText(title, box.toNearestInt().reduced(24, 0).withHeight(50).withY(int(box.getY()) + 14),
               juce::Justification::centredLeft, true);
    g.setColour(Palette::textDim);
    g.setFont(juce::Font(13.0f));
    g.drawFittedText(prompt, box.toNearestInt().reduced(24, 0).withY(int(box.getY()) + 56).withHeight(34),
                     juce::Justification::topLeft, 2);
    if (withTextField)
    {
        g.setColour(juce::Colour(0xff121316));
        g.fillRoundedRectangle(field.getBounds().toFloat(), 5.0f);
    }
}

} // namespace virn::ui
