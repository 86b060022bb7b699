#include "chain/OctaveBandMeter.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(OctaveBandMeter, ASineAtABandCentreLandsInThatBandAtFullPower)
{
    constexpr double rate = 48000.0;
    virn::OctaveBandFilterBank bank;
    bank.prepare(rate);
    virn::OctaveBandMeter meter;
    meter.design(bank);

    const double amplitude = 0.5, f = 500.0; // band 3: 62.5 x 2^3
    double mean[8] = {};
    const int n = 48000, settle = 4800;
    for (int i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(amplitude * std::sin(2.0 * 3.14159265358979 * f * i / rate));
        double p[8];
        meter.bandPowers(x, x, p);
        if (i >= settle)
            for (int b = 0; b < 8; ++b)
                mean[b] += p[b] / (n - settle);
    }
    EXPECT_NEAR(mean[3], amplitude * amplitude / 2.0, 0.01 * amplitude * amplitude); // unity gain at the centre
    EXPECT_LT(mean[0], 0.05 * mean[3]);
    EXPECT_LT(mean[7], 0.05 * mean[3]);

    meter.clearOutputMeasurement();
    double p[8];
    meter.bandPowers(0.0f, 0.0f, p);
    for (double v : p)
        EXPECT_EQ(v, 0.0);
}

// At rates where the top bands lie at or above half the rate (11025 and 12000 Hz on a desktop
// sound card) the cab-match band powers stay finite: those bands read nothing, the others
// still measure.
TEST(OctaveBandMeter, BandsAboveHalfTheRateReadNothing)
{
    for (const double rate : { 11025.0, 12000.0 })
    {
        virn::OctaveBandFilterBank bank;
        bank.prepare(rate);
        virn::OctaveBandMeter meter;
        meter.design(bank);
        double top = 0.0, mid = 0.0;
        bool finite = true;
        unsigned noise = 1;
        for (int i = 0; i < static_cast<int>(rate); ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            const float x = static_cast<float>(static_cast<int>(noise >> 9) - (1 << 22)) / static_cast<float>(1 << 22);
            double p[8];
            meter.bandPowers(0.3f * x, 0.3f * x, p);
            for (double v : p)
                finite = finite && std::isfinite(v);
            top = std::max(top, p[7]);
            mid = std::max(mid, p[3]);
        }
        EXPECT_TRUE(finite) << rate;
        EXPECT_EQ(top, 0.0) << rate;
        EXPECT_GT(mid, 1e-4) << rate;
    }
}
