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
        // The decimated sections run near 12 kHz: the nearest whole factor, at least 1.
        const int factor = int(newSampleRate / 12000.0 + 0.5);
        decimation = factor < 1 ? 1 : factor;
        decimatedRate = newSampleRate / double(decimation);
    }

    double sampleRate = 48000.0;
    int block = 512;
    int decimation = 4;
    double decimatedRate = 12000.0;
};

} // namespace virn::dsp
