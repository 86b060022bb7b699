#pragma once

#include "dsp/filters/Biquad.h"

namespace virn::dsp
{

// A tanh clipper at four times the rate with the first-order antiderivative, between a
// tenth-order elliptic up- and downsampling low-pass (unity at DC): the sub voice's drive and
// growl stay free of aliasing. Audio thread.
struct AdaaTanh4x
{
    Biquad up[5], down[5];
    double zPrev = 0.0;

    AdaaTanh4x() noexcept;
    void clear() noexcept;
    // One base-rate sample through the shaper with pre-gain g (the output divided by g again).
    double process(double v, double g) noexcept;
};

} // namespace virn::dsp
