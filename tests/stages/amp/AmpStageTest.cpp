#include "tests/support/AmpCaptureFiles.h"
#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "engines/capture/NamSlot.h"
#include "stages/amp/AmpStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

// The amp stage on a real capture slot, driven block by block as the chain stage drives it.
struct AmpRig
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    NamSlot capture;
    NamSlot factory[4];
    std::atomic<int32_t> fullRig { -1 };
    std::unique_ptr<AmpStage> stage;
    juce::AudioBuffer<float> host { 2, block };

    AmpRig()
    {
        params.set("ampModel", 3.0f);
        renderer.bindParameters(params.resolver());
        stage = std::make_unique<AmpStage>(renderer, capture, factory, fullRig, params.resolver());
    }

    void prepare()
    {
        capture.prepare(rate, block);
        renderer.prepare(rate, block);
        stage->prepare(rate, block);
    }

    void load(const juce::File& file)
    {
        juce::String error;
        capture.loadCapture(error, file);
        ASSERT_TRUE(error.isEmpty()) << error;
    }

    std::vector<float> run(const std::vector<float>& input, bool swapAllowed = true)
    {
        std::vector<float> out(input);
        for (size_t at = 0; at < input.size(); at += block)
        {
            ChainBlock b { renderer, host };
            b.numSamples = (int)std::min<size_t>(block, input.size() - at);
            b.mono = out.data() + at;
            b.swapAllowed = swapAllowed;
            stage->process(b);
        }
        return out;
    }
};

// Consecutive calls continue the tone where the last one ended, so that a capture's own
// filters see one unbroken signal across the runs of a test.
std::vector<float> sine(size_t n, double hz = 1000.0, float amplitude = 0.1f)
{
    static double phase = 0.0;
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
    {
        v[i] = amplitude * (float)std::sin(phase);
        phase = std::fmod(phase + 2.0 * M_PI * hz / rate, 2.0 * M_PI);
    }
    return v;
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double)x[i] * x[i];
    return std::sqrt(s / (double)(to - from));
}

double db(double ratio) { return 20.0 * std::log10(ratio); }
} // namespace

// The capture amp's level road, from the knobs and rig values to the output, against the
// gains written out from the equations: drive taper, low-gain cut (half given back), input
// calibration, loudness scale, master and amp output.
TEST(AmpStage, CaptureAmpLevelsFollowTheKnobsAndRigValues)
{
    struct Case
    {
        float gain, master, output, taper, knee, cut;
        juce::String metadata; // capture levels
        float inCal;
        double expectedDb; // output over input, the capture itself at 0.5 (-6.02 dB)
    };
    const double capture = db(0.5);
    const Case cases[] = {
        { 5, 5, 5, 0, 0, 0, "", 12, capture },
        { 7.5, 5, 5, 0, 0, 0, "", 12, capture + 2.5 * 2.4 },
        { 2, 5, 5, 0, 0, 0, "", 12, capture - 3 * 2.4 },
        { 2, 5, 5, 2, 0, 0, "", 12, capture - 10.8 },            // the taper steepens below 5
        { 12, 5, 5, 2, 0, 0, "", 12, capture + 12.0 },           // ...and clamps the knob at 10
        { 2, 5, 5, 2, 4, 12, "", 12, capture - 10.8 - 9 + 4.5 }, // cut 9 dB, half given back
        { 5, 7, 5, 0, 0, 0, "", 12, capture + 2 * 1.2 },
        { 5, 5, 2.5, 0, 0, 0, "", 12, capture - 2.5 * 2.4 },
        { 5, 5, 5, 0, 0, 0, "\"loudness\": -24", 12, capture + 6 },
        { 5, 5, 5, 0, 0, 0, "\"input_level_dbu\": 18", 12, capture - 6 },
        { 5, 5, 5, 0, 0, 0, "\"input_level_dbu\": 9", 15, capture + 6 },
    };
    test::CaptureFolder folder;
    int index = 0;
    for (const auto& c : cases)
    {
        AmpRig rig;
        rig.params.set("ampGain", c.gain);
        rig.params.set("ampMaster", c.master);
        rig.params.set("ampOutput", c.output);
        rig.params.set("inCal", c.inCal);
        // The tone stack after the capture flat, so that the level road alone is measured.
        for (const char* knob : { "ampBass", "ampMid", "ampTreble", "ampPresence" })
            rig.params.set(knob, 5.0f);
        rig.stage->capTaper.store(c.taper);
        rig.stage->capKnee.store(c.knee);
        rig.stage->capCutDb.store(c.cut);
        rig.prepare();
        rig.load(test::writeLinearCapture(folder.dir, "half-" + juce::String(index++) + ".nam", { 0.5f }, c.metadata));
        const auto input = sine(19200);
        const auto out = rig.run(input);
        EXPECT_NEAR(db(rms(out, 14400, 19200) / rms(input, 14400, 19200)), c.expectedDb, 0.05)
            << "gain " << c.gain << " master " << c.master << " output " << c.output << " taper " << c.taper << " "
            << c.metadata;
        EXPECT_EQ(rig.stage->ampModelInForce(), 3);
    }
}

TEST(AmpStage, CaptureWithoutAModelPassesTheGuitarTwelveDecibelsDown)
{
    for (float output : { 5.0f, 7.5f })
    {
        AmpRig rig;
        rig.params.set("ampOutput", output);
        rig.prepare();
        const auto input = sine(9600);
        const auto out = rig.run(input);
        const float expected = 0.25f * std::pow(10.0f, (output - 5.0f) * 2.4f / 20.0f);
        for (size_t i = 0; i < input.size(); ++i)
            ASSERT_NEAR(out[i], expected * input[i], 1e-6f) << i;
        EXPECT_EQ(rig.stage->ampLatency(), 0);
    }
}

// Without their captures the built-in amps play the voicing model: silence stays silent, a
// tone comes out finite, changed and audible, and the latency is the oversampler's.
TEST(AmpStage, BuiltInAmpsWithoutCapturesPlayTheVoicing)
{
    for (const float model : { 0.0f, 1.0f, 2.0f, 4.0f })
        for (const float oversample : { 0.0f, 1.0f, 2.0f })
        {
            AmpRig rig;
            rig.params.set("ampModel", model);
            rig.params.set("oversample", oversample);
            rig.params.set("ampGain", 7.0f);
            rig.prepare();
            const auto silent = rig.run(std::vector<float>(4800, 0.0f));
            for (const float v : silent)
                ASSERT_EQ(v, 0.0f) << model << " " << oversample;
            const auto input = sine(9600, 220.0, 0.2f);
            const auto out = rig.run(input);
            double difference = 0.0;
            for (size_t i = 0; i < out.size(); ++i)
            {
                ASSERT_TRUE(std::isfinite(out[i]));
                difference += std::abs(out[i] - input[i]);
            }
            EXPECT_GT(rms(out, 4800, 9600), 0.01) << model << " " << oversample;
            EXPECT_GT(difference / (double)out.size(), 0.01) << model << " " << oversample;
            EXPECT_EQ(rig.stage->oversamplingIndex(), (int)oversample);
            if (oversample == 0.0f)
                EXPECT_EQ(rig.stage->ampLatency(), 0);
            else
                EXPECT_GT(rig.stage->ampLatency(), 0);
            // VIRIVU BX voices as DOVUDO.
            EXPECT_EQ(rig.stage->builtinVoicing().knobs.model, model == 4.0f ? 0 : (int)model);
        }
}

// A factory amp played by its capture (here a unity capture): the drive with its offset and
// low-gain trim, the output offset after the capture and the share of the trim given back,
// written out from the amp's constants (tone knobs flat, matched load, BRIGHT off, 1 kHz).
TEST(AmpStage, FactoryAmpLevelsWithTheirCaptures)
{
    struct Case
    {
        int model;
        float gain;
        double expectedDb;
    };
    const Case cases[] = {
        { 0, 5.0f, -4.0 + 20.3 },
        { 0, 7.0f, 2 * 2.6 - 4.0 + 20.3 },
        { 2, 3.0f, -2 * 2.6 + 4.0 - 23.0 + 12.8 + 0.15 * 23.0 },
        { 2, 4.5f, -0.5 * 2.6 + 4.0 + 12.8 },
    };
    test::CaptureFolder folder;
    const auto unity = test::writeLinearCapture(folder.dir, "unity.nam", { 1.0f });
    for (const auto& c : cases)
    {
        AmpRig rig;
        rig.params.set("ampModel", (float)c.model);
        rig.params.set("ampGain", c.gain);
        for (const char* knob : { "ampBass", "ampMid", "ampTreble", "ampPresence" })
            rig.params.set(knob, 5.0f);
        rig.factory[c.model].prepare(rate, block);
        rig.prepare();
        juce::String error;
        rig.factory[c.model].loadCapture(error, unity);
        ASSERT_TRUE(error.isEmpty()) << error;
        const auto input = sine(19200, 1000.0, 0.01f);
        const auto out = rig.run(input);
        EXPECT_NEAR(db(rms(out, 14400, 19200) / rms(input, 14400, 19200)), c.expectedDb, 0.1)
            << c.model << " gain " << c.gain;
        EXPECT_EQ(rig.stage->ampLatency(), rig.factory[c.model].latencySamples.load());
    }
}

// Changing the amp while it plays: the old amp keeps playing while it fades out over 20 ms, then
// 15 ms of silence, then the new amp fades in over 20 ms. The old amp is an inverting capture;
// the new one, DOVUDO's built-in voicing, starts at the commit from silence, which a rig that
// plays DOVUDO from the start on the same input, silent until the commit, reproduces.
TEST(AmpStage, ModelChangeFadesOutHoldsSilenceAndFadesIn)
{
    test::CaptureFolder folder;
    AmpRig rig, steady; // steady keeps playing the capture: what the old amp sounds like
    const auto file = test::writeLinearCapture(folder.dir, "inverting.nam", { -1.0f });
    for (auto* r : { &rig, &steady })
    {
        r->prepare();
        r->load(file);
    }
    const auto settle = sine(9600, 997.0);
    rig.run(settle);
    steady.run(settle);

    rig.params.set("ampModel", 0.0f);
    const auto input = sine(9600, 997.0);
    const auto out = rig.run(input), ref = steady.run(input);
    const int fade = 960, hold = 720;

    // Fading out: still the capture, falling linearly.
    for (int i = 0; i < fade - 8; ++i)
    {
        const float expected = ref[(size_t)i] * (1.0f - float(i + 1) / fade);
        ASSERT_NEAR(out[(size_t)i], expected, 1e-4f) << i;
    }
    // Silence: from the end of the fade to the end of its block, then the hold.
    int silentFrom = fade - 8;
    while (silentFrom < (int)out.size() && out[(size_t)silentFrom] != 0.0f)
        ++silentFrom;
    EXPECT_LE(silentFrom, fade + 1);
    int silentTo = silentFrom;
    while (silentTo < (int)out.size() && out[(size_t)silentTo] == 0.0f)
        ++silentTo;
    EXPECT_GE(silentTo - silentFrom, hold);
    EXPECT_LE(silentTo - silentFrom, hold + block + 1);
    // Fading in: the new amp, rising linearly, then exactly the new amp.
    const size_t commitAt = (size_t)((silentFrom + block - 1) / block * block);
    AmpRig fresh;
    fresh.params.set("ampModel", 0.0f);
    fresh.prepare();
    auto fromCommit = input;
    std::fill(fromCommit.begin(), fromCommit.begin() + (long)commitAt, 0.0f);
    const auto newAmp = fresh.run(fromCommit);
    for (int k = 0; k < fade; ++k)
    {
        const size_t i = (size_t)(silentTo + k);
        ASSERT_NEAR(out[i], newAmp[i] * std::min(1.0f, float(k + 1) / fade), 1e-5f) << k;
    }
    for (size_t i = (size_t)(silentTo + fade + 1); i < out.size(); ++i)
        ASSERT_EQ(out[i], newAmp[i]) << i;
    EXPECT_EQ(rig.stage->ampModelInForce(), 0);
}

// Amp off: 20 ms crossfade to the dry input, then the stage is skipped. Amp on: 15 ms dry, then
// a 20 ms crossfade back to the amp.
TEST(AmpStage, AmpOffCrossfadesToDryAndOnComesBackAfterFifteenMilliseconds)
{
    test::CaptureFolder folder;
    AmpRig rig, steady;
    const auto file = test::writeLinearCapture(folder.dir, "inverting.nam", { -1.0f });
    for (auto* r : { &rig, &steady })
    {
        r->prepare();
        r->load(file);
    }
    const auto settle = sine(9600, 997.0);
    rig.run(settle);
    steady.run(settle);

    rig.params.set("ampOn", 0.0f);
    auto input = sine(9600, 997.0);
    auto out = rig.run(input);
    auto ref = steady.run(input);
    for (int i = 0; i < 950; ++i)
    {
        const float g = std::max(0.0f, 1.0f - float(i + 1) / 960.0f);
        ASSERT_NEAR(out[(size_t)i], ref[(size_t)i] * g + (1.0f - g) * input[(size_t)i], 1e-4f) << i;
    }
    for (size_t i = 1100; i < out.size(); ++i)
        ASSERT_EQ(out[i], input[i]) << i;
    EXPECT_TRUE(rig.stage->bypassed());

    rig.params.set("ampOn", 1.0f);
    input = sine(9600, 997.0);
    out = rig.run(input);
    ref = steady.run(input);
    EXPECT_FALSE(rig.stage->bypassed());
    for (int i = 0; i < 720; ++i)
        ASSERT_EQ(out[(size_t)i], input[(size_t)i]) << i;
    // The crossfade back is smooth: no step larger than the steady signal's own.
    float steadyJump = 0.0f, across = 0.0f;
    for (size_t i = 1; i < 720; ++i)
        steadyJump = std::max(steadyJump, std::abs(out[i] - out[i - 1]));
    for (size_t i = 720; i < 720 + 1000; ++i)
        across = std::max(across, std::abs(out[i] - out[i - 1]));
    EXPECT_LE(across, 1.2f * steadyJump);
    // Then the capture alone (its DC blocker settles from where it stopped).
    for (size_t i = 7200; i < out.size(); ++i)
        ASSERT_NEAR(out[i], ref[i], 5e-3f) << i;
}

// A new capture arriving while the capture amp plays is taken over in a block that allows
// swaps, and its level is taken at once there rather than glided to.
TEST(AmpStage, NewCaptureTakesItsLevelAtTheHandOver)
{
    test::CaptureFolder folder;
    AmpRig rig;
    rig.params.set("ampGain", 5.0f);
    for (const char* knob : { "ampBass", "ampMid", "ampTreble", "ampPresence" })
        rig.params.set(knob, 5.0f);
    rig.prepare();
    rig.load(test::writeLinearCapture(folder.dir, "quiet.nam", { 0.25f }));
    rig.run(sine(4800));
    rig.load(test::writeLinearCapture(folder.dir, "loud.nam", { 1.0f }, "\"loudness\": -30"));
    auto input = sine(4800);
    auto out = rig.run(input, false);
    EXPECT_NEAR(rms(out, 2400, 4800) / rms(input, 2400, 4800), 0.25, 0.01) << "no swap allowed: the old capture plays";
    input = sine(4800);
    out = rig.run(input, true);
    EXPECT_NEAR(db(rms(out, 2400, 4800) / rms(input, 2400, 4800)), 12.0, 0.2);
}

// What the cab stage asks: the model in force, a full-rig capture (by its metadata, or by its
// name and the user's answer), BASS MODE with its 30 ms tail.
TEST(AmpStage, AnswersTheCabStage)
{
    test::CaptureFolder folder;
    struct Case
    {
        const char* file;
        juce::String metadata;
        int choice;
        bool fullRig;
    };
    const Case cases[] = {
        { "plain amp.nam", "\"gear_type\": \"amp\"", 1, false },
        { "rig.nam", "\"gear_type\": \"amp_cab\"", -1, true },
        { "Lead amp+cab.nam", "", 1, true },
        { "Lead amp+cab.nam", "", 0, false },
        { "Lead amp+cab.nam", "", -1, false },
    };
    for (const auto& c : cases)
    {
        AmpRig rig;
        rig.fullRig.store(c.choice);
        rig.prepare();
        EXPECT_FALSE(rig.stage->captureIsFullRig());
        EXPECT_EQ(rig.stage->ampModelInForce(), -1);
        rig.load(test::writeLinearCapture(folder.dir, c.file, { 0.5f }, c.metadata));
        rig.run(sine(256));
        EXPECT_EQ(rig.stage->captureIsFullRig(), c.fullRig) << c.file << " " << c.metadata << " " << c.choice;
    }

    AmpRig rig;
    rig.prepare();
    rig.run(sine(256));
    EXPECT_FALSE(rig.stage->bassModeActive());
    rig.params.set("bassOn", 1.0f);
    rig.run(sine(block));
    EXPECT_TRUE(rig.stage->bassModeActive());
    rig.run(sine(2048));
    rig.params.set("bassOn", 0.0f);
    rig.run(sine(1280)); // 30 ms is 1440 samples
    EXPECT_TRUE(rig.stage->bassModeActive());
    rig.run(sine(256));
    EXPECT_FALSE(rig.stage->bassModeActive());
}

TEST(AmpStage, CaptureGainsOfTheTaperAndTheCut)
{
    const auto g = AmpStage::captureGains(2.0f, 2.0f, 4.0f, 12.0f);
    EXPECT_NEAR(g.driveDb, -10.8f, 1e-5f);
    EXPECT_NEAR(g.cutDb, 9.0f, 1e-5f);
    const auto old = AmpStage::captureGains(2.0f, 1.0f, 4.0f, 0.0f);
    EXPECT_NEAR(old.driveDb, -7.2f, 1e-5f);
    EXPECT_EQ(old.cutDb, 0.0f);
}

TEST(AmpStage, ModelChoicesOutOfRangeAreClamped)
{
    for (const auto& [raw, model] : { std::pair { 7.0f, 4 }, std::pair { -1.0f, 0 }, std::pair { 3.9f, 3 } })
    {
        AmpRig rig;
        rig.params.set("ampModel", raw);
        rig.prepare();
        rig.run(sine(256));
        EXPECT_EQ(rig.stage->ampModelInForce(), model) << raw;
    }
}
