/*
 * Checks the clean channel's knob gain, its glide, the limiter curve and the DC removal, with
 * every channel prepared at 48 kHz. Tone levels are taken from the samples, which process()
 * overwrites in place, while the glide is read from the channel's own gain smoother. The limiter
 * needs no channel state, so single values go straight into limit().
 */
#include "stages/amp/VirivuBxCleanChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace virn::dsp;

namespace
{
// The level of a 200 Hz tone through the channel after the gain ramp, against the input's.
double levelDb(float knob)
{
    VirivuBxCleanChannel c;
    c.prepare(48000.0);
    std::vector<float> x(9600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.01f * (float)std::sin(2 * M_PI * 200.0 * (double)i / 48000.0);
    c.process(x.data(), (int)x.size(), knob);
    double peak = 0.0;
    // The peak search starts 100 ms in, twice the 50 ms glide, so the ramp has ended before the
    // first sample that counts.
    for (size_t i = 4800; i < x.size(); ++i)
        peak = std::max(peak, (double)std::abs(x[i]));
    return 20.0 * std::log10(peak / 0.01 / VirivuBxCleanChannel::outputGain);
}
} // namespace

TEST(VirivuBxCleanChannel, GainKnobSpansEightDecibelsEitherWay)
{
    EXPECT_NEAR(levelDb(5.0f), 0.0, 0.05);
    EXPECT_NEAR(levelDb(0.0f), -8.0, 0.05);
    EXPECT_NEAR(levelDb(10.0f), 8.0, 0.05);
}

TEST(VirivuBxCleanChannel, GainGlidesOverFiftyMilliseconds)
{
    VirivuBxCleanChannel c;
    c.prepare(48000.0);
    std::vector<float> x(1200, 0.0f);
    c.process(x.data(), 1200, 10.0f); // half of the ramp: the geometric mid-point, +4 dB
    EXPECT_NEAR(20.0 * std::log10(c.gain.getCurrentValue()), 4.0, 0.05);
    c.process(x.data(), 1200, 0.0f); // a new ramp from there
    EXPECT_NEAR(20.0 * std::log10(c.gain.getCurrentValue()), -2.0, 0.05);
    // The same knob value again must let the running ramp finish: -2 dB is half way from +4 to -8,
    // and a ramp restarted here would only reach -5 dB.
    c.process(x.data(), 1200, 0.0f);
    EXPECT_NEAR(20.0 * std::log10(c.gain.getCurrentValue()), -8.0, 0.01);
}

TEST(VirivuBxCleanChannel, LimiterKneeAndCeiling)
{
    EXPECT_EQ(VirivuBxCleanChannel::limit(0.891251f), 0.891251f);
    EXPECT_EQ(VirivuBxCleanChannel::limit(-0.5f), -0.5f);
    const float two = VirivuBxCleanChannel::limit(2.0f);
    EXPECT_LE(two, 1.0f); // full scale at most
    EXPECT_GT(two, 0.999f);
    EXPECT_FLOAT_EQ(VirivuBxCleanChannel::limit(-2.0f), -two);
    // Slope 1 at the knee.
    const float d = 1e-3f;
    EXPECT_NEAR((VirivuBxCleanChannel::limit(0.891251f + d) - 0.891251f) / d, 1.0, 0.01);
}

TEST(VirivuBxCleanChannel, DcIsRemovedBeforeTheGain)
{
    VirivuBxCleanChannel c;
    c.prepare(48000.0);
    std::vector<float> x(48000, 0.5f);
    c.process(x.data(), (int)x.size(), 5.0f);
    EXPECT_LT(std::abs(x.back()), 1e-3f);
}
