#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Every JSON text from outside (catalogues beside captures, settings, choices, level files, the
// update feed) reaches the framework's parser only through here. The parser recurses once per
// level, reads the character after a '-' unseen (past the end of the text when that is its
// terminator, and on into whatever the buffer holds beyond), adds each key of an object by a
// linear search (and each new name to the global string pool by a linear insert), and
// accumulates integer digits in a signed 64-bit value that overflows past 19 of them. A scanner
// of our own reads the text first, in one pass, and refuses what would go there.

// Deepest nesting of objects and arrays accepted; real files nest a few levels.
constexpr int kMaxUserJsonNesting = 256;
// A catalogue names one key per capture of its pack in one object; settings hold a few dozen.
constexpr int kMaxUserJsonKeysPerObject = 20000;
constexpr int kMaxUserJsonKeys = 200000;
// Different key names (each enters the framework's global string pool).
constexpr int kMaxUserJsonNames = 20000;
// An exponent of more digits overflows the framework's reader; real ones have three at most.
constexpr int kMaxUserJsonExponentDigits = 8;

struct JsonLimits
{
    int nesting = kMaxUserJsonNesting;
    int keysPerObject = kMaxUserJsonKeysPerObject;
    int keys = kMaxUserJsonKeys;
    int names = kMaxUserJsonNames;
};

// Empty when the parser may be given the text; otherwise why not, as a clause that follows
// "The file ..." ("nests deeper than 256 levels"). The text is UTF-8 and ends at `size` or at its
// first zero byte. Any thread.
juce::String checkOutsideJson(const char* text, size_t size, const JsonLimits& limits = {});

// True when no point of the text is nested deeper than `limit` objects and arrays. Brackets
// inside strings (double- or single-quoted, with backslash escapes, as the framework's parser
// reads them) do not count. One pass, no recursion.
bool jsonNestingWithin(const juce::String& text, int limit);

// Fails, leaving `result` void, for text refused above, text that is not UTF-8 or not JSON, and
// when memory runs out. Never throws. Any thread. A character beyond 16 bits written as the two
// escapes of its UTF-16 pair (as the framework's writer writes it) reads as that character.
juce::Result parseBoundedJson(const juce::String& text, juce::var& result, const JsonLimits& limits = {});

// The parsed value, or void for anything parseBoundedJson refuses.
juce::var parseBoundedJson(const juce::String& text);

// A JSON file: fails (saying why) when it is not a regular file, is larger than `maxBytes`, holds
// a zero byte (which the framework's text would keep inside, unseen by any check), or is refused
// as above. A missing file fails too; an empty or all-white file reads as void. Text that is not
// UTF-8 is read as the framework reads it (Windows-1252). Any thread.
juce::Result readBoundedJsonFile(const juce::File& file, juce::int64 maxBytes, juce::var& result,
                                 const JsonLimits& limits = {});

} // namespace virn
