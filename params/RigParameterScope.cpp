/*
 * Sorts parameter IDs into groups by case-sensitive prefix or exact name, so a new ID joins a
 * group simply by how it begins.
 */
#include "params/RigParameterScope.h"

namespace virn
{

bool isNonRigParameter(const juce::String& id)
{
    return id.startsWith("tuner") || id.startsWith("lp") || id.startsWith("mt") || id.startsWith("pp");
}

bool isUntouchedByRigLoad(const juce::String& id)
{
    // These match as whole names, unlike the prefixes.
    return isNonRigParameter(id) || id == "inCal" || id == "inGain" || id == "oversample" || id == "wmTrig";
}

bool isPedalBoardParameter(const juce::String& id)
{
    for (const char* prefix : { "hz", "nc", "pu", "qu", "or", "cp", "ec", "mg", "pcap", "fxLoop" })
        if (id.startsWith(prefix))
            return true;
    return false;
}

} // namespace virn
