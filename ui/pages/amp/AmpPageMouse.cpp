// Clicks on what the AMP page paints itself: the KEYS banner and the ROVAVURAD face's switches.
#include "processor/interfaces/EditorModel.h"
#include "ui/pages/amp/AmpPage.h"
#include "ui/panels/CaptureBrowser.h"

namespace virn::ui
{
namespace
{
constexpr double bannerSeconds = 2.5;
constexpr int knobHitRadiusSquared = 22 * 22;
const juce::Point<int> channelKnob { 260, 416 }, voicingKnob { 370, 416 };
} // namespace

AmpPage::~AmpPage()
{
    // The flag drops first, then the radio voice's gate, and the browser goes while the page's
    // other members still exist.
    alive->store(false);
    model.chain().radioVoice().gate.exchange(false);
    captureBrowser.reset();
}

juce::Rectangle<float> AmpPage::keysBannerArea() const
{
    const double age = (juce::Time::getMillisecondCounterHiRes() - keysBannerStartMs) / 1000.0;
    if (paramValue("keysOn") <= 0.5f || age < 0.0 || age >= bannerSeconds)
        return {};
    // Has to match the rectangle paintKeysBanner() draws, or a click on the visible banner would
    // not dismiss it.
    const float top = int(paramValue("ampModel")) >= 4 && ampFaceIndex() == 0 ? 540.0f : 260.0f;
    return { 360.0f, top, 560.0f, 76.0f };
}

void AmpPage::mouseDown(const juce::MouseEvent& raw)
{
    const auto e = mapEventToPage(raw);
    if (keysBannerArea().contains(e.position))
    {
        // A start this far back makes the age about a million seconds, so the banner counts as
        // over. stateSignature() sets a new start only after KEYS has been seen off again.
        keysBannerStartMs = -1e9;
        repaint();
    }
    if (ampFaceIndex() != 4)
        return;
    const int xi = juce::roundToInt(e.position.x), yi = juce::roundToInt(e.position.y);
    const int ch = juce::jlimit(0, 2, int(paramValue("anChannel")));
    const int v = paramValue("anVoicing") > 0.0f ? 1 : 0;
    // The printed legends are tested before the knobs because the two overlap: x 278 to 282 is
    // also within 22 pixels of the channel knob at 260.
    if (xi >= 278 && yi >= 390 && xi <= 357)
    {
        if (yi <= 409)
            return setRovavuradChannel(0);
        if (yi <= 425)
            return setRovavuradChannel(1);
        if (yi <= 441)
            return setRovavuradChannel(2);
    }
    else if (xi >= 278 && xi >= 385 && xi <= 420 && yi >= 394)
    {
        if (yi <= 415)
            return setRovavuradVoicing(0);
        if (yi <= 437)
            return setRovavuradVoicing(1);
    }
    const juce::Point<int> at { xi, yi };
    auto near = [&at](juce::Point<int> c) {
        const auto d = at - c;
        return d.x * d.x + d.y * d.y <= knobHitRadiusSquared;
    };
    if (near(channelKnob))
    {
        const unsigned mask = rovavuradMask();
        // The knob steps to the next channel that has models: from 2 it tries 0, then 1. With
        // neither available the channel stays as it is.
        for (int step : { 1, 2 })
            if (rovavuradChannelAvailable(mask, (ch + step) % 3))
                return setRovavuradChannel((ch + step) % 3);
        showNotice("CLEAN and CRUNCH models not delivered yet");
    }
    else if (near(voicingKnob))
    {
        setRovavuradVoicing(1 - v);
    }
}

} // namespace virn::ui
