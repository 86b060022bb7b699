// A capture amp that met one non-finite sample from an earlier stage must play again once the
// chain has been re-prepared: the safety reset that follows is there to bring the sound back, not
// to run again and again over a model whose own state the bad sample spoilt.
#include <gtest/gtest.h>

#include "ProcessorTestSupport.h"
#include "model/wavenet/conv_kernel.h"
#include "processor/CabLogger.h"
#include "tests/support/AmpCaptureFiles.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace virn
{
namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

// Stands in for the pedal board: passes the block on, with one non-finite sample in it once.
struct BadSampleOnce final : ChainStage
{
    int blocks = 0, at = 0;
    float bad = std::numeric_limits<float>::quiet_NaN();
    void process(ChainBlock& b) override
    {
        if (blocks++ == at)
            b.mono[b.numSamples / 2] = bad;
    }
};

juce::String weightList(size_t n, uint32_t seed, float amplitude)
{
    juce::StringArray w;
    uint32_t s = seed * 2654435761u + 1u;
    for (size_t i = 0; i < n; ++i)
    {
        s = s * 1664525u + 1013904223u;
        w.add(juce::String(amplitude * (float(s >> 8) / float(1u << 24) * 2.0f - 1.0f), 6));
    }
    return w.joinIntoString(", ");
}

juce::File writeText(const juce::File& dir, const juce::String& name, const juce::String& text)
{
    auto file = dir.getChildFile(name);
    file.replaceWithText(text);
    return file;
}

// An LSTM of `layers` cells of `hidden` units, trained at 48 kHz.
juce::File writeLstm(const juce::File& dir, const juce::String& name, int layers, int hidden)
{
    const size_t first = size_t(4 * hidden * (1 + hidden) + 6 * hidden);
    const size_t later = size_t(4 * hidden * (2 * hidden) + 6 * hidden);
    const size_t n = first + size_t(layers - 1) * later + size_t(hidden) + 1;
    return writeText(dir, name,
                     "{\"version\": \"0.5.4\", \"architecture\": \"LSTM\", \"config\": {\"num_layers\": "
                         + juce::String(layers) + ", \"input_size\": 1, \"hidden_size\": " + juce::String(hidden)
                         + "}, \"weights\": [" + weightList(n, 7, 0.4f) + "], \"sample_rate\": 48000}");
}

// A small ConvNet: channels 4, dilations 1, 2, 8, batch normalisation.
juce::File writeConvNet(const juce::File& dir)
{
    const int C = 4;
    juce::StringArray w;
    uint32_t seed = 3;
    const auto append = [&](size_t n, float amplitude) { w.add(weightList(n, seed++, amplitude)); };
    for (int b = 0; b < 3; ++b)
    {
        append(size_t(2 * C * (b == 0 ? 1 : C)), 0.5f);
        append(size_t(C), 0.1f);
        for (int c = 0; c < C; ++c)
            w.add(juce::String(1.0f + 0.1f * float(c)));
        append(size_t(2 * C), 0.5f);
        w.add("1e-5");
    }
    append(size_t(C + 1), 0.5f);
    return writeText(dir, "convnet.nam",
                     "{\"version\": \"0.5.4\", \"architecture\": \"ConvNet\", \"config\": {\"channels\": 4, "
                     "\"dilations\": [1, 2, 8], \"batchnorm\": true, \"activation\": \"Tanh\"}, \"weights\": ["
                         + w.joinIntoString(", ") + "], \"sample_rate\": 48000}");
}

// A WaveNet of the XL kernels' 8/4 shape with ten layers an array.
juce::File writeXlWaveNet(const juce::File& dir)
{
    const int c0 = 8, c1 = 4, d = 10;
    const long n =
        (c0 + d * (4L * c0 * c0 + 3L * c0) + c1 * c0) + (c0 * c1 + d * (4L * c1 * c1 + 3L * c1) + c1 + 1) + 1;
    juce::StringArray dil;
    for (int i = 0; i < d; ++i)
        dil.add(juce::String(1 << i));
    const auto layer = [&](int in, int channels, int head, bool headBias) {
        return "{\"input_size\": " + juce::String(in) + ", \"condition_size\": 1, \"head_size\": " + juce::String(head)
               + ", \"channels\": " + juce::String(channels) + ", \"kernel_size\": 3, \"dilations\": ["
               + dil.joinIntoString(", ")
               + "], \"activation\": \"Tanh\", \"gated\": false, \"head_bias\": " + (headBias ? "true" : "false") + "}";
    };
    return writeText(dir, "xl.nam",
                     "{\"version\": \"0.5.4\", \"architecture\": \"WaveNet\", \"config\": {\"layers\": ["
                         + layer(1, c0, c1, false) + ", " + layer(c0, c1, 1, true)
                         + "], \"head\": null, \"head_scale\": 0.02}, \"weights\": [" + weightList(size_t(n), 9, 0.15f)
                         + "], \"sample_rate\": 48000}");
}

std::unique_ptr<VirnProcessor> preparedWithCapture(const juce::File& capture)
{
    auto p = std::make_unique<VirnProcessor>(false);
    juce::String error, result;
    p->ampSlot.loadCapture(error, capture);
    p->captures().onAmpCaptureLoaded(result, capture, error, true);
    EXPECT_TRUE(result.isEmpty()) << result;
    EXPECT_TRUE(error.isEmpty()) << error;
    for (const auto& [id, value] : { std::pair<const char*, float> { "ampModel", 3.0f },
                                     { "ampGain", 5.0f },
                                     { "gateOn", 0.0f },
                                     { "slOn", 0.0f } })
        p->parameters.getRawParameterValue(id)->store(value);
    test::neutraliseRigTrims(*p);
    p->setPlayConfigDetails(2, 2, rate, block);
    p->prepareToPlay(rate, block);
    test::probe(*p).cabLogger().reset();
    test::playUntilOpen(*p, block);
    return p;
}

struct Comeback
{
    std::vector<float> peaks; // per block
    int resets = 0;
};

// Plays a steady tone for `blocks` blocks, the message thread's deliveries between them, with a
// bad sample from the pedal board at block `at`.
Comeback playThroughBadSample(VirnProcessor& p, int blocks, int at, float bad)
{
    BadSampleOnce stage;
    stage.at = at;
    stage.bad = bad;
    test::probe(p).renderer().setStage(ChainPlace::pedalBoard, &stage);
    Comeback c;
    juce::AudioBuffer<float> buffer(2, block);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < block; ++i)
                buffer.setSample(ch, i, 0.2f * std::sin(0.05f * float(b * block + i)));
        p.processBlock(buffer, midi);
        c.peaks.push_back(buffer.getMagnitude(0, 0, block));
        if (b % 4 == 3)
            test::deliverAudioThreadWork(p, 0);
    }
    test::probe(p).renderer().setStage(ChainPlace::pedalBoard, nullptr);
    c.resets = p.preparation.safetyResets.load();
    return c;
}
} // namespace

// Each family on each of the model library's paths (the widest vector kernels, AVX2, and the
// portable code a processor without AVX2 runs): one NaN or infinity from the pedal board gives one
// safety reset, a short silence while the chain fades back in, and the capture's sound again.
TEST(CaptureNanComeback, EveryCaptureFamilyPlaysAgainAfterOneBadSample)
{
    test::CaptureFolder folder;
    struct Case
    {
        const char* what;
        juce::File file;
        bool infinityToo;
    };
    const Case cases[] = {
        { "LSTM one cell", writeLstm(folder.dir, "lstm1.nam", 1, 8), true },
        { "LSTM two cells", writeLstm(folder.dir, "lstm2.nam", 2, 8), false },
        { "LSTM one wide cell", writeLstm(folder.dir, "lstm-wide.nam", 1, 80), false },
        { "WaveNet XL", writeXlWaveNet(folder.dir), false },
        { "WaveNet (real capture)", test::realTestCapture(), false },
        { "ConvNet", writeConvNet(folder.dir), false },
        { "Linear", test::writeLinearCapture(folder.dir, "linear.nam", { 0.5f, 0.3f, -0.2f, 0.1f }), false },
    };
    const char* const pathNames[] = { "widest", "AVX2", "portable" };
    for (int path = 0; path < 3; ++path)
    {
        nam::wavenet::kernels::hold_back_avx512_kernels(path == 1);
        nam::wavenet::kernels::force_portable_kernels(path == 2);
        for (const auto& c : cases)
            for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
            {
                if (!c.file.existsAsFile() || (std::isinf(bad) && !c.infinityToo))
                    continue;
                SCOPED_TRACE(juce::String(c.what) + ", " + pathNames[path] + ", " + juce::String(bad));
                auto p = preparedWithCapture(c.file);
                ASSERT_EQ(p->ampStage->ampModelInForce(), 3);
                const int at = 40, blocks = 200;
                const auto r = playThroughBadSample(*p, blocks, at, bad);
                // Silent: well below what the capture played before the bad sample.
                const float before = r.peaks[size_t(at - 1)];
                int lastSilent = at - 1;
                for (int b = at; b < blocks; ++b)
                    if (r.peaks[size_t(b)] < 0.1f * before)
                        lastSilent = b;
                const double silentMs = (lastSilent - at + 1) * block * 1000.0 / rate;
                EXPECT_GT(before, 1e-6f) << "plays before";
                EXPECT_LE(r.resets, 1) << "one bad sample, one reset";
                EXPECT_LT(silentMs, 200.0) << "the sound comes back";
                EXPECT_GT(r.peaks.back(), 0.5f * before);
            }
    }
    nam::wavenet::kernels::hold_back_avx512_kernels(false);
    nam::wavenet::kernels::force_portable_kernels(false);
}

} // namespace virn
