/*
 * Turns presses and drags inside a set of paths into position, speed and gate values on a shared
 * voice. Both go through trackAt, which publishes the point or, outside the paths, calls release;
 * mouse-up, exit and hiding end in release too. After a release the timer runs on until the
 * voice's level has dropped below silentLevel.
 */
#include "ui/pages/amp/RozeruvRadioZone.h"

#include <cmath>

namespace virn::ui
{
namespace
{
constexpr float silentLevel = 0.001f;
}

RozeruvRadioZone::RozeruvRadioZone(RadioVoice& v) : voice(v) {}

RozeruvRadioZone::~RozeruvRadioZone() { voice.gate.exchange(false); }

bool RozeruvRadioZone::insideOutline(juce::Point<float> p) const
{
    for (const auto& path : outlines)
        if (path.contains(p))
            return true;
    return false;
}

bool RozeruvRadioZone::hitTest(int x, int y) { return insideOutline({ float(x), float(y) }); }

void RozeruvRadioZone::trackAt(juce::Point<float> at, double now)
{
    if (!pressed || !insideOutline(at))
    {
        release();
        return;
    }
    const float height = float(std::max(getHeight(), 1));
    // The top edge is 1 and the bottom 0: in a zone 200 px high, y 50 gives 0.75.
    const float p = juce::jlimit(0.0f, 1.0f, 1.0f - at.y / height);
    // position units per second, the time step floored at 1 ms
    const float speed =
        lastMoveMs < 0.0 ? 0.0f : std::abs(p - lastPosition) / float(std::max((now - lastMoveMs) * 0.001, 0.001));
    lastMoveMs = now;
    lastPosition = p;
    voice.position.exchange(std::max(p, 0.0f));
    voice.speed.exchange(juce::jlimit(0.0f, maxSpeed, speed));
    // Opened last, once position and speed hold this point's values.
    voice.gate.exchange(true);
}

void RozeruvRadioZone::release()
{
    pressed = false;
    // Negative means no earlier point, so the next press starts at speed 0.
    lastMoveMs = -1.0;
    voice.gate.exchange(false);
    startTimer(releasedTickMs);
}

void RozeruvRadioZone::mouseDown(const juce::MouseEvent& e)
{
    pressed = true;
    lastMoveMs = -1.0;
    lastPosition = 0.0f;
    trackAt(e.position, juce::Time::getMillisecondCounterHiRes());
    // trackAt clears pressed when the point is outside; release has then set the timer already.
    if (pressed)
        startTimer(pressedTickMs);
}

void RozeruvRadioZone::mouseDrag(const juce::MouseEvent& e)
{
    trackAt(e.position, juce::Time::getMillisecondCounterHiRes());
}

void RozeruvRadioZone::mouseUp(const juce::MouseEvent&) { release(); }

void RozeruvRadioZone::mouseExit(const juce::MouseEvent&) { release(); }

void RozeruvRadioZone::visibilityChanged()
{
    if (!isShowing())
        release();
}

void RozeruvRadioZone::timerCallback()
{
    if (!isShowing())
    {
        voice.gate.exchange(false);
        pressed = false;
    }
    if (!pressed && voice.level.load() < silentLevel)
        stopTimer();
}

} // namespace virn::ui
