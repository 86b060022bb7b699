#pragma once

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace virn::dsp
{

// One key of a developer override list and the record field it writes.
template <typename Record> struct OverrideKey
{
    const char* key;
    float Record::*field;
};

// Reads a number the way the C conversion does (leading blanks skipped, an optional sign, the
// longest leading number, anything after it ignored) but never throws and never depends on the
// locale: false when no number starts the text, or it is out of range or not finite.
inline bool parseOverrideNumber(std::string_view text, float& value) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    if (i < text.size() && text[i] == '+' && i + 1 < text.size() && text[i + 1] != '-')
        ++i;
    float parsed = 0.0f;
    const char* begin = text.data() + i;
    const auto [end, error] = std::from_chars(begin, text.data() + text.size(), parsed);
    if (end == begin || error != std::errc() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Applies "key=value,key=value" to the fields the table names, in order. Empty pieces, pieces
// without "=", unknown keys (exact, case-sensitive, untrimmed) and values that are not numbers
// are skipped; the field keeps what it held.
template <typename Record, size_t N>
void applyOverrideText(std::string_view text, const OverrideKey<Record> (&keys)[N], Record& record) noexcept
{
    while (!text.empty())
    {
        const size_t comma = text.find(',');
        const std::string_view entry = text.substr(0, comma);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        const size_t equals = entry.find('=');
        if (equals == std::string_view::npos)
            continue;
        const std::string_view key = entry.substr(0, equals);
        for (const auto& k : keys)
            if (key == k.key)
            {
                parseOverrideNumber(entry.substr(equals + 1), record.*(k.field));
                break;
            }
    }
}

// Preparing thread only (it reads the environment): applies the override list held by the
// environment variable `variable`, when it is set.
template <typename Record, size_t N>
void applyTuningOverrides(const char* variable, const OverrideKey<Record> (&keys)[N], Record& record) noexcept
{
    if (const char* text = std::getenv(variable))
        applyOverrideText(std::string_view(text, std::strlen(text)), keys, record);
}

} // namespace virn::dsp
