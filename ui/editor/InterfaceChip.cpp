// The top bar's INTERFACE chip and the one-time calibration prompt.
#include "params/ParameterLookup.h"
#include "processor/interfaces/EditorModel.h"
#include "ui/look/Palette.h"
#include "ui/panels/InputSetupState.h"
#include "ui/panels/InterfaceSetupPanel.h"
#include "ui/panels/InterfaceTable.h"

namespace virn::ui
{

namespace
{
// A model of four characters gets its brand in front, one of five does not.
constexpr int shortModelWithBrandBelow = 5; // characters
// Far more than the chip can show: a longer name (from a hand-edited settings file or session)
// would be laid out whole on every repaint.
constexpr int longestLabel = 64; // characters

void fittedLine(juce::Graphics& g, const juce::String& s, juce::Rectangle<int> r, juce::Justification j)
{
    // This 0.7 and the one in chipLabelFont belong together: the font is sized so that a squeeze
    // to 70 % is enough.
    g.drawFittedText(s, r, j, 1, 0.7f);
}

// Squeezed to 70 % the longest labels (KOMPLETE AUDIO 6 MK2, ZEN GO SYNERGY CORE) still overrun
// the window, and an ellipsis would leave the three Komplete Audio models, or the two Zens,
// alike: those labels come in a smaller font instead, whole. No smaller than 5.5 px: a longer
// name, which no row of the table gives, is still cut.
juce::Font chipLabelFont(const juce::String& label)
{
    auto font = juce::Font(label.length() < 10 ? 10.5f : 8.5f, juce::Font::bold).withExtraKerningFactor(0.02f);
    constexpr float smallest = 5.5f;
    // The label box in paintButton is 54 wide, so text up to about 77 wide fits once squeezed.
    // Change the two together.
    const float room = 54.0f / 0.7f;
    const float width = font.getStringWidthFloat(label);
    // A label 100 wide at 8.5 px comes down to about 6.4 px; the 0.97 leaves a little slack.
    if (width > room)
        font = font.withHeight(juce::jmax(smallest, font.getHeight() * room / width * 0.97f));
    return font;
}
} // namespace

juce::String chipLabelForInterface(const juce::String& interfaceName)
{
    const int index = findInterfaceIndex(interfaceName);
    // A name the table does not know is shown as it is, cut to longestLabel and in capitals.
    if (index < 0)
        return interfaceName.substring(0, longestLabel).toUpperCase();
    if (index == modelerRow)
        return "MODELER";
    const auto& row = interfaceTable()[size_t(index)];
    const juce::String brand(row.brand);
    // Drops a bracketed addition, so "X4 (2nd)" would count as "X4", two characters, in the length
    // test below.
    const auto shortModel = juce::String(row.model).upToFirstOccurrenceOf(" (", false, false).trim();
    // MOTU is named whatever the model's length, SSL never; other brands appear with short models.
    const bool withBrand = brand == "MOTU" || (shortModel.length() < shortModelWithBrandBelow && brand != "SSL");
    auto label = (withBrand ? brand + " " + shortModel : shortModel).toUpperCase();
    // The replacements look for the upper-case spelling, so they have to come after toUpperCase.
    return label.replace("2I2", "2i2").replace("4I4", "4i4").replace("ID", "iD");
}

InterfaceChip::InterfaceChip(EditorModel& chainA) : juce::Button("INTERFACE"), model(chainA)
{
    // A click does not light the chip; paintButton shows whatever toggle state other code has set.
    setClickingTogglesState(false);
}

juce::String InterfaceChip::labelText()
{
    // Any mode other than 1 and 2 shows the calibration level if one is set, else AUTO. Should
    // inCal have no value, the label reads "12.0 dBu".
    switch (getInterfaceMode(model))
    {
    case 2:
        return "MY LEVEL";
    case 1:
        return chipLabelForInterface(model.parameters.state.getProperty("ifName").toString());
    default:
        if (isCalibrationSet(model))
            return juce::String(plainParameterValue(model.parameters, "inCal").value_or(12.0f), 1) + " dBu";
        return "AUTO";
    }
}

void InterfaceChip::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const bool on = getToggleState();
    if (on)
    {
        g.setColour(juce::Colour(0x40ff961e));
        g.fillRoundedRectangle(-1.0f, -2.5f, 69.0f, 30.0f, 9.0f);
        g.setColour(juce::Colour(0xd9ffa632));
        g.drawRoundedRectangle(2.0f, 0.5f, 63.0f, 24.0f, 6.0f, 1.0f);
    }
    // The shadow is the body's shape one unit lower, so the body painted next leaves a thin dark
    // edge at the bottom.
    g.setColour(juce::Colours::black.withAlpha(juce::uint8(0xcc)));
    g.fillRoundedRectangle(3.0f, 2.5f, 61.0f, 22.0f, 5.0f);
    // The gradient's ends are the body's top and bottom, 1.5 and 23.5; the extra colour sits 45 %
    // of the way down.
    juce::ColourGradient bodyFill(juce::Colour(0xff77787b), 0.0f, 1.5f, juce::Colour(0xff222224), 0.0f, 23.5f, false);
    bodyFill.addColour(0.45, juce::Colour(0xff3a3b3d));
    g.setGradientFill(bodyFill);
    g.fillRoundedRectangle(3.0f, 1.5f, 61.0f, 22.0f, 5.0f);
    juce::ColourGradient window(juce::Colour(0xff1c1d1f), 0.0f, 3.0f, juce::Colour(0xff121314), 0.0f, 22.0f, false);
    window.addColour(0.6, juce::Colour(0xff08090a));
    g.setGradientFill(window);
    g.fillRoundedRectangle(4.5f, 3.0f, 58.0f, 19.0f, 3.5f);
    if (highlighted && !on)
    {
        g.setColour(juce::Colours::white.withAlpha(juce::uint8(0x0d)));
        g.fillRoundedRectangle(4.5f, 3.0f, 58.0f, 19.0f, 3.5f);
    }
    // The font is picked from the text, so the label has to be known first.
    const auto label = labelText();
    g.setFont(chipLabelFont(label));
    g.setColour(juce::Colour(on ? 0xffffb347u : 0xffeceef0u));
    fittedLine(g, label, { 6, 3, 54, 19 }, juce::Justification::centred);

    // The LED and its caption follow the input setup, not the toggle state: a chip reading AUTO in
    // mode 0 shows DEFAULT LEVEL even while it is lit.
    const bool matched = getInterfaceMode(model) != 0 || isCalibrationSet(model);
    drawStatusLed(g, { 7.5f, 33.5f }, 3.2f, matched);
    g.setFont(juce::Font(matched ? 6.6f : 7.3f, juce::Font::bold));
    g.setColour(juce::Colour(matched ? 0xff9fd99au : 0xffe7b066u));
    fittedLine(g, matched ? "LEVEL MATCHED" : "DEFAULT LEVEL", { 12, 28, getWidth() - 12, 11 },
               juce::Justification::centredLeft);
}

// The buttons just pass clicks on: hiding the prompt or remembering the answer is left to onSetUp
// and onNotNow, and an unset callback makes the click do nothing.
CalPrompt::CalPrompt()
{
    addAndMakeVisible(setUpButton);
    addAndMakeVisible(notNowButton);
    setUpButton.onClick = [this] {
        if (onSetUp)
            onSetUp();
    };
    notNowButton.onClick = [this] {
        if (onNotNow)
            onNotNow();
    };
    // Setting the size runs resized, which places both buttons before the prompt is first shown.
    setSize(380, 92);
    setVisible(false);
}

juce::String CalPrompt::messageText() const
{
    return "It was captured at " + juce::String(captureDbu, 1)
           + " dBu. Pick your interface once and it will feel like the real amp.";
}

void CalPrompt::paint(juce::Graphics& g)
{
    // Pulled in by one unit so the outline is not cut at the component's edge.
    const auto box = getLocalBounds().toFloat().reduced(1.0f);
    g.setColour(juce::Colour(0xfa17171b));
    g.fillRoundedRectangle(box, 9.0f);
    g.setColour(Palette::teal.withAlpha(juce::uint8(0x99)));
    g.drawRoundedRectangle(box, 9.0f, 1.0f);
    g.setColour(Palette::text);
    g.setFont(juce::Font(12.5f, juce::Font::bold));
    g.drawText("This capture expects a calibrated input", 14, 8, getWidth() - 28, 18, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xffc8c8d0));
    g.setFont(juce::Font(11.5f));
    // Two lines end at y 56; at the built height of 92 the buttons start at 60.
    g.drawFittedText(messageText(), 14, 26, getWidth() - 28, 30, juce::Justification::topLeft, 2);
}

void CalPrompt::resized()
{
    // Placed from the bottom right corner: at a width of 380 the buttons span 194 to 274 and 282
    // to 366, leaving the same 14-unit margin as the text.
    setUpButton.setBounds(getWidth() - 186, getHeight() - 32, 80, 24);
    notNowButton.setBounds(getWidth() - 98, getHeight() - 32, 84, 24);
}

} // namespace virn::ui
