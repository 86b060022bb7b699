/*
 * Lays out, paints and drives one reusable question panel. ask() stores the question, shows the
 * box and gives out the focus; the buttons, Return and Escape then all end in accept() or
 * cancel(). Layout and painting both start from panelBounds() and withTextField, so the child
 * widgets stay on the painted plate as long as the two use the same offsets.
 */
#include "ui/widgets/NameDialog.h"

#include "ui/look/AssetImages.h"
#include "ui/look/FittedText.h"
#include "ui/look/Palette.h"

namespace virn::ui
{

namespace
{
constexpr float panelWidth = 440.0f;

juce::Colour promptColour()
{
    const auto dim = Palette::textDim;
    // Moves a channel a fifth of the way to white: 100 becomes 255 - 0.8 * 155 = 131. Alpha is
    // kept.
    auto lift = [](juce::uint8 c) { return juce::uint8(255.0 - 0.8 * (255.0 - c)); };
    return juce::Colour(lift(dim.getRed()), lift(dim.getGreen()), lift(dim.getBlue()), dim.getAlpha());
}

int nearest(float v) { return juce::roundToInt(v); }
} // namespace

NameDialog::NameDialog()
{
    field.setFont(juce::Font(16.0f, juce::Font::bold));
    field.setJustification(juce::Justification::centredLeft);
    field.setIndents(12, 0);
    // Background and outlines are clear because paint() draws the well behind the field.
    field.setColour(juce::TextEditor::backgroundColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::outlineColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colours::transparentBlack);
    field.setColour(juce::TextEditor::textColourId, Palette::text);
    field.setColour(juce::TextEditor::highlightColourId, Palette::amber.withAlpha(juce::uint8(0x59)));
    field.setColour(juce::CaretComponent::caretColourId, Palette::amber);
    field.setInputRestrictions(256);
    // With the focus in the field, the editor handles Return and Escape itself, so they are wired
    // here as well as in keyPressed().
    field.onReturnKey = [this] { accept(); };
    field.onEscapeKey = [this] { cancel(); };
    saveButton.onClick = [this] { accept(); };
    cancelButton.onClick = [this] { cancel(); };
    // A question without a field puts the focus on the dialog itself, which keyPressed() depends
    // on.
    setWantsKeyboardFocus(true);
    setInterceptsMouseClicks(true, true);
    addAndMakeVisible(field);
    addAndMakeVisible(saveButton);
    addAndMakeVisible(cancelButton);
    setVisible(false);
}

NameDialog::~NameDialog() = default;

void NameDialog::ask(const juce::String& t, const juce::String& p, const juce::String& initialText, bool textField,
                     const juce::String& buttonText, bool isDestructive, std::function<void(const juce::String&)> ok)
{
    title = t;
    prompt = p;
    withTextField = textField;
    destructive = isDestructive;
    onOk = std::move(ok);
    if (saveButton.getButtonText() != buttonText)
    {
        saveButton.setButtonText(buttonText);
        saveButton.repaint();
    }
    const auto accent = isDestructive ? juce::Colour(destructiveAccent) : Palette::amber;
    // Set for each question, since the one before may have left the warning colour.
    saveButton.getProperties().set("accent", accent.toString());
    // The look and feel colours a plain text button's label from "tint".
    saveButton.getProperties().set("tint", accent.toString());
    field.setVisible(textField);
    // Filled even when the field is hidden: accept() passes the field's text to onOk in both
    // modes. The false keeps the change from being announced to listeners.
    field.setText(initialText, false);
    setVisible(true);
    toFront(true);
    // Called by hand, because the panel's height depends on withTextField while the dialog's own
    // size has not changed.
    resized();
    // JUCE expects a component to be on screen when it grabs the focus. Selecting the text lets
    // typing replace the suggested name.
    if (isShowing())
    {
        if (textField)
        {
            field.grabKeyboardFocus();
            field.selectAll();
        }
        else
            grabKeyboardFocus();
    }
    repaint();
}

void NameDialog::accept()
{
    const auto text = field.getText().trim();
    if (withTextField && text.isEmpty())
    {
        // A click on the button may have taken the focus, so it goes back to the field.
        if (field.isShowing())
            field.grabKeyboardFocus();
        return;
    }
    // A copy, because the callback may call ask(), which assigns onOk while the old function is
    // still running.
    auto callback = onOk;
    setVisible(false);
    if (callback)
        callback(text);
}

void NameDialog::cancel()
{
    setVisible(false);
    onOk = nullptr;
}

bool NameDialog::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Keys with a modifier are left for the parent to handle.
    if (mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown())
        return false;
    if (key.isKeyCode(juce::KeyPress::escapeKey))
    {
        cancel();
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::returnKey))
    {
        accept();
        return true;
    }
    return false;
}

juce::Rectangle<float> NameDialog::panelBounds(int width, int height, bool textField)
{
    const float h = textField ? 196.0f : 168.0f;
    // For 1280 by 800 with a field, the panel's corner is at x 640 - 220 = 420 and y 400 - 60 - 98
    // = 242.
    return { float(width) / 2.0f - panelWidth / 2.0f, float(height) / 2.0f - 60.0f - h / 2.0f, panelWidth, h };
}

void NameDialog::resized()
{
    const auto panel = panelBounds(getWidth(), getHeight(), withTextField);
    const float x0 = panel.getX(), y0 = panel.getY(), h = panel.getHeight();
    // Sits 2 px in from the sides of the 372 by 36 well that paint() draws, and 3 px from its top
    // and bottom.
    field.setBounds(nearest(x0 + 34) + 2, nearest(y0 + 78) + 3, 368, 30);
    // The buttons keep 70 px from either side of the panel, with 28 px between them.
    cancelButton.setBounds(nearest(x0 + 70), nearest(y0 + h - 58), 136, 34);
    saveButton.setBounds(nearest(x0 + 234), nearest(y0 + h - 58), 136, 34);
}

void NameDialog::paint(juce::Graphics& g)
{
    const auto panel = panelBounds(getWidth(), getHeight(), withTextField);
    const float x0 = panel.getX(), y0 = panel.getY(), h = panel.getHeight();
    g.fillAll(juce::Colours::black.withAlpha(juce::uint8(0x8c)));
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x80)));
    // The shadow reaches 6 px past both sides and 14 px below the plate, so it has to be drawn
    // first.
    g.fillRoundedRectangle({ x0 - 6, y0 + 2, 452, h + 12 }, 12.0f);
    drawNineSlice(g, getAssetImage("plate"), panel, 48, juce::jmin(0.3f * h, 22.0f));

    g.setFont(juce::Font(15.0f, juce::Font::bold).withExtraKerningFactor(0.12f));
    // The title is drawn twice, first in black one pixel lower, as its shadow.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0x99)));
    g.drawText(title, juce::Rectangle<float>(x0, y0 + 13, panelWidth, 54), juce::Justification::centred, true);
    g.setColour(destructive ? juce::Colour(destructiveTitle) : Palette::text);
    g.drawText(title, juce::Rectangle<float>(x0, y0 + 12, panelWidth, 54), juce::Justification::centred, true);

    if (withTextField)
        drawNineSlice(g, getAssetImage("well"), { x0 + 34, y0 + 78, 372, 36 }, 22, 7.0f);

    g.setFont(juce::Font(12.0f));
    g.setColour(promptColour());
    // With a field the prompt must end above the well at 78; without one it gets a taller box.
    if (withTextField)
        drawFittedTextUniform(g, prompt, { nearest(x0 + 34), nearest(y0 + 52), 372, 22 }, juce::Justification::centred,
                              1);
    else
        drawFittedTextUniform(g, prompt, { nearest(x0 + 34), nearest(y0 + 56), 372, 40 }, juce::Justification::centred,
                              2);
}

} // namespace virn::ui
