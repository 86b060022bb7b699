#pragma once

#include <vector>

namespace virn::dsp
{

// Integrated loudness of ITU-R BS.1770 at 48 kHz: each channel K-weighted (the standard's
// pre-filter shelf, then its RLB high-pass, with its fixed 48 kHz coefficients, from zero
// state), the squares of all channels summed per sample (weights 1), 400 ms gating blocks every
// 100 ms, the absolute gate at -70 LUFS and the relative gate 10 LU below the ungated mean.
// A 0 dBFS 997 Hz sine in one channel reads -3.01 LUFS; the same in two channels 0.00.
// Any thread; allocates one double per sample.
struct Bs1770Loudness
{
    static constexpr int blockSamples = 19200; // 400 ms
    static constexpr int hopSamples = 4800;    // 100 ms
    static constexpr double silence = -88.0;   // what nothing measurable reads

    // channels: numChannels pointers to numSamples samples each. Silence, or fewer samples
    // than one gating block, gives `silence`.
    static double integrated(const float* const* channels, int numChannels, int numSamples);

    // The K-weighted power of one sample per sample position, summed over the channels.
    static std::vector<double> weightedPower(const float* const* channels, int numChannels, int numSamples);
};

} // namespace virn::dsp
