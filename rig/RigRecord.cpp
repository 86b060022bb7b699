/*
 * Turns a rig record into an ordered run of setter calls and a property list, along one of two
 * paths chosen by whether the record has a base list. Both paths rely on the last write of an ID
 * winning: broad values go first and narrower ones replace them, so moving a block can change how
 * a rig sounds. Values reach the setter in the parameter's own units, not as 0 to 1. Rig names
 * steer the result too, through exact matches against the tables here, so renaming a rig means
 * changing its entries as well.
 */
#include "rig/RigRecord.h"

#include "params/ParameterIds.h"
#include "rig/FactoryRigLookup.h"
#include "rig/RigStateKeys.h"

#include <algorithm>
#include <array>

namespace virn
{

namespace
{
// The CHUGS snapshot was taken with the boost and gate of an older voicing; these bring it to
// the current one.
const FactoryParamList& chugsCorrections()
{
    // These are plain values, such as -70 for gateThresh, while the base list they follow holds
    // normalised ones. They go straight to the setter without conversion.
    static const FactoryParamList list {
        { "hzThresh", 0.08f }, { "gateThresh", -70.0f }, { "puOn", 1.0f },    { "puDrive", 0.0f },
        { "puTone", 0.58f },   { "puLevel", 0.95f },     { "puTight", 0.7f }, { "slMix", 0.0204f },
        { "slShimOn", 0.0f },  { "slShimmer", 0.0f },    { "eq1", 0.0f },     { "eq2", 0.0f },
        { "eq3", 0.0f },       { "eq4", 0.0f },          { "eq5", 0.0f },     { "eq6", 0.0f },
        { "eq7", 0.0f },       { "eq8", 0.0f },          { "eq9", 0.0f },
    };
    return list;
}

// One CHUGS variant: the exact rig name and the plain values written after the shared corrections.
// With "CHUGS UP FRONT", puTone is first corrected to 0.58 and then ends at 0.75.
struct ChugVariant
{
    const char* name;
    FactoryParamList writes;
};

const std::vector<ChugVariant>& chugVariants()
{
    static const std::vector<ChugVariant> table {
        { "CHUGS UP FRONT", { { "puTone", 0.75f } } },
        { "CHUG - TIGHT WAD", { { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 2.0f } } },
        { "CHUG - DEEP THUMP", { { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f } } },
        { "CHUG - GORILLA BITE", { { "puTone", 0.75f } } },
        { "CHUG - IRON BAR", { { "puTone", 0.75f } } },
        { "CHUG - CHUNKY", { { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f } } },
        { "CHUG - SALTED MIDS", { { "puTone", 0.75f } } },
        { "CHUG - SANDY CRUNCH", { { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 4.0f } } },
        { "CHUG - GATED CHUG",
          { { "puTone", 0.75f }, { "puLevel", 0.2f }, { "ampGain", 1.0f }, { "gateThresh", -55.0f } } },
        { "CHUG - OCTAVE CHUG",
          { { "puTone", 0.75f }, { "quOn", 1.0f }, { "quSub", 0.0f }, { "quUp", 0.3f }, { "quDry", 0.8f } } },
        { "CHUG - HIGH OCTAVE",
          { { "puTone", 0.75f },
            { "puOn", 0.0f },
            { "ampGain", 0.0f },
            { "quOn", 1.0f },
            { "quSub", 0.0f },
            { "quUp", 0.5f },
            { "quDry", 0.65f } } },
        { "CHUG - DROWNING",
          { { "puTone", 0.75f },
            { "quOn", 1.0f },
            { "quSub", 0.0f },
            { "quUp", 0.5f },
            { "quDry", 0.5f },
            { "orOn", 1.0f },
            { "orRate", 0.25f },
            { "orDepth", 0.35f },
            { "orMix", 0.25f },
            { "slMix", 0.225f },
            { "slDecay", 6.0f } } },
        { "CHUG - BIG FATSO", { { "puTone", 0.75f }, { "puOn", 0.0f }, { "ampGain", 3.0f } } },
    };
    return table;
}

// Rigs whose own delay and reverb presets are part of their sound; every other rig loads with
// both modules off.
constexpr std::array<const char*, 37> effectsKeepList {
    "CLEAN SPARKLE",
    "BLUES CRUNCH",
    "AMBIENT CLEAN",
    "SHIMMER CLEAN",
    "VIBE LEAD",
    "DJENT RIG 2 + VERB",
    "ZOZEROZOVO LEAD",
    "TWIN EDGE",
    "BASSMAN LEAD",
    "AMBIENT CHUG",
    "GLASS PING-PONG",
    "DREAM VIBE",
    "DAZU SINGING LEAD",
    "HARMONY LEAD - E MINOR",
    "CLEAN CHUG - AMBIENT OCTAVE",
    "CHUG - DROWNING",
    "FX ONLY",
    "EVENT HORIZON",
    "ION STORM",
    "STEEL HORIZON",
    "PORCH LIGHT BALLAD",
    "MAIN STREET LEAD",
    "MODERN LEAD",
    "HIGH GAIN - OPEN AIR",
    "AQUA CLEAN",
    "CHIME TOWN",
    "BROWNFACE SOUL",
    "NASHVILLE SESSION LEAD",
    "ARENA COUNTRY",
    "ROCKABILLY TAPE ECHO",
    "PICKIN' PARLOR",
    "SLAPBACK SUNDAY",
    "BRIGHT BITE",
    "OIL FIELD TWANG",
    "HONKY TONK CRUNCH",
    "HOT CHICKEN SOLO",
    "RIVERBOAT TREMOLO",
};

// Looks for the rig's own name, not the name of the rig whose sound it takes.
bool keepsEffects(const juce::String& name)
{
    return std::any_of(effectsKeepList.begin(), effectsKeepList.end(), [&](const char* n) { return name == n; });
}

// JUCE gives the default as a 0 to 1 position, so it is converted to the plain value the setter
// expects.
float plainDefault(const juce::RangedAudioParameter& p) { return p.convertFrom0to1(p.getDefaultValue()); }

// Returns the state of the last hzOn entry, on above 0.5, or the flag passed in when the list has
// none.
bool hzOnAfter(const FactoryParamList& params, bool flag)
{
    for (const auto& p : params)
        if (juce::String(p.id) == "hzOn")
            flag = p.value > 0.5f;
    return flag;
}

void applySnapshot(const juce::AudioProcessorValueTreeState& tree, const ParameterSetter& set, PropertyList& props,
                   const FactoryRig& rig, float rigTrimDb, float pmTight)
{
    // Snapshot entries are normalised positions: they are limited to 0 to 1, then converted
    // through the parameter's range, so 0.5 on a linear 0 to 10 range is written as 5. IDs the
    // tree doesn't have are skipped, and so are global parameters, which a rig load must leave as
    // the player set them.
    for (const auto& entry : *rig.baseParams)
    {
        auto* p = tree.getParameter(entry.id);
        if (p == nullptr || isGlobalParam(entry.id))
            continue;
        set(entry.id, p->convertFrom0to1(juce::jlimit(0.0f, 1.0f, entry.value)));
    }
    // Compares addresses, not contents: the corrections apply only to rigs that point at the
    // shared CHUGS list itself. A copy of that list with equal values would not get them.
    if (rig.baseParams == &chugsBaseParams())
        for (const auto& entry : chugsCorrections())
            set(entry.id, entry.value);

    const juce::String name = rig.name;
    for (const auto& variant : chugVariants())
        if (name == variant.name)
        {
            for (const auto& entry : variant.writes)
                set(entry.id, entry.value);
            break;
        }

    // The ptOn write comes after the base and variant lists, so pmTight alone decides it, whatever
    // those lists held.
    appendSnapshotRigKeysHead(props, rigTrimDb, pmTight);
    set("ptOn", pmTight > 0.0f ? 1.0f : 0.0f);
    appendSnapshotRigKeysTail(props, name, currentRigName(name));
}

// Gives a neutral value to parameters a record may leave out, so that they don't carry over from
// the rig loaded before. It has to run before the record's own list, which it would otherwise
// overwrite.
void writeResetSet(const juce::AudioProcessorValueTreeState& tree, const ParameterSetter& set)
{
    // An ID the tree doesn't have is passed over, since there is no default to read.
    const auto toDefault = [&](const char* id) {
        if (auto* p = tree.getParameter(id))
            set(id, plainDefault(*p));
    };
    for (const char* id : { "ampBass", "ampMid", "ampTreble", "ampMaster", "ampPresence", "ampOutput" })
        set(id, 5.0f);
    set("dualOn", 0.0f);
    set("orShimOn", 0.0f);
    set("slShimOn", 0.0f);
    set("cabType", 0.0f);
    for (const char* id : { "qbFreq", "qbUltraLo", "qbUltraHi", "qbEqOn", "qbChannel" })
        toDefault(id);
    for (int band = 0; band < 9; ++band)
        set(qbEqParamId(band), 0.0f);
    for (int band = 0; band < 9; ++band)
        set(eqParamId(band), 0.0f);
    set("eqHpf", 20.0f);
    set("eqLpf", 20000.0f);
    set("puTight", 0.3f);
    set("hzSquash", 0.3f);
    toDefault("mic1Pos");
    toDefault("mic2Pos");
    for (const char* id : { "bxLink", "bassOn", "ncOn", "keysOn", "ecOn" })
        set(id, 0.0f);
}

void applyRecord(const juce::AudioProcessorValueTreeState& tree, const ParameterSetter& set, PropertyList& props,
                 const FactoryRig& rig, float rigTrimDb, float pmTight)
{
    writeResetSet(tree, set);
    for (const auto& entry : rig.params)
        set(entry.id, entry.value);

    // The HORIZON gate's legacy voicing follows the rig whose sound this one takes.
    const juce::String name = rig.name;
    // The name of the rig whose sound this one takes; when it equals the rig's own name, the
    // search below is skipped and the rig's own list decides hzLegacy. The own list also decides
    // if no rig in the table bears the reference name.
    const auto referenceName = currentRigName(name);
    bool hzFlag = hzOnAfter(rig.params, false);
    if (referenceName != name)
        for (const auto& other : factoryRigs())
            if (referenceName == other.name)
                hzFlag = hzOnAfter(other.params, false);
    set("hzLegacy", hzFlag ? 1.0f : 0.0f);

    // Bass rigs route through the effects loop unless they say otherwise.
    bool namesLoop = false;
    // Follows the record's own bassOn entry, the last one if there are several. Without one it
    // stays false, matching the 0 written by the reset set.
    bool bassOn = false;
    for (const auto& entry : rig.params)
    {
        const juce::String id = entry.id;
        namesLoop = namesLoop || id == "fxLoop";
        if (id == "bassOn")
            bassOn = entry.value > 0.5f;
    }
    // A record that names fxLoop keeps its value, even 0 on a bass rig; only a silent record gets
    // the derived one.
    if (!namesLoop)
        set("fxLoop", bassOn ? 1.0f : 0.0f);

    // The level lives in the rig trim, not in the output knob.
    set("outGain", 0.0f);

    appendRecordRigKeysHead(props, rigTrimDb, pmTight);
    set("ptOn", pmTight > 0.0f ? 1.0f : 0.0f);
    appendRecordRigKeysTail(props, name, referenceName);

    // Working copies of the preset numbers, where a negative number means the module is switched
    // off. They are settled here before either preset is applied.
    int tl = rig.timeLabPreset;
    int sl = rig.spaceLabPreset;
    if (keepsEffects(name))
    {
        // These two rigs are on the keep list but still load without reverb when their preset is
        // number 8; any other reverb number of theirs is applied.
        if ((name == "MODERN LEAD" || name == "HIGH GAIN - OPEN AIR") && sl == 8)
            sl = -1;
    }
    else
    {
        // Off the keep list, the reverb preset is always dropped, but the delay preset only when
        // it is 0: a record with delay 3 and reverb 5 gets delay 3 and no reverb.
        sl = -1;
        if (tl == 0)
            tl = -1;
    }
    if (tl >= 0)
        applyTimeLabPreset(set, tl);
    else
        set("tlOn", 0.0f);
    if (sl >= 0)
        applySpaceLabPreset(set, sl);
    else
        set("slOn", 0.0f);

    // The record's own delay and reverb settings win over the preset's.
    for (const auto& entry : rig.params)
    {
        // The presets above may have replaced values from the record's list, so its entries are
        // written a second time; an slMix entry, for instance, ends at the record's value. The two
        // on switches are left out, or a record could undo the choice just made, and so are the
        // slShim entries.
        const juce::String id = entry.id;
        if ((id.startsWith("tl") || id.startsWith("sl")) && id != "tlOn" && id != "slOn" && !id.startsWith("slShim"))
            set(entry.id, entry.value);
    }
}
} // namespace

void applyRigRecord(const juce::AudioProcessorValueTreeState& tree, const ParameterSetter& set, PropertyList& props,
                    const FactoryRig& rig, float rigTrimDb, float pmTight)
{
    // The snapshot path doesn't use the record's delay and reverb preset numbers; its base list
    // and corrections supply those settings.
    if (rig.baseParams != nullptr)
        applySnapshot(tree, set, props, rig, rigTrimDb, pmTight);
    else
        applyRecord(tree, set, props, rig, rigTrimDb, pmTight);
}

} // namespace virn
