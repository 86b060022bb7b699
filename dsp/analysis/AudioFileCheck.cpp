#include "dsp/analysis/AudioFileCheck.h"

#include <cstdint>
#include <cstring>
#include <memory>

namespace virn
{

namespace
{

// More chunk headers than any real file has; a file made of tiny chunks is refused early
// rather than walked header by header.
constexpr int kMaxChunks = 65536;

class Walker
{
public:
    explicit Walker(const juce::File& file) : stream(file), size(file.getSize()) {}

    bool opened() const { return stream.openedOk(); }
    juce::int64 fileSize() const { return size; }

    // Reads `n` bytes at `at`; false when they are not all in the file.
    bool read(juce::int64 at, void* into, int n)
    {
        if (at < 0 || at + n > size || !stream.setPosition(at))
            return false;
        return stream.read(into, n) == n;
    }

    bool counted() { return ++chunks <= kMaxChunks; }

private:
    juce::FileInputStream stream;
    juce::int64 size = 0;
    int chunks = 0;
};

uint32_t le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint32_t be32(const uint8_t* p) { return (uint32_t(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3]; }
bool is(const uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }
juce::String idText(const uint8_t* p) { return juce::String(reinterpret_cast<const char*>(p), 4).quoted('\''); }

// The entries of a LIST chunk (the framework walks "INFO" and "adtl" lists) must each end
// inside the list.
juce::String checkListEntries(Walker& w, juce::int64 from, juce::int64 end)
{
    for (juce::int64 at = from; at < end;)
    {
        uint8_t header[8];
        if (at + 8 > end || !w.read(at, header, 8))
            return "a list entry runs past the end of its list";
        if (!w.counted())
            return "too many chunks";
        const juce::int64 length = le32(header + 4);
        if (at + 8 + length > end)
            return "a list entry " + idText(header) + " runs past the end of its list";
        if ((is(header, "labl") || is(header, "note")) && length < 4)
            return "a cue label is shorter than its header";
        if (is(header, "ltxt") && length < 20)
            return "a cue region is shorter than its header";
        at += 8 + length + (length & 1);
    }
    return {};
}

juce::String checkWav(Walker& w, bool rf64)
{
    const juce::int64 size = w.fileSize();
    for (juce::int64 at = 12; at + 8 <= size;)
    {
        uint8_t header[8];
        if (!w.read(at, header, 8))
            return "unreadable chunk header";
        if (!w.counted())
            return "too many chunks";
        const juce::int64 body = at + 8;
        const juce::int64 length = le32(header + 4);
        if (is(header, "data"))
        {
            // Sample data may be cut short (the readers stop at the end of the file), and in
            // RF64 its length lives elsewhere; nothing after it needs reading.
            if (rf64 || body + length > size)
                return {};
        }
        else if (body + length > size)
            return "a " + idText(header) + " chunk runs past the end of the file";
        else if (is(header, "fmt ") && length < 16)
            return "the format chunk is too short";
        else if (is(header, "LIST"))
        {
            if (length < 4)
                return "a list chunk is too short";
            uint8_t type[4];
            if (!w.read(body, type, 4))
                return "unreadable list type";
            if (is(type, "INFO") || is(type, "info") || is(type, "adtl"))
            {
                auto problem = checkListEntries(w, body + 4, body + length);
                if (problem.isNotEmpty())
                    return problem;
            }
        }
        at = body + length + (length & 1);
    }
    return {};
}

juce::String checkAiff(Walker& w)
{
    const juce::int64 size = w.fileSize();
    for (juce::int64 at = 12; at + 8 <= size;)
    {
        uint8_t header[8];
        if (!w.read(at, header, 8))
            return "unreadable chunk header";
        if (!w.counted())
            return "too many chunks";
        const juce::int64 body = at + 8;
        const juce::int64 length = be32(header + 4);
        if (is(header, "SSND"))
        {
            if (body + length > size)
                return {};
        }
        else if (body + length > size)
            return "a " + idText(header) + " chunk runs past the end of the file";
        else if (is(header, "COMM") && length < 18)
            return "the common chunk is too short";
        else if (is(header, "cate") && length < 4)
            return "a category chunk is too short";
        at = body + length + (length & 1);
    }
    return {};
}

juce::String checkFlac(Walker& w, juce::int64 start)
{
    const juce::int64 size = w.fileSize();
    bool first = true;
    for (juce::int64 at = start + 4;;)
    {
        uint8_t header[4];
        if (!w.read(at, header, 4))
            return "a metadata block header runs past the end of the file";
        if (!w.counted())
            return "too many metadata blocks";
        const int type = header[0] & 0x7f;
        const juce::int64 length = (juce::int64(header[1]) << 16) | (header[2] << 8) | header[3];
        if (type == 127)
            return "an invalid metadata block";
        if (first && (type != 0 || length != 34))
            return "the stream information block is missing";
        if (at + 4 + length > size)
            return "a metadata block runs past the end of the file";
        first = false;
        at += 4 + length;
        if ((header[0] & 0x80) != 0)
            return {};
    }
}

} // namespace

juce::String checkAudioFileLayout(const juce::File& file)
{
    Walker w(file);
    if (!w.opened())
        return "the file could not be opened";
    uint8_t head[12] = {};
    if (!w.read(0, head, 12))
        return "the file is too short";
    if ((is(head, "RIFF") || is(head, "RF64")) && is(head + 8, "WAVE"))
        return checkWav(w, is(head, "RF64"));
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return checkAiff(w);
    juce::int64 flacStart = 0;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
    {
        // An ID3v2 tag in front of the stream: its length is four 7-bit bytes, plus a footer.
        const juce::int64 tag =
            (juce::int64(head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
        flacStart = 10 + tag + ((head[5] & 0x10) != 0 ? 10 : 0);
        if (!w.read(flacStart, head, 4))
            return "the file ends inside its tag";
    }
    if (is(head, "fLaC"))
        return checkFlac(w, flacStart);
    return "not a WAV, AIFF or FLAC file";
}

} // namespace virn
