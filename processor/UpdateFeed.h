#pragma once

#include <juce_core/juce_core.h>

namespace virn::update
{

// The answer of one feed request, moved from the worker to the message thread.
struct CheckResult
{
    bool ok = false;
    juce::String latest, url, notes;
    juce::StringArray whatsNew;
};

// The feed's section for this operating system; its keys win over the root's.
constexpr const char* feedPlatformKey = "linux";
// Longest response read (characters); the release notes keep at most this many lines and columns.
constexpr int maxFeedCharacters = 65536;
constexpr int maxNoteLines = 18;
constexpr int maxNoteColumns = 120;

// Reads a feed document. ok when "latest" is a valid version and "url" is https.
CheckResult parseFeed(const juce::String& text);
// The release-note value for a version in an object's "whatsnew" map; void when none.
juce::var parseWhatsNew(const juce::String& version, const juce::var& value);
// The raw note value (an array of strings or one string) as clean lines: bullets, blanks,
// carriage returns and tabs dropped, at most maxNoteLines lines of maxNoteColumns.
juce::StringArray cleanNoteLines(const juce::var& notes);
// Starts with "https://", case ignored.
bool isHttpsUrl(const juce::String& url);

} // namespace virn::update
