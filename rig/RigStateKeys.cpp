/*
 * Appends the rig-level properties of a load to a list, in a head and a tail that the caller adds
 * in that order. Snapshot and ordinary rigs have separate tails, which set the same keys but
 * choose some values differently. A key added to one tail belongs in the other too, or its value
 * would linger from the rig loaded before. Values that depend on the rig come from exact name
 * matches in the tables here and in the balance map.
 */
#include "rig/RigStateKeys.h"

#include "rig/FactoryRigTrims.h"
#include "rig/PedalOrder.h"

#include <algorithm>
#include <array>

namespace virn
{

namespace
{
struct NamedInt
{
    const char* name;
    int value;
};

constexpr std::array<const char*, 2> tlBalanceRigs { "AMBIENT CHUG", "GLASS PING-PONG" };
constexpr std::array<const char*, 9> cabCleanLowsRigs {
    "CLEAN SPARKLE",   "AMBIENT CLEAN", "SHIMMER CLEAN",
    "AQUA CLEAN",      "TWIN CLEAN",    "HIGH GAIN - OPEN AIR",
    "GLASS PING-PONG", "DREAM VIBE",    "CLEAN CHUG - AMBIENT OCTAVE"
};
constexpr std::array<const char*, 5> cabVoiceRigs { "CLEAN SPARKLE", "AMBIENT CLEAN", "TWIN CLEAN", "GLASS PING-PONG",
                                                    "DREAM VIBE" };

// Each number is written out beside its name, so rows can be moved without changing a rig's voice.
// A rig that isn't listed gets 0.
constexpr std::array<NamedInt, 17> hgVoices { {
    { "METAL - BRUTAL V30", 1 },
    { "DUAL ZOZEROZOVO + DAZU", 2 },
    { "MODERN LEAD", 3 },
    { "METAL - DV-77 DJENT", 6 },
    { "CHUGS UP FRONT", 7 },
    { "CHUG - TIGHT WAD", 8 },
    { "CHUG - DEEP THUMP", 9 },
    { "CHUG - GORILLA BITE", 10 },
    { "CHUG - IRON BAR", 11 },
    { "CHUG - CHUNKY", 12 },
    { "CHUG - SALTED MIDS", 13 },
    { "CHUG - SANDY CRUNCH", 14 },
    { "CHUG - GATED CHUG", 15 },
    { "CHUG - OCTAVE CHUG", 16 },
    { "CHUG - HIGH OCTAVE", 17 },
    { "CHUG - DROWNING", 18 },
    { "CHUG - BIG FATSO", 20 },
} };

// The length is a template parameter so that lists of different sizes share one search. The
// comparison is case-sensitive and needs the whole name.
template <size_t N> bool listHolds(const std::array<const char*, N>& names, const juce::String& name)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

// The first entry with this name wins; a rig missing from the map gets no trim.
double lrTrimFor(const juce::String& referenceName)
{
    for (const auto& entry : factoryRigBalanceMap())
        if (referenceName == entry.name)
            return entry.db;
    return 0.0;
}

// The part both kinds of rig share. The floats are widened to double explicitly, and rigDbOn is
// listed with a void var, which holds neither true nor false.
void appendHead(PropertyList& props, float rigTrimDb, float pmTight)
{
    props.emplace_back("dbVer", 2);
    props.emplace_back("rigDbOn", juce::var());
    props.emplace_back("rigTrimDb", double(rigTrimDb));
    props.emplace_back("pmTight", double(pmTight));
    props.emplace_back("pedalOrder", formatPedalOrder(defaultPedalOrder()));
}

// Stores 0.0 rather than 0, so the vars hold doubles and not ints.
void appendZeroes(PropertyList& props, std::initializer_list<const char*> keys)
{
    for (const char* key : keys)
        props.emplace_back(key, 0.0);
}

} // namespace

int hgVoiceForRig(const juce::String& name)
{
    // This rig has no row of its own and borrows another's, so it gets voice 1.
    const juce::String voiced = name == "METAL - DEAD STAR BINARY" ? juce::String("METAL - BRUTAL V30") : name;
    for (const auto& entry : hgVoices)
        if (voiced == entry.name)
            return entry.value;
    return 0;
}

void appendSnapshotRigKeysHead(PropertyList& props, float rigTrimDb, float pmTight)
{
    appendHead(props, rigTrimDb, pmTight);
}

// The voice follows the rig's own name, while trim, balance and cab voice follow the reference
// name. A variant such as "CHUG - DROWNING" therefore keeps its own voice 18 whatever rig it
// refers to.
void appendSnapshotRigKeysTail(PropertyList& props, const juce::String& ownName, const juce::String& referenceName)
{
    props.emplace_back("shimStyle", 0);
    appendZeroes(props, { "slWetHp", "slWetLp", "slWetLoDb", "quSubDrive", "quSubTone", "quSubGrowl", "capTrim",
                          "capKnee", "capCutDb", "capTaper" });
    props.emplace_back("cabCleanLows", false);
    props.emplace_back("quClassic", false);
    props.emplace_back("cabSumLows", false);
    props.emplace_back("hgVoice", hgVoiceForRig(ownName));
    // A snapshot rig is complete only if it also sets the keys an ordinary rig sets; left out,
    // these kept the previous rig's values and the same rig sounded different depending on
    // what was loaded before it.
    props.emplace_back("quOc2", false);
    props.emplace_back("cabMirrorA", false);
    props.emplace_back("lrTrim", lrTrimFor(referenceName));
    props.emplace_back("tlBalance", listHolds(tlBalanceRigs, referenceName));
    props.emplace_back("cabVoice", listHolds(cabVoiceRigs, referenceName));
    props.emplace_back("headroomGuard", false);
    props.emplace_back("matchDb", 0.0);
}

void appendRecordRigKeysHead(PropertyList& props, float rigTrimDb, float pmTight)
{
    appendHead(props, rigTrimDb, pmTight);
}

// Here the reference name decides the voice as well, so a rig that takes another's sound also gets
// that rig's voice, trim and cab settings.
void appendRecordRigKeysTail(PropertyList& props, const juce::String& ownName, const juce::String& referenceName)
{
    props.emplace_back("quClassic", referenceName == "RUZAZA DIVO");
    props.emplace_back("quOc2", false);
    props.emplace_back("shimStyle", 0);
    appendZeroes(props, { "slWetHp", "slWetLp", "quSubDrive", "quSubTone", "quSubGrowl", "capTrim", "capKnee",
                          "capCutDb", "capTaper" });
    // Kept out of the zero list above because one rig needs 3.0 here.
    props.emplace_back("slWetLoDb", referenceName == "SHIMMER CLEAN" ? 3.0 : 0.0);
    props.emplace_back("cabMirrorA", false);
    props.emplace_back("lrTrim", lrTrimFor(referenceName));
    props.emplace_back("tlBalance", listHolds(tlBalanceRigs, referenceName));
    props.emplace_back("cabCleanLows", listHolds(cabCleanLowsRigs, referenceName));
    props.emplace_back("cabVoice", listHolds(cabVoiceRigs, referenceName));
    props.emplace_back("hgVoice", hgVoiceForRig(referenceName));
    props.emplace_back("headroomGuard", false);
    // Switched on for a single rig; the snapshot tail always writes false for this key.
    props.emplace_back("cabSumLows", referenceName == "BASSMAN BASS");
    props.emplace_back("matchDb", 0.0);
}

} // namespace virn
