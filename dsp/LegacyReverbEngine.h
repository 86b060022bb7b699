#pragma once

namespace virn::dsp
{

// The older DARUV EDO engine, kept for rigs saved before the current one.
// STILL A PASS-THROUGH STAND-IN until the reverb engine is built; it replaces this file.
class LegacyReverbEngine
{
public:
    void prepare(double newSampleRate, int blockSize)
    {
        sampleRate = newSampleRate;
        block = blockSize < 32 ? 32 : blockSize;
    }

    double sampleRate = 48000.0;
    int block = 512;
};

} // namespace virn::dsp
