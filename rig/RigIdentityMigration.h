#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// Rewrites chain A's rig identity ("rigKind", "rigName", "rigEdited") in place so that it names
// a current factory rig: the former default rigs become "CHUGS", older factory names their
// current ones, and the placeholder artist rigs the factory bass rigs that replaced them (any
// other artist rig is left without a name). Idempotent; without undo.
void migrateRigIdentity(juce::ValueTree& state);

} // namespace virn
