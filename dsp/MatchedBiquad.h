#pragma once

#include "dsp/Biquad.h"

namespace virn::dsp
{

// Fits a biquad to an analogue prototype (numerator coefficients of s^2, s and 1 over the pole
// pair at frequency with quality q): impulse-invariant poles, least-squares magnitude fit over
// 24 log-spaced points from 20 Hz to min(0.46 x rate, 20 kHz). Kind 0 is general, 1 low-pass,
// 2 high-pass. Writes b0..a2 and returns true; returns false without writing when
// frequency >= 0.45 x rate, q <= 0.05 or the fit is not finite, and the caller then uses the
// bilinear cookbook form.
// STILL A STAND-IN: the fit itself is still to be built with the filter design primitives; until
// then it refuses every design, so every caller uses its cookbook fall-back.
bool designMatchedBiquad(Biquad& out, double sampleRate, int kind, const double numerator[3], double frequency, double q);

} // namespace virn::dsp
