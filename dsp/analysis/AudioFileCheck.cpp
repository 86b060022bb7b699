#include "dsp/analysis/AudioFileCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#if !JUCE_WINDOWS
#include <sys/stat.h>
#endif

namespace virn
{

namespace
{

// More chunk headers than any real file has; a file made of tiny chunks is refused early
// rather than walked header by header.
constexpr int kMaxChunks = 65536;

// More channels than any file the program plays has; the widest frame the framework's readers
// step through (64 channels of 64-bit samples, well below the bytes they copy a step).
constexpr juce::int64 kMaxChannels = 64;
constexpr juce::int64 kMaxFrameBytes = 512;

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

// Where the chunks of a RIFF or FORM container end. Its readers walk no chunk that starts past
// the length in its header, so bytes after it (an ID3v1 tag a tagger appends, stray bytes left
// by a copy) are not the file's structure; a length past the end of the file (a file cut short)
// leaves the walk to the file's end.
juce::int64 containerEnd(Walker& w, uint32_t (*field)(const uint8_t*))
{
    uint8_t length[4];
    if (!w.read(4, length, 4))
        return w.fileSize();
    return std::min(w.fileSize(), 8 + juce::int64(field(length)));
}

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

// Frames wider than this never reach the framework's readers: they copy a bounded number of bytes
// a step, and a frame wider than a step reads nothing and never ends. Nor does a frame of no
// whole byte, by which the AIFF reader divides.
juce::String checkFrame(juce::int64 channels, juce::int64 frameBytes)
{
    if (channels < 1 || channels > kMaxChannels)
        return "the file claims " + juce::String(channels) + " channels";
    if (frameBytes < 1)
        return "a sample frame is narrower than a byte";
    if (frameBytes > kMaxFrameBytes)
        return "a sample frame is wider than " + juce::String(kMaxFrameBytes) + " bytes";
    return {};
}

// The WAV format chunk, sized as the framework sizes its frames.
juce::String checkWavFormat(Walker& w, juce::int64 body)
{
    uint8_t fmt[16];
    if (!w.read(body, fmt, 16))
        return "the format chunk is too short";
    const juce::int64 channels = fmt[2] | (fmt[3] << 8);
    const juce::int64 rate = le32(fmt + 4);
    const juce::int64 bytesPerSecond = le32(fmt + 8);
    const juce::int64 bits = fmt[14] | (fmt[15] << 8);
    const juce::int64 frameBytes = bits > 64 && rate != 0 ? bytesPerSecond / rate : channels * bits / 8;
    return checkFrame(channels, frameBytes);
}

juce::String checkWav(Walker& w, bool rf64, std::vector<juce::int64>* hiddenChunks, juce::int64* samplesStart)
{
    const juce::int64 size = w.fileSize();
    // An RF64 file keeps its data length in the ds64 chunk, which the framework reads only as
    // the first chunk; it then steps over the data by that length to the chunks after it.
    juce::int64 ds64DataLength = 0;
    if (rf64)
    {
        uint8_t ds64[8 + 16];
        if (w.read(12, ds64, sizeof(ds64)) && is(ds64, "ds64"))
        {
            if (le32(ds64 + 4) < 28)
                return "the ds64 chunk is too short";
            const uint64_t dataLength = le32(ds64 + 16) | (uint64_t(le32(ds64 + 20)) << 32);
            ds64DataLength = dataLength > uint64_t(size) ? size : juce::int64(dataLength);
        }
    }
    const juce::int64 end = rf64 ? size : containerEnd(w, le32);
    for (juce::int64 at = 12; at < end && at + 8 <= size;)
    {
        uint8_t header[8];
        if (!w.read(at, header, 8))
            return "unreadable chunk header";
        if (!w.counted())
            return "too many chunks";
        const juce::int64 body = at + 8;
        juce::int64 length = le32(header + 4);
        if (is(header, "data"))
        {
            if (rf64 && ds64DataLength > 0)
                length = ds64DataLength;
            // The reader plays the last chunk of samples it meets.
            if (samplesStart != nullptr)
                *samplesStart = body;
            // Sample data may be cut short (the readers stop at the end of the file); nothing
            // after it is read then.
            if (body + length > size)
                return {};
        }
        else if (body + length > size)
            return "a " + idText(header) + " chunk runs past the end of the file";
        else if (is(header, "fmt "))
        {
            if (length < 16)
                return "the format chunk is too short";
            if (auto problem = checkWavFormat(w, body); problem.isNotEmpty())
                return problem;
        }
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
        // The reader stops its walk at a chunk it does not know that holds nothing, so an empty
        // one stays as it is (and costs the reader nothing).
        if (hiddenChunks != nullptr && length > 0
            && (is(header, "iXML") || is(header, "axml") || is(header, "cue ") || is(header, "smpl")
                || is(header, "LIST")))
            hiddenChunks->push_back(at);
        at = body + length + (length & 1);
    }
    return {};
}

juce::String checkAiff(Walker& w, std::vector<juce::int64>* hiddenChunks, juce::int64* samplesStart)
{
    const juce::int64 size = w.fileSize();
    const juce::int64 end = containerEnd(w, be32);
    for (juce::int64 at = 12; at < end && at + 8 <= size;)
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
            // The frames start after the chunk's offset and block-size fields and the offset; the
            // reader plays the last chunk of samples it meets.
            uint8_t offset[4];
            if (samplesStart != nullptr && length >= 8 && w.read(body, offset, 4))
                *samplesStart = std::min(size, body + 8 + juce::int64(be32(offset)));
            if (body + length > size)
                return {};
        }
        else if (body + length > size)
            return "a " + idText(header) + " chunk runs past the end of the file";
        else if (is(header, "COMM"))
        {
            uint8_t comm[8];
            if (length < 18 || !w.read(body, comm, 8))
                return "the common chunk is too short";
            // Both are signed 16-bit fields, which the framework widens to unsigned counts.
            const juce::int64 channels = int16_t(uint16_t((comm[0] << 8) | comm[1]));
            const juce::int64 bits = int16_t(uint16_t((comm[6] << 8) | comm[7]));
            if (bits < 1 || bits > 64)
                return "the file claims " + juce::String(bits) + "-bit samples";
            if (auto problem = checkFrame(channels, channels * bits / 8); problem.isNotEmpty())
                return problem;
        }
        else if (is(header, "cate") && length < 4)
            return "a category chunk is too short";
        if ((is(header, "MARK") || is(header, "COMT") || is(header, "cate")) && hiddenChunks != nullptr)
            hiddenChunks->push_back(at);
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

// An Ogg stream whose first packet is a Vorbis identification header (the framework reads Vorbis
// only); the library behind its reader walks the pages itself.
juce::String checkOgg(Walker& w)
{
    uint8_t page[27 + 255];
    if (!w.read(0, page, 27) || page[4] != 0)
        return "the first Ogg page is damaged";
    const int segments = page[26];
    if (!w.read(27, page + 27, segments))
        return "the first Ogg page runs past the end of the file";
    int packet = 0;
    for (int i = 0; i < segments; ++i)
    {
        packet += page[27 + i];
        if (page[27 + i] < 255)
            break;
    }
    uint8_t id[30];
    if (packet < 30 || !w.read(27 + segments, id, 30))
        return "the Ogg stream has no identification header";
    if (id[0] != 1 || std::memcmp(id + 1, "vorbis", 6) != 0)
        return "the Ogg stream is not Vorbis";
    if (le32(id + 7) != 0)
        return "an unknown Vorbis version";
    return checkFrame(id[11], id[11] * juce::int64(4));
}

// An MPEG audio frame header where the stream starts: sync, a known version and layer, a bit
// rate and a sample rate. The framework's decoder otherwise hunts for a frame in whatever follows.
juce::String checkMpegAudio(Walker& w, juce::int64 start)
{
    uint8_t h[4];
    if (!w.read(start, h, 4))
        return "the file ends before its first frame";
    const bool sync = h[0] == 0xFF && (h[1] & 0xE0) == 0xE0;
    const int version = (h[1] >> 3) & 3, layer = (h[1] >> 1) & 3;
    const int bitRate = h[2] >> 4, sampleRate = (h[2] >> 2) & 3;
    if (!sync || version == 1 || layer == 0 || bitRate == 15 || sampleRate == 3)
        return "not a WAV, AIFF, FLAC, Ogg Vorbis or MP3 file";
    return {};
}

} // namespace

bool isRegularFile(const juce::File& file)
{
#if JUCE_WINDOWS
    return file.existsAsFile();
#else
    struct stat info
    {
    };
    return ::stat(file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG(info.st_mode);
#endif
}

juce::String checkAudioFileLayout(const juce::File& file) { return checkAudioFileLayout(file, nullptr); }

juce::String checkAudioFileLayout(const juce::File& file, AudioContainer* found, std::vector<juce::int64>* hiddenChunks,
                                  juce::int64* samplesStart)
{
    if (found != nullptr)
        *found = AudioContainer::none;
    if (samplesStart != nullptr)
        *samplesStart = 0;
    if (hiddenChunks != nullptr)
        hiddenChunks->clear();
    // A named pipe or a device blocks its reader for ever; only a plain file is opened.
    if (!isRegularFile(file))
        return "not a regular file";
    Walker w(file);
    if (!w.opened())
        return "the file could not be opened";
    uint8_t head[12] = {};
    if (!w.read(0, head, 12))
        return "the file is too short";
    const auto result = [found](AudioContainer kind, juce::String problem) {
        if (found != nullptr && problem.isEmpty())
            *found = kind;
        return problem;
    };
    if ((is(head, "RIFF") || is(head, "RF64")) && is(head + 8, "WAVE"))
        return result(AudioContainer::wav, checkWav(w, is(head, "RF64"), hiddenChunks, samplesStart));
    if (is(head, "FORM") && (is(head + 8, "AIFF") || is(head + 8, "AIFC")))
        return result(AudioContainer::aiff, checkAiff(w, hiddenChunks, samplesStart));
    if (is(head, "OggS"))
        return result(AudioContainer::ogg, checkOgg(w));
    juce::int64 start = 0;
    if (head[0] == 'I' && head[1] == 'D' && head[2] == '3')
    {
        // An ID3v2 tag in front of the stream: its length is four 7-bit bytes, plus a footer.
        const juce::int64 tag =
            (juce::int64(head[6] & 0x7f) << 21) | ((head[7] & 0x7f) << 14) | ((head[8] & 0x7f) << 7) | (head[9] & 0x7f);
        start = 10 + tag + ((head[5] & 0x10) != 0 ? 10 : 0);
        if (!w.read(start, head, 4))
            return "the file ends inside its tag";
    }
    if (is(head, "fLaC"))
        return result(AudioContainer::flac, checkFlac(w, start));
    return result(AudioContainer::mp3, checkMpegAudio(w, start));
}

} // namespace virn
