/*
 * Refuses every design and leaves the output biquad untouched.
 */
#include "dsp/MatchedBiquad.h"

namespace virn::dsp
{

bool designMatchedBiquad(Biquad&, double, int, const double*, double, double) { return false; }

} // namespace virn::dsp
