#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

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

    // IR mode (message or host thread): the convolution reads and prepares the file on its
    // own background thread and switches over while the audio runs.
    void loadImpulseResponse(const juce::File& file, bool stereo)
    {
        using C = juce::dsp::Convolution;
        irConvolution.loadImpulseResponse(file, stereo ? C::Stereo::yes : C::Stereo::no, C::Trim::yes, 0,
                                          C::Normalise::yes);
    }

    double sampleRate = 48000.0;
    int block = 512;
    juce::dsp::ConvolutionMessageQueue irQueue { 256 };
    juce::dsp::Convolution irConvolution { irQueue };
    std::atomic<bool> irLoaded { false };
};

} // namespace virn::dsp
