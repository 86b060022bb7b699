/*
 * Holds the bank's state handling and its scalar loop, and sends each step to the AVX2 or the
 * portable version.
 */
#include "dsp/filters/BiquadLanes.h"

#include "model/cpu_features.h"

namespace virn::dsp
{

// Unlike Biquad::takeCoefficients this overwrites the lane's memories too; the lane index is not
// checked.
void BiquadLanes::set(int lane, const Biquad& section) noexcept
{
    b0[lane] = section.b0;
    b1[lane] = section.b1;
    b2[lane] = section.b2;
    a1[lane] = section.a1;
    a2[lane] = section.a2;
    s1[lane] = section.s1;
    s2[lane] = section.s2;
}

void BiquadLanes::reset() noexcept
{
    for (int l = 0; l < lanes; ++l)
        s1[l] = s2[l] = 0.0;
}

void BiquadLanes::process(const double x[lanes], double y[lanes]) noexcept
{
    // Detected on the first call and kept for all banks.
    static const bool wide = nam::cpu_has_avx2_fma();
    if (wide)
        lanes::processAvx2(*this, x, y);
    else
        lanes::processPortable(*this, x, y);
}

namespace lanes
{
void processPortable(BiquadLanes& bank, const double* x, double* y) noexcept
{
    for (int l = 0; l < BiquadLanes::lanes; ++l)
    {
        const double out = bank.b0[l] * x[l] + bank.s1[l];
        // Needs the old s2, so it must run before the next line.
        bank.s1[l] = bank.b1[l] * x[l] - bank.a1[l] * out + bank.s2[l];
        bank.s2[l] = bank.b2[l] * x[l] - bank.a2[l] * out;
        y[l] = out;
    }
}
} // namespace lanes

} // namespace virn::dsp
