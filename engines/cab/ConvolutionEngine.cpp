#include "engines/cab/ConvolutionEngine.h"

namespace virn
{

ConvolutionEngine::ConvolutionEngine(std::shared_ptr<ConvolutionQueue> loader)
    : loaderHolder(loader != nullptr ? std::move(loader) : std::make_shared<ConvolutionQueue>()),
      engine(juce::dsp::Convolution::NonUniform { 512 }, loaderHolder->queue())
{
}

void ConvolutionEngine::prepare(const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock(loaderHolder->buildLock());
    engine.prepare(spec);
    maxBlock = static_cast<int>(spec.maximumBlockSize);
    flushLeft = 0;
}

void ConvolutionEngine::build(juce::AudioBuffer<float>&& ir, double irRate, const juce::dsp::ProcessSpec& spec)
{
    const std::lock_guard<std::mutex> lock(loaderHolder->buildLock());
    // The load goes to the loader's queue; preparing then runs whatever the queue holds on this
    // thread (waiting for the loader thread if it took the command first) and builds the engine
    // for spec, installed at once. The queue holds at most this one command, so it is never full
    // and nothing stays behind for the audio thread to post.
    engine.loadImpulseResponse(std::move(ir), irRate, juce::dsp::Convolution::Stereo::no,
                               juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    engine.prepare(spec);
    maxBlock = static_cast<int>(spec.maximumBlockSize);
    flushLeft = 0;
}

} // namespace virn
