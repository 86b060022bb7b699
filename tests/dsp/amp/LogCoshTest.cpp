#include <gtest/gtest.h>

#include "dsp/amp/LogCosh.h"

#include <cmath>
#include <limits>

namespace
{

// The library's form, written out: |v| + log1p(exp(-2|v|)) - ln 2.
double reference(double v)
{
    const double a = std::abs(v);
    return a + std::log1p(std::exp(-2.0 * a)) - std::log(2.0);
}

// Over the whole table and past its end, on a fine grid and on both sides of every boundary
// between two pieces (where a table of polynomials goes wrong first): within a few last places.
TEST(LogCosh, FollowsTheLibrarysFormEverywhere)
{
    double worst = 0.0, worstAt = 0.0;
    const auto check = [&](double v) {
        const double error = std::abs(virn::dsp::logCosh(v) - reference(v));
        if (error > worst)
        {
            worst = error;
            worstAt = v;
        }
        ASSERT_EQ(virn::dsp::logCosh(-v), virn::dsp::logCosh(v)) << v;
    };
    for (int i = 0; i <= 3000000; ++i)
        check(i * 1.0e-5);
    for (int piece = 0; piece <= 21 * 4; ++piece)
    {
        const double edge = piece / 4.0;
        check(std::nextafter(edge, 0.0));
        check(edge);
        check(std::nextafter(edge, 100.0));
    }
    EXPECT_LT(worst, 4.0e-15) << "at " << worstAt;
    EXPECT_NEAR(virn::dsp::logCosh(0.0), 0.0, 1.0e-15);
    EXPECT_EQ(virn::dsp::logCosh(std::numeric_limits<double>::infinity()), std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(virn::dsp::logCosh(std::numeric_limits<double>::quiet_NaN())));
}

// What the clippers make of it: the difference quotient over the smallest steps they take (1e-5)
// and larger ones, with and without a bias, stays on the library's within 1e-10, and both lie on
// tanh at the midpoint as far as the step allows.
TEST(LogCosh, DifferenceQuotientsStayOnTheLibrarys)
{
    double worst = 0.0;
    for (const double step : { 1.0e-5, 3.7e-4, 0.01, 0.5 })
        for (const double bias : { 0.0, 0.35, -1.2 })
            for (int i = -60000; i <= 60000; ++i)
            {
                const double x = i * 1.0e-4 + bias, p = x - step;
                const double q = (virn::dsp::logCosh(x) - virn::dsp::logCosh(p)) / step;
                const double r = (reference(x) - reference(p)) / step;
                worst = std::max(worst, std::abs(q - r));
                if (step <= 0.01)
                {
                    ASSERT_NEAR(q, std::tanh(x - step / 2.0), step * step + 1.0e-9) << x << " " << step;
                }
            }
    EXPECT_LT(worst, 1.0e-10);
}

// The table's slope as tanh, on the same grid and edges: within 1e-12 of the library's tanh, odd,
// and exactly one from 20 on.
TEST(LogCosh, SlopeIsTanh)
{
    double worst = 0.0;
    const auto check = [&](double v) {
        worst = std::max(worst, std::abs(virn::dsp::logCoshSlope(v) - std::tanh(v)));
        ASSERT_EQ(virn::dsp::logCoshSlope(-v), -virn::dsp::logCoshSlope(v)) << v;
    };
    for (int i = 0; i <= 3000000; ++i)
        check(i * 1.0e-5);
    for (int piece = 0; piece <= 21 * 4; ++piece)
    {
        check(std::nextafter(piece / 4.0, 0.0));
        check(std::nextafter(piece / 4.0, 100.0));
    }
    EXPECT_LT(worst, 1.0e-12);
    EXPECT_EQ(virn::dsp::logCoshSlope(25.0), 1.0);
    EXPECT_EQ(virn::dsp::logCoshSlope(-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_TRUE(std::isnan(virn::dsp::logCoshSlope(std::numeric_limits<double>::quiet_NaN())));
}

} // namespace
