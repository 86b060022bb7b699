/*
 * Lays out and paints a fixed-size panel and assembles the text it shows. The constructor fills
 * the credits box once from aboutCreditsText and ties the two buttons to the callbacks the owner
 * supplies.
 */
#include "ui/AboutPanel.h"

#include "storage/EmbeddedAssets.h"
#include "storage/CreditText.h"
#include "ui/Palette.h"

namespace virn::ui
{

AboutPanel::AboutPanel()
{
    // This calls resized at once, which gives the children their bounds before they are added
    // below.
    setSize(760, 560);
    credits.setMultiLine(true);
    credits.setReadOnly(true);
    credits.setFont(juce::Font(12.5f));
    credits.setText(aboutCreditsText(), true);
    // The callback is looked up at click time, so the owner can set it after construction; an
    // empty one is skipped.
    closeButton.onClick = [this] {
        if (onClose)
            onClose();
    };
    showTipsToggle.onClick = [this] {
        if (onShowTipsChanged)
            onShowTipsChanged(showTipsToggle.getToggleState());
    };
    addAndMakeVisible(credits);
    addAndMakeVisible(closeButton);
    addAndMakeVisible(showTipsToggle);
}

void AboutPanel::resized()
{
    // At 560 high the box ends at 480, 20 above the row of controls.
    credits.setBounds(24, 70, getWidth() - 48, getHeight() - 150);
    showTipsToggle.setBounds(24, getHeight() - 60, 260, 28);
    closeButton.setBounds(getWidth() - 24 - 100, getHeight() - 60, 100, 30);
}

void AboutPanel::paint(juce::Graphics& g)
{
    const auto area = getLocalBounds().toFloat();
    g.setColour(Palette::panel);
    g.fillRoundedRectangle(area, 10.0f);
    g.setColour(Palette::amber.withAlpha(0.5f));
    g.drawRoundedRectangle(area.reduced(0.5f), 10.0f, 1.0f);
    g.setColour(Palette::text);
    g.setFont(juce::Font(20.0f, juce::Font::bold));
    g.drawText("VIRN Rig Player v1.76.51", 24, 18, getWidth() - 48, 36, juce::Justification::centredLeft);
}

juce::String aboutCreditsText()
{
    juce::String text = "VIRN Rig Player\n\n"
                        "Cabinet impulse responses: synthesised by the program from its built-in cabinet models, "
                        "and the IRs you load yourself.\n"
                        "Microphone pictures: drawn by the program's own art generator.\n";
    size_t size = 0;
    // The length is capped at 16 MiB, which keeps the cast to int in range. Without the resource
    // the text is just the block above.
    if (const void* data = findEmbeddedResource("ATTRIBUTIONS_md", size); data != nullptr && size > 0)
        text << "\n" << juce::String::fromUTF8(static_cast<const char*>(data), int(juce::jmin<size_t>(size, 1 << 24)));
    return cleanCreditText(text);
}

} // namespace virn::ui
