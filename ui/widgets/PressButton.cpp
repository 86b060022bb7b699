/*
 * Animates and draws the pressed look of buttons. A timer moves one shared level, glow, towards
 * full while the button is down, held or lit, and back to zero otherwise; painting turns that
 * level into a dark, sunken overlay. A press sets the hold deadline that the timer reads, so the
 * two meet only through members. The pad variant paints its own face and caption first and lays
 * the same overlay on top.
 */
#include "ui/widgets/PressButton.h"

#include "ui/look/Palette.h"
#include "ui/widgets/WidgetClock.h"

#include <algorithm>

namespace virn::ui
{

namespace
{
juce::Colour withAlphaOf(juce::Colour c, float a)
{
    return c.withAlpha(static_cast<juce::uint8>(std::clamp(juce::roundToInt(a * 255.0f), 0, 255)));
}
} // namespace

PressButton::PressButton(std::function<bool()> lit, float corner)
    : juce::Button("press"), isLit(std::move(lit)), cornerRadius(corner)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // The lit state is polled from this timer, so a change in what isLit returns shows without any
    // notification.
    startTimer(33);
}

void PressButton::buttonStateChanged()
{
    // The hold counts from the press, not the release: pressed at 1000 ms and let go at 1020, the
    // button still counts as held until 1110.
    if (getState() == buttonDown)
        holdUntilMs = widgetNowMs() + 110.0;
    repaint();
}

void PressButton::timerCallback()
{
    const double now = widgetNowMs();
    float target = 0.0f;
    if (getState() == buttonDown || now < holdUntilMs)
        target = 1.0f;
    else if (isLit)
        target = isLit() ? 1.0f : 0.0f;
    // A full swing takes 60 ms, so a 33 ms tick moves glow by 0.55 and two ticks complete it. The
    // clamp also covers the first tick, when lastTickMs is still 0.
    const float step = static_cast<float>(std::clamp((now - lastTickMs) / 60.0, 0.0, 1.0));
    lastTickMs = now;
    const float next = glow < target ? std::min(target, glow + step) : std::max(target, glow - step);
    // The exact comparison works because min and max return the target itself once it is reached,
    // which ends the repaints.
    if (next != glow)
    {
        glow = next;
        repaint();
    }
}

void PressButton::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    // A press shows at full strength at once instead of waiting for the next tick.
    const float c = down ? 1.0f : glow;
    const juce::Rectangle<float> r(2, 2, std::max(static_cast<float>(getWidth()) - 4, 0.0f),
                                   std::max(static_cast<float>(getHeight()) - 4, 0.0f));
    const float k = cornerRadius;
    if (highlighted && c < 0.5f)
    {
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(13)));
        g.fillRoundedRectangle(r, k);
    }
    if (c <= 0.0f)
        return;
    g.setColour(withAlphaOf(juce::Colours::black, 0.28f * c));
    g.fillRoundedRectangle(r, k);
    juce::Graphics::ScopedSaveState state(g);
    juce::Path clip;
    clip.addRoundedRectangle(r, k);
    g.reduceClipRegion(clip);
    g.setColour(withAlphaOf(juce::Colours::black, 0.55f * c));
    // The outline is shifted so that, inside the clip, only its top and left edges show, as an
    // inner shadow. The thin white one below shows only at the right and bottom.
    g.drawRoundedRectangle(2.0f, 2.4f, r.getWidth() + 3.2f, r.getHeight() + 3.2f, k, 4.0f);
    g.setColour(withAlphaOf(juce::Colours::white, 0.12f * c));
    g.drawRoundedRectangle(1.5f, 1.3f, std::max(r.getWidth() - 1, 0.0f), std::max(r.getHeight() - 1, 0.0f), k, 1.0f);
}

void HoldTapPad::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const juce::Rectangle<float> r(2, 2, std::max(static_cast<float>(getWidth()) - 4, 0.0f),
                                   std::max(static_cast<float>(getHeight()) - 4, 0.0f));
    const float H = r.getHeight(), k = std::min(0.25f * H, 6.0f);
    // Both callbacks may be empty, which counts as inactive and mode 0.
    const bool active = isActive ? isActive() : false;
    const int m = mode ? mode() : 0;

    g.setColour(juce::Colours::black.withAlpha(static_cast<juce::uint8>(0x73)));
    g.fillRoundedRectangle(r.translated(0, 1.5f), k);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff2b2a2e), 0, 2, juce::Colour(0xff131215), 0, 2 + H, false));
    g.fillRoundedRectangle(r, k);
    if (active)
    {
        g.setColour(Palette::amber.withAlpha(static_cast<juce::uint8>(0x33)));
        g.fillRoundedRectangle(r, k);
    }
    g.setColour(active ? Palette::amber : juce::Colour(0xff6c6a70));
    g.drawRoundedRectangle(2.5f, 2.5f, std::max(r.getWidth() - 1, 0.0f), std::max(r.getHeight() - 1, 0.0f), k,
                           active ? 1.6f : 1.0f);

    const char* caption = m == 1 ? "HOLD" : m == 2 ? "TAP" : "HOLD / TAP";
    g.setFont(juce::Font(0.42f * H, juce::Font::bold));
    g.setColour(active ? Palette::amber : m != 0 ? juce::Colour(0xffeeeeea) : Palette::textDim);
    g.drawText(caption, r, juce::Justification::centred, false);

    PressButton::paintButton(g, highlighted, down);
}

} // namespace virn::ui
