/*
 * Ignores both arguments, so the result is 0 whatever the rates.
 */
#include "engines/ResampleLatency.h"

namespace virn
{

int measureResampleLatency(double, double) { return 0; }

} // namespace virn
