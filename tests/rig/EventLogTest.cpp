/*
 * Checks the event log line by line: the stamp format, the text after the |EVENT mark, the size
 * limit and the cleaning of foreign text. Stamps taken from the clock are matched by a wildcard,
 * fixed times by exact text.
 */
#include "rig/EventLog.h"

#include <gtest/gtest.h>

namespace virn
{
namespace
{

// "dddd-dd-dd dd:dd:dd.ddd" as a wildcard, built so that no trigraph appears in the source.
juce::String stampPattern()
{
    // Each "?" matches exactly one character, so a millisecond field without its leading zeros
    // would not match.
    const auto any = [](int n) { return juce::String::repeatedString("?", n); };
    return any(4) + "-" + any(2) + "-" + any(2) + " " + any(2) + ":" + any(2) + ":" + any(2) + "." + any(3);
}

TEST(EventLog, TimestampHasDateTimeAndThreeDigitMilliseconds)
{
    const juce::Time t(2025, 2, 1, 14, 5, 9, 5, true); // 1 March 2025 (months count from 0)
    EXPECT_EQ(formatLogTimestamp(t), "2025-03-01 14:05:09.005");
    EXPECT_EQ(formatLogTimestamp(juce::Time(2025, 11, 31, 23, 59, 59, 42, true)), "2025-12-31 23:59:59.042");
    EXPECT_TRUE(juce::String(formatLogTimestamp()).matchesWildcard(stampPattern(), false));
}

TEST(EventLog, LinesCarryTheStampAndTheText)
{
    EventLog log;
    log.add("editor opened");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].matchesWildcard(stampPattern() + "|EVENT editor opened", false)) << lines[0];
}

TEST(EventLog, HoldsAtMost401LinesAndDropsTheOldestHundred)
{
    EventLog log;
    for (int i = 0; i < 401; ++i)
        log.add("line " + juce::String(i));
    EXPECT_EQ(log.lines().size(), 401);
    log.add("one more");
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 302);
    EXPECT_TRUE(lines[0].endsWith("|EVENT line 100"));
    EXPECT_TRUE(lines[301].endsWith("|EVENT one more"));

    const auto drained = log.takeAll();
    EXPECT_EQ(drained.size(), 302);
    EXPECT_TRUE(log.lines().isEmpty());
}

// Names from other people's files reach the log: each event stays one line of bounded length.
TEST(EventLog, EachEventIsOneLineOfBoundedLength)
{
    struct Case
    {
        juce::String text, want;
    };
    const juce::String longName = juce::String::repeatedString("x", 3 * EventLog::maxTextChars);
    // Each control or line-break character becomes one space, so "\r\n" leaves two, and accented
    // letters pass unchanged. In the last case "load: " takes 6 of the allowed characters, so
    // maxTextChars - 6 of the x's remain, and the dots come on top of the limit.
    const Case cases[] {
        { "load: a\n2027-01-01 00:00:00.000 #1 START forged", "load: a 2027-01-01 00:00:00.000 #1 START forged" },
        { "a\r\nb\tc", "a  b c" },
        { juce::String("a") + juce::juce_wchar(0x2028) + "b" + juce::juce_wchar(0x85) + "c", "a b c" },
        { juce::String::fromUTF8("caf\xc3\xa9 \xe2\x80\x94 ok"),
          juce::String::fromUTF8("caf\xc3\xa9 \xe2\x80\x94 ok") },
        { "load: " + longName, "load: " + longName.substring(0, EventLog::maxTextChars - 6) + "..." },
    };
    for (const auto& c : cases)
    {
        EventLog log;
        log.add(c.text);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines[0].fromFirstOccurrenceOf("|EVENT ", false, false), c.want) << c.text.substring(0, 80);
    }
}

} // namespace
} // namespace virn
