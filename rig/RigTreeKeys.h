#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace virn
{

// The rig-level settings a rig tree carries as root properties beside its parameters: trims,
// voicing switches, the pedal and post orders, the loudness match and the sound-version stamps.
// In a processor they live as properties of the parameter state tree. Rig files are shared
// between players and read back from XML text, so every value is read through the variant
// conversions, and numbers that are not finite read as the key's default.

// Writer, chain A: the trims, switches, orders and match values of `state`, each by its
// condition (a switch only when on, a trim only when not 0, an order only when it is not the
// default). The loudness match is written with its measurement version.
void writeRigStateKeys(juce::ValueTree& rig, const juce::ValueTree& state);

// Writer, both chains: the stamps that mark a tree written with the current voicings.
void writeSoundStamps(juce::ValueTree& rig);

// Writer: the version keys of `state` (chain A writes them all; chain B writes its ROVAVURAD
// trim version, so that an A/B copy onto chain A keeps chain A's trims).
void writeVersionKeys(juce::ValueTree& rig, const juce::ValueTree& state, bool chainB);

// Reader, chain A: copies every rig-level key of the tree into `state`, filling in what the
// tree lacks and deriving the sound versions of trees written before those existed. The reverb
// reference values are the slDecay and slSize plain values the rig's parameters produced.
// The orders are stored in their normal form. Without undo.
void restoreRigStateKeys(juce::ValueTree state, const juce::ValueTree& rig, double slDecayPlain, double slSizePlain);

// A root property as a finite double, `fallback` when absent or not finite.
double finiteRigNumber(const juce::ValueTree& tree, const juce::Identifier& key, double fallback);

// A value as a number the way the framework's conversion reads it, but text is parsed by the C
// library: the framework's own text parser overflows on an exponent of many digits, and rig
// files are written by other people. The text is read in the "C" locale, whatever the process's
// locale is. NaN and infinities come back as they are.
double rigNumber(const juce::var& value);

// A value as an integer the way the framework's conversion reads it (a number truncated, text
// by its leading digits), `fallback` for void or a number that is not finite, and held inside
// +-1e9 so that no hostile number overflows the conversion.
int rigInt(const juce::var& value, int fallback);

// A value as a switch: a number other than 0, or the text "true" or "yes"; `fallback` for void.
bool rigFlag(const juce::var& value, bool fallback);

} // namespace virn
