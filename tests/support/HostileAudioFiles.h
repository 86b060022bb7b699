#pragma once

// Audio files built byte by byte: well-formed ones, and hostile ones whose headers claim what
// their bytes do not hold, for the tests of every audio loader (cab and reverb IRs, practice
// tracks, loops).

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace virn::test
{

using Bytes = std::string;

inline void le16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
inline void le32(Bytes& b, uint32_t v)
{
    le16(b, v & 0xFFFF);
    le16(b, v >> 16);
}
inline void le64(Bytes& b, uint64_t v)
{
    le32(b, static_cast<uint32_t>(v));
    le32(b, static_cast<uint32_t>(v >> 32));
}
inline void be16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
    b.push_back(static_cast<char>(v & 0xFF));
}
inline void be32(Bytes& b, uint32_t v)
{
    be16(b, v >> 16);
    be16(b, v & 0xFFFF);
}

// A chunk whose length field may claim more than its body holds.
inline Bytes riffChunk(const char* id, const Bytes& body, int64_t claimed = -1)
{
    Bytes b(id, 4);
    le32(b, static_cast<uint32_t>(claimed >= 0 ? claimed : static_cast<int64_t>(body.size())));
    b += body;
    if (claimed < 0 && body.size() % 2 == 1)
        b.push_back('\0');
    return b;
}

// 64 frames of a decaying 16-bit response in `channels` channels.
inline Bytes pcm16(int frames = 64, int channels = 1)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            le16(b, i == 0 ? 20000u : static_cast<uint32_t>(static_cast<uint16_t>(3000 - 40 * i)));
    return b;
}

inline Bytes fmtChunk(uint32_t channels, uint32_t rate = 48000, uint32_t bits = 16, uint32_t format = 1)
{
    Bytes fmt;
    le16(fmt, format);
    le16(fmt, channels);
    le32(fmt, rate);
    le32(fmt, rate * channels * bits / 8);
    le16(fmt, channels * bits / 8);
    le16(fmt, bits);
    return riffChunk("fmt ", fmt);
}

// Mono 16-bit PCM at 48 kHz with `before` chunks ahead of the samples and `after` behind them.
inline Bytes wavFile(const Bytes& before, const Bytes& after = {}, const Bytes& fmt = fmtChunk(1),
                     const Bytes& samples = pcm16())
{
    const Bytes body = "WAVE" + fmt + before + riffChunk("data", samples) + after;
    Bytes b = "RIFF";
    le32(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

// The same as RF64: the data length in the ds64 chunk, -1 in the data chunk's own field.
inline Bytes rf64File(const Bytes& after, const Bytes& samples = pcm16())
{
    Bytes ds64;
    le64(ds64, 0); // the RIFF size, filled below
    le64(ds64, samples.size());
    le64(ds64, samples.size() / 2);
    le32(ds64, 0);
    Bytes body = "WAVE" + riffChunk("ds64", ds64) + fmtChunk(1) + riffChunk("data", samples, 0xFFFFFFFFu);
    if (samples.size() % 2 == 1)
        body.push_back('\0');
    body += after;
    Bytes riffSize;
    le64(riffSize, body.size());
    body.replace(12, 8, riffSize);
    Bytes b = "RF64";
    le32(b, 0xFFFFFFFFu);
    return b + body;
}

// 32-bit float mono WAV at 48 kHz of the given samples.
inline Bytes floatWav(const std::vector<float>& samples)
{
    Bytes data;
    for (float v : samples)
    {
        uint32_t bits = 0;
        std::memcpy(&bits, &v, 4);
        le32(data, bits);
    }
    return wavFile({}, {}, fmtChunk(1, 48000, 32, 3), data);
}

inline Bytes aiffChunk(const char* id, const Bytes& body)
{
    Bytes b(id, 4);
    be32(b, static_cast<uint32_t>(body.size()));
    b += body;
    if (body.size() % 2 == 1)
        b.push_back('\0');
    return b;
}

// AIFF at 48 kHz whose common chunk claims `channels` (a signed 16-bit field) and 64 frames of
// `bits`-bit samples, with or without the chunk of samples, and `metadata` (chunks) between them.
inline Bytes aiffFile(uint16_t channels, uint16_t bits = 16, bool withSamples = true, const Bytes& metadata = {})
{
    Bytes comm;
    be16(comm, channels);
    be32(comm, 64);
    be16(comm, bits);
    const unsigned char rate48k[10] = { 0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0 };
    comm.append(reinterpret_cast<const char*>(rate48k), 10);
    Bytes ssnd(8, '\0');
    for (int i = 0; i < 64; ++i)
        be16(ssnd, static_cast<uint32_t>(static_cast<uint16_t>(3000 - 40 * i)));
    const Bytes body = "AIFF" + aiffChunk("COMM", comm) + metadata + (withSamples ? aiffChunk("SSND", ssnd) : Bytes());
    Bytes b = "FORM";
    be32(b, static_cast<uint32_t>(body.size()));
    return b + body;
}

// A FLAC stream information block claiming `frames` stereo frames at `rate`, and no audio frames.
inline Bytes flacClaiming(uint64_t frames, uint32_t rate)
{
    Bytes b = "fLaC";
    b.push_back(static_cast<char>(0x80)); // the last metadata block: stream information
    b.push_back(0);
    b.push_back(0);
    b.push_back(34);
    be16(b, 4096); // smallest and largest block
    be16(b, 4096);
    b.append(6, '\0'); // smallest and largest frame: unknown
    // 20 bits of rate, 3 of channels - 1, 5 of bits - 1, 36 of total samples.
    const uint64_t packed =
        (uint64_t(rate) << 44) | (uint64_t(1) << 41) | (uint64_t(15) << 36) | (frames & 0xFFFFFFFFFull);
    for (int i = 7; i >= 0; --i)
        b.push_back(static_cast<char>((packed >> (8 * i)) & 0xFF));
    b.append(16, '\0'); // the MD5 signature: unset
    return b;
}

// `frames` MPEG-1 layer III frames of silence: 128 kbit/s, 44.1 kHz, mono, 417 bytes each.
inline Bytes silentMp3(int frames)
{
    Bytes b;
    for (int i = 0; i < frames; ++i)
    {
        Bytes frame(417, '\0');
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFB);
        frame[2] = static_cast<char>(0x90);
        frame[3] = static_cast<char>(0xC0);
        b += frame;
    }
    return b;
}

// The CRC of an Ogg page (polynomial 0x04C11DB7, no reflection, zero start), its field zeroed.
inline uint32_t oggCrc(const Bytes& page)
{
    uint32_t crc = 0;
    for (unsigned char byte : page)
    {
        crc ^= uint32_t(byte) << 24;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
    }
    return crc;
}

// An Ogg Vorbis file whose last page claims `granule` as its end position, its CRC made good.
inline Bytes withLastOggGranule(Bytes ogg, uint64_t granule)
{
    const auto last = ogg.rfind("OggS");
    if (last == Bytes::npos || last + 27 > ogg.size())
        return ogg;
    const size_t segments = static_cast<unsigned char>(ogg[last + 26]);
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments; ++i)
        length += static_cast<unsigned char>(ogg[last + 27 + i]);
    Bytes page = ogg.substr(last, length);
    for (int i = 0; i < 8; ++i)
        page[6 + size_t(i)] = static_cast<char>((granule >> (8 * i)) & 0xFF);
    page.replace(22, 4, 4, '\0');
    const uint32_t crc = oggCrc(page);
    for (int i = 0; i < 4; ++i)
        page[22 + size_t(i)] = static_cast<char>((crc >> (8 * i)) & 0xFF);
    ogg.replace(last, length, page);
    return ogg;
}

// Encoded through the framework's writer of the format.
inline Bytes encoded(juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits,
                     int quality = 0)
{
    juce::MemoryBlock block;
    {
        std::unique_ptr<juce::AudioFormatWriter> writer(format.createWriterFor(
            new juce::MemoryOutputStream(block, false), rate, unsigned(audio.getNumChannels()), bits, {}, quality));
        if (writer == nullptr)
            return {};
        writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
    }
    return Bytes(static_cast<const char*>(block.getData()), block.getSize());
}

inline juce::AudioBuffer<float> sine(double frequency, double rate, double seconds, int channels = 1,
                                     float amplitude = 0.5f)
{
    juce::AudioBuffer<float> audio(channels, int(seconds * rate));
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < channels; ++c)
            audio.setSample(c, i, amplitude * float(std::sin(2.0 * M_PI * frequency * i / rate)));
    return audio;
}

struct HostileAudioFile
{
    const char* name;
    Bytes bytes;
};

// Files every audio loader refuses with a message: today's framework readers crash, hang or
// allocate gigabytes on each of them, or hand back samples the rig cannot play.
inline std::vector<HostileAudioFile> hostileAudioFiles()
{
    const Bytes huge(40, '\0');
    // Two frames of samples, so that the reader has a frame to step over.
    const auto channels = [](uint32_t n) { return wavFile({}, {}, fmtChunk(n), Bytes(size_t(n) * 4, '\x10')); };
    return {
        { "rf64_smpl_after_data.wav", rf64File(riffChunk("smpl", huge, 0xFFFFFF00u)) },
        { "rf64_bext_after_data.wav", rf64File(riffChunk("bext", huge, 0xFFFFFFF0u)) },
        { "rf64_cue_after_data.wav", rf64File(riffChunk("cue ", huge, 0xFFFFFF00u)) },
        { "rf64_inst_after_data.wav", rf64File(riffChunk("inst", huge, 0xFFFFFF00u)) },
        { "rf64_adtl_after_data.wav",
          rf64File(riffChunk("LIST", "adtl" + riffChunk("labl", Bytes(8, 'a'), 0x7FFFFFF0))) },
        { "channels_3000.wav", channels(3000) },
        { "channels_65535.wav", channels(65535) },
        { "channels_minus_one.aiff", aiffFile(0xFFFF) },
        // A frame of no whole byte: the framework's reader divides by its width.
        { "bits_3_no_samples.aiff", aiffFile(1, 3, false) },
        { "nan.wav",
          floatWav({ 0.5f, std::numeric_limits<float>::quiet_NaN(), 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }) },
        { "inf.wav",
          floatWav({ 0.5f, 0.2f, std::numeric_limits<float>::infinity(), 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }) },
        { "huge.wav", floatWav({ 0.5f, 3e38f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f }) },
        { "claims_20s_at_384k.flac", flacClaiming(20ull * 384000, 384000) },
    };
}

// WAVs whose XML chunks (iXML, axml) the framework's reader would parse as it opens them, with a
// parser that expands entities without bound, recurses once per level, reads past the end of a
// chunk cut off inside a character and loops for ever on an instruction amid an element's text
// (also one it reaches past a stray quote, or behind a lead byte that swallows the '<' before
// it). The program reads no metadata: each of them plays its samples.
inline std::vector<HostileAudioFile> hostileXmlChunkFiles()
{
    const Bytes selfNamingEntity =
        "<?xml version=\"1.0\"?><!DOCTYPE BWFXML [<!ENTITY e \"&e;\">]><BWFXML><NOTE>&e;</NOTE></BWFXML>";
    Bytes deep;
    for (int i = 0; i < 20000; ++i)
        deep += "<a>";
    return {
        { "ixml_entity.wav", wavFile(riffChunk("iXML", selfNamingEntity)) },
        { "ixml_instruction.wav", wavFile(riffChunk("iXML", "<BWFXML><?p?>y<NOTE/></BWFXML>")) },
        { "ixml_instruction_behind_lead_byte.wav", wavFile(riffChunk("iXML", "<BWFXML>\xCF<<?p?>y<")) },
        { "ixml_instruction_past_a_quote.wav", wavFile(riffChunk("iXML", "<BWFXML><NOTE \"><?p?>y<\"/></BWFXML>")) },
        { "axml_entity.wav", wavFile(riffChunk("axml", selfNamingEntity)) },
        { "axml_deep.wav", wavFile(riffChunk("axml", deep)) },
        { "ixml_after_data.wav", wavFile({}, riffChunk("iXML", selfNamingEntity)) },
        { "rf64_ixml_after_data.wav", rf64File(riffChunk("iXML", "<BWFXML><?p?>y<")) },
        // Unfinished text ending in a lead byte that announces more bytes than are left (a euro
        // sign cut short).
        { "ixml_cut_character.wav", wavFile(riffChunk("iXML", "<BWFXML><NOTE>50 \xE2\x82")) },
        { "axml_cut_character.wav", wavFile({}, riffChunk("axml", "<ebucore:ebuCoreMain>\xC3")) },
    };
}

// A named pipe: whoever opens it for reading waits for a writer.
inline bool makeFifo(const juce::File& file) { return ::mkfifo(file.getFullPathName().toRawUTF8(), 0600) == 0; }

} // namespace virn::test
