#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// Earlier versions offered a COUNTRY rig-menu group; its rigs now sit in the clean and the
// crunch-and-lead categories. Stored group selections (rigGroup, presetGroup, factoryGroup,
// browseGroup, lastGroup, lastBrowseGroup) that still name it are mended here.

// The number 4 (int, 64-bit int or double, truncated) or the text "COUNTRY" (trimmed, any
// case) or "4" (trimmed).
bool isCountryGroupValue(const juce::var& value);

// In one tree (a "VIRN_RIG" rig tree, or a processor or session state with rigKind/rigName):
// each COUNTRY selection becomes the category of the factory rig the tree names, or is removed
// when it names no factory rig. Other values and absent keys stay. Caller's thread.
void migrateCountryGroup(juce::ValueTree tree);

// In ui-settings.json: removes each COUNTRY selection; the file is rewritten only when a key is
// removed. Caller's thread, no lock.
void migrateCountryGroupSettings();

} // namespace virn
