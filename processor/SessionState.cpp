// The session state a host stores for the plug-in.
// STILL A MINIMAL STAND-IN for the full session format (embedded files, versions, migration):
// it stores the parameter tree with chain B's tree nested as "CHAIN_B", in the framework's
// binary XML form, and restores only a well-formed state of the right type.
#include "processor/VirnProcessor.h"

namespace virn
{

void VirnProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    if (chainB != nullptr)
    {
        auto b = chainB->parameters.copyState();
        juce::ValueTree holder("CHAIN_B");
        holder.appendChild(b, nullptr);
        state.appendChild(holder, nullptr);
    }
    if (auto xml = state.createXml())
        copyXmlToBinary(*xml, destData);
}

void VirnProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return;
    auto xml = getXmlFromBinary(data, sizeInBytes);
    if (xml == nullptr || !xml->hasTagName(parameters.state.getType().toString()))
        return;
    auto state = juce::ValueTree::fromXml(*xml);
    auto holder = state.getChildWithName("CHAIN_B");
    if (holder.isValid())
        state.removeChild(holder, nullptr);

    chainFadeRequest.store(true);
    parameters.replaceState(state);
    if (chainB != nullptr && holder.isValid() && holder.getNumChildren() == 1)
    {
        const auto b = holder.getChild(0);
        if (b.hasType(chainB->parameters.state.getType()))
        {
            chainB->chainFadeRequest.store(true);
            chainB->parameters.replaceState(b);
        }
    }
    applyParamsToDsp();
    if (chainB != nullptr)
        chainB->applyParamsToDsp();
}

} // namespace virn
