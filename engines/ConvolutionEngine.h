#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace virn
{

// The framework's convolution loader (one background thread) shared by every cabinet
// engine of a processor pair, instead of one thread per convolution engine.
// Loads reach the queue only from the audio thread that runs the engines (see
// ConvolutionSlot), so the queue always has a single producer.
class ConvolutionQueue
{
public:
    ConvolutionQueue() = default;

    juce::dsp::ConvolutionMessageQueue& queue() noexcept { return messageQueue; }

    // The queue of engines built without one of their own.
    static std::shared_ptr<ConvolutionQueue> shared();

private:
    juce::dsp::ConvolutionMessageQueue messageQueue;
};

// One framework convolution engine (non-uniform partitioning, 512-sample head) on a shared
// loader. This is the engine type of ConvolutionSlot; tests put a fake in its place.
class ConvolutionEngine
{
public:
    explicit ConvolutionEngine(std::shared_ptr<ConvolutionQueue> loader = {});

    void prepare(const juce::dsp::ProcessSpec& spec) { engine.prepare(spec); }
    void reset() { engine.reset(); }

    // Audio thread (or prepare): the IR is moved into the loader's command without
    // allocating; the loader builds the engine and it is picked up by a later process call.
    void load(juce::AudioBuffer<float>&& ir, double irRate)
    {
        engine.loadImpulseResponse(std::move(ir), irRate, juce::dsp::Convolution::Stereo::no,
                                   juce::dsp::Convolution::Trim::no, juce::dsp::Convolution::Normalise::no);
    }

    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept { engine.process(context); }

    int irSize() const noexcept { return engine.getCurrentIRSize(); }

private:
    std::shared_ptr<ConvolutionQueue> loaderHolder; // outlives the engine below
    juce::dsp::Convolution engine;
};

} // namespace virn
