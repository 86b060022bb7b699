/*
 * Supplies the neutral starting rig and puts a chain back to it. applyBaseRig gathers defaults in
 * a map of targets, lets the rig record overwrite entries of that map, and then hands the finished
 * map and the collected properties to the tree.
 */
#include "rig/BaseRig.h"

#include "rig/FactoryRig.h"
#include "rig/RigRecord.h"

namespace virn
{

// Built on the first call and shared from then on, so callers may keep the reference.
const FactoryRig& baseRig()
{
    // pcap0On names no parameter (the slots count from pcap1On); writers skip it.
    static const FactoryRig rig {
        "v1.44 DEFAULT (PALM CHUG) base",
        "ZOZEROZOVO through the default stereo cab, PULSAR as a clean tight boost",
        {
            { "outGain", -5.0f }, { "eqOn", 1.0f },       { "ampBass", 2.0f },   { "ampModel", 2.0f },
            { "ampGain", 5.0f },  { "capQuality", 1.0f }, { "hzOn", 0.0f },      { "mgOn", 0.0f },
            { "pcap0On", 0.0f },  { "pcap1On", 0.0f },    { "pcap2On", 0.0f },   { "pcap3On", 0.0f },
            { "pcap4On", 0.0f },  { "puOn", 1.0f },       { "puDrive", 0.0f },   { "puTone", 0.5f },
            { "puTight", 1.0f },  { "puLevel", 0.7f },    { "quOn", 0.0f },      { "orOn", 0.0f },
            { "cpOn", 0.0f },     { "cabOn", 1.0f },      { "cabStereo", 1.0f }, { "mic1On", 1.0f },
            { "mic2On", 1.0f },   { "mic1IrOn", 1.0f },   { "mic2IrOn", 1.0f },  { "ampPresence", 3.0f },
        },
        -1,
        8,
        nullptr,
        nullptr,
        true,
        { nullptr, nullptr },
        nullptr,
    };
    return rig;
}

void applyBaseRig(juce::AudioProcessorValueTreeState& tree, bool keepRigIndependent)
{
    auto targets = buildDefaultTargets(tree, keepRigIndependent);
    PropertyList props { { "rigDbOn", juce::var() } };
    // Captures targets by reference, so it must not outlive this call. An ID that the defaults
    // already filled is overwritten: outGain leaves here as the record's value, not as its
    // default.
    const ParameterSetter set = [&targets](const juce::String& id, float value) { targets[id] = value; };
    applyRigRecord(tree, set, props, baseRig(), -1.66f, 4.0f);
    // Comes after the record, since the map holds the final values only then.
    applyParameterTargets(tree, targets);
    applyPropertyList(tree.state, props);
}

} // namespace virn
