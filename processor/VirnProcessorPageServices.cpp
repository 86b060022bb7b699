// Small services the pages call on the processor: pedal-order edits and the shimmer style.
// Message thread.
#include "params/ParameterChoices.h"
#include "processor/VirnProcessor.h"
#include "rig/PedalOrderEdit.h"
#include "rig/RigTreeKeys.h"

namespace virn
{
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

} // namespace virn
