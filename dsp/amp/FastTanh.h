#pragma once

#include <algorithm>
#include <cmath>

namespace virn::dsp
{

// tanh as a rational function of odd degree 13 over degree 6, within a few float steps of the
// library's tanh everywhere (clamped where float tanh is 1 anyway). The library's float tanh
// goes through expm1f, which costs several times more in the per-sample loops of the amps.
inline float fastTanh(float x) noexcept
{
    const float c = std::clamp(x, -7.90531110763549805f, 7.90531110763549805f);
    if (std::abs(c) < 0.0004f)
        return c;
    const float s = c * c;
    float p = s * -2.76076847742355e-16f + 2.00018790482477e-13f;
    p = p * s + -8.60467152213735e-11f;
    p = p * s + 5.12229709037114e-08f;
    p = p * s + 1.48572235717979e-05f;
    p = p * s + 6.37261928875436e-04f;
    p = p * s + 4.89352455891786e-03f;
    float q = s * 1.19825839466702e-06f + 1.18534705686654e-04f;
    q = q * s + 2.26843463243900e-03f;
    q = q * s + 4.89352518554385e-03f;
    return c * p / q;
}

} // namespace virn::dsp
