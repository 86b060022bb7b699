#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace virn
{

// Rig and preset files are XML that other players made. Real ones nest three or four levels;
// the framework's parser recurses once per level, so a hostile file nested thousands deep would
// run it off the stack. Every such text passes these limits before the parser sees it.
constexpr int kMaxUserXmlNesting = 64;
// Embedded captures and IRs make rig files large; far larger than any real rig is refused
// before it is read into memory.
constexpr juce::int64 kMaxUserXmlFileBytes = juce::int64(96) * 1024 * 1024;

// True when no element of the text lies deeper than `limit`. Comments, declarations, CDATA and
// quoted attribute values are skipped, so their content can not fake or hide a level. One
// pass, no recursion, no allocation.
bool xmlNestingWithin(const char* text, size_t size, int limit) noexcept;

// The parsed document, or null for text nested beyond kMaxUserXmlNesting or that is not XML.
// Never throws (a std::bad_alloc while parsing counts as unreadable). Any thread.
std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text);

// The same for a file: null when it is missing, larger than kMaxUserXmlFileBytes, unreadable
// or refused as above.
std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file);

// The value tree of a rig or preset file read as above; invalid for anything refused there, and
// when building the tree runs out of memory.
juce::ValueTree readBoundedValueTree(const juce::File& file);

} // namespace virn
