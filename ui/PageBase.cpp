#include "ui/PageBase.h"

#include "processor/VirnProcessor.h"
#include "ui/BatToggle.h"

namespace virn::ui
{

PageBase::PageBase(VirnProcessor& p, EditorServices& s) : processor(p), services(s)
{
    setSize(designWidth, designHeight);
}

PageBase::~PageBase() = default;

void PageBase::pollState()
{
    const auto signature = stateSignature();
    if (signatureKnown && signature == lastSignature)
        return;
    signatureKnown = true;
    lastSignature = signature;
    refreshFromState();
    repaint();
}

bool PageBase::fileDropped(const juce::File&, juce::Point<int>) { return false; }

void PageBase::paint(juce::Graphics& g) { g.fillAll(pageColour); }

juce::Slider* PageBase::addKnob(const juce::String& pid, juce::Point<float> centre, float radius,
                                const juce::String& style, juce::Colour accent, bool bipolar)
{
    auto* knob = own<juce::Slider>(juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob->getProperties().set("pid", pid);
    knob->getProperties().set("style", style);
    knob->getProperties().set("accent", accent.toString());
    knob->getProperties().set("bipolar", bipolar);
    const float size = 2.0f * radius;
    knob->setBounds(juce::Rectangle<float>(size, size).withCentre(centre).getSmallestIntegerContainer());
    if (auto* parameter = processor.parameters.getParameter(pid))
        sliderAttachments.add(new juce::SliderParameterAttachment(*parameter, *knob));
    addAndMakeVisible(knob);
    return knob;
}

juce::Button* PageBase::addToggle(std::unique_ptr<juce::Button> button, const juce::String& pid)
{
    auto* b = button.release();
    widgets.add(b);
    b->getProperties().set("pid", pid);
    b->setClickingTogglesState(true);
    if (auto* parameter = processor.parameters.getParameter(pid))
        buttonAttachments.add(new juce::ButtonParameterAttachment(*parameter, *b));
    addAndMakeVisible(b);
    return b;
}

juce::TextButton* PageBase::addTextButton(const juce::String& text, juce::Rectangle<int> bounds,
                                          const juce::String& tooltip, std::function<void()> onClick)
{
    auto* b = own<juce::TextButton>(text);
    b->setBounds(bounds);
    b->setTooltip(tooltip);
    b->onClick = std::move(onClick);
    addAndMakeVisible(b);
    return b;
}

BatToggle* PageBase::addBatToggle(const juce::String& pid, juce::Rectangle<int> bounds, juce::Point<float> pivot,
                                  float handleScale, bool upState, const juce::String& tooltip)
{
    auto toggle = std::make_unique<BatToggle>(pivot, handleScale, upState);
    auto* raw = toggle.get();
    raw->setBounds(bounds);
    raw->setTooltip(tooltip);
    addToggle(std::move(toggle), pid);
    return raw;
}

void PageBase::setParam(const juce::String& pid, float value)
{
    if (auto* parameter = processor.parameters.getParameter(pid))
    {
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
        parameter->endChangeGesture();
        processor.applyDualLink(pid, 1, false);
    }
}

PlaceholderPage::PlaceholderPage(VirnProcessor& p, EditorServices& s, const juce::String& t) : PageBase(p, s), title(t)
{
    setName(t);
}

void PlaceholderPage::paint(juce::Graphics& g) { g.fillAll(pageColour); }

} // namespace virn::ui
