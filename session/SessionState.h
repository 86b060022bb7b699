#pragma once

#include "session/SessionChain.h"

namespace virn
{

// Writes the chain's session state (its parameter tree with "VIRN_FILES", the version
// stamps and, for chain A, chain B's nested state) into dest, replacing what it held.
// Changes nothing in the live chain beyond flushing parameter values into its tree.
void writeSessionState(SessionChain& chain, juce::MemoryBlock& dest);

// Restores a chain from a session state of this or any earlier format. Data that is not
// a session state changes nothing but the event line and the raised fade request.
void restoreSessionState(SessionChain& chain, const void* data, int sizeInBytes);

} // namespace virn
