#pragma once

#include "params/ParameterLayout.h"
#include "tests/support/StubAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace virn::test
{

// The smallest real processor that owns a parameter tree built from the layout, the way
// each chain does.
class LayoutHost final : public StubAudioProcessor
{
public:
    LayoutHost() : tree(*this, nullptr, parameterTreeType, createParameterLayout()) {}

    juce::AudioProcessorValueTreeState tree;

    const juce::String getName() const override { return "LayoutHost"; }
};

inline juce::RangedAudioParameter& param(LayoutHost& host, const juce::String& id)
{
    auto* p = host.tree.getParameter(id);
    if (p == nullptr)
        throw std::runtime_error(("no parameter " + id).toStdString());
    return *p;
}

} // namespace virn::test
