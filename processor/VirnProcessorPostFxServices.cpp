// What the POST FX page asks of the processor: the doubler version and the shimmer style.
// Message thread.
#include "processor/VirnProcessor.h"

#include "rig/RigTreeKeys.h"

namespace virn
{

int VirnProcessor::getDoublerVersion() const { return rigInt(parameters.state.getProperty("dbVer"), 2) == 1 ? 1 : 2; }

void VirnProcessor::chooseDoublerVersion(int version) { setDoublerVersion(juce::var(version == 1 ? 1 : 2), false); }

void VirnProcessor::setShimStyle(int code)
{
    parameters.state.setProperty("shimStyle", code, nullptr);
    if (reverbStage != nullptr)
    {
        reverbStage->shimmerStyle.exchange(code == 6 || code == 9 ? code : 0);
        const auto* shimmerOn = parameters.getRawParameterValue("slShimOn");
        reverbStage->provideSections(shimmerOn != nullptr && shimmerOn->load() > 0.5f, renderer.rig.legacyFx.load());
    }
}

} // namespace virn
