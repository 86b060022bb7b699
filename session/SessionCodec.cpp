/*
 * Converts between stored session bytes and usable data in two independent paths. One wraps an XML
 * tree as the host's blob and parses it back, checking the header and the UTF-8 before the parser
 * sees any text. The other serves files embedded in a session: saving deflates the content before
 * it becomes block text, and recovery runs decodeBlockText first, then inflateZlib, each with its
 * own size cap. The functions keep no state between calls, and bad input is reported through the
 * return value.
 */
#include "session/SessionCodec.h"

#include "storage/BoundedXml.h"

#include <array>
#include <cstring>
#include <limits>
#include <new>

#include <zlib.h>

namespace virn::session
{
namespace
{

constexpr uint32_t stateMagic = 0x21324356; // "VC2!" read as little-endian

int decodeSixBits(juce::juce_wchar c)
{
    // The framework's alphabet: '.', 'A'-'Z', 'a'-'z', '0'-'9', '+'.
    if (c == '.')
        return 0;
    if (c >= 'A' && c <= 'Z')
        return 1 + int(c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + int(c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + int(c - '0');
    if (c == '+')
        return 63;
    return -1;
}

} // namespace

const char* const kNotAStateBlob = "is not a state this program stored";

std::unique_ptr<juce::XmlElement> decodeStateXml(const void* data, int sizeInBytes)
{
    juce::String why;
    return decodeStateXml(data, sizeInBytes, why);
}

std::unique_ptr<juce::XmlElement> decodeStateXml(const void* data, int sizeInBytes, juce::String& why)
{
    // Set up front so that the early returns for size, magic and length share this reason; later
    // failures replace it.
    why = kNotAStateBlob;
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    auto* bytes = static_cast<const uint8_t*>(data);
    auto readLe32 = [bytes](int at) {
        return uint32_t(bytes[at]) | (uint32_t(bytes[at + 1]) << 8) | (uint32_t(bytes[at + 2]) << 16)
               | (uint32_t(bytes[at + 3]) << 24);
    };
    if (readLe32(0) != stateMagic)
        return {};
    // Read as signed, so a stored length of 0x80000000 or more turns negative and is refused with
    // zero.
    const auto declared = int32_t(readLe32(4));
    if (declared <= 0)
        return {};
    // With 100 bytes handed over and a declared length of 500, only the 92 bytes after the header
    // are read.
    const auto length = size_t(std::min(declared, sizeInBytes - 8));
    auto* text = reinterpret_cast<const char*>(bytes + 8);
    if (!isStrictUtf8(text, length))
    {
        why = kXmlNotUtf8;
        return {};
    }
    try
    {
        XmlLimits limits;
        limits.nesting = maxXmlDepth;
        return parseBoundedXml(juce::String::fromUTF8(text, int(length)), why, limits);
    }
    catch (const std::bad_alloc&)
    {
        why = "is too large to read into memory";
        return {};
    }
}

void encodeStateXml(const juce::XmlElement& xml, juce::MemoryBlock& dest)
{
    dest.reset();
    juce::AudioProcessor::copyXmlToBinary(xml, dest);
}

bool decodeBlockText(const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();
    const int dot = text.indexOfChar('.');
    // Refuses a missing dot as well as a leading one, which would leave no count.
    if (dot <= 0)
        return false;

    // The count must be a plain decimal number; anything else is not this form.
    const auto countText = text.substring(0, dot);
    // Twelve digits at most keep the value well inside 64 bits, so the conversion below can't
    // overflow.
    if (!countText.containsOnly("0123456789") || countText.length() > 12)
        return false;
    const auto declared = uint64_t(countText.getLargeIntValue());
    if (declared > maxBytes)
        return false;

    const auto body = text.getCharPointer() + (dot + 1);
    size_t numChars = 0;
    for (auto p = body; !p.isEmpty(); ++p)
        if (decodeSixBits(*p) >= 0)
            ++numChars;
    // Rounded down to whole bytes: two characters hold 12 bits, so one byte. Characters outside
    // the alphabet don't count.
    const uint64_t capacity = (uint64_t(numChars) * 6u) / 8u;
    if (declared > capacity)
        return false;

    // Zero-filled because the loop below only ever sets bits. "1.AB" gives A = 1, setting bit 0,
    // and B = 2, setting bit 7, so the byte is 129; B's remaining bits are dropped.
    out.setSize(size_t(declared), true);
    auto* dest = static_cast<uint8_t*>(out.getData());
    uint64_t bit = 0;
    const uint64_t totalBits = declared * 8u;
    for (auto p = body; !p.isEmpty() && bit < totalBits; ++p)
    {
        const int v = decodeSixBits(*p);
        if (v < 0)
            continue;
        // Bits run least significant first through the byte stream.
        for (int b = 0; b < 6 && bit < totalBits; ++b, ++bit)
            if ((v >> b) & 1)
                dest[bit >> 3] = uint8_t(dest[bit >> 3] | (1u << (bit & 7u)));
    }
    return true;
}

juce::MemoryBlock deflateZlib(const void* data, size_t size)
{
    juce::MemoryOutputStream compressed;
    {
        juce::GZIPCompressorOutputStream zipper(compressed, 9);
        zipper.write(data, size);
        zipper.flush();
    }
    // Copied only after the inner block has closed the compressor, so the stream's end is
    // included.
    return compressed.getMemoryBlock();
}

bool inflateZlib(const juce::MemoryBlock& compressed, juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();
    // zlib counts its input in a uInt, so a larger block would be cut by the cast below.
    if (compressed.getSize() == 0 || compressed.getSize() > std::numeric_limits<uInt>::max())
        return false;

    z_stream stream {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(compressed.getData()));
    stream.avail_in = uInt(compressed.getSize());

    // Output grows piece by piece as data really arrives, so neither a crafted header
    // nor a bomb can ask for more than maxBytes.
    juce::MemoryOutputStream sink;
    std::array<Bytef, 65536> piece {};
    int result = Z_OK;
    while (result == Z_OK)
    {
        stream.next_out = piece.data();
        stream.avail_out = uInt(piece.size());
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = piece.size() - stream.avail_out;
        if (sink.getDataSize() + produced > maxBytes)
        {
            // Overwrites a possible Z_STREAM_END from this same piece, which would otherwise pass
            // the final check with output missing.
            result = Z_MEM_ERROR;
            break;
        }
        sink.write(piece.data(), produced);
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // truncated: input ended before the stream did
    }
    // Both breaks lead here rather than returning, so zlib's own buffers are released on failure
    // too.
    inflateEnd(&stream);
    if (result != Z_STREAM_END || sink.getDataSize() == 0)
        return false;
    out = sink.getMemoryBlock();
    return true;
}

} // namespace virn::session
