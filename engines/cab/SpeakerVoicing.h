#pragma once

#include <vector>

namespace virn
{

// The re-voicing curve from speaker code `from` to speaker code `to` (0..14) in dB: the
// difference of their responses held within +-12 dB and faded out below 40 Hz and above
// 12 kHz. Flat when either code is negative, they are equal, to > 14, or from names no
// speaker (15..999).
double speakerSwapCurveDb(int from, int to, double frequency) noexcept;

bool speakerSwapIsFlat(int from, int to) noexcept;

// Re-voices an IR recorded with speaker `from` as if recorded with speaker `to`, keeping
// its loudness. Worker-thread code.
void applySpeakerSwap(std::vector<double>& ir, double sampleRate, int from, int to);

} // namespace virn
