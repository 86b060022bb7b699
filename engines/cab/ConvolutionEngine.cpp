#include "engines/cab/ConvolutionEngine.h"

namespace virn
{

ConvolutionEngine::ConvolutionEngine(std::shared_ptr<ConvolutionQueue> loader)
    : loaderHolder(loader != nullptr ? std::move(loader) : std::make_shared<ConvolutionQueue>()),
      engine(juce::dsp::Convolution::NonUniform { 512 }, loaderHolder->queue())
{
}

} // namespace virn
