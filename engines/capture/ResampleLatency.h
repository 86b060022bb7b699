#pragma once

namespace virn
{

// Delay, in rateA samples, of converting rateA -> rateB -> rateA with two SincResamplers
// plus the four samples of silence with which a capture's output queue starts.
// Measured once per pair of integer rates per process; any thread but the audio thread
// for a pair it has not measured yet.
int measureResampleLatency(double rateA, double rateB);

// Delay, in host samples, of everything a capture's path adds around its model: the rate
// conversion above when the rates differ, and the oversampler's filters when the model runs
// oversampled (factor 2 or 4; 0 runs it directly). Measured and cached like the above.
int measureCaptureLatency(double hostRate, double modelRate, int oversamplingFactor);

} // namespace virn
