#include "LoaderThreadCount.h"
#include "engines/cab/CabSim.h"
#include "processor/OfflineRenderer.h"
#include "processor/VirnProcessor.h"
#include "tests/support/TestWalk.h"
#include "tests/support/WavFiles.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <random>
#include <thread>

using namespace virn;

namespace
{
using virn::test::writeWav;
constexpr double rate = 48000.0;

struct TempFolder
{
    juce::File dir =
        juce::File::getSpecialLocation(juce::File::tempDirectory)
            .getChildFile("virn-cab-render-" + juce::String::toHexString(juce::Random::getSystemRandom().nextInt64()));
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};

// A cabinet-like IR: a direct sound and a decaying, coloured tail (seeded, so repeatable).
juce::AudioBuffer<float> generatedIr(unsigned seed, double brightness, float tail = 0.3f, float reflection = 0.0f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> g(0.0f, 1.0f);
    juce::AudioBuffer<float> ir(1, 4800);
    float lp = 0.0f;
    for (int i = 0; i < ir.getNumSamples(); ++i)
    {
        lp += (float)brightness * (g(rng) - lp);
        ir.setSample(0, i, (i == 3 ? 1.0f : 0.0f) + (i == 200 ? reflection : 0.0f) + tail * lp * std::exp(-i / 500.0f));
    }
    return ir;
}

juce::AudioBuffer<float> guitarLike(int n)
{
    juce::AudioBuffer<float> x(1, n);
    for (int i = 0; i < n; ++i)
        x.setSample(
            0, i, (float)(0.25 * std::sin(2 * M_PI * 196.0 * i / rate) + 0.1 * std::sin(2 * M_PI * 1234.5 * i / rate)));
    return x;
}

float largestJump(const juce::AudioBuffer<float>& x, int channel, int from, int to)
{
    float jump = 0.0f;
    for (int i = std::max(from, 1); i < to; ++i)
        jump = std::max(jump, std::abs(x.getSample(channel, i) - x.getSample(channel, i - 1)));
    return jump;
}

} // namespace

TEST(CabRender, IrSwapWhilePlayingDoesNotClick)
{
    const juce::File tool(juce::String(VIRN_BINARY_DIR) + "/tools/virn-render");
    if (!tool.existsAsFile())
        GTEST_SKIP() << "virn-render is not built at " << tool.getFullPathName();
    TempFolder tmp;
    const auto in = tmp.dir.getChildFile("in.wav"), out = tmp.dir.getChildFile("out.wav");
    const auto irA = tmp.dir.getChildFile("first V30.wav"), irB = tmp.dir.getChildFile("second.wav");
    writeWav(in, guitarLike(static_cast<int>(3.0 * rate)), rate);
    writeWav(irA, generatedIr(1, 0.5), rate);
    writeWav(irB, generatedIr(1, 0.5, 0.25f, 0.3f), rate); // the same cabinet, another mic placement

    juce::ChildProcess child;
    const juce::StringArray command { tool.getFullPathName(),
                                      in.getFullPathName(),
                                      out.getFullPathName(),
                                      "--ir",
                                      "1=" + irA.getFullPathName(),
                                      "--ir-at",
                                      "1.5:1=" + irB.getFullPathName(),
                                      "--set",
                                      "gateOn=0",
                                      "--set",
                                      "mic2On=0",
                                      "--prop",
                                      "harmWarmth=0" };
    ASSERT_TRUE(child.start(command));
    const auto log = child.readAllProcessOutput();
    ASSERT_TRUE(child.waitForProcessToFinish(60000));
    ASSERT_EQ(child.getExitCode(), 0u) << log;

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(out));
    ASSERT_NE(reader, nullptr);
    juce::AudioBuffer<float> y(2, (int)reader->lengthInSamples);
    reader->read(&y, 0, y.getNumSamples(), 0, true, true);

    // The cab is active: the output is not the dry input.
    const auto dry = guitarLike(y.getNumSamples());
    double difference = 0.0;
    for (int i = 48000; i < 60000; ++i)
        difference += std::abs(y.getSample(0, i) - dry.getSample(0, i));
    EXPECT_GT(difference / 12000.0, 0.01);

    const int swap = static_cast<int>(1.5 * rate);
    const float before = largestJump(y, 0, swap - 24000, swap);
    // The new IR is heard about 200 ms after the load (the loader's time, the new engine
    // settling beside the old one, then the 40 ms crossfade); the steady signal after it is
    // measured before the level match has moved far.
    const float after = largestJump(y, 0, swap + 14400, swap + 19200);
    const float across = largestJump(y, 0, swap, swap + 14400);
    EXPECT_GT(before, 0.0f);

    EXPECT_LE(across, 1.05f * std::max(before, after)) << "before " << before << " after " << after;
}

// An IR loaded while the render plays is heard with the mic's whole tone, as the player hears
// an IR stepped to: with the IR speaker set to V30 and the cab re-voiced to a GREENBACK, an IR
// whose name tells no speaker sounds as the same IR named for its V30.
TEST(CabRender, AnIrLoadedWhilePlayingKeepsTheIrSpeakerChosen)
{
    TempFolder tmp;
    const auto first = tmp.dir.getChildFile("first.wav"), unnamed = tmp.dir.getChildFile("room.wav"),
               named = tmp.dir.getChildFile("room V30.wav");
    writeWav(first, generatedIr(7, 0.3), rate);
    writeWav(unnamed, generatedIr(8, 0.5), rate);
    writeWav(named, generatedIr(8, 0.5), rate);
    const auto played = [&](const juce::File& later) {
        OfflineRenderer::Settings s;
        s.parameterValues = { { "cabSpk2", 5.0f }, { "cabSpkSrc", 1.0f }, { "tlOn", 0.0f }, { "slOn", 0.0f } };
        OfflineRenderer::Settings::CabIr load;
        load.file = first;
        s.cabIrs.push_back(load);
        load.file = later;
        load.atSeconds = 0.5;
        s.cabIrs.push_back(load);
        juce::AudioBuffer<float> y;
        EXPECT_EQ(OfflineRenderer::render(guitarLike(static_cast<int>(2.5 * rate)), rate, s, y), "");
        return y;
    };
    const auto a = played(unnamed), b = played(named);
    ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
    const int from = static_cast<int>(1.5 * rate);
    double difference = 0.0, energy = 0.0;
    for (int i = from; i < b.getNumSamples(); ++i)
    {
        difference += std::pow(a.getSample(0, i) - b.getSample(0, i), 2.0);
        energy += std::pow(b.getSample(0, i), 2.0);
    }
    ASSERT_GT(energy, 0.0);
    // The unnamed IR is first heard for a moment as the name alone tells it; the slow level
    // tracking of the stage remembers that moment a little (-58 dB a second later).
    EXPECT_LT(difference / energy, 1e-4);
}

TEST(CabRender, LouderIrIsLevelMatchedToTheAmp)
{
    TempFolder tmp;
    const auto ir = tmp.dir.getChildFile("hot.wav");
    auto hot = generatedIr(3, 0.3);
    hot.applyGain(0.25f); // a 12 dB quieter file: normalised on load, the rest matched
    writeWav(ir, hot, rate);
    OfflineRenderer::Settings s;
    // The CAPTURE amp without a capture at full output (a quarter, +12 dB: -0.02 dB), so that
    // the cab's level is compared with the level it is given.
    s.parameterValues = { { "gateOn", 0.0f }, { "mic2On", 0.0f }, { "outGain", 0.0f },  { "tlOn", 0.0f },
                          { "slOn", 0.0f },   { "inGain", 0.0f }, { "ampModel", 3.0f }, { "ampOutput", 10.0f } };
    s.rigProperties = { { "harmWarmth", false }, { "rigTrimDb", 0.0 }, { "lrTrim", 0.0 } };
    OfflineRenderer::Settings::CabIr load;
    load.file = ir;
    s.cabIrs.push_back(load);
    const auto input = guitarLike(static_cast<int>(5.0 * rate));
    juce::AudioBuffer<float> y;
    ASSERT_EQ(OfflineRenderer::render(input, rate, s, y), "");
    const int from = static_cast<int>(4.5 * rate), n = static_cast<int>(0.5 * rate);
    // Mic 1 alone in the stereo cab sits on the left: the match keeps the pair's power.
    const float l = y.getRMSLevel(0, from, n), r = y.getRMSLevel(1, from, n), inRms = input.getRMSLevel(0, from, n);
    EXPECT_NEAR(10 * std::log10((l * l + r * r) / 2 / (inRms * inRms)), 0.0, 1.0);
}

// A saved rig with two user IRs (one recorded at 44.1 kHz) and a mic tone, played with the tone
// changed on top of it: the new tone is baked on the cabinet's own thread after the rig's one.
// Where it enters the audio must follow the settings and the block size alone, and once in the
// render must not depend on the block size beyond float rounding: two runs give the same file,
// and every block size the same sound from the input's first sample.
TEST(CabRender, AToneChangedOverARigWithUserIrsIsTheSameAtEveryBlockSize)
{
    TempFolder tmp;
    const auto ir1 = tmp.dir.getChildFile("near.wav"), ir2 = tmp.dir.getChildFile("far.wav");
    writeWav(ir1, generatedIr(5, 0.4), rate);
    writeWav(ir2, generatedIr(6, 0.2, 0.4f, 0.2f), 44100.0);

    juce::ValueTree rig("VIRN_RIG");
    {
        VirnProcessor namer(VirnProcessor::Headless {});
        juce::ValueTree params("PARAMS");
        for (const auto& [id, value] :
             { std::pair<const char*, float> { "mic1Dist", 4.0f }, { "mic1Angle", 30.0f }, { "mic2Dist", 6.0f } })
            params.setProperty(id, namer.parameters.getParameter(id)->convertTo0to1(value), nullptr);
        rig.appendChild(params, nullptr);
    }
    juce::ValueTree files("FILES");
    files.setProperty("ir0", ir1.getFullPathName(), nullptr);
    files.setProperty("ir1", ir2.getFullPathName(), nullptr);
    rig.appendChild(files, nullptr);
    rig.setProperty("name", "near and far", nullptr);
    rig.setProperty("format", 1, nullptr);
    rig.setProperty("fmtV", 4, nullptr);
    const auto rigFile = tmp.dir.getChildFile("tone.virnrig");
    ASSERT_TRUE(rigFile.replaceWithText(rig.toXmlString()));

    struct Case
    {
        double rate;
        int block;
    };
    std::vector<Case> cases;
    for (const double r : { 48000.0, 44100.0 })
        for (int block : test::walk({ 32, 37, 64, 128, 512, 512, 1024 }, test::blockFamily))
            cases.push_back({ r, block });
    const auto input = guitarLike(static_cast<int>(2.0 * rate));
    std::vector<juce::AudioBuffer<float>> outputs(cases.size());
    std::vector<juce::String> errors(cases.size());
    std::vector<std::thread> renders;
    for (size_t k = 0; k < cases.size(); ++k)
        renders.emplace_back([&, k] {
            OfflineRenderer::Settings s;
            s.rigFile = rigFile;
            s.sampleRate = cases[k].rate;
            s.blockSize = cases[k].block;
            // The reverb is left out: its 2.4 s tail sums the convolution's float rounding, which
            // differs with the block size by 2e-5, into differences of 3e-4 that hide nothing here.
            s.parameterValues = {
                { "gateOn", 0.0f }, { "slOn", 0.0f }, { "mic1Dist", 1.0f }, { "mic1Angle", 0.0f }, { "mic2Dist", 3.0f }
            };
            errors[k] = OfflineRenderer::render(input, rate, s, outputs[k]);
        });
    for (auto& render : renders)
        render.join();

    for (size_t k = 0; k < cases.size(); ++k)
    {
        ASSERT_EQ(errors[k], "") << cases[k].block;
        ASSERT_GT(outputs[k].getRMSLevel(0, 0, outputs[k].getNumSamples()), 0.01f);
    }
    // The same command twice gives the same file.
    for (size_t k = 1; k < cases.size(); ++k)
    {
        if (cases[k].rate != cases[k - 1].rate || cases[k].block != cases[k - 1].block)
            continue;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < outputs[k].getNumSamples(); ++i)
                ASSERT_EQ(outputs[k].getSample(ch, i), outputs[k - 1].getSample(ch, i))
                    << "two runs at block " << cases[k].block << " differ at " << i;
    }
    for (size_t k = 1; k < cases.size(); ++k)
    {
        const size_t reference = cases[k].rate == cases[0].rate ? 0 : cases.size() / 2;
        if (k == reference)
            continue;
        const auto& a = outputs[reference];
        const auto& b = outputs[k];
        ASSERT_EQ(a.getNumSamples(), b.getNumSamples());
        float worst = 0.0f, worstLate = 0.0f;
        const int late = static_cast<int>(cases[k].rate);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const float d = std::abs(a.getSample(ch, i) - b.getSample(ch, i));
                worst = std::max(worst, d);
                if (i >= late)
                    worstLate = std::max(worstLate, d);
            }
        EXPECT_LT(worst, 3e-4f) << "block " << cases[k].block << " against " << cases[reference].block << " at "
                                << cases[k].rate << " Hz (after the first second " << worstLate << ")";
    }
}

TEST(CabRender, CabinetsGivenOneLoaderShareOneThread)
{
    const int before = test::settledLoaderThreads();
    {
        auto loader = std::make_shared<ConvolutionQueue>();
        CabSim a(loader), b(loader), c(loader), d(loader); // the 32 engines of two chains
        a.prepare(rate, 256);
        b.prepare(rate, 256);
        EXPECT_EQ(test::settledLoaderThreads() - before, 1);
        EXPECT_EQ(&a.convolutionLoader(), &d.convolutionLoader());
        // Cabinets built without one may run on different threads: each gets its own.
        CabSim e, f;
        EXPECT_NE(&e.convolutionLoader(), &f.convolutionLoader());
        EXPECT_NE(&e.convolutionLoader(), &a.convolutionLoader());
    }
}

TEST(CabRender, IrOptionsParse)
{
    OfflineRenderer::Settings::CabIr ir;
    ASSERT_TRUE(OfflineRenderer::parseCabIr("2=cab.wav", false, ir));
    EXPECT_EQ(ir.mic, 1);
    EXPECT_EQ(ir.cabinet, 0);
    ASSERT_TRUE(OfflineRenderer::parseCabIr("2.5:b1=x.wav", true, ir));
    EXPECT_EQ(ir.cabinet, 1);
    EXPECT_EQ(ir.mic, 0);
    EXPECT_DOUBLE_EQ(ir.atSeconds, 2.5);
    for (const char* bad : { "3=x.wav", "1=", "x.wav", "b=x.wav" })
        EXPECT_FALSE(OfflineRenderer::parseCabIr(bad, false, ir)) << bad;
    EXPECT_FALSE(OfflineRenderer::parseCabIr("1=x.wav", true, ir));
    EXPECT_FALSE(OfflineRenderer::parseCabIr("-1:1=x.wav", true, ir));
}
