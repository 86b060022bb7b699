#pragma once

#include <complex>

namespace virn::dsp
{

// Per-bin records of the spectral transposition (plain values, one vector of each per processor).
struct SpectralBin
{
    std::complex<float> input;         // this frame's analysed bin
    std::complex<float> previousInput; // the bin one hop earlier
    std::complex<float> output;        // carried from frame to frame
    float power = 0.0f;
};

struct BinTarget
{
    float energy = 0.0f;       // energy the output bin is to have
    std::complex<float> input; // the input read at the bin's source position
};

struct PeakAnchor
{
    float sourcePosition = 0.0f; // energy centroid of a peak, in input bins
    float targetPosition = 0.0f; // where it lands after transposition, in output bins
};

struct BinSource
{
    float sourcePosition = 0.0f; // input position output bin b reads
    float slope = 1.0f;          // d(source position) / d(output bin)
};

} // namespace virn::dsp
