/*
 * Sorts parameter IDs for the dual link by case-sensitive text, pedals by how the ID starts and
 * amp knobs by the whole ID.
 */
#include "rig/DualRigLink.h"

namespace virn
{

bool isPedalParamId(const juce::String& id)
{
    // One prefix covers a pedal's whole set: "pu" takes in puDrive and puTight, "pcap" takes in
    // pcap1On.
    for (auto* prefix : { "hz", "nc", "pu", "qu", "or", "cp", "ec", "mg", "pcap", "fxLoop" })
        if (id.startsWith(prefix))
            return true;
    return false;
}

bool isAmpKnobParamId(const juce::String& id)
{
    static const juce::StringArray knobs { "ampGain",   "ampBass",     "ampMid",   "ampTreble",
                                           "ampMaster", "ampPresence", "ampOutput" };
    return knobs.contains(id);
}

} // namespace virn
