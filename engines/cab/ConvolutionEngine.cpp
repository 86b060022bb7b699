/*
 * Keeps the IR as given beside the convolver built from it, so that every change of rate resamples
 * the original and conversion losses don't add up.
 */
#include "engines/cab/ConvolutionEngine.h"

#include "dsp/convolution/IrResampler.h"

namespace virn
{

void ConvolutionEngine::prepare(const juce::dsp::ProcessSpec& spec) { rebuild(spec.sampleRate); }

void ConvolutionEngine::build(juce::AudioBuffer<float>&& ir, double irRate, const juce::dsp::ProcessSpec& spec)
{
    if (ir.getNumChannels() > 0 && ir.getNumSamples() > 0)
        source.assign(ir.getReadPointer(0), ir.getReadPointer(0) + ir.getNumSamples());
    else
        source.clear();
    sourceRate = irRate;
    ir = {};
    rebuild(spec.sampleRate);
}

void ConvolutionEngine::rebuild(double rate)
{
    // Written as !(x > 0) so that a NaN rate ends here too, as does prepare() before the first
    // build().
    if (source.empty() || !(sourceRate > 0.0) || !(rate > 0.0))
    {
        convolver.build(nullptr, 0);
        return;
    }
    // At equal rates the stored samples go in unresampled.
    if (sourceRate == rate)
    {
        convolver.build(source.data(), static_cast<int>(source.size()));
        return;
    }
    const std::vector<float> atRate = resampleIr(source.data(), static_cast<int>(source.size()), sourceRate, rate);
    convolver.build(atRate.data(), static_cast<int>(atRate.size()));
}

} // namespace virn
