// The doubler version a rig or a session names (an absent one follows the doubler switch of
// older rigs).
#include "processor/VirnProcessor.h"
#include "rig/RigTreeKeys.h"

namespace virn
{

void VirnProcessor::setDoublerVersion(const juce::var& savedDbVer, bool doublerOn)
{
    const bool legacy = savedDbVer.isVoid() ? doublerOn : rigInt(savedDbVer, 2) == 1;
    const int version = legacy ? 1 : 2;
    parameters.state.setProperty("dbVer", version, nullptr);
    if (doubler != nullptr)
        doubler->requestedVersion.store(version);
}

} // namespace virn
