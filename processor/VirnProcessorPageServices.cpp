// Small services the pages call on the processor: pedal-order edits and a parameter's index
// for MIDI learn. Message thread.
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "rig/PedalOrderEdit.h"
#include "rig/RigTreeKeys.h"

namespace virn
{
namespace
{
} // namespace

void VirnProcessor::setPedalOrder(const PedalOrder& order)
{
    const auto text = formatPedalOrder(parsePedalOrder(formatPedalOrder(order)));
    auto& state = parameters.state;
    if (state.getProperty("pedalOrder", juce::String()).toString() == text)
        return;
    state.setProperty("pedalOrder", text, nullptr);
    state.setProperty("rigEdited", true, nullptr);
    applyParamsToDsp();
}

int VirnProcessor::getShimStyle() const { return rigInt(parameters.state.getProperty("shimStyle"), 0); }

int VirnProcessor::findParameterIndex(const juce::String& id, bool onChainB) const
{
    const VirnProcessor* owner = onChainB ? chainOn(ChainSide::b) : chainOn(ChainSide::a);
    if (owner == nullptr)
        return -1;
    const auto& list = owner->getParameters();
    for (int i = 0; i < list.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(list[i]))
            if (withId->getParameterID() == id)
                return i + (onChainB ? 10000 : 0);
    return -1;
}

} // namespace virn
