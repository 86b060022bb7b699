#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace virn::ui
{

// One audio interface (or a modeler used as one) with the input level it takes at full scale.
struct InterfaceEntry
{
    const char* brand;         // empty for the modeler row and "Other / not listed"
    const char* model;         // as shown to the player
    float inputDbu;            // below -100: the row has no level ("Other / not listed")
    int flag;                  // kept with the data; nothing reads it
    const char* matchPatterns; // "|"-separated; "=" in front: must equal the whole device name
};

// Levels are taken against this reference: a row of level L implies a trim of L - 12 dB.
constexpr float interfaceReferenceDbu = 12.0f;
constexpr float interfaceTrimLimitDb = 18.0f;
constexpr int modelerRow = 0;

// The 54 rows, modeler first and "Other / not listed" last; built once, read by any thread.
const std::vector<InterfaceEntry>& interfaceTable();

// "Brand Model", or the model alone for rows without a brand or a level.
juce::String interfaceDisplayName(const InterfaceEntry& row);
// True for the modeler row's model text (null or empty compares as empty).
bool isModelerEntry(const char* model);
// First row whose display name equals the text exactly (case-sensitive), or -1.
int findInterfaceIndex(const juce::String& displayName);
// Lower case, everything but letters and digits a single blank, trimmed.
juce::String normaliseForMatch(const juce::String& text);
// The row an audio device name names: the longest matching pattern wins, the earlier row on a
// tie; -1 when none matches.
int matchInterfaceName(const juce::String& deviceName);
// The search field's rule: every word of the search starts a word of the row's name or
// patterns; "Other / not listed" always passes.
bool interfaceMatchesSearch(const InterfaceEntry& row, const juce::String& search);
// The input trim a row implies, limited to +-18 dB; false for a row without a level.
bool impliedInterfaceTrim(const InterfaceEntry& row, float& trimDb);

} // namespace virn::ui
