#include "dsp/modulation/TurnSine.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

// Against sin(2 pi p) in long double over a fine grid of the phase and at the folds (quarter
// turns) where a wrong reflection would show first: the LFOs that use it must read the same
// fractional delays as with the library's sine.
TEST(TurnSine, FollowsTheSineOfTheTurnWithinAFewUnitsOfTheLastPlace)
{
    constexpr long double twoPi = 6.283185307179586476925286766559L;
    double worst = 0.0, worstAt = 0.0;
    const auto check = [&](double p) {
        const double exact = static_cast<double>(std::sin(twoPi * static_cast<long double>(p)));
        const double error = std::abs(virn::dsp::sineOfTurns(p) - exact);
        if (error > worst)
            worst = error, worstAt = p;
    };
    for (int i = 0; i < 1000000; ++i)
        check(double(i) / 1000000.0 + 3.1e-8);
    for (double fold : { 0.0, 0.25, 0.5, 0.75, 1.0 })
        for (int k = -2000; k <= 2000; ++k)
        {
            const double p = fold + double(k) * 1e-12;
            if (p >= 0.0 && p < 1.0)
                check(p);
        }
    EXPECT_LT(worst, 2e-15) << "at phase " << worstAt;
    EXPECT_EQ(virn::dsp::sineOfTurns(0.0), 0.0);
    EXPECT_EQ(virn::dsp::sineOfTurns(0.5), 0.0);
    EXPECT_NEAR(virn::dsp::sineOfTurns(0.25), 1.0, 2.3e-16);
    EXPECT_NEAR(virn::dsp::sineOfTurns(0.75), -1.0, 2.3e-16);
}

} // namespace
