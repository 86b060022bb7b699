#pragma once

#include <juce_core/juce_core.h>

// The CABINET page's wording and number formats: the readouts of the strips, the three left
// views and the IR lines. Pure functions, any thread.
namespace virn::ui::cabtext
{

inline juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }
juce::String ohmSuffix(); // " Ω"
juce::String middleDot(); // "·"
juce::String degree();    // "°"

// Fixed-point with exactly n decimals (1 reads "1.0" with one).
juce::String fixed(double value, int decimals);
// Rounded to nearest with halves to even.
long long roundEven(double value);

juce::String inches(double inch);         // "1.0 in"
juce::String metric(double inch);         // "2.5 cm", from 100 cm on "1.02 m"
double airMs(double inch);                // time of flight through that much air at 343 m/s
juce::String panText(float pan);          // "C", "L25", "R12"
juce::String alignText(float ms);         // "0", "+0.30", "-0.30"
juce::String gainText(float db);          // "+3.0 dB", "0.0 dB", "-3.0 dB"
juce::String hzText(float hz);            // "800 Hz"
juce::String khz1Text(float hz);          // "1.2 kHz"
juce::String freqText(float hz);          // "800 Hz", "1.20 kHz", "12.0 kHz"
juce::String combFrequencyText(float hz); // "1.0k", "1000"
juce::String alignOffsetText(float ms);   // Mic 2's auto-align: "already in phase (0 ms)", "+0.250 ms"
juce::String streamLine(int channels, int length, double rate); // "MONO · 48.0 kHz · 250 ms"

// The dual-cab view.
int ohmsOfChoice(float value);                            // 4, 8 or 16
juce::String loadText(int ohmsA, int ohmsB, bool series); // "2", "24", "2.7"
juce::String cabBPositionText(float pos);
juce::String cabBAngleText(float angle);
juce::String cabBLevelText(float db);
juce::String cabBAlignText(float ms);
juce::String alignmentText(float totalMs); // "both cabs in time", "CAB B delayed 1.250 ms"
juce::String dualStatusLine(bool autoLevel, float levelRatio, float totalMs);
juce::String blendSplit(float blend); // "70 / 30"
juce::String combLine(float correlation, float worstDb, float worstHz);
bool isComb(float worstDb);

// A user IR's name and credit, taken from its file name.
struct IrCredit
{
    juce::String displayName, credit;
};
IrCredit makeIrCredit(const juce::File& ir);
// A file name without extension, cut before its first " (" (whole when that leaves nothing).
juce::String shortIrName(const juce::File& ir);

} // namespace virn::ui::cabtext
