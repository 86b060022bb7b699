#pragma once

#include <juce_dsp/juce_dsp.h>

#include <atomic>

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
