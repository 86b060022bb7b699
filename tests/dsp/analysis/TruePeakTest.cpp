// The true peak reads the peaks that fall between the samples: a tone at a quarter of the rate
// whose samples all sit 3 dB under its crest reads its crest, a slow tone its sample peak.
#include "dsp/analysis/TruePeak.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace virn::dsp
{
namespace
{

std::vector<float> tone(double cyclesPerSample, double phase, double amplitude, int n)
{
    std::vector<float> s(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        s[size_t(i)] = float(amplitude * std::sin(2.0 * M_PI * cyclesPerSample * i + phase));
    return s;
}

TEST(TruePeak, ReadsTheCrestBetweenTheSamples)
{
    struct Case
    {
        double cyclesPerSample, phase, amplitude;
        float expectedDb, toleranceDb;
    };
    const Case cases[] {
        // Every sample at +-0.707 of the crest: the sample peak reads -3 dB under it.
        { 0.25, M_PI / 4.0, 1.0, 0.0f, 0.3f },
        { 0.25, M_PI / 4.0, 0.5, -6.02f, 0.3f },
        // A slow tone: its samples reach its crest.
        { 1000.0 / 48000.0, 0.3, 0.25, -12.04f, 0.05f },
    };
    for (const auto& c : cases)
    {
        const auto s = tone(c.cyclesPerSample, c.phase, c.amplitude, 4800);
        EXPECT_NEAR(truePeakDb(s.data(), int(s.size())), c.expectedDb, c.toleranceDb) << c.cyclesPerSample;
    }
    const auto quarter = tone(0.25, M_PI / 4.0, 1.0, 4800);
    float samplePeak = 0.0f;
    for (const float v : quarter)
        samplePeak = std::max(samplePeak, std::abs(v));
    EXPECT_NEAR(20.0f * std::log10(samplePeak), -3.01f, 0.01f);

    const std::vector<float> silence(480, 0.0f);
    EXPECT_EQ(truePeakDb(silence.data(), int(silence.size())), -100.0f);
}

} // namespace
} // namespace virn::dsp
