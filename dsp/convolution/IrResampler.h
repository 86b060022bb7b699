#pragma once

#include <vector>

namespace virn
{

// An impulse response taken from one sample rate to another by band-limited (Kaiser-windowed
// sinc) interpolation, cut below the lower rate's Nyquist frequency. The result has
// round(length * to / from) samples (at least one) and is scaled by from / to, so that the
// response keeps its level at the new rate. Off the audio thread; empty for an empty input or a
// rate that is not positive and finite, or a result beyond maxLength samples.
std::vector<float> resampleIr(const float* ir, int length, double fromRate, double toRate, int maxLength = 1 << 24);

} // namespace virn
