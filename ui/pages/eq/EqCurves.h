#pragma once

#include "processor/TenEqModel.h"

namespace virn::ui
{

// The 9-band face's drawn curve at f Hz, in dB: bells of fixed width at the band centres and a
// 24 dB-per-octave skirt past each cut filter with a 3 dB dip at its corner. A drawing aid, not
// the filter response of the audio path. hpf 21 Hz or less and lpf 19900 Hz or more draw no cut.
float graphicCurveLevel(const float (&gains)[9], float hpfHz, float lpfHz, float f);
// Its height on the face: 190 at 0 dB, 44 px for 28 dB, limited to 168 ... 212.
float graphicCurveY(float level);

// The TEN EQ's level at f Hz in dB, from the coefficients the audio path runs (bands as the mode
// shown has them, plus the cut filters that are on; without the output gain).
float tenResponseDb(const TenEqModel& model, float f);

} // namespace virn::ui
