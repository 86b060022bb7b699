#include "ui/PostFxPageKit.h"

#include "processor/VirnProcessor.h"
#include "ui/AssetImages.h"
#include "ui/FittedText.h"
#include "ui/Palette.h"
#include "ui/PressButton.h"

#include <cmath>

namespace virn::ui::pagekit
{

float paramValue(PageBase& page, const juce::String& pid)
{
    if (auto* v = page.processor.parameters.getRawParameterValue(pid))
        return v->load();
    return 0.0f;
}

namespace
{
// The framework's attachment keeps a combo and a choice parameter in step; the page owns both.
class ComboAttachmentHolder : public juce::Component
{
public:
    ComboAttachmentHolder(juce::RangedAudioParameter& parameter, juce::ComboBox& combo) : attachment(parameter, combo)
    {
    }
    juce::ComboBoxParameterAttachment attachment;
};
} // namespace

juce::ComboBox* addChoiceCombo(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds)
{
    auto* combo = page.own<juce::ComboBox>();
    combo->getProperties().set("comboPid", pid);
    combo->setBounds(bounds);
    if (auto* parameter = page.processor.parameters.getParameter(pid))
    {
        combo->addItemList(parameter->getAllValueStrings(), 1);
        page.own<ComboAttachmentHolder>(*parameter, *combo);
    }
    page.addAndMakeVisible(combo);
    return combo;
}

juce::Slider* addPlainKnob(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds, bool bipolar)
{
    auto* knob = page.addKnob(pid, bounds.toFloat().getCentre(), 0.5f * float(bounds.getWidth()), "plain",
                              Palette::amber, bipolar);
    knob->getProperties().remove("style");
    knob->getProperties().remove("accent");
    knob->setBounds(bounds);
    if (auto* parameter = page.processor.parameters.getParameter(pid))
        knob->setDoubleClickReturnValue(true, parameter->convertFrom0to1(parameter->getDefaultValue()));
    return knob;
}

PressButton* addPressButton(PageBase& page, juce::Rectangle<int> bounds, std::function<void()> onClick,
                            std::function<bool()> isLit, const juce::String& tooltip, float cornerRadius)
{
    auto* b = page.own<PressButton>(std::move(isLit), cornerRadius);
    b->setBounds(bounds);
    b->setTooltip(tooltip);
    b->onClick = std::move(onClick);
    page.addAndMakeVisible(b);
    return b;
}

PressButton* addPressToggle(PageBase& page, const juce::String& pid, juce::Rectangle<int> bounds,
                            const juce::String& tooltip, float cornerRadius)
{
    auto button = std::make_unique<PressButton>(std::function<bool()>(), cornerRadius);
    auto* raw = button.get();
    raw->isLit = [raw] { return raw->getToggleState(); };
    raw->setBounds(bounds);
    raw->setTooltip(tooltip);
    page.addToggle(std::move(button), pid);
    return raw;
}

void ClickArea::mouseUp(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown() && onClick)
        onClick(*this);
}

ClickArea* addClickArea(PageBase& page, juce::Rectangle<int> bounds, const juce::String& tooltip,
                        std::function<void(juce::Component&)> onClick)
{
    auto* area = page.own<ClickArea>();
    area->setBounds(bounds);
    area->setTooltip(tooltip);
    area->setMouseCursor(juce::MouseCursor::PointingHandCursor);
    area->onClick = std::move(onClick);
    page.addAndMakeVisible(area);
    return area;
}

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

void drawCaption(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, float height,
                 juce::Colour colour, juce::Justification justification, bool bold)
{
    g.setColour(colour);
    g.setFont(juce::Font(height, bold ? juce::Font::bold : juce::Font::plain));
    drawFittedTextUniform(g, text, area, justification, 1);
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

uint64_t mixSignature(uint64_t h, double value)
{
    return (h ^ uint64_t(int64_t(std::llround(value * 1000.0)))) * 0x100000001b3ull;
}

PageWorker::PageWorker() = default;

PageWorker::~PageWorker()
{
    alive->store(false);
    pool.removeAllJobs(true, 30000);
}

void PageWorker::run(std::function<std::function<void()>()> job)
{
    ++outstanding;
    auto token = alive;
    pool.addJob([this, token, job = std::move(job)] {
        std::function<void()> answer;
        try
        {
            answer = job();
        }
        catch (const std::bad_alloc&)
        {
            answer = nullptr;
        }
        if (!token->load())
            return;
        juce::MessageManager::callAsync([this, token, answer = std::move(answer)] {
            if (!token->load())
                return;
            --outstanding;
            if (answer)
                answer();
        });
    });
}

} // namespace virn::ui::pagekit
