/*
 * Converts between the numbers of the TEN editor and the texts a user types or reads. Typed text
 * loses its unit letters first, then readLeadingNumber takes the number at its front, and
 * parseTenValue scales and clamps the result for its kind. The formatting functions go the other
 * way and share one rounding rule for whole kilohertz. Nothing here keeps state.
 */
#include "ui/pages/eq/TenValueParser.h"

#include <charconv>
#include <cmath>
#include <string>

namespace virn::ui
{
namespace
{
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// 1960 Hz is 1.96 k, within 0.05 of 2, so it prints as "2k" and not "2.0k".
bool nearInteger(double v) { return std::abs(v - std::round(v)) <= 0.05; }

juce::String roundedInteger(double v) { return juce::String(static_cast<long long>(std::llround(v))); }
} // namespace

std::optional<double> readLeadingNumber(const juce::String& text)
{
    const std::string s = text.toStdString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    const size_t start = i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        ++i;
    // Digits on both sides of the point share one count, so ".5" and "5." are accepted while "."
    // and "-" alone are not.
    size_t digits = 0;
    while (i < s.size() && isDigit(s[i]))
        ++i, ++digits;
    if (i < s.size() && s[i] == '.')
    {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    // An exponent counts only when digits follow it; "2e" reads as 2.
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E'))
    {
        // A second index looks ahead, so that i stays before the "e" when no digit follows.
        size_t j = i + 1;
        if (j < s.size() && (s[j] == '+' || s[j] == '-'))
            ++j;
        if (j < s.size() && isDigit(s[j]))
        {
            while (j < s.size() && isDigit(s[j]))
                ++j;
            i = j;
        }
    }
    // from_chars takes no leading '+' and ignores the locale's decimal point.
    size_t from = start;
    bool negative = false;
    if (s[from] == '+' || s[from] == '-')
        negative = s[from++] == '-';
    double value = 0.0;
    const auto [end, error] = std::from_chars(s.data() + from, s.data() + i, value);
    // An exponent too large for a double, as in "1e999", comes back as a range error and gives no
    // value.
    if (error != std::errc() || end != s.data() + i || !std::isfinite(value))
        return std::nullopt;
    return negative ? -value : value;
}

std::optional<float> parseTenValue(int kind, const juce::String& typed)
{
    auto text = typed.trim().toLowerCase();
    if (kind == tenValueFrequency)
    {
        // "hz" goes first, then "k" is noted and removed: "1.6 kHz" becomes "1.6 k", then 1.6
        // times 1000, so 1600. "25k" is clamped to 20000.
        text = text.replace("hz", "").trim();
        const bool kilo = text.containsChar('k');
        text = text.replace("k", "");
        auto v = readLeadingNumber(text);
        if (!v)
            return std::nullopt;
        const double hz = kilo ? *v * 1000.0 : *v;
        return static_cast<float>(juce::jlimit(20.0, 20000.0, hz));
    }
    if (kind == tenValueQ)
    {
        auto v = readLeadingNumber(text.replace("q", ""));
        if (!v)
            return std::nullopt;
        return static_cast<float>(juce::jlimit(0.3, 12.0, *v));
    }
    auto v = readLeadingNumber(text.replace("db", "").trim());
    if (!v)
        return std::nullopt;
    return static_cast<float>(juce::jlimit(-15.0, 15.0, *v));
}

juce::String tenFrequencyText(float hz)
{
    if (hz < 1000.0f)
        return roundedInteger(hz);
    const double k = hz / 1000.0;
    // From 10 k up the text has no decimals, so 12500 Hz prints as "13k"; helpFrequencyText keeps
    // the decimal and gives "12.5 kHz".
    if (k < 10.0 && !nearInteger(k))
        return juce::String(k, 1) + "k";
    return roundedInteger(k) + "k";
}

juce::String tenGainText(float db)
{
    // The sign is chosen apart from the digits, which print the absolute value, so a tiny negative
    // gain such as -0.03 shows "0.0" and not "-0.0".
    const juce::String sign = db > 0.04f ? "+" : (db < -0.04f ? "-" : "");
    return sign + juce::String(std::abs(db), 1);
}

juce::String tenQText(float q) { return "Q " + juce::String(q, q < 10.0f ? 2 : 1); }

juce::String tenEditorText(int kind, float value)
{
    if (kind == tenValueQ)
        return juce::String(value, 2);
    if (kind == tenValueFrequency)
        return tenFrequencyText(value) + " Hz";
    return tenGainText(value) + " dB";
}

juce::String helpFrequencyText(float hz)
{
    if (hz < 1000.0f)
        return roundedInteger(hz) + " Hz";
    const double k = hz / 1000.0;
    return (nearInteger(k) ? roundedInteger(k) : juce::String(k, 1)) + " kHz";
}

} // namespace virn::ui
