#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// The local time with milliseconds, "2025-03-01 14:05:09.042": the stamp of every event line
// and of the cab log.
juce::String formatLogTimestamp();
juce::String formatLogTimestamp(juce::Time time);

// A short in-memory list of timestamped event lines ("<stamp>|EVENT <text>"), oldest first.
// When a line arrives at a list that already holds more than maxLines, the oldest trimLines
// go first, so it never holds more than maxLines + 1. Each text is kept on one line (control
// characters and line separators become blanks) and cut after maxTextChars characters, marked
// by "...". Any thread but the audio thread (adding
// allocates); the lock is held only to trim and append.
class EventLog
{
public:
    static constexpr int maxLines = 400;
    static constexpr int trimLines = 100;
    // Far longer than any event the program writes, the longest paths included.
    static constexpr int maxTextChars = 8192;

    void add(const juce::String& text);
    juce::StringArray lines() const;
    // Copies the lines out and empties the list (the cab logger's drain).
    juce::StringArray takeAll();

private:
    juce::CriticalSection lock;
    juce::StringArray events;
};

} // namespace virn
