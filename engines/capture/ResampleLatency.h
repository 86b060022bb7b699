#pragma once

namespace virn
{

// Delay, in rateA samples, of converting rateA -> rateB -> rateA with two SincResamplers
// plus the four samples of silence with which a capture's output queue starts.
// Measured once per pair of integer rates per process; any thread but the audio thread
// for a pair it has not measured yet.
int measureResampleLatency(double rateA, double rateB);

} // namespace virn
