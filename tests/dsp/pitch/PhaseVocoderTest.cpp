#include <gtest/gtest.h>

#include "dsp/pitch/OctaveTrackerSetup.h"
#include "dsp/pitch/PhaseVocoder.h"

#include <cmath>
#include <memory>

namespace virn::dsp
{
namespace
{

constexpr double kPi = 3.14159265358979323846;

TEST(PhaseVocoder, SecondPrepareIsIdempotent)
{
    auto a = std::make_unique<PhaseVocoder>(), b = std::make_unique<PhaseVocoder>();
    a->prepare();
    b->prepare();
    b->prepare();
    EXPECT_EQ(a->window, b->window);
    EXPECT_EQ(b->window.size(), 2048u);
    EXPECT_FLOAT_EQ(b->window[1024], 1.0f) << "periodic Hann";
    EXPECT_EQ(b->window[0], 0.0f);
    EXPECT_EQ(a->outRing[1], b->outRing[1]);
    EXPECT_EQ(b->outRing[0].size(), 4096u);
    EXPECT_EQ(b->magnitude.size(), 1025u);
    EXPECT_EQ(a->inverseScale, b->inverseScale);
    EXPECT_TRUE(b->restart);
    EXPECT_EQ(b->available, 0);
}

// At speed 1 in steady state four frames overlap; with the window/1.5 scaling a steady tone
// comes out at its input level, and the first hop takes the analysis phases unchanged.
TEST(PhaseVocoder, SteadyToneKeepsItsLevel)
{
    auto v = std::make_unique<PhaseVocoder>();
    v->prepare();
    PlayerTrack t;
    t.audio.setSize(1, 48000);
    for (int i = 0; i < 48000; ++i)
        t.audio.setSample(0, i, float(0.5 * std::sin(2.0 * kPi * 440.0 * i / 48000.0)));
    v->analyseFrame(t, 0.0, 1.0);
    for (int k = 0; k < PhaseVocoder::numBins; ++k)
        ASSERT_NEAR(v->synthPhase[0][size_t(k)], v->phase[size_t(k)], 1e-6f);
    double pos = 512.0;
    std::vector<float> out;
    for (int hop = 0; hop < 40; ++hop)
    {
        float l, r;
        while (v->next(l, r))
        {
            out.push_back(l);
            ASSERT_EQ(l, r) << "a mono track feeds both channels alike";
        }
        v->analyseFrame(t, pos, 1.0);
        pos += 512.0;
    }
    double peak = 0.0;
    for (size_t i = 4096; i < out.size(); ++i)
        peak = std::max(peak, double(std::abs(out[i])));
    EXPECT_NEAR(peak, 0.5, 0.01);
}

TEST(OctaveTrackerSetup, SetUpAcrossRates)
{
    struct Case
    {
        double rate;
        int decimation;
        double bandLimit;
    };
    const Case cases[] = { { 8000.0, 1, 3600.0 },
                           { 16000.0, 1, 7200.0 },
                           { 44100.0, 4, 8000.0 },
                           { 48000.0, 4, 8000.0 },
                           { 96000.0, 8, 8000.0 } };
    for (const auto& c : cases)
    {
        auto e = std::make_unique<OctaveTrackerSetup>();
        e->prepare(c.rate);
        EXPECT_EQ(e->decimation, c.decimation) << c.rate;
        EXPECT_DOUBLE_EQ(e->analysisRate, c.rate / c.decimation);
        ASSERT_GT(e->bandCount, 0);
        EXPECT_EQ(e->bands.front().centre, 45.0);
        EXPECT_LT(e->bands.back().centre, c.bandLimit);
        // the next band would have reached the limit
        const double w = std::max(0.06 * e->bands.back().centre, 60.0);
        EXPECT_GE(e->bands.back().centre + w, c.bandLimit) << c.rate;
        EXPECT_EQ(e->bands[0].subOctave, -1);
        EXPECT_EQ(e->period0, int(c.rate / 110.0));
        for (int p = 0; p < OctaveTrackerSetup::sincPhases; ++p)
        {
            double sum = 0.0;
            for (int k = 0; k < OctaveTrackerSetup::sincTaps; ++k)
                sum += e->sincTable[p][k];
            ASSERT_NEAR(sum, 1.0, 1e-6) << p;
        }
        int peak = 0;
        for (int k = 1; k < OctaveTrackerSetup::sincTaps; ++k)
            if (e->sincTable[0][k] > e->sincTable[0][peak])
                peak = k;
        EXPECT_EQ(peak, 11);

        auto again = std::make_unique<OctaveTrackerSetup>();
        again->prepare(c.rate);
        again->prepare(c.rate);
        EXPECT_EQ(again->bandCount, e->bandCount);
        EXPECT_EQ(std::memcmp(again->sincTable, e->sincTable, sizeof(e->sincTable)), 0);
        EXPECT_EQ(again->trackLowPass[0].b0, e->trackLowPass[0].b0);
    }
    // 48 kHz: 16 bands 60 Hz apart from 45 to 945 Hz, then 6 % apart.
    auto e = std::make_unique<OctaveTrackerSetup>();
    e->prepare(48000.0);
    EXPECT_EQ(e->bandCount, 16 + 36) << "then 1005 x 1.06^k below 8 kHz for k = 0..35";
    for (int j = 0; j < 16; ++j)
        EXPECT_DOUBLE_EQ(e->bands[size_t(j)].centre, 45.0 + 60.0 * j);
    EXPECT_DOUBLE_EQ(e->bands[16].centre, 1005.0);
    EXPECT_NEAR(e->bands[17].centre, 1005.0 * 1.06, 1e-9);
    // a band's sub-octave partner sits nearest half its centre: 945 -> 465
    EXPECT_DOUBLE_EQ(e->bands[size_t(e->bands[15].subOctave)].centre, 465.0);
}

} // namespace
} // namespace virn::dsp
