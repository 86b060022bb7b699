#pragma once

#include <cmath>

namespace virn::test
{

// A held chord at time t (seconds): A2, E3 and A3 with four harmonics each, falling as 1/h,
// never decaying. Peaks near 4.3 at scale 1.
inline double heldChord(double t)
{
    double v = 0.0;
    for (const double hz : { 110.0, 164.81, 220.0 })
        for (int h = 1; h <= 4; ++h)
            v += std::sin(2.0 * M_PI * hz * h * t) / h;
    return v;
}

} // namespace virn::test
