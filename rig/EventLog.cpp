#include "rig/EventLog.h"

namespace virn
{

juce::String formatLogTimestamp() { return formatLogTimestamp(juce::Time::getCurrentTime()); }

juce::String formatLogTimestamp(juce::Time time)
{
    // One reading serves both parts, so the milliseconds belong to the seconds shown.
    const auto millis = time.toMilliseconds();
    return time.formatted("%Y-%m-%d %H:%M:%S.") + juce::String(int(((millis % 1000) + 1000) % 1000)).paddedLeft('0', 3);
}

void EventLog::add(const juce::String& text)
{
    const auto line = formatLogTimestamp() + "|EVENT " + text;
    const juce::ScopedLock held(lock);
    if (events.size() > maxLines)
        events.removeRange(0, trimLines);
    events.add(line);
}

juce::StringArray EventLog::lines() const
{
    const juce::ScopedLock held(lock);
    return events;
}

juce::StringArray EventLog::takeAll()
{
    const juce::ScopedLock held(lock);
    juce::StringArray taken;
    taken.swapWith(events);
    return taken;
}

} // namespace virn
