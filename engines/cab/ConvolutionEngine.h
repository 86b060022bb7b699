#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace virn
{

// The framework's convolution loader (one background thread) shared by the cabinet engines
// of one processor pair (chain A and the chain B it runs inside its own block), instead of
// one thread per convolution engine.
// The framework's queue takes commands from one thread at a time, without a lock: every
// engine on one loader is loaded, processed and reset from the one audio thread that runs
// the pair (or from prepare, which never runs beside it; see ConvolutionSlot). Processors
// that a host may run on different audio threads at once therefore never share a loader.
class ConvolutionQueue
{
public:
    ConvolutionQueue() = default;

    juce::dsp::ConvolutionMessageQueue& queue() noexcept { return messageQueue; }

private:
    juce::dsp::ConvolutionMessageQueue messageQueue;
};

// One framework convolution engine (non-uniform partitioning, 512-sample head) on a shared
// loader. This is the engine type of ConvolutionSlot; tests put a fake in its place.
class ConvolutionEngine
{
public:
    // Without a loader the engine makes one of its own.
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
