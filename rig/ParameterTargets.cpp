/*
 * Builds maps of plain parameter values and writes them to a live tree, with rig-level state
 * properties applied separately. The two ID predicates act only while buildDefaultTargets fills
 * its map; applyParameterTargets writes whatever IDs it is given, so a caller that adds entries
 * must keep protected ones out itself.
 */
#include "rig/ParameterTargets.h"

#include "params/RigParameterScope.h"

#include <cmath>

namespace virn
{

bool isGlobalParam(const juce::String& id) { return isUntouchedByRigLoad(id); }

bool isRigIndependentParam(const juce::String& id)
{
    // Whole IDs are compared, not prefixes: "tlOn" is kept, while "tlMix" still gets its default.
    for (const char* shared : { "gateOn", "inGain", "transpose", "eqOn", "tlOn", "slOn", "vlOn", "outGain", "stereo",
                                "dualOn", "inCal", "oversample", "capQuality" })
        if (id == shared)
            return true;
    return false;
}

TargetMap buildDefaultTargets(const juce::AudioProcessorValueTreeState& tree, bool keepRigIndependent)
{
    TargetMap targets;
    for (auto* p : tree.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*>(p);
        if (ranged == nullptr)
            continue;
        const auto id = ranged->getParameterID();
        if (isGlobalParam(id) || (keepRigIndependent && isRigIndependentParam(id)))
            continue;
        // getDefaultValue is normalised, while a TargetMap holds plain units.
        targets[id] = ranged->convertFrom0to1(ranged->getDefaultValue());
    }
    return targets;
}

namespace
{
// In normalised units, so a millionth of the full range: about 0.002 on a linear range of 0..2000.
constexpr float sameValueTolerance = 1.0e-6f;
}

void applyParameterTargets(juce::AudioProcessorValueTreeState& tree, const TargetMap& targets)
{
    for (const auto& [id, plain] : targets)
    {
        auto* p = tree.getParameter(id);
        if (p == nullptr)
            continue;
        const float normalised = juce::jlimit(0.0f, 1.0f, p->convertTo0to1(plain));
        const float current = p->getValue();
        // A skewed range does not give back the exact float it was given, so a value that
        // comes back within that round trip is the same value and sends the host nothing.
        if (!std::isnan(normalised) && !std::isnan(current) && std::abs(normalised - current) <= sameValueTolerance)
            continue;
        p->beginChangeGesture();
        p->setValueNotifyingHost(normalised);
        p->endChangeGesture();
    }
}

// The by-value ValueTree is a handle to shared data, so the changes reach the caller's tree.
void applyPropertyList(juce::ValueTree state, const PropertyList& properties)
{
    for (const auto& [key, value] : properties)
    {
        if (value.isVoid())
            state.removeProperty(key, nullptr);
        else
            state.setProperty(key, value, nullptr);
    }
}

} // namespace virn
