#pragma once

#include <cmath>

namespace virn
{

// The Kaiser window by the power series of I0, as the interpolation tables of the pitch
// effects use it.
struct KaiserWindow
{
    static double besselI0(double x)
    {
        double sum = 1.0, term = 1.0;
        const double q = x * x / 4.0;
        for (int k = 1; k < 64; ++k)
        {
            term *= q / (double(k) * double(k));
            sum += term;
            if (term < sum * 1e-17)
                break;
        }
        return sum;
    }

    // Window at position x for a half-width; zero where |x| / halfWidth >= 1.
    static double at(double x, double halfWidth, double beta, double normaliser)
    {
        const double r = std::abs(x) / halfWidth;
        if (r >= 1.0)
            return 0.0;
        return besselI0(beta * std::sqrt(1.0 - r * r)) / normaliser;
    }
};

} // namespace virn
