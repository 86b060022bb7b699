/*
 * Computes the decimator's filter taps in double precision, then rounds them to float.
 */
#include "dsp/synth/HalfbandDecimator.h"

#include <cmath>

namespace virn::dsp
{

std::array<float, HalfbandDecimator::tapCount> HalfbandDecimator::designTaps() noexcept
{
    constexpr double pi = 3.14159265358979323846;
    std::array<double, tapCount> h {};
    double sum = 0.0;
    for (int j = 0; j < tapCount; ++j)
    {
        const int m = j - tapCount / 2;
        // The centre, j = 31, takes the limit 0.5 because the formula would divide by zero. Other
        // even m give practically zero, which lets process skip those taps.
        const double sinc = m == 0 ? 0.5 : std::sin(m * pi / 2.0) / (m * pi);
        const double x = double(j) / (tapCount - 1);
        const double w =
            0.35875 - 0.48829 * std::cos(2 * pi * x) + 0.14128 * std::cos(4 * pi * x) - 0.01168 * std::cos(6 * pi * x);
        h[(size_t)j] = sinc * w;
        sum += h[(size_t)j];
    }
    std::array<float, tapCount> out {};
    for (int j = 0; j < tapCount; ++j)
        out[(size_t)j] = float(h[(size_t)j] / sum);
    return out;
}

} // namespace virn::dsp
