/*
 * Loads an impulse response by walking the chunks of a WAV file and converting its samples to
 * floats. The walk checks each chunk against the RIFF size, takes the layout from the format chunk
 * and only notes where the data lies; unknown chunks are skipped. The samples are decoded after
 * the whole walk has succeeded, one frame at a time. Failed checks throw through one helper that
 * puts the path and the reason in the message.
 */
#include "model/wav_reader.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>

namespace nam
{
void raise_wav_error(const std::filesystem::path& path, const char* reason)
{
    throw std::runtime_error("Could not load WAV impulse response [" + path.string() + "]: " + reason);
}

namespace
{
// Assembles the bytes in little-endian order by shifting, so the result does not depend on the
// machine's byte order or on alignment.
uint32_t u32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16)
           | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t u16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

enum class SampleKind
{
    Integer,
    Float
};
} // namespace

std::vector<float> read_wav_impulse_response(const std::filesystem::path& path, double& sample_rate_out,
                                             int& channels_out)
{
    // Opening a named pipe waits for a writer that may never come: only a regular file is opened.
    std::error_code regular_error;
    // The error_code overloads return false instead of throwing, so a path that cannot be examined
    // ends in the same kind of message as the other failures.
    if (!std::filesystem::is_regular_file(path, regular_error))
        raise_wav_error(path, std::filesystem::exists(path, regular_error) ? "not a regular file" : "cannot open file");
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file)
        raise_wav_error(path, "cannot open file");
    // The file was opened at its end, so the position is its length.
    const std::streamoff end = file.tellg();
    if (end < 0)
        raise_wav_error(path, "cannot open file");
    const uint64_t length = static_cast<uint64_t>(end);
    if (length < 12)
        raise_wav_error(path, "missing RIFF/WAVE header");

    auto read_at = [&](uint64_t offset, unsigned char* out, size_t count) {
        // clear() comes first because seekg does nothing useful on a stream still marked as
        // failed. A short read counts as truncation, so callers can use the full count.
        file.clear();
        file.seekg(static_cast<std::streamoff>(offset));
        file.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(count));
        if (!file || static_cast<size_t>(file.gcount()) != count)
            raise_wav_error(path, "truncated file");
    };

    unsigned char header[12];
    read_at(0, header, 12);
    if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0)
        raise_wav_error(path, "expected RIFF/WAVE");
    const uint64_t riff_size = u32(header + 4);
    // The size field leaves out the first 8 bytes and must at least cover the "WAVE" tag. Bytes in
    // the file after riff_end are ignored.
    if (riff_size < 4 || riff_size + 8 > length)
        raise_wav_error(path, "invalid RIFF size");
    const uint64_t riff_end = riff_size + 8;

    bool format_seen = false;
    bool data_seen = false;
    int channels = 0;
    uint32_t rate = 0;
    uint32_t block_align = 0;
    uint32_t bits = 0;
    SampleKind kind = SampleKind::Integer;
    uint64_t data_start = 0;
    uint64_t data_size = 0;

    static const unsigned char guid_tail[12] = {
        0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71
    };

    uint64_t offset = 12;
    while (offset < riff_end)
    {
        if (riff_end - offset < 8)
            raise_wav_error(path, "incomplete chunk header");
        unsigned char chunk[8];
        read_at(offset, chunk, 8);
        const uint64_t size = u32(chunk + 4);
        // A chunk of odd size is followed by a pad byte, which must also lie inside the RIFF
        // bounds.
        const uint64_t padded = size + (size % 2);
        // The header test above keeps offset at or below riff_size, so the subtraction cannot
        // wrap. For 100 mono 16-bit frames riff_size is 236: the data chunk at 36 has 200 bytes,
        // 236 - 36 = 200 lets it pass, and offset ends at 244, which is riff_end.
        if (padded > riff_size - offset)
            raise_wav_error(path, "chunk exceeds RIFF bounds");

        if (std::memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || format_seen)
                raise_wav_error(path, "invalid or duplicate format chunk");
            // Starts as zeros so that a plain 16-byte chunk leaves the extension fields defined;
            // anything beyond 40 bytes is not needed.
            unsigned char fmt[40] = {};
            read_at(offset + 8, fmt, static_cast<size_t>(std::min<uint64_t>(size, 40)));
            const uint16_t tag = u16(fmt);
            const uint16_t ch = u16(fmt + 2);
            const uint32_t sr = u32(fmt + 4);
            const uint32_t byte_rate = u32(fmt + 8);
            const uint16_t align = u16(fmt + 12);
            const uint16_t bps = u16(fmt + 14);
            if (ch != 1 && ch != 2)
                raise_wav_error(path, "only mono or stereo impulse responses are supported");
            uint32_t code = tag;
            if (tag == 0xFFFE)
            {
                const uint16_t ext_size = u16(fmt + 16);
                const uint16_t valid_bits = u16(fmt + 18);
                // The extension starts at byte 18 and needs 22 bytes, hence the minimum of 40; a
                // longer one must still fit in the chunk.
                if (size < 40 || ext_size < 22 || static_cast<uint64_t>(ext_size) + 18 > size)
                    raise_wav_error(path, "invalid extensible format");
                if (valid_bits == 0 || valid_bits > bps)
                    raise_wav_error(path, "invalid valid-bits field");
                if (std::memcmp(fmt + 28, guid_tail, 12) != 0)
                    raise_wav_error(path, "unsupported extensible subtype");
                // An extensible header carries the real sample code here, and from this point it
                // is judged like a plain one.
                code = u32(fmt + 24);
                if (code == 3 && valid_bits != bps)
                    raise_wav_error(path, "invalid floating-point valid-bits field");
            }
            SampleKind k = SampleKind::Integer;
            if (code == 1 && (bps == 16 || bps == 24 || bps == 32))
                k = SampleKind::Integer;
            else if (code == 3 && bps == 32)
                k = SampleKind::Float;
            else
                raise_wav_error(path, "supported formats are PCM 16/24/32-bit and IEEE float 32-bit");
            // The derived fields must agree with each other. Stereo 24-bit at 48000 needs an
            // alignment of 2 * 3 = 6 and a byte rate of 288000; the product is taken in 64 bits so
            // it cannot wrap into a false match.
            if (sr == 0 || align != ch * (bps / 8) || static_cast<uint64_t>(sr) * align != byte_rate)
                raise_wav_error(path, "invalid sample rate or block alignment");
            channels = ch;
            rate = sr;
            block_align = align;
            bits = bps;
            kind = k;
            format_seen = true;
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            // Requiring the format first means that data_seen implies a checked, non-zero
            // block_align, which the remainder and division after the loop rely on.
            if (!format_seen || data_seen)
                raise_wav_error(path, "missing format or duplicate data chunk");
            data_seen = true;
            data_start = offset + 8;
            // The unpadded size is kept, so a pad byte is not taken for sample data.
            data_size = size;
        }
        offset += 8 + padded;
    }

    if (!data_seen || data_size == 0 || data_size % block_align != 0)
        raise_wav_error(path, "missing, empty, or incomplete sample data");
    const uint64_t frames = data_size / block_align;
    if (frames > 2147483647ull)
        raise_wav_error(path, "impulse response is too long");

    const size_t bytes_per_sample = bits / 8;
    std::vector<float> samples(static_cast<size_t>(frames) * static_cast<size_t>(channels));
    std::vector<unsigned char> frame(block_align);
    file.clear();
    file.seekg(static_cast<std::streamoff>(data_start));
    // Full scale for the sample width: 16 bits give 1/32768, so -32768 becomes -1.0.
    const double scale = std::ldexp(1.0, -static_cast<int>(bits - 1));
    for (uint64_t f = 0; f < frames; ++f)
    {
        file.read(reinterpret_cast<char*>(frame.data()), static_cast<std::streamsize>(block_align));
        if (!file)
            raise_wav_error(path, "truncated file");
        for (int c = 0; c < channels; ++c)
        {
            const unsigned char* p = frame.data() + static_cast<size_t>(c) * bytes_per_sample;
            float value;
            if (kind == SampleKind::Float)
            {
                const uint32_t raw = u32(p);
                // An exponent with all bits set marks an infinity or a NaN. Testing the bits
                // catches both before the value is used as a float.
                if ((raw & 0x7F800000u) == 0x7F800000u)
                    raise_wav_error(path, "non-finite sample");
                std::memcpy(&value, &raw, 4);
            }
            else
            {
                uint64_t v = 0;
                for (size_t b = 0; b < bytes_per_sample; ++b)
                    v |= static_cast<uint64_t>(p[b]) << (8 * b);
                int64_t s = static_cast<int64_t>(v);
                // Undoes two's complement for any width: with 16 bits, 0xFFFF is 65535, and 65535
                // - 65536 = -1.
                if (v >= (1ull << (bits - 1)))
                    s -= static_cast<int64_t>(1ull << bits);
                value = static_cast<float>(static_cast<double>(s) * scale);
            }
            // The file interleaves channels but the result does not: with 100 stereo frames,
            // channel 1 of frame 5 goes to index 105.
            samples[static_cast<size_t>(c) * static_cast<size_t>(frames) + static_cast<size_t>(f)] = value;
        }
    }
    // The outputs are written last, so a throw above leaves the caller's values untouched.
    sample_rate_out = static_cast<double>(rate);
    channels_out = channels;
    return samples;
}
} // namespace nam
