#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace virn
{

// Every XML text from outside (rig and preset files, share files and codes, host state, the
// standalone's settings) reaches the framework's parser only through here. The parser does
// more than the program needs, and some of it is unsafe on hostile text: it recurses once per
// level, expands DTD entities without bound (and recursively), loops for ever on a processing
// instruction followed by text inside an element, and steps past the end of a character number
// left open. So the text is first read by a strict scanner of our own, in one pass and without
// recursion, and only the plain form the program writes passes: elements, attributes, text,
// comments, CDATA, the five named entities and character numbers. A DOCTYPE or a processing
// instruction (other than the XML declaration at the top) is refused with a message. With no
// DTD nothing expands, so the parsed tree is no larger than the text; its nodes are bounded too.

// Real rig and preset files nest three or four levels.
constexpr int kMaxUserXmlNesting = 64;
// Embedded captures and IRs make rig files large; far larger than any real rig is refused
// before it is read into memory.
constexpr juce::int64 kMaxUserXmlFileBytes = juce::int64(96) * 1024 * 1024;
// A rig, a session state or a settings file holds a few hundred elements and a few thousand
// attributes. Each node costs the parser and the value tree built from it about a hundred bytes.
constexpr int kMaxUserXmlElements = 200000;
constexpr int kMaxUserXmlAttributes = 250000;
// Every different tag and attribute name goes into the framework's global string pool, which
// inserts each into a sorted array (linear per new name) and keeps it while it is used: the
// program's own files use well under two thousand.
constexpr int kMaxUserXmlNames = 16384;

struct XmlLimits
{
    int nesting = kMaxUserXmlNesting;
    int elements = kMaxUserXmlElements; // text runs and CDATA sections count as elements
    int attributes = kMaxUserXmlAttributes;
    int names = kMaxUserXmlNames;
};

// The reason given for text that is simply not XML (as opposed to XML of a form refused).
extern const char* const kXmlNotWellFormed;
// The reason given for text that is not UTF-8.
extern const char* const kXmlNotUtf8;

// Empty when the text may be handed to the framework's parser; otherwise why not, as a clause
// that follows "The file ..." ("holds a DOCTYPE declaration, which is not read"). The text is
// UTF-8 and ends at `size` or at its first zero byte, where the parser ends; whatever follows
// the root element is not looked at, as the parser does not. Any thread.
juce::String checkOutsideXml(const char* text, size_t size, const XmlLimits& limits = {});

// True when the text passes checkOutsideXml with the given nesting limit and the default
// bounds. Any thread.
bool xmlNestingWithin(const char* text, size_t size, int limit) noexcept;

// True when the bytes up to `size` or the first zero byte are well-formed UTF-8 (no overlong
// forms, surrogates or code points past U+10FFFF). The framework's text iteration trusts lead
// bytes and would step over the terminator of a malformed sequence.
bool isStrictUtf8(const char* text, size_t size) noexcept;

// The parsed document, or null (with `why` set) for text refused above, text that is not
// UTF-8 or not XML, and when memory runs out. Never throws. Any thread.
std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text, juce::String& why,
                                                  const XmlLimits& limits = {});
std::unique_ptr<juce::XmlElement> parseBoundedXml(const juce::String& text);

// The same for a file: null when it is missing, not a regular file, larger than
// kMaxUserXmlFileBytes, unreadable or refused as above. Text that is not UTF-8 is read as the
// framework reads it (UTF-16 by its byte-order mark, else Windows-1252).
std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file, juce::String& why);
std::unique_ptr<juce::XmlElement> readBoundedXmlFile(const juce::File& file);

// The value tree of a rig or preset file read as above; invalid for anything refused there, and
// when building the tree runs out of memory.
juce::ValueTree readBoundedValueTree(const juce::File& file, juce::String& why);
juce::ValueTree readBoundedValueTree(const juce::File& file);

// The text of bytes read whole from a file, as the framework reads them (UTF-16 by its
// byte-order mark, else UTF-8 when valid, else Windows-1252). A terminator is appended first:
// the framework reads the byte after the data when it holds nothing but a UTF-8 byte-order mark.
// May throw std::bad_alloc.
juce::String textOfFileBytes(juce::MemoryBlock& bytes);

} // namespace virn
