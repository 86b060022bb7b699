/*
 * Reads a switch's environment variable afresh on each call and turns its text into a number by
 * the entry's kind. Text that fails the checks gives the table's default, so callers need no error
 * path.
 */
#include "dsp/DeveloperSwitches.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace virn
{
namespace
{
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool inRange(const DeveloperSwitch& s, double v) { return (s.aboveLow ? v > s.low : v >= s.low) && v <= s.high; }

double onOffFrom(const DeveloperSwitch& s, const char* text)
{
    if (std::strcmp(text, "1") == 0)
        return 1.0;
    if (std::strcmp(text, "0") == 0)
        return 0.0;
    return s.defaultValue;
}

double numberFrom(const DeveloperSwitch& s, const char* text)
{
    while (isBlank(*text))
        ++text;
    if (*text == '\0')
        return s.defaultValue;
    // Read as written, with a full stop, whatever locale the host gave the C library.
    static const locale_t classic = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    // Parsing stops at the first character that does not fit, so "0,5" leaves ",5" behind and is
    // refused below.
    const double v = strtod_l(text, &end, classic);
    if (end == text)
        return s.defaultValue;
    while (isBlank(*end))
        ++end;
    // strtod_l also accepts "inf" and "nan"; without the finite test, infinity would pass entries
    // whose upper bound is unbounded.
    if (*end != '\0' || !std::isfinite(v) || !inRange(s, v))
        return s.defaultValue;
    return v;
}
} // namespace

double switchNumber(SwitchId id)
{
    const auto& s = developerSwitch(id);
    const char* text = std::getenv(s.name);
    if (text == nullptr)
        return s.defaultValue;
    return s.kind == SwitchKind::onOff ? onOffFrom(s, text) : numberFrom(s, text);
}

} // namespace virn
