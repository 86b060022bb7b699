// ROVAVURAD and VIRIVU BX's after-cab switches in the amp stage: selection, the chosen amp
// while no model is loaded, latency, the ULTRA filters measured on their output, and the
// ROZIZA Rozire treble of the capture amp.
#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "stages/amp/AmpStage.h"
#include "stages/amp/VirivuBxUltra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

struct Rig
{
    test::ChainTestParams params;
    ChainRenderer renderer;
    NamSlot capture;
    NamSlot factory[4];
    RovavuradModels models;
    std::atomic<int> modelCount { 0 };
    std::atomic<int32_t> fullRig { -1 };
    std::atomic<float> outputMeter { 0.0f };
    std::unique_ptr<AmpStage> stage;
    std::unique_ptr<VirivuBxUltra> ultra;
    juce::AudioBuffer<float> host { 2, block };
    test::CaptureFolder folder;

    explicit Rig(bool chainB = false) : renderer(chainB)
    {
        params.set("ampModel", 0.0f);
        renderer.bindParameters(params.resolver());
        stage = std::make_unique<AmpStage>(renderer, capture, factory, fullRig, params.resolver());
        stage->setRovavurad(&models, &modelCount);
        ultra = std::make_unique<VirivuBxUltra>(renderer, *stage, params.resolver());
        ultra->setOutputMeter(&outputMeter);
    }

    void prepare()
    {
        capture.prepare(rate, block);
        for (auto& c : models.slots)
            for (auto& s : c)
                s.prepare(rate, block);
        renderer.prepare(rate, block);
        stage->prepare(rate, block);
        ultra->prepare(rate, block);
        renderer.fade.gainValue() = 1.0f; // an audible chain
    }

    void loadChannel(int channel, float tap)
    {
        for (const int slot : RovavuradModels::slotOfStep)
        {
            juce::String error;
            models.slots[channel][slot].loadCapture(
                error, test::writeLinearCapture(
                           folder.dir, "c" + juce::String(channel) + "s" + juce::String(slot) + ".nam", { tap }));
            ASSERT_TRUE(error.isEmpty()) << error;
            models.loaded[channel][slot].store(true);
            modelCount.fetch_add(1);
        }
    }

    // The amp stage alone, or amp and ULTRA with the stereo flag as the cab left it.
    std::vector<float> run(const std::vector<float>& input, bool withUltra = false)
    {
        std::vector<float> out(input);
        for (size_t at = 0; at < input.size(); at += block)
        {
            ChainBlock b { renderer, host };
            b.numSamples = (int)std::min<size_t>(block, input.size() - at);
            b.mono = out.data() + at;
            b.swapAllowed = true;
            stage->process(b);
            if (withUltra)
                ultra->process(b);
        }
        return out;
    }
};

std::vector<float> sine(double seconds, double hz, float amplitude = 0.05f)
{
    std::vector<float> v((size_t)(seconds * rate));
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = amplitude * (float)std::sin(2 * M_PI * hz * (double)i / rate);
    return v;
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double)x[i] * x[i];
    return std::sqrt(s / (double)(to - from));
}

double db(double r) { return 20.0 * std::log10(r); }
} // namespace

// ROVAVURAD on plays the complete channel asked for (or the first complete one) behind the
// usual switching fade; off gives the amp model back. Chain B never plays it.
TEST(AmpRovavurad, SelectionFollowsTheChannelChoiceAndLoadedModels)
{
    Rig rig;
    rig.loadChannel(2, 0.5f);
    rig.prepare();
    rig.params.set("anOn", 1.0f);
    rig.params.set("anChannel", 1.0f); // CRUNCH
    rig.run(sine(0.2, 440.0));
    EXPECT_EQ(rig.stage->rovavuradInForce(), 2);
    EXPECT_EQ(rig.renderer.ampActiveRovavurad, 2);
    EXPECT_FALSE(rig.stage->virivuBxInForce());

    // BLAST wanted but missing: CRUNCH, the only complete channel, stays.
    rig.params.set("anChannel", 2.0f);
    rig.run(sine(0.2, 440.0));
    EXPECT_EQ(rig.stage->rovavuradInForce(), 2);

    rig.params.set("anOn", 0.0f);
    rig.params.set("ampModel", 4.0f);
    rig.run(sine(0.2, 440.0));
    EXPECT_EQ(rig.stage->rovavuradInForce(), -1);
    EXPECT_TRUE(rig.stage->virivuBxInForce());

    Rig b(true);
    b.loadChannel(2, 0.5f);
    b.prepare();
    b.params.set("anOn", 1.0f);
    b.run(sine(0.2, 440.0));
    EXPECT_EQ(b.stage->rovavuradInForce(), -1);
}

// A channel change rides the amp's switching fade: the old channel plays down over 20 ms, the
// new one is committed in silence, held silent 15 ms and faded in over 20 ms.
TEST(AmpRovavurad, ChannelChangeIsCommittedAtZeroGain)
{
    Rig rig;
    rig.loadChannel(2, 0.5f);
    rig.loadChannel(3, 0.5f);
    rig.prepare();
    rig.params.set("anOn", 1.0f);
    rig.params.set("anChannel", 1.0f);
    rig.run(sine(0.1, 440.0));
    ASSERT_EQ(rig.stage->rovavuradInForce(), 2);
    ASSERT_EQ(rig.stage->switchingGain(), 1.0f);

    rig.params.set("anChannel", 2.0f);
    const int fade = (int)(0.02 * rate), hold = (int)(0.015 * rate);
    int samples = 0;
    while (rig.stage->rovavuradInForce() == 2 && samples < (int)rate)
    {
        rig.run(sine((double)block / rate, 440.0));
        samples += block;
        // The old channel keeps playing until the fade is down.
        EXPECT_TRUE(rig.stage->rovavuradInForce() == 3 || rig.stage->switchingGain() > 0.0f || samples >= fade);
    }
    EXPECT_EQ(rig.stage->rovavuradInForce(), 3);
    EXPECT_GE(samples, fade);
    EXPECT_LE(samples, fade + 2 * block);
    EXPECT_EQ(rig.stage->switchingGain(), 0.0f);
    int silent = 0;
    while (rig.stage->switchingGain() == 0.0f && silent < (int)rate)
    {
        rig.run(std::vector<float>(1, 0.0f));
        ++silent;
    }
    // The commit block spent the first of the hold's samples; the loop's last sample rose.
    EXPECT_EQ(silent, hold - block + 1) << "15 ms held silent";
    rig.run(std::vector<float>((size_t)fade - 2, 0.0f));
    EXPECT_LT(rig.stage->switchingGain(), 1.0f);
    rig.run(std::vector<float>(4, 0.0f));
    EXPECT_EQ(rig.stage->switchingGain(), 1.0f);
}

// Without any ROVAVURAD model the amp chosen by "ampModel" plays, exactly as it does with
// ROVAVURAD off (here DOVUDO on BLAST, whose character would be another amp's); models that
// arrive take over behind the fade.
TEST(AmpRovavurad, WithoutModelsTheChosenAmpPlays)
{
    const auto in = sine(0.3, 220.0, 0.3f);
    auto play = [&](bool rovavurad, Rig& rig) {
        rig.prepare();
        rig.params.set("ampModel", 0.0f);
        rig.params.set("anOn", rovavurad ? 1.0f : 0.0f);
        rig.params.set("anChannel", 2.0f);
        rig.params.set("ampGain", 8.0f);
        return rig.run(in);
    };
    Rig waiting, plain;
    const auto out = play(true, waiting), reference = play(false, plain);
    EXPECT_EQ(waiting.stage->rovavuradInForce(), -1);
    ASSERT_EQ(out.size(), reference.size());
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], reference[i]) << i;
    EXPECT_GT(rms(out, in.size() / 2, in.size()), 1e-3);

    waiting.loadChannel(3, 0.5f);
    waiting.run(sine(0.2, 220.0));
    EXPECT_EQ(waiting.stage->rovavuradInForce(), 3);
}

TEST(AmpRovavurad, LatencyIsTheChannelsCaptureLatency)
{
    Rig rig;
    rig.loadChannel(4, 0.5f);
    rig.prepare();
    rig.params.set("anOn", 1.0f);
    rig.params.set("anChannel", 2.0f);
    rig.params.set("anVoicing", 1.0f);
    rig.run(sine(0.1, 440.0));
    EXPECT_EQ(rig.stage->rovavuradInForce(), 4);
    EXPECT_EQ(rig.stage->ampLatency(), rig.models.slots[4][0].latencySamples.load());
}

namespace
{
// Level of a settled tone through amp and ULTRA over the same without ULTRA, in dB.
double ultraGainDb(bool lo, bool hi, double hz, float meter = 0.1f)
{
    auto measure = [&](bool on) {
        Rig rig;
        rig.prepare();
        rig.params.set("ampModel", 4.0f);
        rig.params.set("qbUltraLo", on && lo ? 1.0f : 0.0f);
        rig.params.set("qbUltraHi", on && hi ? 1.0f : 0.0f);
        rig.outputMeter.store(meter);
        const auto out = rig.run(sine(0.6, hz, 0.001f), true);
        return rms(out, out.size() / 2, out.size());
    };
    return db(measure(true) / measure(false));
}
} // namespace

// ULTRA LO: -3.2 dB overall with +12 dB at 50 Hz under two 30 Hz high-passes; ULTRA HI: an
// +8 dB shelf above 4.5 kHz. Expected values from the sections' analogue responses: the 30 Hz
// Butterworth pair 2 x -0.53 dB at 50 Hz and 2 x -7.84 dB at 20 Hz, the 50 Hz peak +2.95 dB at
// 20 Hz, the shelf of slope 0.9 +7.7 dB at 12 kHz; the -2 dB mid cuts a few tenths at most.
TEST(AmpRovavurad, UltraSwitchesShapeTheSignalAsDesigned)
{
    struct Case
    {
        bool lo, hi;
        double hz, expectedDb, tolerance;
    };
    const Case cases[] = {
        { true, false, 50.0, -3.2 + 12.0 - 1.06, 0.8 },
        { true, false, 2000.0, -3.2, 0.4 },
        { true, false, 20.0, -3.2 - 2 * 7.84 + 2.95, 1.5 },
        { false, true, 12000.0, 7.7, 0.6 },
        { false, true, 100.0, 0.0, 0.4 },
        { false, false, 1000.0, 0.0, 1e-6 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(ultraGainDb(c.lo, c.hi, c.hz), c.expectedDb, c.tolerance)
            << "lo " << c.lo << " hi " << c.hi << " at " << c.hz;
    // A silent chain: nothing is switched in until the output meter rises above 0.0005.
    EXPECT_NEAR(ultraGainDb(true, true, 50.0, 0.0004f), 0.0, 1e-6);
}

TEST(AmpRovavurad, UltraFadesOverTwentyMillisecondsOnlyForVirivuBx)
{
    Rig rig;
    rig.prepare();
    rig.params.set("ampModel", 4.0f);
    rig.params.set("qbUltraLo", 1.0f);
    rig.outputMeter.store(0.1f);
    rig.run(std::vector<float>(block, 0.0f), true);
    EXPECT_NEAR(rig.ultra->ultraLoAmount(), block / (0.02 * rate), 1e-5);
    rig.run(std::vector<float>(8 * block, 0.0f), true);
    EXPECT_EQ(rig.ultra->ultraLoAmount(), 1.0f);

    // Half the meter window: half the amount.
    rig.outputMeter.store(0.0005f + 0.00075f);
    rig.run(std::vector<float>(16 * block, 0.0f), true);
    EXPECT_NEAR(rig.ultra->ultraLoAmount(), 0.5f, 1e-4);

    // Another amp: the switch fades out, then the stage stops.
    rig.outputMeter.store(0.1f);
    rig.params.set("ampModel", 1.0f);
    rig.run(sine(0.2, 440.0), true);
    EXPECT_EQ(rig.ultra->ultraLoAmount(), 0.0f);
    const auto in = sine(0.05, 50.0);
    Rig plain;
    plain.prepare();
    plain.params.set("ampModel", 1.0f);
    plain.params.set("qbUltraLo", 1.0f);
    plain.outputMeter.store(0.1f);
    const auto a = plain.run(in, true);
    Rig none;
    none.prepare();
    none.params.set("ampModel", 1.0f);
    const auto b = none.run(in, false);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

// The bass link: VIRIVU BX in force with "bxLink" on hands the low band the amp's output gain
// with the CLEAN gain law (+11.54 dB at Gain 5); otherwise 1.
TEST(AmpRovavurad, BassLinkFollowsVirivuBx)
{
    Rig rig;
    rig.prepare();
    rig.params.set("ampModel", 4.0f);
    rig.params.set("bxLink", 1.0f);
    rig.params.set("ampGain", 7.0f);
    rig.run(sine(0.1, 440.0));
    ASSERT_TRUE(rig.stage->bassLinkOn());
    EXPECT_NEAR(db(rig.stage->bassLinkGain()), db(rig.stage->outputGain()) + 2.0 * 1.6 + 11.54, 1e-3);
    rig.params.set("bxLink", 0.0f);
    rig.run(sine(0.1, 440.0));
    EXPECT_FALSE(rig.stage->bassLinkOn());
    EXPECT_EQ(rig.stage->bassLinkGain(), 1.0f);
}

// A capture whose display name carries "ROZIZA Rozire" has its treble section at 2.2 kHz
// rather than 5 kHz: with the section's knob up, a 3 kHz tone is lifted more.
TEST(AmpRovavurad, RozireCaptureMovesTheTrebleSectionDown)
{
    auto gainAt3k = [](const juce::String& name) {
        Rig rig;
        rig.params.set("ampModel", 3.0f);
        rig.params.set("ampPresence", 10.0f);
        rig.prepare();
        juce::String error;
        rig.capture.loadCapture(error, test::writeLinearCapture(rig.folder.dir, name, { 0.5f }));
        EXPECT_TRUE(error.isEmpty()) << error;
        const auto in = sine(0.5, 3000.0);
        const auto out = rig.run(in);
        return db(rms(out, out.size() / 2, out.size()) / rms(in, in.size() / 2, in.size()));
    };
    const double rozire = gainAt3k("ROZIZA Rozire 2204.nam");
    const double plain = gainAt3k("Plain Amp.nam");
    EXPECT_GT(rozire - plain, 2.0) << rozire << " " << plain;
}
