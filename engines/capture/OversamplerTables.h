#pragma once

namespace virn
{

// The two prototype low-passes of the capture oversampler, read in natural order: phase p of
// an L-phase stage uses taps k * L + p. Both are minimum-phase, sum to 1 and have every phase
// summing to 1 / L. Relative to the model's run rate (the base rate):
//   2x: 96 taps, flat to 0.4, -80 dB by 0.54, more than 99 dB down above 0.6;
//   4x: 256 taps, flat to 0.4, -80 dB by 0.52, more than 86 dB down above 0.6.
// Designed once, on first use; the first call belongs off the audio thread.
const float* oversamplerTable2x();
const float* oversamplerTable4x();

inline constexpr int kOversamplerTaps2x = 96;
inline constexpr int kOversamplerTaps4x = 256;

} // namespace virn
