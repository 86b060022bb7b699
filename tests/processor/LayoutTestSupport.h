/*
 * Gives tests a parameter tree filled by createParameterLayout() without any audio processing
 * behind it. The processor's audio, editor, program and state callbacks are stubs, there because
 * the base class demands them, so a test works on the public tree, and param() looks a parameter
 * up in it by id.
 */
#pragma once

#include "processor/ParameterLayout.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace virn::test
{

// The smallest real processor that owns a parameter tree built from the layout, the way
// each chain does.
class LayoutHost final : public juce::AudioProcessor
{
public:
    LayoutHost() : tree(*this, nullptr, parameterTreeType, createParameterLayout()) {}

    juce::AudioProcessorValueTreeState tree;

    const juce::String getName() const override { return "LayoutHost"; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}
};

// Throws on an unknown id, so a misspelt one ends the test with that id in the message instead of
// a null dereference. The reference is good only while the host lives.
inline juce::RangedAudioParameter& param(LayoutHost& host, const juce::String& id)
{
    auto* p = host.tree.getParameter(id);
    if (p == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *p;
}

} // namespace virn::test
