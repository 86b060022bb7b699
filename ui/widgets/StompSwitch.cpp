/*
 * Each change of button state takes a fresh clock reading and makes sure the timer runs; the ticks
 * then lower pressLevel by elapsed time until it reaches zero and the timer stops. Painting only
 * reads pressLevel, so the look follows real time and not the number of ticks that arrived.
 */
#include "ui/widgets/StompSwitch.h"

#include "ui/widgets/WidgetClock.h"

namespace virn::ui
{

StompSwitch::StompSwitch(float r) : juce::Button("stomp"), radius(r)
{
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
}

void StompSwitch::buttonStateChanged()
{
    if (getState() == buttonDown)
        pressLevel = 1.0f;
    lastTickMs = widgetNowMs();
    if (!isTimerRunning())
        startTimer(16);
    repaint();
}

void StompSwitch::timerCallback()
{
    const double now = widgetNowMs();
    if (getState() != buttonDown)
    {
        // A share of 90 ms, so an 18 ms tick takes off 0.2. A late tick takes off more, and the
        // fade still ends on time.
        pressLevel -= static_cast<float>((now - lastTickMs) / 90.0);
        if (pressLevel <= 0.0f)
        {
            pressLevel = 0.0f;
            stopTimer();
        }
    }
    // Moved on while the button is held too, so that the time it was down is not charged to the
    // fade.
    lastTickMs = now;
    repaint();
}

void StompSwitch::paintButton(juce::Graphics& g, bool highlighted, bool down)
{
    const float c = down ? 1.0f : pressLevel;
    const float cx = static_cast<float>(getWidth()) / 2, cy = static_cast<float>(getHeight()) / 2, R = radius;
    if (highlighted && c <= 0.0f)
    {
        g.setColour(juce::Colours::white.withAlpha(static_cast<juce::uint8>(13)));
        g.fillEllipse(cx - R, cy - R, 2 * R, 2 * R);
    }
    if (c <= 0.0f)
        return;
    const float f = 0.86f * R;
    g.setGradientFill(juce::ColourGradient(juce::Colours::black.withAlpha(0.55f * c), cx - 0.6f * f, cy - 0.6f * f,
                                           juce::Colours::black.withAlpha(0.12f * c), cx + 0.4f * f, cy + 0.5f * f,
                                           false));
    g.fillEllipse(cx - f, cy - f, 2 * f, 2 * f);
    g.setColour(juce::Colours::black.withAlpha(0.45f * c));
    g.drawEllipse(cx - f, cy - f, 2 * f, 2 * f, 2.2f);
    g.setColour(juce::Colours::white.withAlpha(0.18f * c));
    g.drawEllipse(cx - 0.98f * f + 1.2f, cy - 0.98f * f + 1.6f, 1.96f * f, 1.96f * f, 0.8f);
}

} // namespace virn::ui
