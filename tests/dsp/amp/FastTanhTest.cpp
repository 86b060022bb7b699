#include <gtest/gtest.h>

#include "dsp/amp/FastTanh.h"

#include <cmath>

namespace
{

// Against the double-precision tanh over the range the amps drive it through and beyond, on a
// fine grid: a few float steps at most, odd, saturating at exactly one.
TEST(FastTanh, FollowsTanhWithinAFewFloatSteps)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = float(i) * 1.0e-4f;
        const double exact = std::tanh(double(x));
        const double error = std::abs(double(virn::dsp::fastTanh(x)) - exact);
        worst = std::max(worst, error / std::max(std::abs(exact), 1.0e-30));
        ASSERT_EQ(virn::dsp::fastTanh(-x), -virn::dsp::fastTanh(x)) << x;
    }
    EXPECT_LT(worst, 4.0e-7) << "relative error";
    EXPECT_EQ(virn::dsp::fastTanh(50.0f), virn::dsp::fastTanh(8.0f));
    EXPECT_NEAR(virn::dsp::fastTanh(8.0f), 1.0f, 1.0e-7f);
    EXPECT_EQ(virn::dsp::fastTanh(0.0f), 0.0f);
    EXPECT_EQ(virn::dsp::fastTanh(1.0e-5f), 1.0e-5f);
}

} // namespace
