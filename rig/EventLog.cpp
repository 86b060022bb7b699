#include "rig/EventLog.h"

#include "storage/PresetFiles.h"

namespace virn
{

juce::String formatLogTimestamp() { return formatLogTimestamp(juce::Time::getCurrentTime()); }

juce::String formatLogTimestamp(juce::Time time)
{
    // One reading serves both parts, so the milliseconds belong to the seconds shown.
    const auto millis = time.toMilliseconds();
    return time.formatted("%Y-%m-%d %H:%M:%S.") + juce::String(int(((millis % 1000) + 1000) % 1000)).paddedLeft('0', 3);
}

namespace
{
// Event texts carry names out of rig files, sessions and captures that other people made. The
// cab log takes each event as one line: a line break inside one would start a line of its
// choosing there, and a name of megabytes would outgrow the log's rotation in one line.
juce::String oneLogLine(const juce::String& text)
{
    const bool cut = text.length() > EventLog::maxTextChars;
    auto line = cut ? text.substring(0, EventLog::maxTextChars) : text;
    bool plain = true;
    for (auto p = line.getCharPointer(); !p.isEmpty() && plain; ++p)
        plain = !breaksLine(*p);
    if (!plain)
    {
        juce::String mended;
        mended.preallocateBytes(line.getNumBytesAsUTF8() + 1);
        for (auto p = line.getCharPointer(); !p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            mended += breaksLine(c) ? juce::juce_wchar(' ') : c;
        }
        line = mended;
    }
    return cut ? line + "..." : line;
}
} // namespace

void EventLog::add(const juce::String& text)
{
    const auto line = formatLogTimestamp() + "|EVENT " + oneLogLine(text);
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
