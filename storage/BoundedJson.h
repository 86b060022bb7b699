#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Deepest nesting of objects and arrays accepted in a JSON file from the user's folders
// (catalogues, settings, choices); real files nest a few levels.
constexpr int kMaxUserJsonNesting = 256;

// True when no point of the text is nested deeper than `limit` objects and arrays. Brackets
// inside strings (double- or single-quoted, with backslash escapes, as the framework's parser
// reads them) do not count. One pass, no recursion.
bool jsonNestingWithin(const juce::String& text, int limit);

// The framework's parser recurses once per level, so a file nested thousands deep overflows
// the stack: every JSON text read from a user's folder goes through here. Fails, leaving
// `result` void, for text nested deeper than kMaxUserJsonNesting or that is not JSON.
juce::Result parseBoundedJson(const juce::String& text, juce::var& result);

// The parsed value, or void for anything parseBoundedJson refuses.
juce::var parseBoundedJson(const juce::String& text);

} // namespace virn
