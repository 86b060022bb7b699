#pragma once

#include "rig/PedalOrder.h"

namespace virn
{

// The order with `code` taken out and put back where the PRE FX page dropped it: right after
// the `builtinsBefore`-th built-in pedal (codes 0..6; the end when there are fewer), or with
// none before it at the front: REDSHIFT and the fuzz (11, 12) at the very front, anything else
// behind a leading run of them. For a code that occurs once in the order. Pure; any thread.
PedalOrder insertIntoPedalOrder(const PedalOrder& order, int code, int builtinsBefore);

// The last path component, after either separator: rigs and captures travel between systems.
juce::String fileNameOfPath(const juce::String& path);

// Whether a loaded file is a factory rig's: with no name, whether nothing is loaded; else the
// file names compared exactly.
bool haveSameFileName(const juce::String& path, const char* otherName);

// An IR named like a bass cabinet ("8x10", "4x10" or "bass" in its file name, any case).
bool isBassCabName(const juce::String& path);

} // namespace virn
