#include "stages/pedals/NoiseGate.h"
#include "stages/pedals/SustainStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace virn;

namespace
{
constexpr double rate = 48000.0;
float db(float x) { return 20.0f * std::log10(std::abs(x)); }
} // namespace

TEST(NoiseGate, KnobLaws)
{
    EXPECT_NEAR(NoiseGate::thresholdDb(0.138f), -64.824f, 1e-3f);
    EXPECT_NEAR(NoiseGate::thresholdDb(0.0f), -72.0f, 1e-4f);
    EXPECT_NEAR(NoiseGate::thresholdDb(1.0f), -20.0f, 1e-4f);
    EXPECT_NEAR(NoiseGate::releaseMs(0.45f, 0.0f), 109.225f, 1e-3f);
    EXPECT_NEAR(NoiseGate::releaseMs(0.45f, 0.3f), 125.609f, 1e-2f);
}

// A level over the threshold passes; when it drops under the close level the gate holds 30 ms
// after the envelope last stood above the open level, then releases with the release time.
// Measured on DC, where the output over the input is the gate's gain.
TEST(NoiseGate, OpensHoldsAndReleasesOnTime)
{
    for (const float release : { 0.0f, 0.45f, 1.0f })
    {
        NoiseGate gate;
        gate.prepare(rate);
        const float thresh = 0.5f; // -46 dB
        const float t = NoiseGate::thresholdDb(thresh);
        const float loud = std::pow(10.0f, (t + 20.0f) / 20.0f), quiet = std::pow(10.0f, (t - 40.0f) / 20.0f);
        std::vector<float> x(24000, loud);
        gate.process(x.data(), (int)x.size(), thresh, release, 0.0f, false);
        EXPECT_NEAR(x.back() / loud, 1.0f, 1e-4f);

        std::vector<float> tail(5 * 48000, quiet);
        gate.process(tail.data(), (int)tail.size(), thresh, release, 0.0f, false);
        // The envelope falls with 25 ms from loud: under the open level after tOpen, under the
        // close level (T - 6 dB, no floor learned on a steady signal this short) after tClose.
        const double tOpen = 0.025 * std::log(loud / std::pow(10.0f, t / 20.0f));
        const double tClose = 0.025 * std::log(loud / std::pow(10.0f, (t - 6.0f) / 20.0f));
        const double start = std::max(tOpen + 0.03, tClose);
        const double releaseSeconds = NoiseGate::releaseMs(release, 0.0f) / 1000.0;
        auto gainAt = [&](double seconds) { return tail[(size_t)(seconds * rate)] / quiet; };
        EXPECT_GT(gainAt(start - 0.002), 0.99f) << release;
        EXPECT_NEAR(gainAt(start + releaseSeconds), std::exp(-1.0f), 0.02f) << release;
        EXPECT_LT(gainAt(start + 7.0 * releaseSeconds), 1e-3f) << release;
    }
}

// A note dying away into a quiet rig's hiss: the gate learns the hiss, and while the note fades
// the learned floor creeps up and moves the close level. Whether the host hands the gate the
// audio in one call or in calls of 1 to 101 samples, it closes at the same sample.
TEST(NoiseGate, FollowsTheSixtyFourSampleGridWhateverTheCallSizes)
{
    for (const float hiss : { 0.0002f, 0.0003f, 0.0005f })
    {
        std::mt19937 rng(7);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        std::vector<float> input;
        for (int i = 0; i < int(2.0 * rate); ++i)
            input.push_back(hiss * u(rng));
        for (int i = 0; i < int(4.0 * rate); ++i)
            input.push_back(float(0.3 * std::exp(-i / (0.4 * rate)) * std::sin(2.0 * M_PI * 220.0 * i / rate))
                            + hiss * u(rng));
        NoiseGate whole, pieces;
        whole.prepare(rate);
        pieces.prepare(rate);
        auto a = input, b = input;
        whole.process(a.data(), int(a.size()), 0.5f, 0.45f, 0.0f, false);
        size_t pos = 0;
        for (int step = 0; pos < b.size(); ++step)
        {
            const int len = std::min<int>(1 + (step * 37) % 101, int(b.size() - pos));
            pieces.process(b.data() + pos, len, 0.5f, 0.45f, 0.0f, false);
            pos += size_t(len);
        }
        EXPECT_TRUE(dsp::NoiseFloorTracker::known(whole.tracker.floor)) << hiss;
        EXPECT_LT(std::abs(a.back()), 1e-9f) << hiss << ": the gate has closed after the note";
        EXPECT_EQ(a, b) << hiss;
        EXPECT_EQ(pieces.sampleCounter, int64_t(input.size()));
    }
}

TEST(NoiseGate, SilenceStaysSilentAndDoesNotTeachTheFloor)
{
    NoiseGate gate;
    gate.prepare(rate);
    std::vector<float> x(96000, 0.0f);
    gate.process(x.data(), (int)x.size(), 0.138f, 0.45f, 0.5f, true);
    for (float v : x)
        ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(dsp::NoiseFloorTracker::known(gate.tracker.floor));
}

// SUSTAIN's static curve: at squash 0.5 and a steady -12 dB the reduction is 9.818 dB, the
// make-up 4.909 dB (legacy off) or 10.8 dB (legacy on); both laws give 19.8 dB at squash 1.
TEST(NoiseGate, SustainLevelsWithItsMakeUpLaws)
{
    struct Case
    {
        float squash;
        bool legacy;
        float levelDb, expectedGainDb;
    };
    for (const Case c : { Case { 0.5f, false, -12.0f, -9.818f + 4.909f }, Case { 0.5f, true, -12.0f, -9.818f + 10.8f },
                          Case { 1.0f, false, -50.0f, 19.8f }, Case { 1.0f, true, -50.0f, 19.8f } })
    {
        SustainStage stage;
        stage.prepare(rate);
        const float amp = std::pow(10.0f, c.levelDb / 20.0f);
        std::vector<float> x(48000, amp);
        stage.process(x.data(), (int)x.size(), c.squash, 0.45f, c.legacy, 1.0f, 1.0f);
        EXPECT_NEAR(db(x.back()) - c.levelDb, c.expectedGainDb, 0.02f) << c.squash << " " << c.legacy;
    }
}

// Through the gate, SUSTAIN fades in over about 20 ms, and after the knob returns to 0 it keeps
// running with the last squash until its fade ends, then goes inactive.
TEST(NoiseGate, SustainFadesInAndOut)
{
    NoiseGate gate;
    gate.prepare(rate);
    const float amp = std::pow(10.0f, -30.0f / 20.0f);
    std::vector<float> x(128, amp);
    for (int b = 0; b < 100; ++b)
    {
        std::fill(x.begin(), x.end(), amp);
        gate.process(x.data(), 128, 0.0f, 0.45f, 0.5f, true);
    }
    EXPECT_EQ(gate.sustainFade, 1.0f);
    EXPECT_FALSE(gate.sustain.inactive());
    int blocks = 0;
    while (!gate.sustain.inactive() && blocks < 1000)
    {
        std::fill(x.begin(), x.end(), amp);
        gate.process(x.data(), 128, 0.0f, 0.45f, 0.0f, true);
        ++blocks;
    }
    // e^(-t / 20 ms) falls below 0.001 after 138 ms: 52 blocks of 128.
    EXPECT_NEAR(blocks, 52, 1);
    std::fill(x.begin(), x.end(), amp);
    gate.process(x.data(), 128, 0.0f, 0.45f, 0.0f, true);
    EXPECT_FLOAT_EQ(x.back(), amp);
}
