#include "ui/PostFxPageKit.h"

#include "processor/VirnProcessor.h"
#include "ui/AssetImages.h"
#include "ui/Palette.h"

#include <cmath>

namespace virn::ui::pagekit
{

juce::Label* addLabel(PageBase& page, juce::Rectangle<int> bounds, const juce::String& text, float height,
                      float kerning, juce::Colour colour, juce::Justification justification)
{
    auto* label = page.own<juce::Label>(juce::String(), text);
    label->setBounds(bounds);
    label->setFont(juce::Font(height, juce::Font::bold).withExtraKerningFactor(kerning));
    label->setColour(juce::Label::textColourId, colour);
    label->setJustificationType(justification);
    label->setBorderSize({ 0, 0, 0, 0 });
    label->setInterceptsMouseClicks(false, false);
    page.addAndMakeVisible(label);
    return label;
}

void drawLed(juce::Graphics& g, const char* name, juce::Point<float> centre, float side)
{
    const auto& image = getAssetImage(name);
    if (!image.isValid())
        return;
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    g.drawImage(image, juce::Rectangle<float>(side, side).withCentre(centre), juce::RectanglePlacement::stretchToFit);
}

} // namespace virn::ui::pagekit
