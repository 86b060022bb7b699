/*
 * Builds WAV files byte by byte, writes them to a scratch directory and checks what the reader
 * returns or why it refuses them. The helpers nest: sample bytes go into a chunk, a Format becomes
 * the format chunk, and riff wraps the chunks with the outer header. Format can spoil one field at
 * a time while the rest stays consistent, which ties each refusal to its own reason. The last
 * tests go through the model loader, where a response becomes a Linear model that is played.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "ModelTestSupport.h"
#include "model/linear.h"
#include "model/loader.h"
#include "model/wav_reader.h"

namespace
{
using Bytes = std::string;

// Writes the low byte first whatever the host's byte order, and drops bits above the sixteenth:
// 0x1234 becomes 34 12.
void put16(Bytes& b, uint32_t v)
{
    b.push_back(static_cast<char>(v & 0xFF));
    b.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// The low half goes first, which keeps all four bytes little-endian.
void put32(Bytes& b, uint32_t v)
{
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
// The id must have four characters, trailing space included. The size field counts the body alone,
// while an odd body gets a pad byte that the size leaves out: "abc" is stored with size 3 but
// takes 4 + 4 + 4 = 12 bytes.
Bytes chunk(const char* id, const Bytes& body)
{
    Bytes b(id, 4);
    put32(b, static_cast<uint32_t>(body.size()));
    b += body;
    if (body.size() % 2 == 1)
        b.push_back('\0');
    return b;
}

// The defaults describe a valid mono 16-bit PCM file at 48 kHz, so a test sets only the fields it
// is about. The extension fields have no effect unless tag is 0xFFFE.
struct Format
{
    uint16_t tag = 1;
    uint16_t channels = 1;
    uint32_t rate = 48000;
    uint16_t bits = 16;
    // extensible only
    uint16_t ext_size = 22;
    uint16_t valid_bits = 0; // 0: same as bits
    uint32_t sub_code = 1;
    bool good_guid = true;
    // Added to the correct byte rate; anything but 0 makes the field disagree with the rate and
    // the alignment.
    int byte_rate_delta = 0;
    int body_size = -1; // -1: natural (16 plain, 40 extensible)
};

Bytes fmt_chunk(const Format& f)
{
    Bytes b;
    // Bytes in one frame: 2 for mono 16-bit, 6 for stereo 24-bit.
    const uint16_t align = static_cast<uint16_t>(f.channels * (f.bits / 8));
    put16(b, f.tag);
    put16(b, f.channels);
    put32(b, f.rate);
    // Worked out in 64 bits, so that neither a large rate nor a negative delta overflows before
    // the cast. The defaults give 48000 * 2 = 96000.
    put32(b, static_cast<uint32_t>(static_cast<int64_t>(f.rate) * align + f.byte_rate_delta));
    put16(b, align);
    put16(b, f.bits);
    if (f.tag == 0xFFFE)
    {
        put16(b, f.ext_size);
        put16(b, f.valid_bits ? f.valid_bits : f.bits);
        put32(b, 0x3);
        // The code and the twelve bytes after it form the 16-byte subtype. With good_guid false
        // only the last byte differs, so a reader that looked at the code alone would still accept
        // it.
        put32(b, f.sub_code);
        const unsigned char tail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        b.append(reinterpret_cast<const char*>(tail), 12);
        if (!f.good_guid)
            b.back() = 0x72;
    }
    // Cuts the body short or pads it with zeros, and the chunk size follows. 18 adds two zero
    // bytes to a plain body, while 30 cuts ten from an extensible one.
    if (f.body_size >= 0)
        b.resize(static_cast<size_t>(f.body_size), '\0');
    return chunk("fmt ", b);
}

// The size field covers "WAVE" and the chunks but not the eight bytes before them, hence the 4. A
// nonzero size_delta makes the header claim more or fewer bytes than are there.
Bytes riff(const Bytes& chunks, int size_delta = 0)
{
    Bytes b = "RIFF";
    put32(b, static_cast<uint32_t>(static_cast<int64_t>(chunks.size()) + 4 + size_delta));
    b += "WAVE";
    b += chunks;
    return b;
}

Bytes pcm16(const std::vector<int16_t>& samples)
{
    Bytes b;
    // The cast keeps the two's complement bits, so -1 is written as FF FF.
    for (int16_t s : samples)
        put16(b, static_cast<uint16_t>(s));
    return b;
}

// Samples are interleaved by frame, so for stereo they run left, right, left, right and their
// number must be even.
Bytes simple_wav(const std::vector<int16_t>& samples, uint16_t channels = 1)
{
    Format f;
    f.channels = channels;
    return riff(fmt_chunk(f) + chunk("data", pcm16(samples)));
}

// Returns the reader's message, or "(no error)" when the file loads, which then fails the caller's
// comparison. The rate and channel count start at -5, a value no file yields, to show that a
// refused file leaves both outputs untouched.
std::string error_of(const std::filesystem::path& p)
{
    double rate = -5;
    int channels = -5;
    try
    {
        nam::read_wav_impulse_response(p, rate, channels);
    }
    catch (const std::exception& e)
    {
        EXPECT_EQ(rate, -5.0) << "outputs written on failure";
        EXPECT_EQ(channels, -5);
        return e.what();
    }
    return "(no error)";
}

TEST(WavReader, DecodesPcmAndFloat)
{
    virn_test::ScratchDir dir;
    double rate = 0;
    int channels = 0;
    // 16-bit samples are divided by 32768, so the lowest value is exactly -1 and the highest falls
    // just short of 1.
    auto v = nam::read_wav_impulse_response(dir.file("a.wav", simple_wav({ -32768, 0, 32767 })), rate, channels);
    EXPECT_EQ(v, (std::vector<float> { -1.0f, 0.0f, 32767.0f / 32768.0f }));
    EXPECT_EQ(rate, 48000.0);
    EXPECT_EQ(channels, 1);

    // 24-bit stereo: channel-major result.
    Format f24;
    f24.channels = 2;
    f24.bits = 24;
    f24.rate = 44100;
    Bytes data;
    // Both extremes, the smallest steps either side of zero, and 4194304 / 8388608 = 0.5.
    const int32_t frames[3][2] = { { -8388608, 8388607 }, { 1, -1 }, { 4194304, 0 } };
    for (auto& fr : frames)
        for (int32_t s : fr)
        {
            // As unsigned, the low three bytes are the sample's 24-bit two's complement: -1 gives
            // FF FF FF.
            const auto u = static_cast<uint32_t>(s);
            data.push_back(static_cast<char>(u & 0xFF));
            data.push_back(static_cast<char>((u >> 8) & 0xFF));
            data.push_back(static_cast<char>((u >> 16) & 0xFF));
        }
    v = nam::read_wav_impulse_response(dir.file("s24.wav", riff(fmt_chunk(f24) + chunk("data", data))), rate, channels);
    const double q = 1.0 / 8388608.0;
    // All of the left channel comes first (-1, q, 0.5), then all of the right, though the file
    // interleaves them.
    EXPECT_EQ(v, (std::vector<float> { -1.0f, static_cast<float>(q), 0.5f, static_cast<float>(8388607 * q),
                                       static_cast<float>(-q), 0.0f }));
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100.0);

    // Extensible, 32-bit containers with 24 valid bits, PCM: decoded as 32-bit integers.
    Format ext;
    ext.tag = 0xFFFE;
    ext.bits = 32;
    ext.valid_bits = 24;
    Bytes d32;
    // 2^30 / 2^31 = 0.5, and the sign bit alone is -1. The 24 valid bits do not alter the scale.
    put32(d32, 0x40000000u);
    put32(d32, 0x80000000u);
    v = nam::read_wav_impulse_response(dir.file("ext.wav", riff(fmt_chunk(ext) + chunk("data", d32))), rate, channels);
    EXPECT_EQ(v, (std::vector<float> { 0.5f, -1.0f }));

    // Float, with an odd LIST chunk before the data and bytes after the RIFF end.
    Format ff;
    ff.tag = 3;
    ff.bits = 32;
    Bytes df;
    // -2.5 lies outside the range of -1 to 1 and must come back unclamped.
    for (float x : { 0.25f, -2.5f })
    {
        uint32_t u;
        // Copies the float's bit pattern, which put32 then writes low byte first.
        std::memcpy(&u, &x, 4);
        put32(df, u);
    }
    // A reader that missed the pad byte after "abc" would look for the data chunk one byte too
    // early. The "junk" lies beyond the size in the header, so it is ignored and not taken for a
    // broken chunk.
    v = nam::read_wav_impulse_response(
        dir.file("f.wav", riff(fmt_chunk(ff) + chunk("LIST", "abc") + chunk("data", df)) + "junk"), rate, channels);
    EXPECT_EQ(v, (std::vector<float> { 0.25f, -2.5f }));

    // An 18-byte plain format chunk (zero extension size).
    Format f18;
    f18.body_size = 18;
    v = nam::read_wav_impulse_response(dir.file("f18.wav", riff(fmt_chunk(f18) + chunk("data", pcm16({ 16384 })))),
                                       rate, channels);
    EXPECT_EQ(v, (std::vector<float> { 0.5f }));
}

TEST(WavReader, RefusalReasons)
{
    virn_test::ScratchDir dir;
    // Applies one change to a valid format and adds two silent frames of the matching size, so the
    // data gives no other cause for refusal. Zero channels leave the data empty, yet the channel
    // count is the reason expected.
    auto with = [](auto change) {
        Format f;
        change(f);
        return riff(fmt_chunk(f) + chunk("data", Bytes(static_cast<size_t>(f.channels * (f.bits / 8) * 2), '\0')));
    };
    Format ff;
    ff.tag = 3;
    ff.bits = 32;
    Bytes inf;
    // The bit pattern of positive infinity as a 32-bit float.
    put32(inf, 0x7F800000u);
    Bytes truncated_fmt = riff(fmt_chunk(Format {}) + chunk("data", pcm16({ 1, 2 })));
    // The header still states the full size, so the file is refused for its RIFF size before its
    // short data chunk matters.
    truncated_fmt.resize(truncated_fmt.size() - 3);

    // The name becomes the file's name, and the reason is the end of the message expected. Where a
    // file could be refused on several grounds, the reason also fixes which check comes first.
    const struct
    {
        const char* name;
        Bytes bytes;
        const char* reason;
    } cases[] = {
        { "short", "RIFF", "missing RIFF/WAVE header" },
        { "wrongid", "RIFX" + Bytes(4, '\x04') + "WAVE", "expected RIFF/WAVE" },
        { "notwave", "RIFF" + Bytes("\x04\0\0\0", 4) + "AVI ", "expected RIFF/WAVE" },
        { "riffsmall", "RIFF" + Bytes("\x03\0\0\0", 4) + "WAVE", "invalid RIFF size" },
        { "riffbig", riff(fmt_chunk(Format {}) + chunk("data", pcm16({ 1 })), 100), "invalid RIFF size" },
        { "partialheader", riff(fmt_chunk(Format {}) + chunk("data", pcm16({ 1 })) + "abc"),
          "incomplete chunk header" },
        { "chunkbounds", riff(fmt_chunk(Format {}) + "data" + Bytes("\x10\0\0\0", 4) + pcm16({ 1, 2 })),
          "chunk exceeds RIFF bounds" },
        { "fmtshort", riff(chunk("fmt ", Bytes(14, '\0')) + chunk("data", pcm16({ 1 }))),
          "invalid or duplicate format chunk" },
        { "fmttwice", riff(fmt_chunk(Format {}) + fmt_chunk(Format {}) + chunk("data", pcm16({ 1 }))),
          "invalid or duplicate format chunk" },
        { "threech", with([](Format& f) { f.channels = 3; }), "only mono or stereo impulse responses are supported" },
        { "zeroch", with([](Format& f) { f.channels = 0; }), "only mono or stereo impulse responses are supported" },
        { "extshort", with([](Format& f) {
              f.tag = 0xFFFE;
              // An extensible body is 40 bytes long, so this one ends partway through the subtype.
              f.body_size = 30;
          }),
          "invalid extensible format" },
        { "extsize", with([](Format& f) {
              f.tag = 0xFFFE;
              // Smaller than the 22 bytes that follow the field.
              f.ext_size = 20;
          }),
          "invalid extensible format" },
        { "validzero", with([](Format& f) {
              f.tag = 0xFFFE;
              f.bits = 32;
              // fmt_chunk replaces 0 with the full bit depth, so the bad value used here is 65535,
              // more than a 32-bit container can hold.
              f.valid_bits = 0xFFFF;
          }),
          "invalid valid-bits field" },
        { "guid", with([](Format& f) {
              f.tag = 0xFFFE;
              f.good_guid = false;
          }),
          "unsupported extensible subtype" },
        { "floatvalid", with([](Format& f) {
              f.tag = 0xFFFE;
              f.bits = 32;
              // PCM with 24 valid bits in 32 is accepted in the decoding test; for floats the
              // count must be all 32.
              f.valid_bits = 24;
              f.sub_code = 3;
          }),
          "invalid floating-point valid-bits field" },
        { "pcm8", with([](Format& f) { f.bits = 8; }), "supported formats are PCM 16/24/32-bit and IEEE float 32-bit" },
        { "float64", with([](Format& f) {
              f.tag = 3;
              f.bits = 64;
          }),
          "supported formats are PCM 16/24/32-bit and IEEE float 32-bit" },
        { "alaw", with([](Format& f) { f.tag = 6; }), "supported formats are PCM 16/24/32-bit and IEEE float 32-bit" },
        { "ratezero", with([](Format& f) { f.rate = 0; }), "invalid sample rate or block alignment" },
        { "byterate", with([](Format& f) { f.byte_rate_delta = 1; }), "invalid sample rate or block alignment" },
        { "databeforefmt", riff(chunk("data", pcm16({ 1 })) + fmt_chunk(Format {})),
          "missing format or duplicate data chunk" },
        { "datatwice", riff(fmt_chunk(Format {}) + chunk("data", pcm16({ 1 })) + chunk("data", pcm16({ 1 }))),
          "missing format or duplicate data chunk" },
        { "fmtafterdata", riff(fmt_chunk(Format {}) + chunk("data", pcm16({ 1 })) + fmt_chunk(Format {})),
          "invalid or duplicate format chunk" },
        { "nodata", riff(fmt_chunk(Format {})), "missing, empty, or incomplete sample data" },
        { "emptydata", riff(fmt_chunk(Format {}) + chunk("data", "")), "missing, empty, or incomplete sample data" },
        { "partialframe", riff(fmt_chunk(Format {}) + chunk("data", Bytes(3, '\0'))),
          "missing, empty, or incomplete sample data" },
        { "inf", riff(fmt_chunk(ff) + chunk("data", inf)), "non-finite sample" },
        { "truncated", truncated_fmt, "invalid RIFF size" },
    };
    for (const auto& c : cases)
    {
        const auto path = dir.file(std::string(c.name) + ".wav", c.bytes);
        // The whole text is compared, path included, so a change of wording in the reader has to
        // be made here too.
        EXPECT_EQ(error_of(path), "Could not load WAV impulse response [" + path.string() + "]: " + c.reason) << c.name;
    }
    const auto missing = dir.path("missing.wav");
    EXPECT_EQ(error_of(missing), "Could not load WAV impulse response [" + missing.string() + "]: cannot open file");
}

TEST(WavReader, LoadsAsALinearModelThatPlaysTheResponse)
{
    virn_test::ScratchDir dir;
    std::vector<int16_t> stereo;
    for (int i = 0; i < 50; ++i)
    {
        // The left channel repeats every 7 frames between -3000 and 3000, the right every 5
        // between -2000 and 0, so swapped or shifted channels would show.
        stereo.push_back(static_cast<int16_t>(1000 * (i % 7) - 3000));
        stereo.push_back(static_cast<int16_t>(-500 * (i % 5)));
    }
    // The upper-case extension must load just as a lower-case one does.
    const auto path = dir.file("cab.WAV", simple_wav(stereo, 2));
    nam::ModelFileData data;
    auto model = nam::load_model_file(path, data, nam::kLoadFlagOverrideWarmUpDefault);
    EXPECT_EQ(data.architecture, "Linear");
    EXPECT_EQ(data.version, "0.7.0");
    // Counted in frames: 100 interleaved samples make 50 taps for each of the two outputs.
    EXPECT_EQ(data.config["receptive_field"], 50);
    EXPECT_EQ(model->get_in_channels(), 1);
    EXPECT_EQ(model->get_out_channels(), 2);
    EXPECT_EQ(model->get_expected_sample_rate(), 48000.0);
    EXPECT_FALSE(model->has_loudness());
    EXPECT_FALSE(model->has_input_level());

    model->reset_and_warm_up(48000.0, 16);
    std::vector<float> impulse(64, 0.0f);
    impulse[0] = 1.0f;
    // A unit impulse plays the response back tap by tap. With blocks of 16, the 50 taps run across
    // four blocks, which also tests the history kept between calls.
    const auto y = virn_test::run_blocks(*model, { impulse }, 16);
    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ(y[0][static_cast<size_t>(i)], stereo[static_cast<size_t>(2 * i)] / 32768.0f) << i;
        EXPECT_EQ(y[1][static_cast<size_t>(i)], stereo[static_cast<size_t>(2 * i + 1)] / 32768.0f) << i;
    }
    // Past the last tap the output is exactly zero.
    EXPECT_EQ(y[0][55], 0.0f);
}

TEST(WavReader, RealCabinetResponses)
{
    const std::filesystem::path amps = "/usr/share/gx_head/sounds/amps";
    if (!std::filesystem::exists(amps))
        GTEST_SKIP() << "guitarix-common impulse responses are not installed (" << amps << ")";
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(amps))
    {
        // Stops at five files. A directory iterator has no set order, so which five may differ
        // between machines.
        if (entry.path().extension() != ".wav" || loaded >= 5)
            continue;
        double rate = 0;
        int channels = 0;
        // For a mono response the number of samples returned is the number of frames.
        const size_t frames = nam::read_wav_impulse_response(entry.path(), rate, channels).size();
        auto model = nam::load_model_file(entry.path(), nam::kLoadFlagOverrideWarmUpDefault);
        EXPECT_EQ(model->get_in_channels(), 1) << entry.path();
        EXPECT_EQ(model->get_expected_sample_rate(), 44100.0) << entry.path();
        // Played at 48 kHz: the response is resampled in Reset.
        model->reset_and_warm_up(48000.0, 128);
        auto* linear = dynamic_cast<nam::Linear*>(model.get());
        ASSERT_NE(linear, nullptr);
        // The resampled length is rounded up: 1000 frames would give 1088.4, so 1089 taps.
        EXPECT_EQ(linear->get_impulse_responses()[0].size(),
                  static_cast<size_t>(std::ceil(frames * (48000.0 / 44100.0))))
            << entry.path();
        const auto y = virn_test::run_mono(*model, virn_test::random_signal(4800, 3), 128);
        for (float v : y)
            ASSERT_TRUE(std::isfinite(v));
        ++loaded;
    }
    // A directory that exists but holds no .wav file fails here instead of passing with nothing
    // checked.
    EXPECT_GT(loaded, 0);
    const std::filesystem::path hall = "/usr/share/gx_head/sounds/greathall.wav";
    if (std::filesystem::exists(hall))
    {
        // Written with an ambisonic sub-format GUID, which is not plain PCM: refused by name.
        EXPECT_EQ(error_of(hall),
                  "Could not load WAV impulse response [" + hall.string() + "]: unsupported extensible subtype");
    }
}
} // namespace
