/*
 * Migrates one state tree in three steps, each reading the kind and name afresh so that it sees
 * what the step before wrote. The artist step comes last, so a name it takes from the placeholder
 * table is not put through the legacy lookup in the same call.
 */
#include "rig/RigIdentityMigration.h"

#include "rig/FactoryRigLookup.h"

#include <array>
#include <utility>

namespace virn
{

namespace
{
constexpr std::array<std::pair<const char*, const char*>, 3> artistPlaceholders { {
    { "SVT Classic - Clean (placeholder)", "BASS - SVT CLEAN" },
    { "SVT Classic - Grit (placeholder)", "BASS - SVT GRIT" },
    { "Inferno Bass - Drive (placeholder)", "BASS - SVT DRIVE" },
} };

juce::String textOf(const juce::ValueTree& state, const char* key) { return state.getProperty(key).toString(); }

// A state with no "rigKind" property reads as empty text and so counts as factory.
bool factoryKind(const juce::String& kind) { return kind != "user" && kind != "artist"; }
} // namespace

void migrateRigIdentity(juce::ValueTree& state)
{
    if (factoryKind(textOf(state, "rigKind")))
    {
        const auto name = textOf(state, "rigName");
        if (name == "DEFAULT (PALM CHUG)" || name == "ZOZEROZOVO DEFAULT")
            state.setProperty("rigName", "CHUGS", nullptr);
    }

    // An empty result means the lookup has no newer name, and the stored one stays.
    if (factoryKind(textOf(state, "rigKind")))
        if (const auto current = currentNameForLegacyRig(textOf(state, "rigName")); current.isNotEmpty())
            state.setProperty("rigName", current, nullptr);

    if (textOf(state, "rigKind") == "artist")
    {
        const auto old = textOf(state, "rigName");
        juce::String renamed;
        for (const auto& [placeholder, current] : artistPlaceholders)
            if (old == placeholder)
                renamed = current;
        state.setProperty("rigName", renamed, nullptr);
        state.setProperty("rigKind", "factory", nullptr);
        // Only a rig that found a replacement is marked as edited; one left with an empty name
        // keeps its flag.
        if (renamed.isNotEmpty())
            state.setProperty("rigEdited", true, nullptr);
        state.removeProperty("rigArtist", nullptr);
        state.removeProperty("rigArtistUrl", nullptr);
    }
}

} // namespace virn
