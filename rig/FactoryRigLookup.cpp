#include "rig/FactoryRigLookup.h"

#include "rig/FactoryRig.h"

#include <algorithm>
#include <array>
#include <utility>

namespace virn
{

namespace
{
using NamePair = std::pair<const char*, const char*>;

constexpr std::array<NamePair, 9> legacyNames { {
    { "CHUG - CLASSIC TIGHT", "CHUG - TIGHT WAD" },
    { "CHUG - MODERN BITE", "CHUG - GORILLA BITE" },
    { "CHUG - IRON GRIND", "CHUG - IRON BAR" },
    { "CHUG - SALTY MIDS", "CHUG - SALTED MIDS" },
    { "CHUG - GATED STACCATO", "CHUG - GATED CHUG" },
    { "CHUG - OCTAVE STACK", "CHUG - OCTAVE CHUG" },
    { "CHUG - HELIUM OCTAVE", "CHUG - HIGH OCTAVE" },
    { "CHUG - UNDERWATER", "CHUG - DROWNING" },
    { "MODERN HIGH GAIN", "MODERN LEAD" },
} };

// Rigs that re-use another rig's captured sound take that rig's level and voicing keys.
constexpr std::array<NamePair, 3> referenceRigs { {
    { "COMET DUST", "BASSMAN CRUNCH" },
    { "EVENT HORIZON", "METAL - BRUTAL V30" },
    { "ION STORM", "CLEAN SPARKLE" },
} };

struct Trim
{
    const char* name;
    float db;
};

// Measured so that every rig plays at about the same loudness; rigs not listed fall back on
// their own outGain.
constexpr std::array<Trim, 84> trimTable { {
    { "CHUGS", -1.7f },
    { "CHUGS UP FRONT", -0.78f },
    { "CHUG - TIGHT WAD", -3.43f },
    { "CHUG - DEEP THUMP", 5.73f },
    { "CHUG - GORILLA BITE", -1.32f },
    { "CHUG - IRON BAR", -4.45f },
    { "CHUG - CHUNKY", -7.08f },
    { "CHUG - SALTED MIDS", -8.21f },
    { "CHUG - SANDY CRUNCH", -4.73f },
    { "CHUG - GATED CHUG", -6.48f },
    { "CHUG - OCTAVE CHUG", -3.36f },
    { "CHUG - HIGH OCTAVE", -4.63f },
    { "CHUG - DROWNING", -6.78f },
    { "CLEAN CHUG - AMBIENT OCTAVE", -3.37f },
    { "CHUG - BIG FATSO", -0.13f },
    { "CLEAN SPARKLE", 1.52f },
    { "BLUES CRUNCH", -1.08f },
    { "MODERN LEAD", -1.83f },
    { "AMBIENT CLEAN", 5.15f },
    { "SHIMMER CLEAN", 1.42f },
    { "VIBE LEAD", -1.54f },
    { "RUZAZA DIVO", -3.63f },
    { "DJENT FULL RIG", -0.74f },
    { "DJENT RIG 2 + VERB", 1.03f },
    { "DUAL ZOZEROZOVO + DAZU", 1.89f },
    { "ZOZEROZOVO LEAD", -1.38f },
    { "TWIN CLEAN", 5.13f },
    { "TWIN EDGE", 9.25f },
    { "BASSMAN CRUNCH", 4.62f },
    { "BASSMAN LEAD", 5.04f },
    { "BASSMAN BASS", 7.65f },
    { "AMBIENT CHUG", -1.47f },
    { "COMPRESSED CLEAN", 7.63f },
    { "DOUBLED CLEAN", 2.26f },
    { "BASS DI", -6.78f },
    { "BASS - CLEAN DI + GROWL", -6.47f },
    { "BASS - PICK PUNCH", -7.47f },
    { "BASS - FUZZ BLEND", -8.84f },
    { "METAL - DEAD STAR BINARY", 7.29f },
    { "METAL - BRUTAL V30", 5.59f },
    { "METAL - DV-77 DJENT", 1.38f },
    { "HARD ROCK - ROCKDRIVER", -2.97f },
    { "BASS - VIRIVU CLEAN", -6.71f },
    { "BASS - VIRIVU GRIT", -10.4f },
    { "BASS - VIRIVU FINGER", -5.0f },
    { "BASS - VIRIVU PICK", -9.76f },
    { "BASS - VIRIVU DRIVE", -10.11f },
    { "BASS - VIRIVU DUB", 0.63f },
    { "BASS - SVT CLEAN", -5.23f },
    { "BASS - SVT GRIT", -7.44f },
    { "BASS - SVT DRIVE", -9.52f },
    { "BASS - DEEP CLEAN", -5.41f },
    { "BASS - FINGER GRIND", -6.9f },
    { "BASS - MID GROWL", -9.64f },
    { "BASS - SCOOP COMP", -5.32f },
    { "BASS - PICK DRIVE", -8.13f },
    { "BASS - DEEP BODY", -8.14f },
    { "HIGH GAIN - OPEN AIR", -5.47f },
    { "GLASS PING-PONG", 7.34f },
    { "CRUNCH - DOUBLE TRACKED", 3.73f },
    { "DARK MATTER CLEAN", 7.81f },
    { "DREAM VIBE", 3.34f },
    { "DAZU SINGING LEAD", -2.91f },
    { "HARMONY LEAD - E MINOR", 1.0f },
    { "COMET DUST", 5.74f },
    { "EVENT HORIZON", 5.59f },
    { "ION STORM", -6.0f },
    { "MAGNETAR CRUNCH", -1.54f },
    { "PICKIN' PARLOR", 15.65f },
    { "SLAPBACK SUNDAY", 5.03f },
    { "BRIGHT BITE", 12.74f },
    { "OIL FIELD TWANG", 18.33f },
    { "HONKY TONK CRUNCH", 7.07f },
    { "MAIN STREET LEAD", 9.39f },
    { "PORCH LIGHT BALLAD", 17.84f },
    { "STEEL HORIZON", 15.2f },
    { "RIVERBOAT TREMOLO", 15.2f },
    { "HOT CHICKEN SOLO", 5.98f },
    { "AQUA CLEAN", 16.72f },
    { "CHIME TOWN", 12.84f },
    { "BROWNFACE SOUL", 8.39f },
    { "NASHVILLE SESSION LEAD", 8.65f },
    { "ARENA COUNTRY", 6.1f },
    { "ROCKABILLY TAPE ECHO", 25.46f },
} };

constexpr std::array<const char*, 1> bassCategoryNames { "BASSMAN BASS" };

constexpr std::array<const char*, 19> cleanCategoryNames {
    "CLEAN SPARKLE",   "AMBIENT CLEAN",      "SHIMMER CLEAN",  "TWIN CLEAN",        "COMPRESSED CLEAN",
    "DOUBLED CLEAN",   "GLASS PING-PONG",    "DREAM VIBE",     "DARK MATTER CLEAN", "CLEAN CHUG - AMBIENT OCTAVE",
    "FX ONLY",         "AQUA CLEAN",         "PICKIN' PARLOR", "SLAPBACK SUNDAY",   "ROCKABILLY TAPE ECHO",
    "OIL FIELD TWANG", "PORCH LIGHT BALLAD", "STEEL HORIZON",  "RIVERBOAT TREMOLO",
};

constexpr std::array<const char*, 21> crunchLeadCategoryNames {
    "BLUES CRUNCH",
    "VIBE LEAD",
    "TWIN EDGE",
    "BASSMAN CRUNCH",
    "BASSMAN LEAD",
    "HARD ROCK - ROCKDRIVER",
    "CRUNCH - DOUBLE TRACKED",
    "DAZU SINGING LEAD",
    "MAGNETAR CRUNCH",
    "COMET DUST",
    "ION STORM",
    "BRIGHT BITE",
    "HONKY TONK CRUNCH",
    "MAIN STREET LEAD",
    "HOT CHICKEN SOLO",
    "IIC+ RHYTHM",
    "IIC+ LEAD",
    "CHIME TOWN",
    "BROWNFACE SOUL",
    "NASHVILLE SESSION LEAD",
    "ARENA COUNTRY",
};

// (moved rig, anchor): rigs appended to the table later sit behind their companions in menus.
constexpr std::array<NamePair, 6> menuMoves { {
    { "AQUA CLEAN", "SHIMMER CLEAN" },
    { "CHIME TOWN", "HOT CHICKEN SOLO" },
    { "BROWNFACE SOUL", "CHIME TOWN" },
    { "NASHVILLE SESSION LEAD", "BROWNFACE SOUL" },
    { "ARENA COUNTRY", "NASHVILLE SESSION LEAD" },
    { "ROCKABILLY TAPE ECHO", "SLAPBACK SUNDAY" },
} };

template <size_t N> bool listHolds(const std::array<const char*, N>& names, const juce::String& name)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return name == n; });
}

bool inTable(int index) { return index >= 0 && index < int(factoryRigs().size()); }

int exactIndex(const juce::String& name)
{
    const auto& rigs = factoryRigs();
    for (size_t i = 0; i < rigs.size(); ++i)
        if (name == rigs[i].name)
            return int(i);
    return -1;
}
} // namespace

int findFactoryRigIndex(const juce::String& name)
{
    if (const int index = exactIndex(name); index >= 0)
        return index;
    // The legacy table maps only to current names, so this ends after one step.
    const auto current = currentNameForLegacyRig(name);
    return current.isNotEmpty() ? exactIndex(current) : -1;
}

juce::String currentNameForLegacyRig(const juce::String& name)
{
    for (const auto& [older, current] : legacyNames)
        if (name == older)
            return current;
    return {};
}

int defaultFactoryRigIndex()
{
    for (const char* wanted : { "BLUES CRUNCH", "CHUGS" })
        if (const int index = exactIndex(wanted); index >= 0)
            return index;
    return 0;
}

juce::String currentRigName(const juce::String& name)
{
    for (const auto& [rig, reference] : referenceRigs)
        if (name == rig)
            return reference;
    return name;
}

int currentRigIndex(int index)
{
    if (!inTable(index))
        return -1;
    const juce::String own = factoryRigs()[size_t(index)].name;
    const auto reference = currentRigName(own);
    return reference == own ? -1 : exactIndex(reference);
}

float factoryRigTrimDb(int index)
{
    const auto& rigs = factoryRigs();
    if (rigs.empty())
        return -2.0f;
    const auto& rig = rigs[size_t(std::clamp(index, 0, int(rigs.size()) - 1))];
    for (const auto& trim : trimTable)
        if (juce::String(rig.name) == trim.name)
            return trim.db - 2.0f;
    for (const auto& p : rig.params)
        if (juce::String(p.id) == "outGain")
            return p.value - 2.0f;
    return -2.0f;
}

bool isBassFactoryRig(int index)
{
    if (!inTable(index))
        return false;
    for (const auto& p : factoryRigs()[size_t(index)].params)
        if (juce::String(p.id) == "ampModel")
            return int(p.value) == 4;
    return false;
}

void factoryRigMenuOrder(std::vector<int>& out, bool bass)
{
    out.clear();
    const auto& rigs = factoryRigs();
    for (int i = 0; i < int(rigs.size()); ++i)
        if (isBassFactoryRig(i) == bass)
            out.push_back(i);

    const auto positionOf = [&](const char* name) {
        return std::find_if(out.begin(), out.end(), [&](int i) { return juce::String(rigs[size_t(i)].name) == name; });
    };
    for (const auto& [moved, anchor] : menuMoves)
    {
        if (out.empty())
            continue;
        const auto movedAt = positionOf(moved);
        if (movedAt == out.end() || positionOf(anchor) == out.end())
            continue;
        const int movedIndex = *movedAt;
        out.erase(movedAt);
        out.insert(positionOf(anchor) + 1, movedIndex);
    }
}

int factoryRigCategory(int index)
{
    if (isBassFactoryRig(index))
        return categoryBass;
    if (!inTable(index))
        return categoryHighGain;
    const juce::String name = factoryRigs()[size_t(index)].name;
    if (listHolds(bassCategoryNames, name))
        return categoryBass;
    if (listHolds(cleanCategoryNames, name))
        return categoryClean;
    if (listHolds(crunchLeadCategoryNames, name))
        return categoryCrunchLead;
    return categoryHighGain;
}

} // namespace virn
