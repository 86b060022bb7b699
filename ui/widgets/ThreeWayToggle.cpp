/*
 * Draws a three-position lever and turns clicks into a new index. In the bound toggle a click only
 * writes the parameter; the change comes back through valueChanged, which stores index and starts
 * the timer that moves position towards it. The unbound one hands the new index to onPick and
 * leaves its own as it is. index counts downwards while position runs upwards, so index 0, 1, 2
 * stand at 1, 0.5, 0. A negative position means that the lever has not been placed yet.
 */
#include "ui/widgets/ThreeWayToggle.h"

#include "ui/look/EmbeddedImage.h"
#include "ui/widgets/BatToggle.h"
#include "ui/widgets/WidgetClock.h"

#include <algorithm>
#include <cmath>

namespace virn::ui
{

void drawThreeWaySwitch(juce::Graphics& g, juce::Point<float> c, float s, float position)
{
    static const juce::Image mid = loadEmbeddedImage("toggle_mid_png");
    g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
    const float p = std::clamp(position, 0.0f, 1.0f);
    const juce::Image& lower = p >= 0.5f ? mid : toggleHandleImageWide(false);
    const juce::Image& upper = p >= 0.5f ? toggleHandleImageWide(true) : mid;
    const float d = s * 13.0f * 256.0f / 68.5f;
    const juce::Rectangle<float> area(c.x - d / 2, c.y - d / 2, d, d);
    // The place within the chosen pair of pictures: p = 0.75 gives t = 0.5, halfway from middle to
    // up.
    const float t = p >= 0.5f ? 2.0f * (p - 0.5f) : 2.0f * p;
    const juce::Image& first = t >= 0.5f ? upper : lower;
    const juce::Image& second = t >= 0.5f ? lower : upper;
    g.setOpacity(1.0f);
    if (first.isValid())
        g.drawImage(first, area, juce::RectanglePlacement::stretchToFit);
    const float w = t >= 0.5f ? 2.0f * (1.0f - t) : 2.0f * t;
    if (w > 0.001f && second.isValid())
    {
        g.setOpacity(std::min(w, 1.0f));
        g.drawImage(second, area, juce::RectanglePlacement::stretchToFit);
    }
    g.setOpacity(1.0f);
}

int threeWayClickTarget(int index, float y, int height)
{
    // The clamp keeps a click past an end on the same index: 0 in the upper half stays 0 and gives
    // -1. Exactly half the height counts as the lower half.
    const int next = std::clamp(y < static_cast<float>(height) / 2.0f ? index - 1 : index + 1, 0, 2);
    return next == index ? -1 : next;
}

ThreeWayToggle::ThreeWayToggle(juce::RangedAudioParameter& parameter, juce::Point<float> c) : centre(c)
{
    attachment = std::make_unique<juce::ParameterAttachment>(parameter, [this](float v) { valueChanged(v); });
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    // Runs valueChanged while position is still negative, so the lever starts at the parameter's
    // value without a swing.
    attachment->sendInitialUpdate();
}

void ThreeWayToggle::valueChanged(float value)
{
    index = std::clamp(static_cast<int>(std::lround(value)), 0, 2);
    if (position < 0.0f)
    {
        position = 1.0f - 0.5f * static_cast<float>(index);
        repaint();
        return;
    }
    lastTickMs = widgetNowMs();
    startTimer(8);
}

void ThreeWayToggle::timerCallback()
{
    const double now = widgetNowMs();
    const float step = static_cast<float>((now - lastTickMs) / 70.0) * 0.5f;
    lastTickMs = now;
    const float target = 1.0f - 0.5f * static_cast<float>(index);
    // Lands exactly on the target instead of overshooting, which the equality test below needs to
    // stop the timer. A 14 ms tick makes a step of 0.1.
    if (step >= std::abs(target - position))
        position = target;
    else
        position += target > position ? step : -step;
    if (position == target)
        stopTimer();
    repaint();
}

void ThreeWayToggle::mouseUp(const juce::MouseEvent& e)
{
    // A right-click is the MIDI learn menu's, not a throw of the lever.
    if (e.mouseWasDraggedSinceMouseDown() || e.mods.isPopupMenu())
        return;
    const int next = threeWayClickTarget(index, static_cast<float>(e.y), getHeight());
    if (next < 0)
        return;
    attachment->setValueAsCompleteGesture(static_cast<float>(next));
    if (onChange)
        onChange();
}

void ThreeWayToggle::paint(juce::Graphics& g)
{
    if (position < 0.0f)
        position = 1.0f - 0.5f * static_cast<float>(index);
    // centre is in the parent's coordinates, so this component's own origin is taken off.
    drawThreeWaySwitch(g, centre - getPosition().toFloat(), scale, position);
}

void ThreeWayChoiceToggle::mouseUp(const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const int next = threeWayClickTarget(index, static_cast<float>(e.y), getHeight());
    if (next >= 0 && onPick)
        onPick(next);
}

void ThreeWayChoiceToggle::paint(juce::Graphics& g)
{
    // index places the lever only while position is negative; from then on position alone decides
    // what is drawn.
    if (position < 0.0f)
        position = 1.0f - 0.5f * static_cast<float>(index);
    drawThreeWaySwitch(g, centre - getPosition().toFloat(), scale, position);
}

} // namespace virn::ui
