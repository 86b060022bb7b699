/*
 * Checks the hiss limiter from its arithmetic to its sound. A drive gives a saturation depth, the
 * depth an automatic cutoff, an override may replace that cutoff, and process() filters a block in
 * place towards the result, with 0 meaning off. The audio tests keep one limiter over many blocks,
 * since the glide, the fade and the filter memory carry over from block to block. Clicks are
 * judged by comparing the largest step between neighbouring samples with the step the sine itself
 * makes.
 */
#include "engines/capture/HissLimiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
using virn::HissLimiter;
using virn::HissLimiterSettings;

TEST(HissLimiter, CutoffFollowsTheSaturationDepth)
{
    const HissLimiterSettings s;
    struct Case
    {
        float depth;
        double rate;
        float cutoff;
    };
    // Below 12 dB the limiter is off, from 30 dB on the cutoff rests at 5500 Hz. 21 dB is halfway
    // between, and the result is the geometric mean, sqrt(12000 * 5500) = 8124 Hz, not the
    // arithmetic 8750. At a rate of 22050 the ceiling of 0.45 times the rate, 9922.5 Hz, comes
    // first. A NaN depth gives off.
    for (const Case c : { Case { 11.9f, 48000, 0.0f }, Case { 12.0f, 48000, 12000.0f },
                          Case { 21.0f, 48000, static_cast<float>(12000.0 * std::sqrt(5500.0 / 12000.0)) },
                          Case { 30.0f, 48000, 5500.0f }, Case { 45.0f, 48000, 5500.0f },
                          Case { 12.0f, 22050, 9922.5f }, Case { NAN, 48000, 0.0f } })
        EXPECT_NEAR(HissLimiter::autoCutoffHz(c.depth, c.rate, s), c.cutoff, 0.5f) << c.depth << " @ " << c.rate;
    EXPECT_NEAR(HissLimiter::autoCutoffHz(21.0f, 48000, s), 8124.0f, 1.0f);
}

TEST(HissLimiter, DepthIsInterpolatedOverTheNineDrives)
{
    // The entries belong to drives from -24 to 24 dB in steps of 6. -21 lies halfway between the
    // first two, so 1 and 3 give 2; 3 lies halfway between the fifth and sixth, so 9 and 11 give
    // 10. Drives outside take the nearest end, and NaN takes the last entry.
    const float sat[9] = { 1, 3, 5, 7, 9, 11, 13, 15, 17 };
    EXPECT_EQ(HissLimiter::depthAtDrive(sat, -30.0f), 1.0f);
    EXPECT_EQ(HissLimiter::depthAtDrive(sat, 30.0f), 17.0f);
    EXPECT_EQ(HissLimiter::depthAtDrive(sat, NAN), 17.0f);
    EXPECT_FLOAT_EQ(HissLimiter::depthAtDrive(sat, -21.0f), 2.0f);
    EXPECT_FLOAT_EQ(HissLimiter::depthAtDrive(sat, 0.0f), 9.0f);
    EXPECT_FLOAT_EQ(HissLimiter::depthAtDrive(sat, 3.0f), 10.0f);
}

TEST(HissLimiter, OverrideActsOnlyWhileTheAutomaticCutoffIsOn)
{
    // A negative override leaves the automatic cutoff in force, 0 switches the filter off, and a
    // positive one replaces the cutoff up to 0.45 times the rate, here 21600 Hz. An automatic
    // cutoff of 0 beats the override.
    EXPECT_EQ(HissLimiter::wantedCutoffHz(8000.0f, -1.0f, 48000), 8000.0f);
    EXPECT_EQ(HissLimiter::wantedCutoffHz(8000.0f, 0.0f, 48000), 0.0f);
    EXPECT_EQ(HissLimiter::wantedCutoffHz(8000.0f, 9000.0f, 48000), 9000.0f);
    EXPECT_EQ(HissLimiter::wantedCutoffHz(8000.0f, 30000.0f, 48000), 21600.0f);
    EXPECT_EQ(HissLimiter::wantedCutoffHz(0.0f, 9000.0f, 48000), 0.0f);
}

// Bilinear eighth-order Butterworth with the cutoff pre-warped: the response the four
// sections must add up to.
double butterworthDb(double f, double cutoff, double rate)
{
    // The ratio is 1 at the cutoff, which gives the usual 3 dB down. The exponent is twice the
    // order because the squared magnitude is computed. For 14000 Hz against 8000 Hz the ratio is
    // about 2.26, or some 57 dB down.
    const double r = std::tan(M_PI * f / rate) / std::tan(M_PI * cutoff / rate);
    return -10.0 * std::log10(1.0 + std::pow(r, 16.0));
}

// Returns the gain in dB for a sine of amplitude 1. The first 200 blocks are left out so that the
// start of the filter does not count. The mean square of such a sine is 0.5, so the factor 2 makes
// an untouched signal read 0 dB.
double sineGainDb(HissLimiter& limiter, double f, float cutoff, double rate)
{
    const int block = 256;
    std::vector<float> x(block);
    double squares = 0.0;
    long count = 0, n = 0;
    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < block; ++i, ++n)
            x[static_cast<size_t>(i)] = static_cast<float>(std::sin(2.0 * M_PI * f * n / rate));
        limiter.process(x.data(), block, cutoff, rate);
        if (b >= 200)
            for (float v : x)
            {
                squares += static_cast<double>(v) * v;
                ++count;
            }
    }
    return 10.0 * std::log10(2.0 * squares / count);
}

TEST(HissLimiter, FiltersAsAnEighthOrderButterworth)
{
    for (double f : { 1000.0, 6000.0, 8000.0, 10000.0, 14000.0 })
    {
        // A fresh limiter for each frequency takes the cutoff at once, without a glide or filter
        // memory from the tone before.
        HissLimiter limiter;
        EXPECT_NEAR(sineGainDb(limiter, f, 8000.0f, 48000.0), butterworthDb(f, 8000.0, 48000.0), 0.05) << f;
        EXPECT_FLOAT_EQ(limiter.cutoffHz(), 8000.0f);
    }
}

TEST(HissLimiter, GlidesAboutOnePercentPerBlockAndFadesOutWhenSwitchedOff)
{
    HissLimiter limiter;
    std::vector<float> x(64, 0.1f);
    // Coming from off, the first cutoff is adopted whole; gliding starts with the next change.
    limiter.process(x.data(), 64, 12000.0f, 48000.0);
    EXPECT_EQ(limiter.cutoffHz(), 12000.0f);
    int blocks = 0;
    // The loop ends just above the 0.2 % zone in which the glide rests. At 1 % per block, ln(12000
    // / 5511) / 0.01 makes about 78 blocks; the bound of 200 ends the test should the glide stall.
    while (limiter.cutoffHz() > 5500.0f * 1.002f && blocks < 200)
    {
        limiter.process(x.data(), 64, 5500.0f, 48000.0);
        ++blocks;
    }
    EXPECT_NEAR(blocks, 78, 2);
    limiter.process(x.data(), 64, 5500.0f * 1.001f, 48000.0); // within 0.2 %: stays
    // The glide may rest up to 0.2 % short of its target, which is 11 Hz at 5500 Hz.
    EXPECT_NEAR(limiter.cutoffHz(), 5500.0f, 12.0f);

    // Off: gone after 5 ms (240 samples, the fourth block of 64), then the signal passes untouched.
    std::vector<float> y(64, 0.25f);
    int fading = 0;
    while (limiter.engaged() && fading < 10)
    {
        std::fill(y.begin(), y.end(), 0.25f);
        limiter.process(y.data(), 64, 0.0f, 48000.0);
        ++fading;
    }
    EXPECT_EQ(fading, 4);
    std::fill(y.begin(), y.end(), 0.25f);
    limiter.process(y.data(), 64, 0.0f, 48000.0);
    for (float v : y)
        EXPECT_EQ(v, 0.25f);
    // Anything that is not a positive finite cutoff is never designed into the filter.
    for (float bad : { NAN, INFINITY, -100.0f, 30000.0f })
    {
        // 30000 Hz is positive and finite but lies above half the rate, so it must be refused like
        // the others.
        limiter.process(y.data(), 64, bad, 48000.0);
        EXPECT_FALSE(limiter.engaged()) << bad;
        EXPECT_EQ(y[0], 0.25f);
    }
}

// The drive turned down out of the limiter's range while a note plays: the filter goes without
// a step in the output, at any cutoff the glide has reached and at any rate.
TEST(HissLimiter, SwitchingOffUnderASignalDoesNotClick)
{
    const double f = 1000.0, amplitude = 0.5;
    for (const double rate : { 44100.0, 48000.0, 192000.0 })
        for (const float cutoff : { 12000.0f, 8000.0f, 5500.0f })
            for (const int filteredBlocks : { 37, 38, 39 }) // the note at several phases when it goes
            {
                // At 48 kHz this is about 0.065.
                const double ownStep = amplitude * 2.0 * std::sin(M_PI * f / rate); // the sine's largest step
                HissLimiter limiter;
                long n = 0;
                // The sample counter lives outside the lambda, so the sine runs on without a break
                // from the filtered blocks into those after the switch.
                auto block = [&](int length) {
                    std::vector<float> x(static_cast<size_t>(length));
                    for (auto& v : x)
                        v = static_cast<float>(amplitude * std::sin(2.0 * M_PI * f * double(n++) / rate));
                    return x;
                };
                float last = 0.0f;
                for (int b = 0; b < filteredBlocks; ++b)
                {
                    auto wet = block(64);
                    limiter.process(wet.data(), 64, cutoff, rate);
                    // Kept so that the first difference below spans the switch itself, where a
                    // click would sit.
                    last = wet.back();
                }
                double largest = 0.0;
                // 40 blocks are 2560 samples, 13 ms even at 192 kHz, and so outlast the 5 ms fade
                // at each of the rates.
                for (int b = 0; b < 40; ++b)
                {
                    auto out = block(64);
                    limiter.process(out.data(), 64, 0.0f, rate);
                    for (float v : out)
                    {
                        largest = std::max(largest, std::abs(double(v) - last));
                        last = v;
                    }
                }
                EXPECT_FALSE(limiter.engaged());
                EXPECT_LT(largest, 1.05 * ownStep) << rate << " Hz, cutoff " << cutoff << ", after " << filteredBlocks;
            }
}

// The drive crossing into the limiter's range while the player plays: the output may not jump
// when the filter comes in, whatever the phase of the note at that moment.
TEST(HissLimiter, EngagingUnderASignalDoesNotClick)
{
    const double rate = 48000.0, f = 220.0, amplitude = 0.5;
    const double ownStep = amplitude * 2.0 * M_PI * f / rate; // the sine's largest step
    // The filter comes in after 64 samples, 0.29 of a period at 220 Hz, so these starting phases
    // place that moment at five different points of the wave.
    for (const double startPhase : { 0.0, M_PI / 4.0, M_PI / 2.0, M_PI, 1.5 * M_PI })
        for (const float cutoff : { 12000.0f, 5500.0f })
        {
            HissLimiter limiter;
            long n = 0;
            auto block = [&](int length) {
                std::vector<float> x(static_cast<size_t>(length));
                for (auto& v : x)
                    v = static_cast<float>(amplitude * std::sin(startPhase + 2.0 * M_PI * f * double(n++) / rate));
                return x;
            };
            // One block goes through while the limiter is off, so that it engages in the middle of
            // a signal and not at the start of a stream.
            auto dry = block(64);
            limiter.process(dry.data(), 64, 0.0f, rate);
            auto wet = block(64);
            limiter.process(wet.data(), 64, cutoff, rate);
            ASSERT_TRUE(limiter.engaged());
            // The first step runs from the last dry sample to the first filtered one; the loop
            // then covers the steps inside the block.
            double largest = std::abs(double(wet[0]) - dry.back());
            for (size_t i = 1; i < wet.size(); ++i)
                largest = std::max(largest, std::abs(double(wet[i]) - wet[i - 1]));
            EXPECT_LT(largest, 2.0 * ownStep) << "phase " << startPhase << ", cutoff " << cutoff;
        }
}

TEST(HissLimiter, MalformedSettingsKeepTheirDefaults)
{
    struct Case
    {
        const char* min;
        const char* max;
        const char* off;
        float minHz, maxHz, offDb;
    };
    // Each variable is judged by itself. Text that is no number, infinities and a frequency of
    // zero or less fall back to the default, while surrounding blanks and exponents are accepted.
    // Zero is refused as a frequency but valid as the switch-off depth.
    for (const Case c :
         { Case { "nonsense", "-3", "nan", 5500, 12000, 12 }, Case { "0", "inf", "", 5500, 12000, 12 },
           Case { "4000", "10000", "9", 4000, 10000, 9 }, Case { " 7000 ", "1e4", "0", 7000, 10000, 0 } })
    {
        setenv("VIRN_HL_MINHZ", c.min, 1);
        setenv("VIRN_HL_MAXHZ", c.max, 1);
        setenv("VIRN_HL_OFF", c.off, 1);
        const auto s = HissLimiterSettings::fromEnvironment();
        EXPECT_EQ(s.minHz, c.minHz) << c.min;
        EXPECT_EQ(s.maxHz, c.maxHz) << c.max;
        EXPECT_EQ(s.offDb, c.offDb) << c.off;
        EXPECT_TRUE(std::isfinite(HissLimiter::autoCutoffHz(20.0f, 48000, s)));
    }
    // Later tests in the same process would otherwise read the values of the last row.
    unsetenv("VIRN_HL_MINHZ");
    unsetenv("VIRN_HL_MAXHZ");
    unsetenv("VIRN_HL_OFF");
}

} // namespace
