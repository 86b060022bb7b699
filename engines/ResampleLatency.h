#pragma once

namespace virn
{

// Delay in samples of resampling from rate to targetRate and back; 0 when the two rates lie
// within 1 Hz. Off the audio thread.
// STILL A STAND-IN: the capture engine's resampler measures the real figure; until it exists
// no resampling runs, so the delay is 0.
int measureResampleLatency(double rate, double targetRate);

} // namespace virn
