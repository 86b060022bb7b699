// Parameter combinations that older versions saved and that mean something else now, brought to
// their present meaning through the parameters, as a player's edit would be, so that the host,
// the pages and chain B's link all see the change.
#include "processor/VirnProcessor.h"
#include "rig/RigIdentityMigration.h"

namespace virn
{
namespace
{

float plainOf(juce::AudioProcessorValueTreeState& params, const char* id, float fallback = 0.0f)
{
    auto* raw = params.getRawParameterValue(id);
    return raw != nullptr ? raw->load() : fallback;
}

void setPlainValue(juce::AudioProcessorValueTreeState& params, const char* id, float plain)
{
    if (auto* p = params.getParameter(id))
        p->setValueNotifyingHost(p->convertTo0to1(plain));
}

constexpr int reverbHall = 0, reverbIr = 4;
constexpr int ampZozerozovo = 2, ampVirivuBx = 4;

} // namespace

// The shimmer once lived in the ORBIT chorus and now belongs to DARUV EDO; the first format's
// last reverb algorithm is today's IR mode, which without an IR file means the shimmer hall.
void VirnProcessor::migrateOrbitShimmer(int formatVersion)
{
    auto& p = parameters;
    if (formatVersion <= 1)
    {
        bool noIr = false;
        {
            const juce::ScopedLock lock(pathLock);
            noIr = cabinets().getSpaceIrPath().isEmpty();
        }
        if (int(plainOf(p, "slAlgo")) == reverbIr && noIr)
        {
            setPlainValue(p, "slAlgo", float(reverbHall));
            setPlainValue(p, "slShimOn", 1.0f);
        }
        return;
    }
    if (plainOf(p, "orShimOn") <= 0.5f)
        return;
    if (plainOf(p, "orOn") > 0.5f)
    {
        setPlainValue(p, "slShimmer", plainOf(p, "orShim"));
        setPlainValue(p, "slShimOn", 1.0f);
        if (plainOf(p, "slOn") <= 0.5f)
            setPlainValue(p, "slOn", 1.0f);
        // An ORBIT that was only there for its shimmer goes with it.
        if (plainOf(p, "orMix") < 0.01f)
            setPlainValue(p, "orOn", 0.0f);
    }
    setPlainValue(p, "orShimOn", 0.0f);
}

// ROVAVURAD no longer plays on top of bass mode, keys mode or the VIRIVU BX amp: such a rig
// becomes a guitar rig with ZOZEROZOVO underneath.
void VirnProcessor::migrateRovavuradSession()
{
    auto& p = parameters;
    if (isChainB || plainOf(p, "anOn") < 0.5f)
        return;
    const bool bass = plainOf(p, "bassOn") > 0.5f;
    const bool keys = plainOf(p, "keysOn") > 0.5f;
    const bool virivu =
        p.getRawParameterValue("ampModel") != nullptr && juce::roundToInt(plainOf(p, "ampModel")) == ampVirivuBx;
    if (!bass && !keys && !virivu)
        return;
    setPlainValue(p, "bassOn", 0.0f);
    setPlainValue(p, "keysOn", 0.0f);
    if (virivu)
        setPlainValue(p, "ampModel", float(ampZozerozovo));
    if ((virivu || bass) && !cabinets().restoreGuitarCab())
        cabinets().loadDefaultCab(false);
    logEvent(juce::String("1.76.42 migrate: ROVAVURAD session/rig had") + (bass ? " BASS" : "") + (keys ? " KEYS" : "")
             + (virivu ? " VIRIVU BX" : "") + " -> GUITAR / ZOZEROZOVO underneath");
}

// Sessions name their rig by the identity of the version that saved them.
void VirnProcessor::migrateRigIdentity()
{
    if (!isChainB)
        virn::migrateRigIdentity(parameters.state);
}

} // namespace virn
