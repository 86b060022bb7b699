// The dual cab's match-gain smoother read sample by sample: the straight ramp, the S-curve
// glide used while a polarity change is heard, and the targets that change nothing.
#include "stages/cab/GainMatchSmoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using virn::dsp::GainMatchSmoother;

namespace
{

constexpr double rate = 48000.0;
constexpr int length = 2400; // 50 ms

std::vector<float> read(GainMatchSmoother& s, int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i)
        v.push_back(s.next());
    return v;
}

TEST(GainMatchSmoother, LinearRampOverFiftyMilliseconds)
{
    GainMatchSmoother s;
    s.prepare(rate);
    s.setTarget(2.0f, false);
    const auto v = read(s, length + 10);
    for (const int i : { 0, 599, 1199, 1799 })
        EXPECT_NEAR(v[size_t(i)], 1.0f + float(i + 1) / length, 1e-4f) << i; // float steps add up
    EXPECT_EQ(v[length - 1], 2.0f) << "the last step lands on the target";
    EXPECT_EQ(v[length + 9], 2.0f);
}

// While gliding the value follows from + (to - from) u^2 (3 - 2u): slow at both ends, the
// middle of the way at half the time.
TEST(GainMatchSmoother, SCurveGlideEasesInAndOut)
{
    GainMatchSmoother s;
    s.prepare(rate);
    s.setTarget(3.0f, true);
    EXPECT_TRUE(s.isGliding());
    const auto v = read(s, length + 5);
    for (const int i : { 0, 239, 1199, 2159, 2398 })
    {
        const double u = double(i + 1) / length;
        EXPECT_NEAR(v[size_t(i)], 1.0 + 2.0 * u * u * (3.0 - 2.0 * u), 1e-5) << i;
    }
    EXPECT_NEAR(v[1199], 2.0f, 1e-5f) << "half way at half the time";
    EXPECT_LT(v[239] - 1.0f, 0.1f * 2.0f) << "a tenth of the time covers under a tenth of the way";
    EXPECT_EQ(v[length - 1], 3.0f);
    EXPECT_FALSE(s.isGliding());
}

// A value already in force changes nothing, the glide's end while gliding and the ramp's
// target otherwise; a linear target within float precision of it neither.
TEST(GainMatchSmoother, AValueAlreadyInForceChangesNothing)
{
    {
        GainMatchSmoother s;
        s.prepare(rate);
        s.setTarget(2.0f, true);
        read(s, 600);
        const float at = s.value();
        s.setTarget(2.0f, true);
        s.setTarget(2.0f, false);
        EXPECT_TRUE(s.isGliding()) << "the glide runs on";
        const auto v = read(s, length);
        EXPECT_GT(v[0], at);
        EXPECT_EQ(v.back(), 2.0f);
    }
    {
        GainMatchSmoother s;
        s.prepare(rate);
        s.setTarget(2.0f, false);
        read(s, 1200);
        s.setTarget(2.0f, false);
        s.setTarget(std::nextafter(2.0f, 3.0f), false);
        const auto v = read(s, 1200);
        EXPECT_EQ(v[1199], 2.0f) << "the ramp was not restarted";
    }
    {
        // Asked to glide to where it stands, the glide is complete at once.
        GainMatchSmoother s;
        s.prepare(rate);
        s.setTarget(1.5f, false);
        read(s, length);
        s.setTarget(1.5f, true);
        EXPECT_EQ(s.next(), 1.5f);
        EXPECT_FALSE(s.isGliding());
    }
}

// A straight target during a glide stops the glide where it is and ramps on from there.
TEST(GainMatchSmoother, StraightTargetDuringAGlideRampsFromWhereItStands)
{
    GainMatchSmoother s;
    s.prepare(rate);
    s.setTarget(3.0f, true);
    const float at = read(s, 1200).back();
    s.setTarget(0.5f, false);
    EXPECT_FALSE(s.isGliding());
    const auto v = read(s, length);
    EXPECT_NEAR(v[0], at + (0.5f - at) / length, 1e-5f);
    EXPECT_NEAR(v[1199], at + (0.5f - at) * 1200.0f / length, 1e-4f);
    EXPECT_EQ(v.back(), 0.5f);
}

} // namespace
