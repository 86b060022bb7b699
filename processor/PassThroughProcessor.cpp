/*
 * Plays the host's audio straight through, feeding a mono input to both outputs, and saves a state
 * that is just an empty tree under one type tag.
 */
#include "processor/PassThroughProcessor.h"

namespace virn
{

PassThroughProcessor::PassThroughProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

bool PassThroughProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const bool inOk = in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo();
    return inOk && out == juce::AudioChannelSet::stereo();
}

void PassThroughProcessor::prepareToPlay(double, int) {}

// audio thread
void PassThroughProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int ins = getTotalNumInputChannels();
    const int outs = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    // JUCE hands input and output over in the same buffer, so stereo needs no copy: what came in
    // is already the output. With one input, channel 1 carries no input of its own and gets
    // channel 0's samples.
    if (ins == 0)
        buffer.clear();
    else if (ins == 1) // a mono input feeds both output channels
        for (int ch = 1; ch < outs; ++ch)
            buffer.copyFrom(ch, 0, buffer, 0, 0, n);
}

juce::AudioProcessorEditor* PassThroughProcessor::createEditor()
{
    return new juce::GenericAudioProcessorEditor(*this);
}

void PassThroughProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::ValueTree state(stateTag);
    juce::MemoryOutputStream out(destData, false);
    state.writeToStream(out);
}

void PassThroughProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    // A negative size counts as zero. Data that gives no valid tree, or a tree of another type,
    // leaves the tag as it was.
    const auto state = juce::ValueTree::readFromData(data, static_cast<size_t>(juce::jmax(0, sizeInBytes)));
    if (state.isValid() && state.hasType(stateTag))
        stateTag = state.getType().toString();
}

} // namespace virn
