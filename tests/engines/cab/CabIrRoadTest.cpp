// A user's cab IR from the bytes of its file to the sound of the cabinet: every WAV layout that
// real recorders and editors write decodes to its samples, and the cabinet plays the conditioned
// response, at its normalising gain, at every host rate and block size. The expected figures are
// worked out here from first principles (integer codes over full scale, a plain DFT, a direct
// convolution in double precision), not through the program's own readers and transforms.
#include "engines/cab/CabIrFile.h"
#include "engines/cab/CabSim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

using namespace virn;

namespace
{
using Bytes = std::string;

Bytes le(std::uint64_t v, int bytes)
{
    Bytes out;
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

Bytes chunk(const char* id, const Bytes& body)
{
    Bytes out = Bytes(id, 4) + le(body.size(), 4) + body;
    if (body.size() % 2 != 0)
        out.push_back('\0');
    return out;
}

Bytes format(int tag, int channels, int rate, int bits, int validBits = 0, int subFormat = 0)
{
    const int align = channels * bits / 8;
    Bytes body = le(static_cast<std::uint64_t>(tag), 2) + le(static_cast<std::uint64_t>(channels), 2)
                 + le(static_cast<std::uint64_t>(rate), 4) + le(static_cast<std::uint64_t>(rate * align), 4)
                 + le(static_cast<std::uint64_t>(align), 2) + le(static_cast<std::uint64_t>(bits), 2);
    if (tag == 0xFFFE)
    {
        body += le(22, 2) + le(static_cast<std::uint64_t>(validBits), 2) + le(0, 4)
                + le(static_cast<std::uint64_t>(subFormat), 4);
        const unsigned char tail[12] = { 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        body += Bytes(reinterpret_cast<const char*>(tail), 12);
    }
    return body;
}

Bytes riff(const Bytes& chunks) { return "RIFF" + le(chunks.size() + 4, 4) + "WAVE" + chunks; }

// A response with a soft start and several partials, in [-0.7, 0.7].
std::vector<double> response(int n)
{
    std::vector<double> h(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / 48000.0;
        h[static_cast<size_t>(i)] =
            0.7 * std::exp(-t / 0.004)
            * (0.6 * std::sin(2 * M_PI * 900.0 * t + 0.4) + 0.4 * std::sin(2 * M_PI * 3100.0 * t));
    }
    return h;
}

// Integer codes as a b-bit recorder stores them, and the values they stand for.
std::int64_t code(double v, int bits)
{
    const double full = std::ldexp(1.0, bits - 1);
    return std::clamp<std::int64_t>(std::llround(v * full), -static_cast<std::int64_t>(full),
                                    static_cast<std::int64_t>(full) - 1);
}

Bytes samples(const std::vector<std::vector<double>>& channels, int bits, bool isFloat)
{
    Bytes out;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const auto& c : channels)
        {
            if (isFloat)
            {
                const float f = static_cast<float>(c[i]);
                std::uint32_t raw = 0;
                std::memcpy(&raw, &f, 4);
                out += le(raw, 4);
            }
            else if (bits == 8)
                out.push_back(static_cast<char>(code(c[i], 8) + 128));
            else
                out += le(static_cast<std::uint64_t>(code(c[i], bits)) & ((std::uint64_t(1) << bits) - 1), bits / 8);
        }
    return out;
}

std::vector<double> decoded(const std::vector<double>& h, int bits, bool isFloat)
{
    std::vector<double> out;
    for (double v : h)
        out.push_back(isFloat ? static_cast<double>(static_cast<float>(v))
                              : static_cast<double>(code(v, bits)) / std::ldexp(1.0, bits - 1));
    return out;
}

juce::File scratchFolder(const char* name)
{
    auto dir = juce::File::getSpecialLocation(juce::File::tempDirectory)
                   .getChildFile(juce::String(name) + "-" + juce::Uuid().toString());
    dir.createDirectory();
    return dir;
}

CabBlockSettings mic1UserIr()
{
    CabBlockSettings s;
    s.micOn[0] = true;
    s.position[0] = s.position[1] = 0.15f; // the flat position
    s.useUserIr[0] = s.useUserIr[1] = true;
    return s;
}

// Plays silence until the user IR is installed and faded in.
void settle(CabSim& cab, double rate, int block)
{
    std::vector<float> silence(static_cast<size_t>(block), 0.0f);
    const auto s = mic1UserIr();
    for (int guard = 0; cab.slot(2).hasPendingWork() && guard < 100000; ++guard)
    {
        std::fill(silence.begin(), silence.end(), 0.0f);
        cab.process(silence.data(), nullptr, block, s);
    }
    for (int i = 0; i < static_cast<int>(0.3 * rate / block) + 1; ++i)
    {
        std::fill(silence.begin(), silence.end(), 0.0f);
        cab.process(silence.data(), nullptr, block, s);
    }
}

std::complex<double> dtft(const float* h, int n, double rate, double hz)
{
    std::complex<double> sum;
    for (int i = 0; i < n; ++i)
        sum += static_cast<double>(h[i]) * std::polar(1.0, -2.0 * M_PI * hz * i / rate);
    return sum;
}
} // namespace

// The layouts of the files players bring: every sample width, float, the extensible header (also
// with 24 valid bits in 32-bit words), stereo (the left channel plays), metadata chunks of odd
// size before and after the samples, and the sizes recorders leave when they are stopped before
// they patch the header (a data chunk claiming more than the file, or 0xFFFFFFFF).
TEST(CabIrRoad, EveryWavLayoutAPlayerMeetsDecodesToItsSamples)
{
    const auto dir = scratchFolder("virn-cab-layouts");
    const auto h = response(2880);
    const auto right = [&] {
        auto r = h;
        for (auto& v : r)
            v *= -0.5;
        return r;
    }();
    const Bytes list = chunk("LIST", "INFOICMT" + le(5, 4) + "abcde" + Bytes(1, '\0'));
    struct Case
    {
        const char* name;
        Bytes file;
        int bits;
        bool isFloat;
        int channels;
    };
    const auto mono = [&](int bits, bool isFloat) { return samples({ h }, bits, isFloat); };
    const Bytes unpatched =
        chunk("fmt ", format(1, 1, 48000, 24)) + "data" + le(mono(24, false).size() + 30000, 4) + mono(24, false);
    const Bytes oddData = [&] {
        // 8-bit mono with an odd frame count as the last chunk, its pad byte left out.
        std::vector<double> odd(h.begin(), h.end() - 1);
        const Bytes data = samples({ odd }, 8, false);
        return chunk("fmt ", format(1, 1, 48000, 8)) + "data" + le(data.size(), 4) + data;
    }();
    const Case cases[] = {
        { "pcm8.wav", riff(chunk("fmt ", format(1, 1, 48000, 8)) + chunk("data", mono(8, false))), 8, false, 1 },
        { "pcm16.wav", riff(chunk("fmt ", format(1, 1, 48000, 16)) + chunk("data", mono(16, false))), 16, false, 1 },
        { "pcm24.wav", riff(chunk("fmt ", format(1, 1, 48000, 24)) + chunk("data", mono(24, false))), 24, false, 1 },
        { "pcm32.wav", riff(chunk("fmt ", format(1, 1, 48000, 32)) + chunk("data", mono(32, false))), 32, false, 1 },
        { "float32_fact.wav",
          riff(chunk("fmt ", format(3, 1, 48000, 32)) + chunk("fact", le(h.size(), 4)) + chunk("data", mono(32, true))),
          32, true, 1 },
        { "extensible24.wav", riff(chunk("fmt ", format(0xFFFE, 1, 48000, 24, 24, 1)) + chunk("data", mono(24, false))),
          24, false, 1 },
        { "extensible24in32.wav",
          riff(chunk("fmt ", format(0xFFFE, 1, 48000, 32, 24, 1)) + chunk("data", mono(32, false))), 32, false, 1 },
        { "extensible_float.wav",
          riff(chunk("fmt ", format(0xFFFE, 1, 48000, 32, 32, 3)) + chunk("data", mono(32, true))), 32, true, 1 },
        { "stereo24_list.wav",
          riff(chunk("fmt ", format(0xFFFE, 2, 48000, 24, 24, 1)) + chunk("fact", le(h.size(), 4)) + list
               + chunk("id3 ", "abc") + chunk("data", samples({ h, right }, 24, false))),
          24, false, 2 },
        { "odd_chunk_after.wav",
          riff(chunk("JUNK", Bytes(28, '\0')) + chunk("fmt ", format(1, 1, 48000, 16) + le(0, 2))
               + chunk("data", mono(16, false)) + chunk("LIST", "INFOICMT" + le(3, 4) + "abc")),
          16, false, 1 },
        { "data_past_the_end.wav", riff(unpatched), 24, false, 1 },
        { "sizes_unpatched.wav",
          "RIFF" + le(0xFFFFFFFFu, 4) + "WAVE" + chunk("fmt ", format(1, 1, 48000, 24)) + "data" + le(0xFFFFFFFFu, 4)
              + mono(24, false),
          24, false, 1 },
        { "odd_data_no_pad.wav", riff(oddData), 8, false, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = dir.getChildFile(c.name);
        ASSERT_TRUE(file.replaceWithData(c.file.data(), c.file.size()));
        juce::AudioBuffer<float> ir;
        IrInfo info;
        juce::String error;
        ASSERT_TRUE(readCabIrFile(file, ir, info, error)) << error;
        auto want = decoded(h, c.bits, c.isFloat);
        if (juce::String(c.name) == "odd_data_no_pad.wav")
            want.pop_back();
        EXPECT_EQ(info.numChannels, c.channels);
        EXPECT_EQ(info.sampleRate, 48000.0);
        ASSERT_EQ(ir.getNumSamples(), static_cast<int>(want.size()));
        double worst = 0.0;
        for (size_t i = 0; i < want.size(); ++i)
            worst = std::max(worst, std::abs(ir.getSample(0, static_cast<int>(i)) - want[i]));
        EXPECT_LT(worst, 1e-7);
    }

    // 64-bit float is not read: a failure with the message, not a silent IR.
    const auto doubles = dir.getChildFile("float64.wav");
    Bytes data;
    for (double v : h)
    {
        std::uint64_t raw = 0;
        std::memcpy(&raw, &v, 8);
        data += le(raw, 8);
    }
    const Bytes f64 = riff(chunk("fmt ", format(3, 1, 48000, 64)) + chunk("data", data));
    ASSERT_TRUE(doubles.replaceWithData(f64.data(), f64.size()));
    juce::AudioBuffer<float> ir;
    IrInfo info;
    juce::String error;
    EXPECT_FALSE(readCabIrFile(doubles, ir, info, error));
    EXPECT_EQ(error, cabIrMessages::unreadable);
    dir.deleteRecursively();
}

// The conditioned IR's normalising gain brings its 1/f-weighted power between 80 Hz and 5 kHz to
// unity, and the cabinet plays exactly that IR times the gain: sample for sample at the file's
// rate, for any block size, and with the same frequency response and timing at any other rate.
TEST(CabIrRoad, PlaysTheConditionedIrAtItsGainAtEveryRateAndBlockSize)
{
    const auto dir = scratchFolder("virn-cab-road");
    const double fileRates[] = { 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
    for (double fileRate : fileRates)
    {
        SCOPED_TRACE(testing::Message() << "file at " << fileRate << " Hz");
        // The same continuous response at each rate, its samples scaled with the sampling interval,
        // starting at its rise with no silence before it, as many files do.
        const int n = static_cast<int>(0.06 * fileRate);
        std::vector<double> h(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
        {
            const double t = i / fileRate;
            h[static_cast<size_t>(i)] =
                0.7 * (48000.0 / fileRate) * std::exp(-t / 0.004)
                * (0.6 * std::sin(2 * M_PI * 900.0 * t + 0.4) + 0.4 * std::sin(2 * M_PI * 3100.0 * t)
                   + 0.3 * std::sin(2 * M_PI * 7000.0 * t));
        }
        const auto file = dir.getChildFile("ir" + juce::String(static_cast<int>(fileRate)) + ".wav");
        const Bytes bytes =
            riff(chunk("fmt ", format(3, 1, static_cast<int>(fileRate), 32)) + chunk("data", samples({ h }, 32, true)));
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
        auto read = readAndConditionCabIr(file);
        ASSERT_TRUE(read.error.isEmpty()) << read.error;
        const float* cond = read.ir.getReadPointer(0);
        const int condLength = read.ir.getNumSamples();

        // The gain, from a plain DFT at the analysis size.
        int m = 1;
        while (m < std::max(8192, 2 * condLength))
            m <<= 1;
        double t = 0.0, p = 0.0;
        for (int k = 1; k < m / 2; ++k)
        {
            const double f = k * fileRate / m;
            if (f < 80.0 || f > 5000.0)
                continue;
            t += 1.0 / f;
            p += std::norm(dtft(cond, condLength, m, k)) / f; // rate m: bin k is k cycles per m samples
        }
        const double gain = std::sqrt(t / p);
        EXPECT_NEAR(read.gain, gain, 1e-4 * gain);

        for (double hostRate : fileRates)
        {
            SCOPED_TRACE(testing::Message() << "host at " << hostRate << " Hz");
            CabSim cab;
            cab.prepare(hostRate, 4096);
            juce::String error;
            cab.loadIrFile(error, 0, file);
            ASSERT_TRUE(error.isEmpty()) << error;
            settle(cab, hostRate, 64);
            const auto s = mic1UserIr();
            if (hostRate == fileRate)
            {
                // Noise through every block pattern against the direct convolution.
                std::mt19937 random(7);
                std::normal_distribution<float> noise(0.0f, 0.2f);
                const int length = 12000;
                std::vector<float> x(static_cast<size_t>(length));
                for (auto& v : x)
                    v = noise(random);
                std::vector<double> want(static_cast<size_t>(length), 0.0);
                for (int i = 0; i < length; ++i)
                    for (int k = 0; k < condLength && k <= i; ++k)
                        want[static_cast<size_t>(i)] += gain * cond[k] * x[static_cast<size_t>(i - k)];
                double peak = 0.0;
                for (double v : want)
                    peak = std::max(peak, std::abs(v));
                const int changing[] = { 1, 4096, 3, 700, 64, 2, 1000, 511, 17 };
                for (int block : { 1, 7, 64, 511, 4096, 0 })
                {
                    SCOPED_TRACE(testing::Message() << "block " << (block > 0 ? std::to_string(block) : "changing"));
                    CabSim fresh;
                    fresh.prepare(hostRate, 4096);
                    fresh.loadIrFile(error, 0, file);
                    settle(fresh, hostRate, 64);
                    std::vector<float> y = x;
                    for (int at = 0, step = 0; at < length;)
                    {
                        const int b = std::min(block > 0 ? block : changing[step++ % 9], length - at);
                        fresh.process(y.data() + at, nullptr, b, s);
                        at += b;
                    }
                    double worst = 0.0;
                    for (int i = 0; i < length; ++i)
                        worst = std::max(worst, std::abs(y[static_cast<size_t>(i)] - want[static_cast<size_t>(i)]));
                    EXPECT_LT(worst, 2e-6 * peak);
                }
                continue;
            }
            // An impulse: the response heard at the host's rate has the file's response, from its
            // first sample (no delay), at every frequency well inside both bands.
            const int length = static_cast<int>(0.1 * hostRate);
            std::vector<float> y(static_cast<size_t>(length), 0.0f);
            y[0] = 1.0f;
            for (int at = 0; at < length; at += 64)
                cab.process(y.data() + at, nullptr, std::min(64, length - at), s);
            const double top = 0.8 * 0.5 * std::min(fileRate, hostRate);
            for (double hz : { 100.0, 500.0, 900.0, 2000.0, 3100.0, 7000.0, 12000.0, 16000.0 })
            {
                if (hz > top)
                    continue;
                const auto heard = dtft(y.data(), length, hostRate, hz);
                const auto file = gain * dtft(cond, condLength, fileRate, hz);
                EXPECT_NEAR(20.0 * std::log10(std::abs(heard) / std::abs(file)), 0.0, 0.3) << hz << " Hz";
                // Same timing: the phases agree within 0.05 rad (a one-sample shift at the host's
                // rate turns 2 kHz by 2 pi 2000 / rate, 0.065 rad at 192 kHz, and more above).
                EXPECT_NEAR(std::remainder(std::arg(heard) - std::arg(file), 2.0 * M_PI), 0.0, 0.05) << hz << " Hz";
            }
        }
    }
    dir.deleteRecursively();
}

// Real cabinet IRs (Debian's guitarix collection, 44.1 kHz files that start right at their rise)
// sound alike at every host rate: the heard response keeps the file's wherever the file has
// something to say (within 40 dB of its level at 1 kHz), up to 16 kHz.
TEST(CabIrRoad, RealCabIrsSoundAlikeAtEveryHostRate)
{
    const juce::File folder("/usr/share/gx_head/sounds/amps");
    auto files = folder.findChildFiles(juce::File::findFiles, false, "*.wav");
    if (files.isEmpty())
        GTEST_SKIP() << "guitarix-common impulse responses are not installed (" << folder.getFullPathName() << ")";
    files.sort();
    for (int f = 0; f < std::min(4, files.size()); ++f)
    {
        SCOPED_TRACE(files[f].getFileName());
        auto read = readAndConditionCabIr(files[f]);
        ASSERT_TRUE(read.error.isEmpty()) << read.error;
        const double fileRate = read.info.sampleRate;
        const float* cond = read.ir.getReadPointer(0);
        const int condLength = read.ir.getNumSamples();
        const double at1k = std::abs(dtft(cond, condLength, fileRate, 1000.0));
        for (double hostRate : { 48000.0, 88200.0, 96000.0, 192000.0 })
        {
            SCOPED_TRACE(testing::Message() << "host at " << hostRate << " Hz");
            CabSim cab;
            cab.prepare(hostRate, 512);
            juce::String error;
            cab.loadIrFile(error, 0, files[f]);
            ASSERT_TRUE(error.isEmpty()) << error;
            settle(cab, hostRate, 64);
            const int length = static_cast<int>(0.2 * hostRate);
            std::vector<float> y(static_cast<size_t>(length), 0.0f);
            y[0] = 1.0f;
            const auto s = mic1UserIr();
            for (int at = 0; at < length; at += 64)
                cab.process(y.data() + at, nullptr, std::min(64, length - at), s);
            for (double hz = 1000.0; hz <= 16000.0; hz *= std::pow(2.0, 1.0 / 6.0))
            {
                const double file = std::abs(dtft(cond, condLength, fileRate, hz));
                if (file < 0.01 * at1k)
                    continue;
                const double heard = std::abs(dtft(y.data(), length, hostRate, hz)) / read.gain;
                EXPECT_NEAR(20.0 * std::log10(heard / file), 0.0, 0.5) << hz << " Hz";
            }
        }
    }
}
