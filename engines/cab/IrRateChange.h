#pragma once

namespace virn
{

// Takes an IR to another rate with the framework's Lagrange interpolator (speedRatio input
// samples per output sample), in time with the original: the interpolator answers two input
// samples late, so it is first handed the IR's first two samples and the output starts where
// the IR starts. Taken as it comes, an IR at 44.1 kHz would land 2.2 samples late at 48 kHz,
// and lining it up against one played at its own rate would leave the two that far apart.
// Samples past the end count as silence. Any thread but the audio thread.
void resampleIrInTime(const float* input, int inputLength, double speedRatio, float* output, int outputLength);

} // namespace virn
