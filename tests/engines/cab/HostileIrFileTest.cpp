/*
 * Builds small WAV, AIFF and FLAC files in memory, some with length fields that claim more than
 * the file holds, and runs them through the cabinet's reader and the reverb's check. The byte
 * helpers write single numbers, the chunk helpers wrap a body in an id and a length that can be
 * overridden, and wav and aiff join these into files with an extra chunk ahead of the samples. One
 * test expects refusal with the outputs untouched, the other expects similar layouts with true
 * lengths to load. TempFolder holds the files on disk while a test runs.
 */
#include "dsp/reverb/ReverbIrLoader.h"
#include "engines/cab/CabIrFile.h"

#include <gtest/gtest.h>

#include <string>

using namespace virn;

namespace
{
using Bytes = std::string;

void le16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void le32(Bytes& b, uint32_t v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
// AIFF and FLAC store numbers with the high byte first, WAV with the low byte first, hence the two
// sets of helpers.
void be16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
    b.push_back(static_cast<char>(v & 0xFF));
}
void be32(Bytes& b, uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

// A chunk whose length field may claim more than its body holds.
Bytes riffChunk(const char* id, const Bytes& body, int64_t claimed = -1)
{
    // Takes exactly four characters, so shorter ids need their trailing space, as in "cue ".
    Bytes b(id, 4);
    // A negative claim means the true size. The 64-bit parameter lets claims such as 0xFFFFFF00
    // stay positive before they are cut to the field's 32 bits.
    le32(b, static_cast<uint32_t>(claimed >= 0 ? claimed : static_cast<int64_t>(body.size())));
    b += body;
    // Chunks start on even offsets, so an odd body gets a pad byte that its length doesn't count.
    // Without it the next id would be read one byte late.
    if (claimed < 0 && body.size() % 2 == 1)
        b.push_back('\0');
    return b;
}

Bytes pcm(int frames)
{
    Bytes b;
    // One strong first sample, then a falling ramp from 2960 to 480 for 64 frames, like a short
    // impulse response.
    for (int i = 0; i < frames; ++i)
        le16(b, i == 0 ? 20000u : static_cast<uint32_t>(static_cast<uint16_t>(3000 - 40 * i)));
    return b;
}

// Mono 16-bit PCM with `extra` chunks before the samples.
Bytes wav(const Bytes& extra, uint32_t rate = 48000)
{
    Bytes fmt;
    le16(fmt, 1);
    le16(fmt, 1);
    le32(fmt, rate);
    // Bytes per second: one channel of two-byte samples. The next two fields, 2 bytes per frame
    // and 16 bits, must agree with it.
    le32(fmt, rate * 2);
    le16(fmt, 2);
    le16(fmt, 16);
    const Bytes body = "WAVE" + riffChunk("fmt ", fmt) + extra + riffChunk("data", pcm(64));
    Bytes b = "RIFF";
    // The container length leaves out the eight bytes of "RIFF" and the length itself. A plain
    // file has 4 + 24 + 136 = 164.
    le32(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

Bytes aiffChunk(const char* id, const Bytes& body, int64_t claimed = -1)
{
    Bytes b(id, 4);
    be32(b, static_cast<uint32_t>(claimed >= 0 ? claimed : static_cast<int64_t>(body.size())));
    b += body;
    if (claimed < 0 && body.size() % 2 == 1)
        b.push_back('\0');
    return b;
}

// Mono 16-bit AIFF at 48 kHz with `extra` chunks before the samples.
Bytes aiff(const Bytes& extra)
{
    Bytes comm;
    be16(comm, 1);
    // The frame count must match the 64 samples written below.
    be32(comm, 64);
    be16(comm, 16);
    // AIFF keeps its sample rate as an 80-bit extended float. The append below gives the length
    // because a C string would end at the first zero byte.
    const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };
    comm.append(reinterpret_cast<const char*>(rate48k), 10);
    // The samples in SSND follow two 32-bit fields, offset and block size, both zero here.
    Bytes ssnd(8, '\0');
    for (int i = 0; i < 64; ++i)
        be16(ssnd, i == 0 ? 20000u : static_cast<uint32_t>(static_cast<uint16_t>(3000 - 40 * i)));
    const Bytes body = "AIFF" + aiffChunk("COMM", comm) + extra + aiffChunk("SSND", ssnd);
    Bytes b = "FORM";
    be32(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

Bytes flacWithStreamInfoLength(uint32_t length)
{
    Bytes b = "fLaC";
    // The top bit marks the last metadata block, and the type bits left at 0 mean STREAMINFO. Its
    // length has 24 bits, while the body is always the 34 bytes a real STREAMINFO has.
    b.push_back(static_cast<char>(0x80));
    b.push_back(static_cast<char>((length >> 16) & 0xFF));
    b.push_back(static_cast<char>((length >> 8) & 0xFF));
    b.push_back(static_cast<char>(length & 0xFF));
    return b + Bytes(34, '\x11');
}

Bytes tinyChunks(int count)
{
    Bytes b;
    // Eight bytes each with a true length of zero, so 70000 of them make about 560 kB that can be
    // refused only for their number.
    for (int i = 0; i < count; ++i)
        b += riffChunk("junk", {});
    return b;
}

struct TempFolder
{
    // The random name keeps test runs that overlap out of each other's folder.
    juce::File dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                         .getChildFile("virn-hostile-ir-" + juce::String::toHexString(juce::Random().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    // Runs on every way out of the test, so the files go even when a check returns early.
    ~TempFolder() { dir.deleteRecursively(); }
    juce::File write(const char* name, const Bytes& bytes) const
    {
        auto f = dir.getChildFile(name);
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }
};
} // namespace

// Files whose metadata lengths make the framework's readers allocate gigabytes (and then write
// through the failed allocation), throw, or loop for ever: each is refused with a message by the
// cabinet's reader and by the reverb's check, and nothing is handed back.
TEST(HostileIrFiles, AreRefusedWithAMessage)
{
    const Bytes huge = Bytes(40, '\0');
    // Here the inner entry overstates its length while the LIST around it is true, so checking the
    // outer chunks alone would not find it.
    const Bytes labelPastTheList = "adtl" + riffChunk("labl", Bytes(8, 'a'), 0x7FFFFFF0);
    const struct
    {
        const char* name;
        Bytes bytes;
        // The two rate files have true lengths and are refused for their sample rate, 1 Hz and 4
        // MHz, with a message of their own.
        const char* cabMessage;
    } cases[] = {
        { "smpl.wav", wav(riffChunk("smpl", huge, 0xFFFFFF00u)), cabIrMessages::unreadable },
        { "cue.wav", wav(riffChunk("cue ", huge, 0xFFFFFF00u)), cabIrMessages::unreadable },
        { "bext.wav", wav(riffChunk("bext", huge, 0xFFFFFFF0u)), cabIrMessages::unreadable },
        { "bext_mid.wav", wav(riffChunk("bext", huge, 0x7FFFFFFFu)), cabIrMessages::unreadable },
        { "inst.wav", wav(riffChunk("inst", huge, 0xFFFFFF00u)), cabIrMessages::unreadable },
        { "list_past_end.wav", wav(riffChunk("LIST", "adtl" + riffChunk("labl", Bytes(8, 'a')), 0x00FFFFFFu)),
          cabIrMessages::unreadable },
        { "adtl_entry_past_list.wav", wav(riffChunk("LIST", labelPastTheList)), cabIrMessages::unreadable },
        { "adtl_short_label.wav", wav(riffChunk("LIST", "adtl" + riffChunk("labl", Bytes(2, 'a')))),
          cabIrMessages::unreadable },
        { "info_past_list.wav", wav(riffChunk("LIST", "INFO" + riffChunk("INAM", "x", 0x7FFFFFF0))),
          cabIrMessages::unreadable },
        { "many_chunks.wav", wav(tinyChunks(70000)), cabIrMessages::unreadable },
        { "inst.aiff", aiff(aiffChunk("INST", huge, 0xFFFFFF00u)), cabIrMessages::unreadable },
        { "comt.aiff", aiff(aiffChunk("COMT", huge, 0x7FFFFFF0u)), cabIrMessages::unreadable },
        { "streaminfo.flac", flacWithStreamInfoLength(0xFFFFFF), cabIrMessages::unreadable },
        { "rate_one.wav", wav({}, 1), cabIrMessages::unsupportedRate },
        { "rate_high.wav", wav({}, 4000000), cabIrMessages::unsupportedRate },
    };
    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        // The buffer and info start with a recognisable length of 3, so a reader that changes them
        // before it fails is noticed.
        juce::AudioBuffer<float> ir(1, 3);
        IrInfo info;
        info.length = 3;
        juce::String error;
        EXPECT_FALSE(readCabIrFile(file, ir, info, error));
        EXPECT_EQ(error, c.cabMessage);
        EXPECT_EQ(ir.getNumSamples(), 3); // left alone
        EXPECT_EQ(info.length, 3);

        // Starts as true so that the check has to write false itself when it refuses a file.
        bool stereo = true;
        EXPECT_TRUE(checkReverbIrFile(file, stereo).isNotEmpty());
        EXPECT_FALSE(stereo);
    }
}

// The same layouts with lengths that hold are read as before.
TEST(HostileIrFiles, WellFormedMetadataStillLoads)
{
    // The 36 bytes are the fixed part of a smpl chunk, and its zeros declare no loops to follow.
    Bytes smpl(36, '\0');
    const struct
    {
        const char* name;
        // Strings with zero bytes inside are given an explicit length, or they would end at the
        // first zero. The tags add up to 3 + 18 + 107 = 128 bytes, the size of an ID3v1 tag.
        Bytes bytes;
    } cases[] = {
        { "plain.wav", wav({}) },
        { "metadata.wav", wav(riffChunk("smpl", smpl) + riffChunk("bext", Bytes(602, ' '))
                              + riffChunk("LIST", "adtl" + riffChunk("labl", Bytes("\1\0\0\0name", 8)))
                              + riffChunk("LIST", "INFO" + riffChunk("INAM", "cab"))) },
        { "odd_chunk.wav", wav(riffChunk("junk", "abc")) },
        { "plain.aiff", aiff({}) },
        { "inst.aiff", aiff(aiffChunk("INST", Bytes(20, '\0'))) },
        // Bytes after the file's RIFF or FORM container, which its readers never look at: an
        // ID3v1 tag a tagger appends ("TAG", then the title where a chunk length would be) and
        // stray bytes a download or a copy left at the end.
        { "id3v1.wav", wav({}) + "TAG" + Bytes("Cab 4x12 V30 close", 18) + Bytes(107, '\0') },
        { "stray.wav", wav({}) + Bytes("\0\1garbage bytes", 15) },
        { "id3v1.aiff", aiff({}) + "TAG" + Bytes("Cab 4x12 V30 close", 18) + Bytes(107, '\0') },
    };
    TempFolder folder;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = folder.write(c.name, c.bytes);
        juce::AudioBuffer<float> ir;
        IrInfo info;
        juce::String error;
        EXPECT_TRUE(readCabIrFile(file, ir, info, error)) << error;
        // 64 is the frame count that both builders write, so bytes taken from a tag or metadata as
        // samples would show here.
        EXPECT_EQ(info.length, 64);
        EXPECT_EQ(info.sampleRate, 48000.0);
        bool stereo = true;
        EXPECT_EQ(checkReverbIrFile(file, stereo), juce::String());
    }
}
