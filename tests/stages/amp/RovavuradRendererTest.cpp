// The ROVAVURAD renderer on real capture slots holding small captures written by the test: the
// Gain knob's steps, their blend, the level trims and the channel levels, measured on its output.
#include "tests/support/AmpCaptureFiles.h"

#include "stages/amp/RovavuradRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

double db(double ratio) { return 20.0 * std::log10(ratio); }

// A channel of single-tap captures: step k multiplies by taps[k] (0 = no model at that step).
struct RovavuradRig
{
    test::CaptureFolder folder;
    RovavuradModels models;
    RovavuradRenderer renderer { models };
    dsp::AmpKnobs knobs; // every tone control at 5: the tone stack is flat
    int channel = 3;
    int trimVersion = 1;
    std::vector<float> taps;

    explicit RovavuradRig(std::vector<float> stepTaps, int ch = 3) : channel(ch), taps(std::move(stepTaps))
    {
        for (auto& c : models.slots)
            for (auto& s : c)
                s.prepare(rate, block);
        for (int k = 0; k < RovavuradModels::numGainSteps; ++k)
        {
            if (taps[(size_t)k] == 0.0f)
                continue;
            const int slot = RovavuradModels::slotOfStep[k];
            auto& s = models.slots[channel][slot];
            s.hissCutoffOverrideHz = 0.0f;
            juce::String error;
            s.loadCapture(error,
                          test::writeLinearCapture(folder.dir, "step" + juce::String(k) + ".nam", { taps[(size_t)k] }));
            EXPECT_TRUE(error.isEmpty()) << error;
            models.loaded[channel][slot].store(true);
        }
        renderer.prepare(rate, block);
        knobs.model = 0;
    }

    std::vector<float> run(const std::vector<float>& input, float gain)
    {
        knobs.gain = gain;
        std::vector<float> out(input);
        for (size_t at = 0; at < out.size(); at += block)
            renderer.process(out.data() + at, (int)std::min<size_t>(block, out.size() - at), channel, knobs,
                             trimVersion, true);
        return out;
    }
};

// Two tones, one below and one above the band splits' middle crossover.
std::vector<float> tones(double seconds)
{
    std::vector<float> x((size_t)(seconds * rate));
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = (float)(0.05 * std::sin(2 * M_PI * 440.0 * (double)i / rate)
                       + 0.05 * std::sin(2 * M_PI * 3100.0 * (double)i / rate));
    return x;
}

double rmsRatio(const std::vector<float>& out, const std::vector<float>& in, double from, double to)
{
    double a = 0.0, b = 0.0;
    for (size_t i = (size_t)(from * rate); i < (size_t)(to * rate); ++i)
    {
        a += (double)out[i] * out[i];
        b += (double)in[i] * in[i];
    }
    return std::sqrt(a / b);
}
} // namespace

TEST(RovavuradRenderer, GainKnobPicksStepsAndBlends)
{
    struct Case
    {
        float gain;
        int lower;
        float t, trimDb;
    };
    const Case cases[] = {
        { 0.0f, 0, 0.0f, -12.0f }, { 0.5f, 0, 0.0f, -6.0f }, { 1.0f, 0, 0.0f, 0.0f },    { 3.0f, 1, 0.2f, 0.0f },
        { 2.6f, 1, 0.0f, 0.0f },   { 2.4f, 1, 0.0f, 0.0f },  { 6.0f, 2, 0.4f, 0.0f },    { 7.6f, 3, 0.0f, 0.0f },
        { 10.0f, 4, 0.0f, 0.0f },  { 12.0f, 4, 0.0f, 0.0f }, { -3.0f, 0, 0.0f, -12.0f }, { 8.75f, 3, 0.5f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto s = RovavuradRenderer::stepsForGain(c.gain);
        EXPECT_EQ(s.lower, c.lower) << c.gain;
        EXPECT_NEAR(s.t, c.t, 1e-5) << c.gain;
        EXPECT_NEAR(s.inputTrimDb, c.trimDb, 1e-4) << c.gain;
    }
}

TEST(RovavuradRenderer, ChannelLevelsByTrimVersion)
{
    struct Case
    {
        int channel;
        float gain;
        int version;
        float db;
    };
    const Case cases[] = {
        { 3, 5.0f, 0, -5.4f },  { 3, 5.0f, 1, -5.4f },  { 4, 9.0f, 1, 0.0f },    { 3, 1.0f, 2, -3.4f },
        { 4, 1.0f, 2, -3.7f },  { 0, 0.0f, 3, 4.47f },  { 0, 10.0f, 3, -2.18f }, { 2, 1.5f, 3, 1.045f },
        { 4, 9.5f, 7, -1.64f }, { 1, -2.0f, 3, 5.27f }, { 3, 14.0f, 3, -0.88f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR(RovavuradRenderer::channelLevelDb(c.channel, c.gain, c.version), c.db, 1e-4)
            << c.channel << " " << c.gain << " v" << c.version;
}

// Gain 0 plays the 10 % capture 12 dB down, Gain 1 at full input; the level-meta trim of the
// step and the channel level come on top.
TEST(RovavuradRenderer, SingleStepLevelsAreMeasuredOnTheOutput)
{
    RovavuradRig rig({ 0.5f, 0.25f, 0.2f, 0.1f, 0.05f });
    const auto in = tones(0.4);
    EXPECT_NEAR(db(rmsRatio(rig.run(in, 1.0f), in, 0.2, 0.4)), db(0.5) - 5.4, 0.05);

    rig.renderer.reset();
    EXPECT_NEAR(db(rmsRatio(rig.run(in, 0.0f), in, 0.2, 0.4)), db(0.5) - 12.0 - 5.4, 0.05);

    rig.models.levelTrimDb[3][5] = -3.0f; // a level file's +3 dB, stored negated
    rig.renderer.reset();
    EXPECT_NEAR(db(rmsRatio(rig.run(in, 10.0f), in, 0.2, 0.4)), db(0.05) - 3.0 - 5.4, 0.05);

    rig.trimVersion = 3;
    rig.renderer.reset();
    EXPECT_NEAR(db(rmsRatio(rig.run(in, 10.0f), in, 0.2, 0.4)), db(0.05) - 3.0 - 0.88, 0.05);
}

// Two captures that differ only in level blend to the weighted energy of the two, not to the
// quieter plain mix; after 0.3 s of a still knob the blend snaps to the nearer step alone.
TEST(RovavuradRenderer, BlendKeepsBandEnergyAndSnapsWhenTheKnobRests)
{
    RovavuradRig rig({ 0.1f, 1.0f, 0.5f, 0.1f, 0.1f });
    const auto in = tones(1.0);
    const auto out = rig.run(in, 3.75f); // p = 0.375: 25 % and 50 % half and half
    const double plain = 0.75, balanced = std::sqrt(0.5 * 1.0 + 0.5 * 0.25);
    EXPECT_NEAR(rmsRatio(out, in, 0.15, 0.28) * std::pow(10.0, 5.4 / 20.0), balanced, 0.01 * balanced);
    EXPECT_GT(balanced - plain, 0.03);
    // t = 0.5 snaps up: the 50 % capture alone, the 25 % one fed silence for a while.
    EXPECT_NEAR(rmsRatio(out, in, 0.6, 1.0) * std::pow(10.0, 5.4 / 20.0), 0.5, 0.005);
    EXPECT_EQ(rig.renderer.stepWeight(2), 1.0f);
    EXPECT_EQ(rig.renderer.stepWeight(1), 0.0f);
    EXPECT_EQ(rig.renderer.weightedCapturesRun(), 1);

    RovavuradRig rest({ 0.1f, 1.0f, 0.5f, 0.1f, 0.1f });
    rest.run(tones(0.5), 3.0f); // t = 0.2 snaps down to the 25 % capture at 0.3 s
    EXPECT_EQ(rest.renderer.stepWeight(1), 1.0f);
    EXPECT_EQ(rest.renderer.weightedCapturesRun(), 1);
    EXPECT_EQ(rest.renderer.capturesRun(), 2) << "one idle capture fed silence";
    rest.run(tones(0.5), 3.0f); // 20480 samples later the idle capture rests
    EXPECT_EQ(rest.renderer.capturesRun(), 1);
}

// Identical captures blended half and half sound exactly as one of them: R / M is 1.
TEST(RovavuradRenderer, IdenticalCapturesBlendToTheSameOutput)
{
    RovavuradRig twin({ 0.0f, 0.5f, 0.5f, 0.0f, 0.0f });
    RovavuradRig single({ 0.0f, 0.5f, 0.0f, 0.0f, 0.0f }); // the 50 % step falls back to 25 %
    const auto in = tones(0.25);
    const auto a = twin.run(in, 3.75f);
    const auto b = single.run(in, 3.75f);
    EXPECT_EQ(twin.renderer.weightedCapturesRun(), 2);
    EXPECT_EQ(single.renderer.weightedCapturesRun(), 1);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_NEAR(a[i], b[i], 1e-5) << i;
}

// A missing 50 % capture: the steps that need it play the nearest loaded one; the weight of a
// newly chosen step glides in over 30 ms.
TEST(RovavuradRenderer, MissingStepsUseTheNearestLoaded)
{
    RovavuradRig rig({ 0.4f, 0.3f, 0.0f, 0.2f, 0.1f });
    const auto in = tones(0.5);
    auto out = rig.run(in, 5.0f); // step 2 wanted, step 1 (lower on a tie) plays
    EXPECT_EQ(rig.renderer.stepWeight(1), 1.0f);
    EXPECT_NEAR(rmsRatio(out, in, 0.2, 0.5) * std::pow(10.0, 5.4 / 20.0), 0.3, 0.003);

    // The knob moves to 7.5: step 3 fades in by at most a block's share of 30 ms per block.
    std::vector<float> one(block, 0.0f);
    rig.run(one, 7.5f);
    EXPECT_NEAR(rig.renderer.stepWeight(3), block / (0.03 * rate), 1e-5);
    EXPECT_NEAR(rig.renderer.stepWeight(1), 1.0 - block / (0.03 * rate), 1e-5);
}

// The same blend heard through any host block size: a note that starts mid-block, two captures
// two samples apart (so the band balance works).
TEST(RovavuradRenderer, BlendSoundsTheSameAtEveryBlockSize)
{
    const auto render = [](int hostBlock) {
        test::CaptureFolder folder;
        RovavuradModels models;
        RovavuradRenderer renderer { models };
        const std::vector<float> taps[2] { { 0.8f }, { 0.0f, 0.0f, 0.6f } };
        for (int k = 1; k <= 2; ++k)
        {
            auto& s = models.slots[3][RovavuradModels::slotOfStep[k]];
            s.prepare(rate, hostBlock);
            s.hissCutoffOverrideHz = 0.0f;
            juce::String error;
            s.loadCapture(error, test::writeLinearCapture(folder.dir, "b" + juce::String(k) + ".nam", taps[k - 1]));
            EXPECT_TRUE(error.isEmpty()) << error;
            models.loaded[3][RovavuradModels::slotOfStep[k]].store(true);
        }
        renderer.prepare(rate, hostBlock);
        dsp::AmpKnobs knobs;
        knobs.model = 0;
        knobs.gain = 3.0f;
        std::vector<float> x((size_t)(0.5 * rate), 0.0f);
        for (size_t i = 2400; i < x.size(); ++i)
            x[i] = (float)(0.05 * std::sin(2 * M_PI * 440.0 * (double)i / rate)
                           + 0.05 * std::sin(2 * M_PI * 5100.0 * (double)i / rate));
        for (size_t at = 0; at < x.size(); at += (size_t)hostBlock)
            renderer.process(x.data() + at, (int)std::min<size_t>((size_t)hostBlock, x.size() - at), 3, knobs, 3, true);
        return x;
    };
    const auto reference = render(128);
    for (const int hostBlock : { 32, 64, 97, 512, 2048 })
    {
        const auto out = render(hostBlock);
        // Until the knob has rested long enough to snap: the snap's own glide moves by a
        // chunk's share, so its shape follows the chunk.
        double err = 0.0, sum = 0.0;
        for (size_t i = 0; i < (size_t)(0.29 * rate); ++i)
        {
            err += (out[i] - reference[i]) * (out[i] - reference[i]);
            sum += reference[i] * reference[i];
        }
        EXPECT_LT(db(std::sqrt(err / sum)), -80.0) << "block " << hostBlock;
    }
}
