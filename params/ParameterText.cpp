/*
 * Turns a float parameter into text and typed text back into a value, both driven by the range and
 * the unit string. Writing picks a format first by exact range, then by unit, and rounds in one
 * shared helper. Reading strips the unit, scales, clamps and snaps. The two directions share the
 * percent rule, so a change to one needs the same change in the other. Rounding makes the round
 * trip inexact: 12345 Hz is written as 12.3 kHz and reads back as 12300.
 */
#include "params/ParameterText.h"

#include <cmath>

namespace virn
{
namespace
{

bool isFraction(const juce::NormalisableRange<float>& range, const juce::String& unit)
{
    return unit.isEmpty() && range.start == 0.0f && range.end == 1.0f;
}

bool isZeroToTen(const juce::NormalisableRange<float>& range, const juce::String& unit)
{
    return unit.isEmpty() && range.start == 0.0f && range.end == 10.0f;
}

// Decimals a stepped range shows: as many as its step has, at most three.
int stepDecimals(float interval)
{
    // The limits sit just under 1, 0.1 and 0.01 because a float step such as 0.01f can be slightly
    // below its decimal value.
    if (interval >= 0.999f)
        return 0;
    if (interval >= 0.0999f)
        return 1;
    if (interval >= 0.00999f)
        return 2;
    return 3;
}

// Decimals for a continuous value: fewer as the number grows, so the text stays short.
int continuousDecimals(float magnitude, int small, int medium)
{
    if (magnitude < 10.0f)
        return small;
    if (magnitude < 100.0f)
        return medium;
    return 0;
}

juce::String number(double value, int decimals, bool plusSign)
{
    // Round first, so that -0.04 shows as 0.0 and not as -0.0.
    const double scale = std::pow(10.0, decimals);
    double rounded = std::round(value * scale) / scale;
    if (rounded == 0.0)
        rounded = 0.0;
    auto text = juce::String(rounded, decimals);
    // With 0 decimals juce::String does not promise a whole number, so the text is made from an
    // integer instead.
    if (decimals == 0)
        text = juce::String(juce::roundToInt(rounded));
    return (plusSign && rounded > 0.0 ? "+" : "") + text;
}

} // namespace

juce::String parameterValueText(float value, const juce::NormalisableRange<float>& range, const juce::String& unit)
{
    const bool stepped = range.interval > 0.0f;
    const float magnitude = std::abs(value);
    if (isFraction(range, unit))
        return number(double(value) * 100.0, 0, false) + " %";
    if (isZeroToTen(range, unit))
        return number(value, 1, false);
    // The plus sign appears where the range spans zero, so a gain reads +3.0 dB but a level that
    // ends at 0 has no sign.
    if (unit == "dB" || unit == "dBu")
        return number(value, 1, range.start < 0.0f && range.end > 0.0f) + " " + unit;
    if (unit == "Hz")
    {
        // 1500 becomes 1.50 kHz and 12345 becomes 12.3 kHz.
        if (magnitude >= 1000.0f)
            return number(double(value) / 1000.0, magnitude >= 10000.0f ? 1 : 2, false) + " kHz";
        return number(value, stepped ? stepDecimals(range.interval) : continuousDecimals(magnitude, 1, 1), false)
               + " Hz";
    }
    const int decimals = stepped ? stepDecimals(range.interval) : continuousDecimals(magnitude, 2, 1);
    if (unit.isEmpty())
        return number(value, decimals, false);
    const juce::String degrees = juce::CharPointer_UTF8("\xc2\xb0");
    return number(value, decimals, false) + (unit == degrees ? unit : " " + unit);
}

float parameterTextValue(const juce::String& text, const juce::NormalisableRange<float>& range,
                         const juce::String& unit)
{
    auto t = text.trim().toLowerCase();
    double scale = 1.0;
    // The unit, when typed, follows the number: kilohertz first, so "khz" is not read as "hz".
    if (unit == "Hz" && (t.endsWith("khz") || t.endsWith("k")))
    {
        scale = 1000.0;
        t = t.upToLastOccurrenceOf("k", false, false);
    }
    else if (unit.isNotEmpty() && t.endsWith(unit.toLowerCase()))
    {
        t = t.dropLastCharacters(unit.length());
    }
    else if (t.endsWith("%"))
    {
        t = t.dropLastCharacters(1);
    }
    t = t.trim();
    // A bare 50 and a typed 50% both give 0.5.
    if (isFraction(range, unit))
        scale = 0.01;
    // Without this check a text with no digits would parse as 0, which may lie inside the range
    // and pass for a typed value.
    if (!t.containsAnyOf("0123456789"))
        return range.start;
    const double value = t.getDoubleValue() * scale;
    if (!std::isfinite(value))
        return range.start;
    // The clamp runs in double, before the cast, so a number too large for a float cannot
    // overflow.
    return range.snapToLegalValue(float(juce::jlimit(double(range.start), double(range.end), value)));
}

} // namespace virn
