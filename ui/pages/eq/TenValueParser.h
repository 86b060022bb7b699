#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace virn::ui
{

// What the TEN value editor edits; the numbers are the card press kinds of the EQ page.
enum TenValueKind : int
{
    tenValueGain = 4,
    tenValueQ = 6,
    tenValueFrequency = 7
};

// The number a typed text starts with: white space skipped, an optional sign, digits with an
// optional decimal point and exponent; reading stops at the first other character. Nothing when
// the text starts with no number, or its number is not finite ("nan", "inf", "1e999"), so that a
// typing slip can never reach the EQ or a saved rig.
std::optional<double> readLeadingNumber(const juce::String& text);

// The value a typed text sets for that kind, clamped into the parameter's range (units such as
// "Hz", "kHz", "dB" and "Q" are understood in any case); nothing when the text holds no number.
std::optional<float> parseTenValue(int kind, const juce::String& typed);

// Frequency as the TEN panel prints it: "80", "1.6k", "10k" (no unit).
juce::String tenFrequencyText(float hz);
// Gain as the TEN panel prints it: "+3.5", "-12.0", "0.0" (no unit).
juce::String tenGainText(float db);
// "Q 0.71", "Q 12.0".
juce::String tenQText(float q);
// The text the value editor opens with: "1.6k Hz", "+3.5 dB", "0.70".
juce::String tenEditorText(int kind, float value);
// Frequency as the hover help words it: "65 Hz", "1.6 kHz", "16 kHz".
juce::String helpFrequencyText(float hz);

} // namespace virn::ui
