#include "engines/ConvolutionEngine.h"

#include <mutex>

namespace virn
{

std::shared_ptr<ConvolutionQueue> ConvolutionQueue::shared()
{
    // Kept alive by its users: the loader thread ends with the last engine.
    static std::mutex lock;
    static std::weak_ptr<ConvolutionQueue> instance;
    const std::lock_guard<std::mutex> guard(lock);
    auto q = instance.lock();
    if (q == nullptr)
    {
        q = std::make_shared<ConvolutionQueue>();
        instance = q;
    }
    return q;
}

ConvolutionEngine::ConvolutionEngine(std::shared_ptr<ConvolutionQueue> loader)
    : loaderHolder(loader != nullptr ? std::move(loader) : ConvolutionQueue::shared()),
      engine(juce::dsp::Convolution::NonUniform { 512 }, loaderHolder->queue())
{
}

} // namespace virn
