#pragma once

// The message loop run from a test's own thread, the way a window's events and the framework's
// asynchronous clicks and timers reach the editor.
#include <juce_events/juce_events.h>

namespace virn::test
{

// Runs the loop for that long: for what a test must see not happen (a click a key posts, a
// timer's change), which only shows once the loop has had the time to deliver it.
inline void runLoopFor(int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(5);
}

// Runs the loop until the condition holds; false after the time-out.
template <typename Condition> bool pumpUntil(Condition&& condition, int timeoutMs = 30000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (!condition())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(10);
    }
    return true;
}

} // namespace virn::test
