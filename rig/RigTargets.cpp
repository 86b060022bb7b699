/*
 * Layers a factory rig's parameter values in one map and collects its properties in a list, then
 * writes both into a chain's state. Defaults go in first and records after them, so a later value
 * for the same id replaces the earlier one. A rig can be resolved without being applied, because
 * resolving only reads the tree; applying writes the parameters before the properties.
 */
#include "rig/RigTargets.h"

#include "rig/FactoryRig.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigRecord.h"

#include <algorithm>
#include <cmath>

namespace virn
{

RigTargets rigTargets(const juce::AudioProcessorValueTreeState& tree, int index, bool chainB, PropertyList& props)
{
    auto targets = buildDefaultTargets(tree, chainB);
    props.emplace_back("rigDbOn", juce::var());

    const auto& rigs = factoryRigs();
    const int i = std::clamp(index, 0, int(rigs.size()) - 1);
    const ParameterSetter set = [&targets](const juce::String& id, float value) { targets[id] = value; };
    // The base rig must come before the record, since `set` overwrites by id and the record has to
    // win wherever both name a parameter.
    if (rigs[size_t(i)].baseParams == nullptr)
        applyRigRecord(tree, set, props, baseRig(), -1.66f, 4.0f);
    applyRigRecord(tree, set, props, rigs[size_t(i)], factoryRigTrimDb(i), 0.0f);

    // The reverb's reference room is that of the rig whose sound this one takes.
    const int reference = currentRigIndex(i);
    if (reference < 0 || reference == i)
    {
        const auto decay = targets.find("slDecay");
        const auto size = targets.find("slSize");
        if (decay != targets.end() && size != targets.end())
        {
            props.emplace_back("slRefDecay", double(decay->second));
            props.emplace_back("slRefSize", double(size->second));
        }
    }
    else
    {
        // The reference rig goes through the whole layering again, because its slDecay and slSize
        // may come from a default or a record. Only its two slRef entries are kept, so its trims
        // and switches never reach this rig's list.
        PropertyList referenceProps;
        rigTargets(tree, reference, chainB, referenceProps);
        for (const auto& entry : referenceProps)
            if (entry.first == juce::Identifier("slRefDecay") || entry.first == juce::Identifier("slRefSize"))
                props.push_back(entry);
    }

    // Captures and the ROVAVURAD amps carry their own brightness.
    const auto amp = targets.find("ampModel");
    const auto rovavurad = targets.find("anOn");
    // This runs after the records so that the 0 replaces whatever they set. ampModel is a float
    // and is rounded: 2.9999 counts as 3.
    if ((amp != targets.end() && std::lround(amp->second) == 3)
        || (rovavurad != targets.end() && rovavurad->second > 0.5f))
        targets["ampBright"] = 0.0f;
    return targets;
}

RigTargets factoryRigTargets(const juce::AudioProcessorValueTreeState& tree, int index)
{
    PropertyList dropped;
    return rigTargets(tree, index, false, dropped);
}

void applyRigTargets(juce::AudioProcessorValueTreeState& tree, int index, bool chainB)
{
    PropertyList props;
    const auto targets = rigTargets(tree, index, chainB, props);
    applyParameterTargets(tree, targets);
    applyPropertyList(tree.state, props);
    if (chainB)
        return;
    applyPropertyList(tree.state, { { "harmWarmth", true },
                                    { "anTrimV", 3 },
                                    { "cabMatchV", 2 },
                                    { "fxV", 2 },
                                    { "fuzzV", 2 },
                                    { "wmV", 2 },
                                    { "soundV", 1 } });
}

} // namespace virn
