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

void drawPlate(juce::Graphics& g, juce::Rectangle<float> area, const juce::String& title, float titleOffsetY)
{
    drawNineSlice(g, getAssetImage("plate"), area, 48, std::min(0.3f * area.getHeight(), 22.0f));
    if (title.isEmpty())
        return;
    const juce::Rectangle<float> box(area.getX() + 30.0f, area.getY() + 9.0f + titleOffsetY,
                                     std::max(area.getWidth() - 60.0f, 0.0f),
                                     std::min(std::max(area.getHeight() - 18.0f, 0.0f), 14.0f));
    g.setFont(juce::Font(11.0f, juce::Font::bold));
    g.setColour(juce::Colour(0x99000000));
    g.drawText(title, box.translated(0.0f, 1.0f), juce::Justification::centredLeft, true);
    g.setColour(Palette::text.withAlpha(juce::uint8(0xd1)));
    g.drawText(title, box, juce::Justification::centredLeft, true);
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
