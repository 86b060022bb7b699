#include "stages/pedals/Compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using virn::dsp::Compressor;

namespace
{
constexpr double rate = 48000.0;

float db(float x) { return 20.0f * std::log10(std::abs(x)); }

// The static curve as the compressor is meant to have it: threshold, ratio, 10 dB knee and
// the automatic make-up, written out apart from the code under test.
float expectedGainDb(float squeeze, float levelDb)
{
    const float t = -10.0f - 34.0f * squeeze;
    const float s = 1.0f - 1.0f / (1.5f + 8.5f * squeeze * squeeze);
    const float over = levelDb - t;
    const float d = over > 5.0f ? over * s : over > -5.0f ? s * (over + 5.0f) * (over + 5.0f) / 20.0f : 0.0f;
    return -0.3f * s * t - d;
}

std::vector<float> constant(size_t n, float v) { return std::vector<float>(n, v); }
} // namespace

// A steady level settles on the static curve: below, inside and above the knee, at both ends of
// the squeeze range (threshold -10 dB ratio 1.5 and -44 dB ratio 10).
TEST(Compressor, SteadyLevelsFollowTheStaticCurve)
{
    struct Case
    {
        float squeeze, overDb;
    };
    for (const Case c : { Case { 0.0f, -10.0f }, Case { 0.0f, 0.0f }, Case { 0.0f, 5.0f }, Case { 0.0f, 12.0f },
                          Case { 1.0f, -6.0f }, Case { 1.0f, 3.0f }, Case { 1.0f, 20.0f }, Case { 0.45f, 8.0f } })
    {
        Compressor comp;
        comp.prepare(rate);
        const float levelDb = -10.0f - 34.0f * c.squeeze + c.overDb;
        auto x = constant(48000, std::pow(10.0f, levelDb / 20.0f));
        comp.process(x.data(), (int)x.size(), c.squeeze, 0.35f, 0.5f, 1.0f);
        EXPECT_NEAR(db(x.back()) - levelDb, expectedGainDb(c.squeeze, levelDb), 0.02f)
            << "squeeze " << c.squeeze << " over " << c.overDb;
        const float t = -10.0f - 34.0f * c.squeeze;
        const float makeupDb = -0.3f * (1.0f - 1.0f / (1.5f + 8.5f * c.squeeze * c.squeeze)) * t;
        EXPECT_NEAR(comp.meterDb.load(), makeupDb - expectedGainDb(c.squeeze, levelDb), 0.05f);
    }
}

// The detector's attack time runs from 0.5 ms (attack 0) to 30 ms (attack 1): after one time
// constant of a step the detector has reached 1 - 1/e of the new power.
TEST(Compressor, AttackTimeOfTheDetector)
{
    for (const float attack : { 0.0f, 0.5f, 1.0f })
    {
        const double tau = 0.0295 * attack * attack + 0.0005;
        Compressor comp;
        comp.prepare(rate);
        const float amp = 1.0f; // 0 dB: 10 dB over the -10 dB threshold at squeeze 0
        auto x = constant(24000, amp);
        // Reduction reached when the power is at 1 - 1/e of its final value.
        const float levelAtTau = 10.0f * std::log10(1.0f - std::exp(-1.0f));
        const float expectedD = -0.3f * (1.0f / 3.0f) * -10.0f - expectedGainDb(0.0f, levelAtTau);
        int crossing = -1;
        for (int i = 0; i < (int)x.size(); ++i)
        {
            float s = x[(size_t)i];
            comp.process(&s, 1, 0.0f, attack, 0.5f, 1.0f);
            if (crossing < 0 && comp.gainReductionDb >= expectedD)
                crossing = i + 1;
        }
        EXPECT_NEAR(crossing / rate, tau, tau * 0.03 + 2.0 / rate) << "attack " << attack;
    }
}

// After a loud passage stops, the reduction is gone once the slower of the two released
// detectors (60 ms, and 250 ms at -5.2 dB) is 5 dB under the threshold.
TEST(Compressor, ReleaseFollowsTheTwoDetectors)
{
    Compressor comp;
    comp.prepare(rate);
    auto loud = constant(48000, 1.0f);
    comp.process(loud.data(), (int)loud.size(), 0.0f, 0.0f, 0.5f, 1.0f);
    // Level 0 dB, knee bottom at -15 dB. Fast: 0 - 10 log10(e) t / 0.06; slow: -5.23 - ... / 0.25.
    const double k = 10.0 * std::log10(std::exp(1.0));
    const double tFast = 15.0 * 0.06 / k, tSlow = (15.0 - 10.0 * std::log10(1.0 / 0.3)) * 0.25 / k;
    const double expected = std::max(tFast, tSlow);
    int release = -1;
    for (int i = 0; i < 48000 && release < 0; ++i)
    {
        float s = 1e-9f;
        comp.process(&s, 1, 0.0f, 0.0f, 0.5f, 1.0f);
        if (comp.gainReductionDb <= 0.0f)
            release = i + 1;
    }
    EXPECT_NEAR(release / rate, expected, 0.002);
}

TEST(Compressor, NeutralAndEdgeBehaviour)
{
    // Blend 0: the input scaled by the level knob only (0 dB at 0.5, +12 dB at 1).
    for (const float level : { 0.5f, 1.0f, 0.0f })
    {
        Compressor comp;
        comp.prepare(rate);
        auto x = constant(4800, 0.5f);
        comp.process(x.data(), (int)x.size(), 0.8f, 0.3f, level, 0.0f);
        EXPECT_NEAR(db(x.back()) - db(0.5f), (level - 0.5f) * 24.0f, 1e-3f);
    }
    // Silence in, silence out, in both characters.
    for (const bool classic : { false, true })
    {
        Compressor comp;
        comp.classic = classic;
        comp.prepare(rate);
        auto x = constant(4800, 0.0f);
        comp.process(x.data(), (int)x.size(), 0.5f, 0.5f, 0.5f, 1.0f);
        for (float v : x)
            ASSERT_EQ(v, 0.0f);
    }
    // An empty block publishes 0 on the meter.
    Compressor comp;
    comp.prepare(rate);
    auto x = constant(4800, 1.0f);
    comp.process(x.data(), (int)x.size(), 1.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_GT(comp.meterDb.load(), 10.0f);
    comp.process(x.data(), 0, 1.0f, 0.0f, 0.5f, 1.0f);
    EXPECT_EQ(comp.meterDb.load(), 0.0f);
}

// Switching the classic character crossfades over 20 ms; with it off the classic state rests.
TEST(Compressor, ClassicCharacterCrossfadesIn20Ms)
{
    Compressor comp;
    comp.prepare(rate);
    auto x = constant(480, 0.3f);
    comp.process(x.data(), (int)x.size(), 0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_EQ(comp.modeFade, 0.0f);
    EXPECT_EQ(comp.optoEnv, 0.0f);
    comp.classic = true;
    comp.process(x.data(), 480, 0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(comp.modeFade, 0.5f, 1e-3f);
    comp.process(x.data(), 480, 0.5f, 0.5f, 0.5f, 1.0f);
    EXPECT_NEAR(comp.modeFade, 1.0f, 1e-4f);
    for (float v : x)
        ASSERT_TRUE(std::isfinite(v));
}

// While the pedal is off the detectors follow the playing, so a switch-on starts settled.
TEST(Compressor, FollowingWhileOffLeavesTheSignalAndSettlesTheDetectors)
{
    Compressor followed, cold;
    followed.prepare(rate);
    cold.prepare(rate);
    auto x = constant(24000, 0.5f);
    const auto original = x;
    followed.follow(x.data(), (int)x.size(), 0.6f, 0.2f, 0.5f, 1.0f);
    EXPECT_EQ(x, original);
    EXPECT_EQ(followed.meterDb.load(), 0.0f);
    EXPECT_NEAR(followed.env[0], 0.25f, 1e-3f);
    float a = 0.5f, b = 0.5f;
    followed.process(&a, 1, 0.6f, 0.2f, 0.5f, 1.0f);
    cold.process(&b, 1, 0.6f, 0.2f, 0.5f, 1.0f);
    EXPECT_GT(followed.gainReductionDb, 5.0f);
    EXPECT_GT(followed.gainReductionDb, cold.gainReductionDb + 5.0f);
}
