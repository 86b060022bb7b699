// The capture amp in the whole chain: through virn-render with a generated capture and a
// generated cab IR, and through the processor with a real capture.
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/TestWalk.h"
#include "tests/support/WavFiles.h"

#include "ProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "processor/OfflineRenderer.h"
#include "processor/VirnProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>

using namespace virn;

namespace
{
using virn::test::readWav;
using virn::test::writeWav;
constexpr double rate = 48000.0;

// A cabinet-like IR: a direct sound and a decaying, coloured tail (seeded, so repeatable).
juce::AudioBuffer<float> generatedIr(unsigned seed, float tail, float reflection)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    juce::AudioBuffer<float> ir(1, 4800);
    float lp = 0.0f;
    for (int i = 0; i < ir.getNumSamples(); ++i)
    {
        lp += 0.5f * (g(rng) - lp);
        ir.setSample(0, i, (i == 3 ? 1.0f : 0.0f) + (i == 200 ? reflection : 0.0f) + tail * lp * std::exp(-i / 500.0f));
    }
    return ir;
}

juce::AudioBuffer<float> tones(int n, std::initializer_list<std::pair<double, float>> parts)
{
    juce::AudioBuffer<float> x(1, n);
    x.clear();
    for (int i = 0; i < n; ++i)
        for (const auto& [hz, amplitude] : parts)
            x.addSample(0, i, amplitude * (float)std::sin(2 * M_PI * hz * i / rate));
    return x;
}

// Magnitude of one frequency over [from, from + n), by correlation in double precision.
double magnitude(const juce::AudioBuffer<float>& x, int channel, double hz, int from, int n)
{
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double v = x.getSample(channel, from + i), w = 2 * M_PI * hz * (from + i) / rate;
        re += v * std::cos(w);
        im += v * std::sin(w);
    }
    return 2.0 * std::hypot(re, im) / n;
}

float largestJump(const juce::AudioBuffer<float>& x, int channel, int from, int to)
{
    float jump = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i)
        jump = std::max(jump, std::abs(x.getSample(channel, i) - x.getSample(channel, i - 1)));
    return jump;
}

void expectFiniteAndBounded(const juce::AudioBuffer<float>& y, float limit)
{
    for (int c = 0; c < y.getNumChannels(); ++c)
        for (int i = 0; i < y.getNumSamples(); ++i)
            ASSERT_TRUE(std::isfinite(y.getSample(c, i)) && std::abs(y.getSample(c, i)) < limit)
                << "channel " << c << " sample " << i << ": " << y.getSample(c, i);
}

juce::File realCapture()
{
#ifdef VIRN_TESTDATA_DIR
    const juce::File configured(juce::String(VIRN_TESTDATA_DIR) + "/captures/pantheon-od1-bal-up-a1.nam");
    if (configured.existsAsFile())
        return configured;
#endif
    return juce::File(juce::String(VIRN_SOURCE_DIR) + "/../shared/testdata/captures/pantheon-od1-bal-up-a1.nam");
}
} // namespace

// virn-render with a capture that cancels 3 kHz (a 16-tap moving average) and a cab IR that is
// swapped while the audio plays: the amp is heard (3 kHz gone, 196 Hz and 1234.5 Hz kept, against
// the same render with the amp off), the output is finite and bounded, and the swap does not
// click (measured on the guitar-like pair of tones that the capture lets through).
TEST(AmpRender, CaptureAndCabThroughVirnRenderWithAnIrSwap)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    test::CaptureFolder folder;
    const auto& dir = folder.dir;
    const auto in = dir.getChildFile("in.wav"), irA = dir.getChildFile("first V30.wav"),
               irB = dir.getChildFile("second.wav");
    const auto input = tones((int)(3.0 * rate), { { 196.0, 0.25f }, { 1234.5, 0.1f }, { 3000.0, 0.1f } });
    writeWav(in, input);
    writeWav(irA, generatedIr(1, 0.3f, 0.0f));
    writeWav(irB, generatedIr(1, 0.25f, 0.3f));
    const auto capture = test::writeLinearCapture(dir, "smooth amp.nam", std::vector<float>(16, 1.0f / 16.0f));

    const auto render = [&](const juce::File& out, bool ampOn) {
        juce::ChildProcess child;
        juce::StringArray command { tool.getFullPathName(),
                                    in.getFullPathName(),
                                    out.getFullPathName(),
                                    "--capture",
                                    capture.getFullPathName(),
                                    "--ir",
                                    "1=" + irA.getFullPathName(),
                                    "--ir-at",
                                    "1.5:1=" + irB.getFullPathName(),
                                    "--set",
                                    "gateOn=0",
                                    "--set",
                                    "mic2On=0",
                                    "--set",
                                    "tlOn=0",
                                    "--set",
                                    "slOn=0",
                                    "--prop",
                                    "harmWarmth=0" };
        if (!ampOn)
            command.addArray({ "--set", "ampOn=0" });
        EXPECT_TRUE(child.start(command));
        const auto log = child.readAllProcessOutput();
        EXPECT_TRUE(child.waitForProcessToFinish(60000));
        EXPECT_EQ(child.getExitCode(), 0u) << log;
        return readWav(out);
    };
    const auto y = render(dir.getChildFile("amp.wav"), true);
    const auto off = render(dir.getChildFile("off.wav"), false);
    ASSERT_EQ(y.getNumSamples(), input.getNumSamples());
    ASSERT_EQ(off.getNumSamples(), input.getNumSamples());
    expectFiniteAndBounded(y, 4.0f);

    // 12000 samples hold whole periods of both tones.
    const int from = 36000, n = 12000;
    const double withAmp = magnitude(y, 0, 3000.0, from, n) / magnitude(y, 0, 196.0, from, n);
    const double without = magnitude(off, 0, 3000.0, from, n) / magnitude(off, 0, 196.0, from, n);
    EXPECT_GT(without, 0.05) << "the cab alone keeps the 3 kHz tone";
    EXPECT_LT(withAmp, 0.01 * without) << "the capture's notch is heard";
    EXPECT_GT(magnitude(y, 0, 196.0, from, n), 0.01);

    // The largest step across the swap stays near that of the steady signal; switching engines
    // hard makes a step several times the steady one. The new IR is heard about 200 ms after
    // the load (loader, settling beside the old engine, 40 ms crossfade).
    const int swap = (int)(1.5 * rate);
    const float before = largestJump(y, 0, swap - 24000, swap);
    const float after = largestJump(y, 0, swap + 14400, swap + 19200);
    const float across = largestJump(y, 0, swap, swap + 14400);
    EXPECT_GT(before, 0.0f);
    EXPECT_LE(across, 1.05f * std::max(before, after)) << "before " << before << " after " << after;
}

// virn-render through every amp choice, ROVAVURAD on a channel the developer's folder fills with
// generated captures and on one of the build's own, at the common rates: the phrase comes out
// finite, bounded and audible, and the amp choices differ.
TEST(AmpRender, EveryAmpChoiceThroughVirnRender)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    test::CaptureFolder folder;
    const auto& dir = folder.dir;
    const auto models = dir.getChildFile("rovavurad");
    models.createDirectory();
    // The folder fills the first channel the build leaves empty; once every channel is embedded
    // the render plays BLAST 1's own models.
    const int played = test::rovavuradChannelToPlay();
    if (!rovavuradModelsEmbedded(played))
        test::writeLinearRovavuradChannel(models, played, { 0.7f, 0.2f });
    const auto choice = test::rovavuradChoiceFor(played);
    const auto anChannel = "anChannel=" + juce::String(choice.anChannel);
    const auto anVoicing = "anVoicing=" + juce::String(choice.anVoicing);
    const auto otherChannel = "anChannel=" + juce::String(choice.anChannel == 1 ? 2 : 1);
    const auto capture = test::writeLinearCapture(dir, "amp.nam", { 0.8f, 0.1f });
    const auto in = dir.getChildFile("phrase.wav");
    writeWav(in, tones((int)(0.8 * rate), { { 110.0, 0.2f }, { 220.0, 0.1f }, { 330.0, 0.05f } }));

    struct Choice
    {
        const char* name;
        juce::StringArray args;
        bool withModels;
    };
    const Choice choices[] = {
        { "DOVUDO", { "--set", "ampModel=0" }, false },
        { "DAZU", { "--set", "ampModel=1" }, false },
        { "ZOZEROZOVO", { "--set", "ampModel=2" }, false },
        { "VIRIVU BX", { "--set", "ampModel=4" }, false },
        { "CAPTURE", { "--set", "ampModel=3", "--capture", capture.getFullPathName() }, false },
        { "ROVAVURAD", { "--set", "anOn=1", "--set", anChannel.toRawUTF8(), "--set", anVoicing.toRawUTF8() }, true },
        { "ROVAVURAD other channel", { "--set", "anOn=1", "--set", otherChannel.toRawUTF8() }, false },
    };
    // A family walk plays every choice at a converted rate and at the captures' own.
    for (const int outRate : test::walk({ 44100, 48000, 96000 }, test::atCaptureRate))
    {
        // Every choice renders at once, each in its own process: a render starts by preparing the
        // built-in amps' captures, which takes long under the sanitizers.
        std::vector<std::unique_ptr<juce::ChildProcess>> children;
        std::vector<juce::File> outputs;
        for (const auto& c : choices)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << outRate);
            outputs.push_back(dir.getChildFile(juce::String(c.name) + juce::String(outRate) + ".wav"));
            juce::StringArray command { tool.getFullPathName(),
                                        in.getFullPathName(),
                                        outputs.back().getFullPathName(),
                                        "--rate",
                                        juce::String(outRate),
                                        "--set",
                                        "gateOn=0",
                                        "--set",
                                        "cabOn=0" };
            command.addArray(c.args);
            if (c.withModels)
                setenv("VIRN_ROVAVURAD_MODELS", models.getFullPathName().toRawUTF8(), 1);
            children.push_back(std::make_unique<juce::ChildProcess>());
            EXPECT_TRUE(children.back()->start(command));
            unsetenv("VIRN_ROVAVURAD_MODELS");
        }
        std::vector<double> levels;
        for (size_t k = 0; k < children.size(); ++k)
        {
            SCOPED_TRACE(testing::Message() << choices[k].name << " at " << outRate);
            const auto log = children[k]->readAllProcessOutput();
            EXPECT_TRUE(children[k]->waitForProcessToFinish(300000));
            EXPECT_EQ(children[k]->getExitCode(), 0u) << log;
            const auto y = readWav(outputs[k]);
            ASSERT_GT(y.getNumSamples(), 0);
            expectFiniteAndBounded(y, 4.0f);
            levels.push_back(y.getRMSLevel(0, y.getNumSamples() / 2, y.getNumSamples() / 2));
            EXPECT_GT(levels.back(), 1e-3);
        }
        // ROVAVURAD's channels differ from each other and from the DOVUDO the parameters default to.
        EXPECT_GT(std::abs(levels[5] - levels[6]), 1e-4);
        EXPECT_GT(std::abs(levels[5] - levels[0]), 1e-4);
    }
}

TEST(AmpRender, UnreadableCaptureIsReportedAndNothingRendered)
{
    test::CaptureFolder folder;
    const auto broken = folder.dir.getChildFile("broken.nam");
    broken.replaceWithText("{\"architecture\": ");
    OfflineRenderer::Settings s;
    s.capture = broken;
    juce::AudioBuffer<float> y;
    const auto error = OfflineRenderer::render(tones(4800, { { 196.0, 0.2f } }), rate, s, y);
    EXPECT_TRUE(error.contains("This .nam file is damaged (not valid JSON).")) << error;
    EXPECT_EQ(y.getNumSamples(), 0);
}

// The real WaveNet capture through the processor: it distorts (harmonics of a pure tone rise well
// above what the chain makes with the amp off), stays finite and bounded, and the CAPTURE amp
// is in force.
TEST(AmpRender, RealCaptureDistortsThroughTheProcessor)
{
    const auto file = realCapture();
    if (!file.existsAsFile())
        GTEST_SKIP() << "the real capture is missing: " << file.getFullPathName();
    const auto input = tones((int)(2.0 * rate), { { 196.0, 0.3f } });
    const auto harmonics = [&](const juce::AudioBuffer<float>& y) {
        const int from = 72000, n = 12000;
        double h = 0.0;
        for (int k = 2; k <= 6; ++k)
            h += std::pow(magnitude(y, 0, 196.0 * k, from, n), 2.0);
        return std::sqrt(h) / magnitude(y, 0, 196.0, from, n);
    };

    OfflineRenderer::Settings s;
    s.capture = file;
    s.parameterValues = { { "gateOn", 0.0f }, { "slOn", 0.0f }, { "ampGain", 7.0f } };
    s.rigProperties = { { "harmWarmth", false } };
    juce::AudioBuffer<float> y, off;
    ASSERT_EQ(OfflineRenderer::render(input, rate, s, y), "");
    s.parameterValues.push_back({ "ampOn", 0.0f });
    ASSERT_EQ(OfflineRenderer::render(input, rate, s, off), "");
    expectFiniteAndBounded(y, 4.0f);
    const double distorted = harmonics(y), clean = harmonics(off);
    EXPECT_GT(distorted, 0.1) << "clean " << clean;
    EXPECT_GT(distorted, 5.0 * clean);
    EXPECT_GT(y.getRMSLevel(0, 72000, 12000), 0.003f);

    VirnProcessor processor(false);
    juce::String error, result;
    processor.ampSlot.loadCapture(error, file);
    processor.captures().onAmpCaptureLoaded(result, file, error, true);
    ASSERT_TRUE(result.isEmpty()) << result;
    processor.setPlayConfigDetails(2, 2, rate, 256);
    processor.prepareToPlay(rate, 256);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    for (int b = 0; b < 200; ++b)
    {
        buffer.clear();
        processor.processBlock(buffer, midi);
    }
    EXPECT_EQ(processor.ampStage->ampModelInForce(), 3);
    EXPECT_TRUE(processor.ampSlot.modelLoaded.load());
}

// The cab stage asks the amp stage: with the smart cab bypass on, a full-rig capture played as
// the CAPTURE amp turns the cabinet off; an amp-only capture keeps it.
TEST(AmpRender, FullRigCaptureTurnsTheCabOffThroughTheProcessor)
{
    test::CaptureFolder folder;
    for (const bool fullRig : { true, false })
    {
        const auto file = test::writeLinearCapture(folder.dir, fullRig ? "rig.nam" : "head.nam", { 0.5f },
                                                   fullRig ? "\"gear_type\": \"amp_cab\"" : "\"gear_type\": \"amp\"");
        VirnProcessor processor(false);
        juce::String error, result;
        processor.ampSlot.loadCapture(error, file);
        processor.captures().onAmpCaptureLoaded(result, file, error, true);
        ASSERT_TRUE(result.isEmpty()) << result;
        for (const char* id : { "cabOn", "cabAuto" })
            if (auto* p = processor.parameters.getParameter(id))
                p->setValueNotifyingHost(1.0f);
        processor.setPlayConfigDetails(2, 2, rate, 256);
        processor.prepareToPlay(rate, 256);
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer midi;
        for (int b = 0; b < 100; ++b)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample(c, i, 0.2f * (float)std::sin(0.05 * (b * 256 + i)));
            processor.processBlock(buffer, midi);
        }
        EXPECT_EQ(processor.ampStage->ampModelInForce(), 3);
        EXPECT_EQ(processor.ampStage->captureIsFullRig(), fullRig);
        EXPECT_EQ(test::probe(processor).cabStage().ranLastBlock(), !fullRig);
    }
}
