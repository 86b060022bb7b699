#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace virn::session
{

// The largest file that travels inside a session, and so the most any embedded field
// may inflate to.
constexpr size_t maxEmbeddedFileBytes = 16u * 1024u * 1024u;

// Deflate keeps incompressible data within a few hundred bytes of its size; anything
// longer than this can not have come from a file within the embedding limit.
constexpr size_t maxEmbeddedCompressedBytes = maxEmbeddedFileBytes + maxEmbeddedFileBytes / 64u + 1024u;

// A stored session tree is two levels deep; XML nested much deeper than this is hostile
// and would otherwise recurse the parser down the stack.
constexpr int maxXmlDepth = 64;

// Parses the host blob ("VC2!", little-endian text length, UTF-8 XML, zero byte). The
// length field is trusted only up to the bytes handed over. Returns null (saying why) for
// anything that is not such a blob, whose XML is malformed, nested beyond maxXmlDepth or
// refused as all outside XML is (storage/BoundedXml.h), and when memory runs out. Never
// throws. Any thread.
std::unique_ptr<juce::XmlElement> decodeStateXml(const void* data, int sizeInBytes, juce::String& why);
// The reason given for data that is no blob of this program at all.
extern const char* const kNotAStateBlob;
std::unique_ptr<juce::XmlElement> decodeStateXml(const void* data, int sizeInBytes);

// Writes xml as the host blob, replacing what dest held. Any thread.
void encodeStateXml(const juce::XmlElement& xml, juce::MemoryBlock& dest);

// Decodes the framework's memory-block text form (byte count, ".", 6-bit characters).
// Unlike the framework's own reader, the declared count never sizes a buffer: it must
// match what the characters can hold and stay within maxBytes, or the text is refused.
bool decodeBlockText(const juce::String& text, juce::MemoryBlock& out, size_t maxBytes);

// zlib stream (deflate, 15-bit window) at level 9.
juce::MemoryBlock deflateZlib(const void* data, size_t size);

// Inflates a zlib stream; false when it is damaged, empty, or would exceed maxBytes.
bool inflateZlib(const juce::MemoryBlock& compressed, juce::MemoryBlock& out, size_t maxBytes);

} // namespace virn::session
