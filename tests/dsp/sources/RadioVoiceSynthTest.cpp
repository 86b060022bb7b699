// The radio voice measured on its output: silence while closed, the whistle's pitch from the
// detuning, the station voice's buzz period, and how it dies away after the gate closes.
#include <gtest/gtest.h>

#include "dsp/sources/RadioVoiceSynth.h"
#include "tests/support/CountingAllocator.h"

#include <cmath>
#include <vector>

using virn::dsp::RadioVoiceSynth;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 64;

std::vector<float> render(RadioVoiceSynth& synth, bool gate, float position, float speed, int samples,
                          std::vector<float>* levels = nullptr)
{
    std::vector<float> out((size_t)samples, 0.0f);
    for (int at = 0; at < samples; at += block)
    {
        float* channels[] { out.data() + at };
        const float level = synth.render(gate, position, speed, channels, 1, std::min(block, samples - at));
        if (levels != nullptr)
            levels->push_back(level);
    }
    return out;
}

double dftMagnitude(const std::vector<float>& x, double hz)
{
    double re = 0.0, im = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        re += x[i] * std::cos(2.0 * M_PI * hz * double(i) / rate);
        im += x[i] * std::sin(2.0 * M_PI * hz * double(i) / rate);
    }
    return std::hypot(re, im);
}
} // namespace

TEST(RadioVoiceSynth, ClosedGateAddsNothingAndReportsSilence)
{
    RadioVoiceSynth synth;
    synth.prepare(rate);
    std::vector<float> levels;
    const auto out = render(synth, false, 0.5f, 3.0f, 4800, &levels);
    for (const float v : out)
        ASSERT_EQ(v, 0.0f);
    for (const float l : levels)
        ASSERT_EQ(l, 0.0f);
}

// Between stations the loudest tone is the whistle at the detuning times its slope; the same
// settings give the same samples.
TEST(RadioVoiceSynth, WhistlePitchFollowsTheDetuning)
{
    for (const float detune : { 0.02f, 0.03f, 0.05f })
    {
        SCOPED_TRACE(detune);
        RadioVoiceSynth a, b;
        a.prepare(rate);
        b.prepare(rate);
        const float position = RadioVoiceSynth::stations[1] + detune;
        render(a, true, position, 20.0f, 4800); // past the fade-in and the dial's glide
        render(b, true, position, 20.0f, 4800);
        const auto x = render(a, true, position, 20.0f, 12000);
        EXPECT_EQ(x, render(b, true, position, 20.0f, 12000));

        const double expected = detune * RadioVoiceSynth::whistleHzPerUnit;
        double bestHz = 0.0, best = 0.0;
        for (double hz = 100.0; hz <= 4000.0; hz += 2.0)
            if (const double m = dftMagnitude(x, hz); m > best)
            {
                best = m;
                bestHz = hz;
            }
        EXPECT_NEAR(bestHz, expected, 10.0);
    }
}

// On a station the voice's buzz sets the period: the autocorrelation peaks at one buzz cycle.
TEST(RadioVoiceSynth, OnAStationTheVoiceBuzzesAtItsPitch)
{
    RadioVoiceSynth synth;
    synth.prepare(rate);
    const float position = RadioVoiceSynth::stations[2];
    render(synth, true, position, 0.0f, 9600);
    const auto x = render(synth, true, position, 0.0f, 24000);
    int bestLag = 0;
    double best = -1.0;
    for (int lag = 250; lag < 700; ++lag)
    {
        double r = 0.0;
        for (size_t i = 0; i + (size_t)lag < x.size(); ++i)
            r += double(x[i]) * x[i + (size_t)lag];
        if (r > best)
        {
            best = r;
            bestLag = lag;
        }
    }
    EXPECT_NEAR(bestLag, rate / RadioVoiceSynth::buzzHz, rate / RadioVoiceSynth::buzzHz * 0.03);
}

// Opening the gate fades in without a step; closing it lets the voice die away, its level
// reaching the zone's silence threshold within half a second and exactly 0 once gone; and the
// audio path allocates nothing.
TEST(RadioVoiceSynth, FadesInAndDiesAwayAfterTheGateCloses)
{
    RadioVoiceSynth synth;
    synth.prepare(rate);
    std::vector<float> start(9600, 0.0f), tail(48000, 0.0f);
    std::vector<float> levels;
    levels.reserve(tail.size() / block);
    {
        virn::test::CountAllocations counting;
        const long before = virn::test::countedAllocations.load();
        for (size_t at = 0; at < start.size(); at += block)
        {
            float* channels[] { start.data() + at };
            synth.render(true, 0.3f, 2.0f, channels, 1, block);
        }
        for (size_t at = 0; at < tail.size(); at += block)
        {
            float* channels[] { tail.data() + at };
            levels.push_back(synth.render(false, 0.3f, 0.0f, channels, 1, block));
        }
        EXPECT_EQ(virn::test::countedAllocations.load(), before);
    }
    float firstMs = 0.0f, steady = 0.0f;
    for (size_t i = 0; i < start.size(); ++i)
        (i < 48 ? firstMs : steady) = std::max(i < 48 ? firstMs : steady, std::abs(start[i]));
    EXPECT_GT(steady, 0.01f);
    EXPECT_LT(firstMs, 0.5f * steady);

    const size_t halfSecond = size_t(0.5 * rate / block);
    EXPECT_LT(levels[halfSecond], 0.001f);
    EXPECT_EQ(levels.back(), 0.0f);
    const auto after = render(synth, false, 0.3f, 0.0f, 4800);
    for (const float v : after)
        ASSERT_EQ(v, 0.0f);
}
