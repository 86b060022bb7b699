#pragma once

#include <juce_dsp/juce_dsp.h>

#include "dsp/convolution/PartitionedConvolver.h"

#include <memory>
#include <vector>

namespace virn
{

// The framework's convolution loader (one background thread) shared by the convolutions of one
// processor pair (chain A and the chain B it runs inside its own block), instead of one thread
// per convolution. The reverb's convolutions post their IR loads to it.
class ConvolutionQueue
{
public:
    ConvolutionQueue() = default;

    juce::dsp::ConvolutionMessageQueue& queue() noexcept { return messageQueue; }

private:
    juce::dsp::ConvolutionMessageQueue messageQueue;
};

// One convolution engine with one IR for its whole life: it is built complete off the audio
// thread and replaced as a whole (see ConvolutionSlot), so that the audio thread never loads or
// releases anything. Zero latency, partitioned (dsp/convolution/PartitionedConvolver), the IR taken to the
// engine's rate off the audio thread. This is the engine type of ConvolutionSlot; tests put a
// fake in its place.
class ConvolutionEngine
{
public:
    // A replacement installed straight into the heard place fades in over this long.
    static constexpr double replacementFadeSeconds = 0.05;

    ConvolutionEngine() = default;

    // Off the audio thread. Rebuilds the engine for spec with the IR it has.
    void prepare(const juce::dsp::ProcessSpec& spec);

    // Off the audio thread: takes `ir` (its first channel) and builds the engine for it and spec;
    // on return the engine plays it.
    void build(juce::AudioBuffer<float>&& ir, double irRate, const juce::dsp::ProcessSpec& spec);

    // Audio thread: forgets the signal heard so far.
    void reset() noexcept { convolver.reset(); }

    // Audio thread: the block's first channel (the slots run one channel each).
    void process(const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        auto& block = context.getOutputBlock();
        if (block.getNumChannels() == 0)
            return;
        float* data = block.getChannelPointer(0);
        convolver.process(data, data, static_cast<int>(block.getNumSamples()));
    }

    // The IR's length at the engine's rate (0 before the first build).
    int irSize() const noexcept { return convolver.irLength(); }
    const PartitionedConvolver& partitioned() const noexcept { return convolver; }

private:
    void rebuild(double rate);

    std::vector<float> source; // the IR as given, at sourceRate
    double sourceRate = 0.0;
    PartitionedConvolver convolver;
};

} // namespace virn
