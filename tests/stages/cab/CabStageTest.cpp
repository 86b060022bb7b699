#include "tests/support/ChainTestParams.h"

#include "chain/ChainRenderer.h"
#include "engines/cab/CabSim.h"
#include "stages/cab/CabStage.h"
#include "stages/cab/PostCabVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 128;

struct FullRigCapture : CabStage::Context
{
    int model = 3;
    bool fullRig = true;
    int ampModelInForce() const noexcept override { return model; }
    bool captureIsFullRig() const noexcept override { return fullRig; }
};

// A chain renderer with the cab stage and the post-cab voicing, driven block by block.
struct CabRig
{
    test::ChainTestParams params;
    ChainRenderer renderer { false };
    CabSim cabA, cabB;
    CabMatch match; // the processor's cab A/B match record
    std::atomic<bool> toneChanged { false };
    std::unique_ptr<CabStage> stage;
    std::unique_ptr<PostCabVoicing> voicing;
    juce::AudioBuffer<float> host { 2, block };
    std::vector<float> second = std::vector<float>(block);

    CabRig()
    {
        params.set("gateOn", 0.0f);
        renderer.bindParameters(params.resolver());
        stage = std::make_unique<CabStage>(renderer, cabA, cabB, params.resolver());
        stage->setCabMatch(&match, &toneChanged);
        voicing = std::make_unique<PostCabVoicing>(renderer, *stage, false);
    }

    void prepare()
    {
        cabA.prepare(rate, block);
        cabB.prepare(rate, block);
        renderer.prepare(rate, block);
        stage->prepare(rate, block);
        voicing->prepare(rate, block);
    }

    // Runs the input through the two stages; returns the main channel (and the second one).
    std::vector<float> run(const std::vector<float>& input, std::vector<float>* right = nullptr, bool voice = false)
    {
        std::vector<float> out(input), r(input.size());
        for (size_t at = 0; at < input.size(); at += block)
        {
            const int n = (int)std::min<size_t>(block, input.size() - at);
            ChainBlock b { renderer, host };
            b.numSamples = n;
            b.mono = out.data() + at;
            b.second = second.data();
            stage->process(b);
            if (voice)
                voicing->process(b);
            std::copy(second.begin(), second.begin() + n, r.begin() + (long)at);
        }
        if (right != nullptr)
            *right = r;
        return out;
    }

    // What the processor's cab A/B match publishes for the first mic of each cabinet.
    void publishFirstMicsMatch()
    {
        juce::AudioBuffer<float> a, b;
        ASSERT_TRUE(applyMicSettings(cabA, 0, true, a));
        ASSERT_TRUE(applyMicSettings(cabB, 0, true, b));
        match.publish(analyseCabMatch(a, b, rate));
    }
};

std::vector<float> tone(size_t n, double hz = 997.0, float amplitude = 0.3f)
{
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = amplitude * (float)std::sin(2.0 * M_PI * hz * (double)i / rate);
    return v;
}

double rms(const std::vector<float>& x, size_t from, size_t to)
{
    double s = 0.0;
    for (size_t i = from; i < to; ++i)
        s += (double)x[i] * x[i];
    return std::sqrt(s / (double)(to - from));
}
} // namespace

TEST(CabStage, DistanceGains)
{
    struct Case
    {
        bool mic2On;
        float dist1, dist2, blend;
        double db;
    };
    // Reference: the same set-up with both mics at 1 inch.
    const Case cases[] = {
        { false, 0.0f, 1.0f, 0.0f, 20 * std::log10(101.4 / 76.0) },  // +2.5 dB after the cab
        { false, 4.0f, 1.0f, 0.0f, 20 * std::log10(101.4 / 177.6) }, // one mic at 4": whole cab cut
        { true, 1.0f, 4.0f, 1.0f, 20 * std::log10(101.4 / 177.6) },  // mic 2 lowered, no post gain
        { true, 1.0f, 4.0f, 0.0f, 0.0 },                             // ...and mic 1 untouched
    };
    const auto input = tone(24000);
    for (const auto& c : cases)
    {
        CabRig reference, rig;
        for (auto* r : { &reference, &rig })
        {
            r->params.set("mic2On", c.mic2On ? 1.0f : 0.0f);
            r->params.set("micBlend", c.blend);
            r->params.set("cabStereo", 0.0f);
            r->prepare();
        }
        rig.params.set("mic1Dist", c.dist1);
        rig.params.set("mic2Dist", c.dist2);
        const auto a = reference.run(input), b = rig.run(input);
        EXPECT_NEAR(20 * std::log10(rms(b, 12000, 24000) / rms(a, 12000, 24000)), c.db, 0.02)
            << c.mic2On << " " << c.dist1 << " " << c.dist2;
    }
}

TEST(CabStage, SmartBypassFadesTheCabOutFor_AFullRigCapture)
{
    CabRig rig;
    FullRigCapture capture;
    rig.stage->setContext(&capture);
    rig.prepare();
    const auto input = tone(9600);
    const auto out = rig.run(input);
    for (size_t i = 0; i < input.size(); ++i)
        ASSERT_EQ(out[i], input[i]) << "the cab never faded in: " << i;
    EXPECT_FALSE(rig.stage->ranLastBlock());

    capture.model = 0; // a built-in amp: the cab comes back over 15 ms
    const auto back = rig.run(input);
    EXPECT_GT(std::abs(back[4000] - input[4000]), 1e-4f);
    EXPECT_TRUE(rig.stage->ranLastBlock());
    capture.model = 3;
    auto gone = rig.run(std::vector<float>(input.begin(), input.begin() + 1024));
    for (size_t i = 720; i < gone.size(); ++i)
        ASSERT_EQ(gone[i], input[i]) << "after the 15 ms fade-out the dry signal remains: " << i;
}

TEST(CabStage, CabAPolarityTurnsOverThroughSilence)
{
    CabRig plain, inverted;
    for (auto* r : { &plain, &inverted })
    {
        r->params.set("cabStereo", 0.0f);
        r->prepare();
    }
    const auto input = tone(9600);
    plain.run(input);
    inverted.run(input);
    inverted.params.set("cabAInv", 1.0f);
    const auto a = plain.run(input), b = inverted.run(input);
    // 10 ms down to silence (cos of a half turn), 10 ms up inverted.
    EXPECT_NEAR(b[479], a[479] * std::cos(M_PI * 480 / 960.0), 1e-5f);
    for (size_t i = 960; i < a.size(); ++i)
        ASSERT_NEAR(b[i], -a[i], 1e-6f);
}

TEST(CabStage, StereoCabFillsTheSecondChannel)
{
    CabRig rig;
    rig.prepare();
    std::vector<float> right;
    const auto left = rig.run(tone(9600), &right);
    EXPECT_GT(rms(right, 4800, 9600), 0.01);
    bool differs = false;
    for (size_t i = 4800; i < 9600 && !differs; ++i)
        differs = std::abs(left[i] - right[i]) > 1e-4f;
    EXPECT_TRUE(differs) << "mic 1 left, mic 2 right";
    EXPECT_EQ(rig.stage->log.samples.load(), 9600.0);
    EXPECT_GT(rig.stage->log.cabEnergy.load(), 0.0);
    EXPECT_GT(rig.stage->log.dryLowEnergy.load(), 0.5 * rig.stage->log.dryEnergy.load())
        << "a 997 Hz tone passes the 7 kHz low-pass";
}

TEST(CabStage, IdenticalCabBAtHalfBlendSoundsLikeCabAAlone)
{
    CabRig alone, dual;
    for (auto* r : { &alone, &dual })
    {
        r->params.set("cabStereo", 0.0f);
        r->params.set("mic2On", 0.0f);
        r->params.set("micBlend", 0.0f); // mic 1 alone at full weight, as cab B renders it
        r->cabB.setCabType(0);
        r->prepare();
    }
    dual.params.set("cabBOn", 1.0f);
    dual.params.set("cabBBlend", 0.5f);
    dual.params.set("cabBPos", dual.params.get("mic1Pos"));
    dual.params.set("cabBAutoAlign", 0.0f);
    dual.publishFirstMicsMatch();
    ASSERT_TRUE(dual.match.snapshot().valid);
    const auto input = tone(24000, 440.0);
    const auto a = alone.run(input), b = dual.run(input);
    EXPECT_NEAR(20 * std::log10(rms(b, 12000, 24000) / rms(a, 12000, 24000)), 0.0, 0.1);
    for (size_t i = 12000; i < 24000; ++i)
        ASSERT_NEAR(b[i], a[i], 4e-3f) << i; // the low-end make-up keeps a 1.035 margin
}

TEST(CabStage, CabBFollowsTheLagOfTheMatchRecord)
{
    CabRig plain, lagged;
    for (auto* r : { &plain, &lagged })
    {
        r->params.set("cabStereo", 0.0f);
        r->params.set("cabBOn", 1.0f);
        r->params.set("cabBBlend", 1.0f); // cab B alone
        r->params.set("cabBAutoAlign", 1.0f);
        r->params.set("cabBAutoLevel", 0.0f);
        r->params.set("cabBMatch", 0.0f);
        r->prepare();
        CabMatchValues v;
        v.valid = true;
        r->match.publish(v);
    }
    CabMatchValues late;
    late.valid = true;
    late.lag = 48; // 1 ms: cab B is read one millisecond later
    lagged.match.publish(late);

    const auto input = tone(24000, 440.0);
    const auto a = plain.run(input), b = lagged.run(input);
    const double level = rms(a, 12000, 24000);
    ASSERT_GT(level, 1e-3);
    double error = 0.0;
    for (size_t i = 12000; i < 24000; ++i)
        error = std::max(error, (double)std::abs(b[i] - a[i - 48]));
    EXPECT_LT(error, 0.02 * level);
    double unshifted = 0.0;
    for (size_t i = 12000; i < 24000; ++i)
        unshifted = std::max(unshifted, (double)std::abs(b[i] - a[i]));
    EXPECT_GT(unshifted, 0.2 * level) << "a 1 ms delay at 440 Hz is audible";
}

TEST(CabStage, ToneChangesRestartTheOutputMatchWhileCabBPlays)
{
    CabRig rig;
    rig.prepare();
    rig.toneChanged = true;
    rig.run(tone(block));
    EXPECT_TRUE(rig.toneChanged.load()) << "cab B off: the flag waits";
    EXPECT_FALSE(rig.renderer.cabMatch.trigger.load());

    rig.params.set("cabBOn", 1.0f);
    rig.run(tone(block));
    EXPECT_FALSE(rig.toneChanged.load());
    EXPECT_TRUE(rig.renderer.cabMatch.trigger.load()) << "the output's cab-match window restarts";
}

// The output section holds the cab A/B loudness match down while cab B plays and lets go of it
// (back to 1) once cab B is switched off. Cab B fades out over 20 ms; the match gain must come
// back over its own glide too, not in one step where the fade ends, on a note that rings on.
TEST(CabStage, CabBSwitchedOffWithTheMatchGainDownLeavesNoStep)
{
    CabRig rig;
    rig.params.set("cabStereo", 0.0f);
    rig.params.set("cabBOn", 1.0f);
    rig.prepare();
    rig.publishFirstMicsMatch();
    const auto input = tone(48000, 440.0);
    rig.renderer.cabMatch.gain = 0.7f; // -3.1 dB, as the output section sets it for a loud blend
    const auto before = rig.run(std::vector<float>(input.begin(), input.begin() + 24000));

    rig.params.set("cabBOn", 0.0f);
    rig.renderer.cabMatch.gain = 1.0f; // what the output section answers without a reference
    const auto after = rig.run(std::vector<float>(input.begin() + 24000, input.end()));

    // Largest second difference: a 440 Hz tone's own stays near (2 pi 440 / 48000)^2 of its
    // amplitude; a step of the level adds the whole step at one sample.
    const auto curvature = [](const std::vector<float>& x, size_t from, size_t to) {
        double m = 0.0;
        for (size_t i = std::max<size_t>(from, 2); i < to; ++i)
            m = std::max(m, (double)std::abs(x[i] - 2.0f * x[i - 1] + x[i - 2]));
        return m;
    };
    std::vector<float> joined(before);
    joined.insert(joined.end(), after.begin(), after.end());
    const double steady = curvature(joined, 12000, 24000);
    const double level = rms(joined, 12000, 24000);
    ASSERT_GT(level, 0.01);
    EXPECT_LT(curvature(joined, 24000, 24000 + 4800), 1.5 * steady)
        << "switching cab B off: a step of the level where its fade ends";
}

TEST(CabPostVoicing, RigVoicingSwitchesInSilenceAndWaitsWhenAudible)
{
    CabRig rig;
    rig.params.set("cabOn", 0.0f);
    rig.prepare();
    const auto input = tone(12800);

    rig.voicing->rigVoicingWanted = 20;
    rig.run(std::vector<float>(input.begin(), input.begin() + block), nullptr, true);
    EXPECT_EQ(rig.voicing->rigVoicingInForce(), 20) << "a silent chain switches at once";
    EXPECT_EQ(rig.voicing->rigVoicingSectionsRun(), 14);

    rig.renderer.fade.gainValue() = 1.0f; // now audible
    rig.voicing->rigVoicingWanted = 3;
    rig.run(std::vector<float>(input.begin(), input.begin() + 11904), nullptr, true); // 248 ms
    EXPECT_EQ(rig.voicing->rigVoicingInForce(), 20) << "a wish must stand for 250 ms";
    rig.run(std::vector<float>(input.begin(), input.begin() + 512), nullptr, true);
    EXPECT_EQ(rig.voicing->rigVoicingInForce(), 3);
    EXPECT_EQ(rig.voicing->rigVoicingSectionsRun(), 6);

    CabRig outside;
    outside.params.set("cabOn", 0.0f);
    outside.prepare();
    outside.voicing->rigVoicingWanted = 25; // beyond the table: identity sections
    const auto out = outside.run(input, nullptr, true);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], input[i], 1e-5f);
}

TEST(CabPostVoicing, CabVoiceCrossfadesAfter250MsOnAnAudibleChain)
{
    CabRig plain, voiced;
    for (auto* r : { &plain, &voiced })
    {
        r->params.set("cabStereo", 0.0f);
        r->prepare();
        r->renderer.fade.gainValue() = 1.0f;
    }
    voiced.voicing->cabVoiceWanted = true;
    const auto input = tone(24000, 7800.0);
    const auto a = plain.run(input, nullptr, true), b = voiced.run(input, nullptr, true);
    // The wish has stood for more than 250 ms within the block that holds sample 12000.
    for (size_t i = 0; i < 11904; ++i)
        ASSERT_EQ(a[i], b[i]) << "nothing happens for 250 ms: " << i;
    EXPECT_NE(a[11904 + 127], b[11904 + 127]);
    EXPECT_LT(rms(b, 18000, 24000), rms(a, 18000, 24000) * 0.5) << "the -11 dB cut at 7.8 kHz";
}
