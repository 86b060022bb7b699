#pragma once

namespace virn::dsp
{

// The DARUV EDO reverb engine.
// STILL A PASS-THROUGH STAND-IN: tanks, shimmer, spectral stage and IR mode are still to be built by
// the reverb engine, which replaces this file. It only remembers what it was prepared for.
class ReverbEngine
{
public:
    // chain preparation: rate and block (raised to at least 32)
    void prepare(double newSampleRate, int blockSize)
    {
        sampleRate = newSampleRate;
        block = blockSize < 32 ? 32 : blockSize;
    }
    void configureShimmerTanks() {}
    void configureStyleSixSection() {}
    void resetLegacy() {}

    double sampleRate = 48000.0;
    int block = 512;
};

} // namespace virn::dsp
