#pragma once

#include <juce_core/juce_core.h>

namespace virn::ui
{

// The ten TEN band names, left to right: "THUMP" ... "AIR".
extern const char* const tenBandNames[10];

// The hover text of a TEN band: its name and frequency, what that region of the spectrum does,
// and how to edit it in the mode shown.
juce::String tenBandHelpText(const juce::String& name, float freqHz, bool parametric);

// The hover text of a 9-band cap (band 0 ... 8).
juce::String graphicBandHelpText(int band);

// The hover texts of the TEN panel's keys and card rows.
namespace tenhelp
{
extern const char* const hpf;
extern const char* const lpf;
extern const char* const out;
extern const char* const graphic;
extern const char* const parametric;
extern const char* const power;
extern const char* const qRow;
extern const char* const frequencyRow;
extern const char* const gainRow;
} // namespace tenhelp

} // namespace virn::ui
