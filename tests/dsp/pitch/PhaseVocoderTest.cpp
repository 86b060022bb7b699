/*
 * Runs the phase vocoder directly on its frame level: analyseFrame adds one frame of a track, next
 * then hands out finished samples until it returns false. One test compares the prepared state
 * after one and after two prepare calls, the other plays a steady tone through and measures its
 * level.
 */
#include <gtest/gtest.h>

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
    // The frame has 2048 samples, which gives 1025 magnitudes, from zero frequency up to and
    // including half the rate.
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
        // Finished samples are drained before the next frame is added. Frames advance by 512
        // samples, a quarter of the window.
        while (v->next(l, r))
        {
            out.push_back(l);
            ASSERT_EQ(l, r) << "a mono track feeds both channels alike";
        }
        v->analyseFrame(t, pos, 1.0);
        pos += 512.0;
    }
    double peak = 0.0;
    // The start is skipped because the first frames are not yet overlapped by four.
    for (size_t i = 4096; i < out.size(); ++i)
        peak = std::max(peak, double(std::abs(out[i])));
    EXPECT_NEAR(peak, 0.5, 0.01);
}

} // namespace
} // namespace virn::dsp
