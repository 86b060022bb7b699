#include "dsp/amp/LogCosh.h"

namespace virn::dsp
{
namespace
{
// Each piece interpolates g(a) = log1p(exp(-2a)) at the Chebyshev points of its interval, and the
// Chebyshev series is turned into powers of the piece's coordinate u (-1 to 1). g is analytic
// within pi/2 of the real axis, so a piece a quarter wide needs only twelve terms.
LogCoshTable build() noexcept
{
    constexpr int n = LogCoshTable::terms;
    constexpr double pi = 3.141592653589793;
    LogCoshTable table {};
    // t[j][k]: the coefficient of u^k in the Chebyshev polynomial T_j(u).
    double t[n][n] {};
    t[0][0] = 1.0;
    t[1][1] = 1.0;
    for (int j = 2; j < n; ++j)
        for (int k = 0; k < n; ++k)
            t[j][k] = (k > 0 ? 2.0 * t[j - 1][k - 1] : 0.0) - t[j - 2][k];

    for (int p = 0; p < LogCoshTable::pieces; ++p)
    {
        const double half = 0.5 / LogCoshTable::perUnit, centre = (p + 0.5) / LogCoshTable::perUnit;
        double values[n];
        for (int k = 0; k < n; ++k)
        {
            const double a = centre + half * std::cos(pi * (k + 0.5) / n);
            values[k] = std::log1p(std::exp(-2.0 * a));
        }
        double series[n];
        for (int j = 0; j < n; ++j)
        {
            double s = 0.0;
            for (int k = 0; k < n; ++k)
                s += values[k] * std::cos(pi * j * (k + 0.5) / n);
            series[j] = s * (j == 0 ? 1.0 : 2.0) / n;
        }
        for (int k = 0; k < n; ++k)
        {
            double s = 0.0;
            for (int j = k; j < n; ++j)
                s += series[j] * t[j][k];
            table.c[p][k] = s;
        }
    }
    return table;
}
} // namespace

const LogCoshTable logCoshTable = build();

} // namespace virn::dsp
