/*
 * Answers questions about factory rigs by comparing names and reading a row's own parameter
 * entries. Names are first turned into a table position, directly or through the legacy list, and
 * the index functions then read the row at that position. Category, reference rig and menu place
 * are kept in name lists here rather than in the table, so renaming a rig means changing its name
 * in these lists as well.
 */
#include "rig/FactoryRigLookup.h"

#include "rig/FactoryRig.h"
#include "rig/FactoryRigTrims.h"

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

constexpr std::array<const char*, 1> bassCategoryNames { "BASSMAN BASS" };

// The array size has to match the list: a larger one would leave null names for listHolds to
// compare.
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

// A current name wins over a legacy one. "MODERN HIGH GAIN" is not in the table, so it becomes
// "MODERN LEAD" and gives index 3.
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

// For COMET DUST, index 76, the reference is BASSMAN CRUNCH and the result is 14. BASSMAN CRUNCH
// itself has no entry, gets its own name back and gives -1.
int currentRigIndex(int index)
{
    if (!inTable(index))
        return -1;
    const juce::String own = factoryRigs()[size_t(index)].name;
    const auto reference = currentRigName(own);
    return reference == own ? -1 : exactIndex(reference);
}

// A row in the trim map comes before the rig's own outGain, and 2 dB is taken off either one.
// Without a map row, an outGain of 2.5 gives 0.5; with neither, the result is -2.
float factoryRigTrimDb(int index)
{
    const auto& rigs = factoryRigs();
    if (rigs.empty())
        return -2.0f;
    const auto& rig = rigs[size_t(std::clamp(index, 0, int(rigs.size()) - 1))];
    for (const auto& trim : factoryRigTrimMap())
        if (juce::String(rig.name) == trim.name)
            return trim.db - 2.0f;
    // Stops at the first outGain, while applying a rig lets the last one win, so a rig should list
    // it once.
    for (const auto& p : rig.params)
        if (juce::String(p.id) == "outGain")
            return p.value - 2.0f;
    return -2.0f;
}

bool isBassFactoryRig(int index)
{
    if (!inTable(index))
        return false;
    // The first ampModel entry decides. A CHUGS row has no entries of its own and so counts as
    // guitar.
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

    // Searches the list as it stands at that moment, since each move shifts positions.
    const auto positionOf = [&](const char* name) {
        return std::find_if(out.begin(), out.end(), [&](int i) { return juce::String(rigs[size_t(i)].name) == name; });
    };
    // The order of the moves matters: BROWNFACE SOUL is placed behind CHIME TOWN, which must
    // already have been moved behind HOT CHICKEN SOLO.
    for (const auto& [moved, anchor] : menuMoves)
    {
        if (out.empty())
            continue;
        const auto movedAt = positionOf(moved);
        // Both names are checked before anything is erased, so a missing anchor cannot lose a rig.
        // In the bass list the guitar names are not found and the moves are skipped.
        if (movedAt == out.end() || positionOf(anchor) == out.end())
            continue;
        const int movedIndex = *movedAt;
        out.erase(movedAt);
        // The anchor is looked up again because the erase invalidated iterators and may have
        // shifted it. AQUA CLEAN, index 81, ends up right after SHIMMER CLEAN, index 5.
        out.insert(positionOf(anchor) + 1, movedIndex);
    }
}

// The bass amp test comes first, then the name lists. BASSMAN BASS has ampModel 3, so only its
// list entry makes it bass here, and factoryRigMenuOrder puts it with the guitars.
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
    // A rig in none of the lists lands here, so a new clean or crunch rig needs its name added
    // above.
    return categoryHighGain;
}

} // namespace virn
