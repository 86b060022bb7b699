#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace virn
{

// The framework's convolution loader (one background thread) shared by the cabinet engines
// of one processor pair (chain A and the chain B it runs inside its own block), instead of
// one thread per convolution engine.
// The framework's queue takes commands from one thread at a time, without a lock. Only engine
// builds use it (the audio thread never does, see ConvolutionEngine), and they take
// buildLock, since the cabinets sharing a loader build under locks of their own.
class ConvolutionQueue
{
public:
    ConvolutionQueue() = default;

    juce::dsp::ConvolutionMessageQueue& queue() noexcept { return messageQueue; }
    std::mutex& buildLock() noexcept { return buildMutex; }

private:
    juce::dsp::ConvolutionMessageQueue messageQueue;
    std::mutex buildMutex;
};

// One framework convolution engine (non-uniform partitioning, 512-sample head) on a shared
// loader, with one IR for its whole life: it is built complete off the audio thread and
// replaced as a whole (see ConvolutionSlot), so that the audio thread never loads, resets or
// releases anything in the framework's engine. This is the engine type of ConvolutionSlot;
// tests put a fake in its place.
class ConvolutionEngine
{
public:
    // A replacement installed straight into the heard place fades in over this long.
    static constexpr double replacementFadeSeconds = 0.05;

    // Without a loader the engine makes one of its own.
    explicit ConvolutionEngine(std::shared_ptr<ConvolutionQueue> loader = {});

    // Off the audio thread. Rebuilds the engine for spec with the IR it has.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Off the audio thread: takes `ir` and builds the engine for it and spec; on return the
    // engine plays it.
    void build(juce::AudioBuffer<float>&& ir, double irRate, const juce::dsp::ProcessSpec& spec);

    // Audio thread: forgets the signal heard so far. The framework's own reset posts a
    // command to the loader, so the history is flushed with silence instead: the engine is
    // fed zeros and stays silent for its IR's length.
    void reset() noexcept { flushLeft = irSize() + 4 * std::max(maxBlock, 512); }

    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        if (flushLeft > 0)
        {
            auto& block = context.getOutputBlock();
            block.clear();
            engine.process(context);
            block.clear();
            flushLeft -= static_cast<int>(block.getNumSamples());
            return;
        }
        engine.process(context);
    }

    int irSize() const noexcept { return engine.getCurrentIRSize(); }

private:
    std::shared_ptr<ConvolutionQueue> loaderHolder; // outlives the engine below
    juce::dsp::Convolution engine;
    int maxBlock = 512;
    int flushLeft = 0; // audio thread
};

} // namespace virn
