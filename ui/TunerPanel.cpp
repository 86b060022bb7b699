#include "ui/TunerPanel.h"

#include "params/ParameterLookup.h"
#include "ui/Palette.h"

namespace virn::ui
{

namespace
{
void writePlain(juce::AudioProcessorValueTreeState& tree, const char* id, float value)
{
    if (auto* p = tree.getParameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(value));
}
} // namespace

TunerPanel::TunerPanel(juce::AudioProcessorValueTreeState& chainA) : parameters(chainA)
{
    setSize(760, 300);
    muteButton.setClickingTogglesState(true);
    muteButton.setTooltip("Mute the rig while tuning (silent tuning on stage)");
    muteButton.setToggleState(plainParameterValue(parameters, "tunerMute").value_or(1.0f) > 0.5f,
                              juce::dontSendNotification);
    muteButton.onClick = [this] { writePlain(parameters, "tunerMute", muteButton.getToggleState() ? 1.0f : 0.0f); };
    refDown.setTooltip("Reference pitch down 1 Hz");
    refUp.setTooltip("Reference pitch up 1 Hz");
    refDown.onClick = [this] { stepReference(-1); };
    refUp.onClick = [this] { stepReference(1); };
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    for (auto* b : { &chromaticButton, &strobeButton })
    {
        b->setClickingTogglesState(true);
        b->setRadioGroupId(31249);
    }
    chromaticButton.setTooltip("Chromatic: rack meter tuner");
    strobeButton.setTooltip("Strobe: bands stand still when in tune");
    chromaticButton.onClick = [this] {
        if (chromaticButton.getToggleState())
            setMode(true);
    };
    strobeButton.onClick = [this] {
        if (strobeButton.getToggleState())
            setMode(false);
    };
    for (auto* b : { &muteButton, &refDown, &refUp, &closeButton, &chromaticButton, &strobeButton })
        addAndMakeVisible(b);
    setMode(parameters.state.getProperty("tunerMode").toString() == "chromatic");
}

void TunerPanel::setMode(bool chromatic)
{
    (chromatic ? chromaticButton : strobeButton).setToggleState(true, juce::dontSendNotification);
    const juce::String mode = chromatic ? "chromatic" : "strobe";
    if (parameters.state.getProperty("tunerMode").toString() != mode)
        parameters.state.setProperty("tunerMode", mode, nullptr);
}

void TunerPanel::stepReference(int direction)
{
    const float now = plainParameterValue(parameters, "tunerRef").value_or(440.0f);
    writePlain(parameters, "tunerRef", juce::jlimit(430.0f, 450.0f, now + float(direction)));
    repaint();
}

void TunerPanel::resized()
{
    chromaticButton.setBounds(20, 16, 110, 26);
    strobeButton.setBounds(136, 16, 90, 26);
    muteButton.setBounds(getWidth() - 250, 16, 70, 26);
    refDown.setBounds(getWidth() - 170, 16, 30, 26);
    refUp.setBounds(getWidth() - 100, 16, 30, 26);
    closeButton.setBounds(getWidth() - 64, getHeight() - 40, 50, 26);
}

void TunerPanel::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(Palette::panel);
    g.fillRoundedRectangle(area, 10.0f);
    g.setColour(Palette::amber.withAlpha(0.5f));
    g.drawRoundedRectangle(area.reduced(0.5f), 10.0f, 1.0f);
    g.setColour(Palette::text);
    g.setFont(juce::Font(12.0f, juce::Font::bold));
    const float ref = plainParameterValue(parameters, "tunerRef").value_or(440.0f);
    g.drawText("A = " + juce::String(juce::roundToInt(ref)) + " Hz", getWidth() - 140, 16, 40, 26,
               juce::Justification::centred);
}

} // namespace virn::ui
