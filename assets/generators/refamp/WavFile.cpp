/*
 * Converts between float samples and RIFF/WAVE bytes. The writer puts a fixed 44-byte header ahead
 * of the samples; the reader loads the whole file, walks its chunks and returns at the first data
 * chunk. The fmt chunk has to come before that one, since its fields decide how the data is
 * decoded.
 */
#include "WavFile.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace virn::refamp
{
namespace
{

void put32(std::vector<unsigned char>& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
void put16(std::vector<unsigned char>& b, std::uint16_t v)
{
    b.push_back(static_cast<unsigned char>(v));
    b.push_back(static_cast<unsigned char>(v >> 8));
}
// The top byte is widened first, because a byte of 128 or more shifted left by 24 does not fit a
// signed int.
std::uint32_t get32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t(p[3]) << 24); }
std::uint16_t get16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

} // namespace

bool writeWavFloat(const std::string& path, const std::vector<float>& samples, int sampleRate)
{
    std::vector<unsigned char> b;
    const auto bytes = static_cast<std::uint32_t>(samples.size() * 4);
    b.insert(b.end(), { 'R', 'I', 'F', 'F' });
    // The RIFF size leaves out its own 8 bytes, so 100 samples (400 bytes) give 436.
    put32(b, 36 + bytes);
    b.insert(b.end(), { 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ' });
    put32(b, 16);
    put16(b, 3);
    put16(b, 1);
    put32(b, static_cast<std::uint32_t>(sampleRate));
    put32(b, static_cast<std::uint32_t>(sampleRate) * 4);
    put16(b, 4);
    put16(b, 32);
    b.insert(b.end(), { 'd', 'a', 't', 'a' });
    put32(b, bytes);
    // A write seen to fail returns before path is touched. The inner scope closes the stream ahead
    // of the rename.
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary);
        out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
        out.write(reinterpret_cast<const char*>(samples.data()), static_cast<std::streamsize>(bytes));
        if (!out)
            return false;
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

bool readWav(const std::string& path, std::vector<float>& samples, int& sampleRate, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return (error = "cannot open " + path), false;
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (d.size() < 12 || std::memcmp(d.data(), "RIFF", 4) != 0 || std::memcmp(d.data() + 8, "WAVE", 4) != 0)
        return (error = "not a WAV file"), false;
    std::size_t pos = 12;
    int format = 0, channels = 0, bits = 0;
    while (pos + 8 <= d.size())
    {
        const std::uint32_t size = get32(d.data() + pos + 4);
        const std::size_t body = pos + 8;
        // The loop condition keeps body within d.size(), so the subtraction cannot wrap.
        if (size > d.size() - body)
            return (error = "chunk runs past the end"), false;
        if (std::memcmp(d.data() + pos, "fmt ", 4) == 0 && size >= 16)
        {
            format = get16(d.data() + body);
            channels = get16(d.data() + body + 2);
            sampleRate = static_cast<int>(get32(d.data() + body + 4));
            bits = get16(d.data() + body + 14);
        }
        else if (std::memcmp(d.data() + pos, "data", 4) == 0)
        {
            // Also catches data with no usable fmt before it, as channels is still 0. Past this
            // check bits is at least 16, so frameBytes is never zero.
            if (channels <= 0 || (format != 1 && format != 3) || (format == 3 && bits != 32)
                || (format == 1 && bits != 16 && bits != 24))
                return (error = "unsupported WAV format"), false;
            const std::size_t frameBytes = static_cast<std::size_t>(channels) * static_cast<std::size_t>(bits / 8);
            // A trailing partial frame is dropped: 24-bit stereo has 6-byte frames, so 20 bytes
            // give 3.
            const std::size_t frames = size / frameBytes;
            if (sampleRate <= 0 || frames > static_cast<std::size_t>(sampleRate) * 1800u)
                return (error = "WAV file too long"), false;
            samples.resize(frames);
            for (std::size_t f = 0; f < frames; ++f)
            {
                const unsigned char* p = d.data() + body + f * frameBytes;
                if (format == 3)
                    std::memcpy(&samples[f], p, 4);
                else if (bits == 16)
                    samples[f] = static_cast<float>(static_cast<std::int16_t>(get16(p)) / 32768.0);
                else
                {
                    std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
                    // Bit 23 is the sign: FF FF FF reads as 16777215, and taking off 16777216
                    // gives -1.
                    if (v & 0x800000)
                        v -= 0x1000000;
                    samples[f] = static_cast<float>(v / 8388608.0);
                }
            }
            return true;
        }
        // An odd chunk is followed by a pad byte that size does not count: 5 bytes advance by 6.
        pos = body + size + (size & 1u);
    }
    return (error = "no audio data"), false;
}

} // namespace virn::refamp
