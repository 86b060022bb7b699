/*
 * Applies tanh at four times the sample rate, averaging the curve between neighbouring points to
 * reduce aliasing. Filter states and zPrev link successive samples, so each channel needs its own
 * object. The drive g must not be zero, as the output is divided by it.
 */
#include "dsp/amp/AdaaTanh4x.h"

#include "dsp/amp/LogCosh.h"

#include <cmath>

namespace virn::dsp
{
namespace
{
constexpr double sections[5][5] = {
    { 8.5176979044035e-05, 0.00011419444891460762, 8.517697904403498e-05, -1.621622945342047, 0.6691217080552556 },
    { 1.0, -0.4234576584182488, 1.0000000000000002, -1.6045779402260294, 0.7349248888420542 },
    { 1.0, -1.071490557016588, 1.0000000000000002, -1.5849964675690948, 0.8254004618307239 },
    { 1.0, -1.2975037696904714, 1.0000000000000004, -1.5775970976401728, 0.9061862077861125 },
    { 1.0, -1.3748928313885729, 1.0, -1.5923578053765228, 0.9706858963144929 },
};

double cascade(Biquad (&s)[5], double x) noexcept
{
    for (auto& b : s)
        x = b.process(x);
    return x;
}
} // namespace

AdaaTanh4x::AdaaTanh4x() noexcept
{
    for (int k = 0; k < 5; ++k)
        for (auto* b : { &up[k], &down[k] })
        {
            b->b0 = sections[k][0];
            b->b1 = sections[k][1];
            b->b2 = sections[k][2];
            b->a1 = sections[k][3];
            b->a2 = sections[k][4];
        }
}

void AdaaTanh4x::clear() noexcept
{
    for (int k = 0; k < 5; ++k)
    {
        up[k].reset();
        down[k].reset();
    }
    zPrev = 0.0;
}

double AdaaTanh4x::process(double v, double g) noexcept
{
    double first = 0.0;
    for (int k = 0; k < 4; ++k)
    {
        // Three of four inputs are zeros, so the factor 4 restores the level.
        const double u = cascade(up, k == 0 ? 4.0 * v : 0.0);
        const double z = g * u;
        // For nearly equal points the quotient would lose its precision, so tanh at the midpoint
        // replaces it.
        const double s =
            std::abs(z - zPrev) < 1e-6 ? std::tanh(0.5 * (z + zPrev)) : (logCosh(z) - logCosh(zPrev)) / (z - zPrev);
        zPrev = z;
        const double y = cascade(down, s / g);
        // The other outputs are dropped, but computing them keeps the filter state right.
        if (k == 0)
            first = y;
    }
    return first;
}

} // namespace virn::dsp
