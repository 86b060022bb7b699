#pragma once

#include <juce_core/juce_core.h>

namespace virn
{

// Builders of the IDs of the numbered parameter families. Indices are 0-based; the
// number in the ID is index + 1. They do not check the index: an index outside the
// family gives an ID that names no parameter, so callers that take indices or IDs from
// outside (rig files, MIDI maps) check the result with isLayoutParameterId() before use.
// Any thread.

juce::String pcapParamId(int slot, const juce::String& field); // pcap1On, pcap4Level
juce::String micParamId(int mic, const juce::String& field);   // mic1Pos, mic2EqQ

// Cab B microphone fields. Microphone 1 keeps the older single IDs for the fields
// "Voice", "Pos", "Dist", "Angle" and "IrOn" (cabBVoice, cabBPos ...); the comparison
// is exact and case-sensitive. Every other field, and microphone 2, is cabBm<N><field>.
juce::String cabBMicParamId(int mic, const juce::String& field);

// cabinet 1 is cab B; any other cabinet number is cab A.
juce::String cabMicParamId(int cabinet, int mic, const juce::String& field);

juce::String eqParamId(int band);                                // eq1 .. eq9
juce::String voiceParamId(int voice, const juce::String& field); // v1On, v4Pan
juce::String qbEqParamId(int band);                              // qbEq1 .. qbEq9

} // namespace virn
