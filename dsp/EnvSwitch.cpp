/*
 * Turns environment variables into numbers and flags for developer switches. The text is read
 * again on each call, so nothing is cached.
 */
#include "dsp/EnvSwitch.h"

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdlib>

namespace virn
{
namespace
{
juce::String envText(const char* name) { return juce::SystemStats::getEnvironmentVariable(juce::String(name), {}); }
} // namespace

double envDouble(const char* name, double defaultValue)
{
    const auto text = envText(name).trim();
    if (text.isEmpty())
        return defaultValue;
    const auto utf8 = text.toStdString();
    char* end = nullptr;
    const double value = std::strtod(utf8.c_str(), &end);
    // The whole text must parse: "12x" stops at x and gives the default, as does "inf", which
    // strtod accepts.
    if (end == utf8.c_str() || *end != '\0' || !std::isfinite(value))
        return defaultValue;
    return value;
}

double envPositive(const char* name, double defaultValue)
{
    const double value = envDouble(name, defaultValue);
    return value > 0.0 ? value : defaultValue;
}

// Unset reads as empty text, which differs from "0", so the switch is on.
bool envSwitchOn(const char* name) { return envText(name) != "0"; }

bool envDebugOn(const char* name) { return envText(name) == "1"; }

} // namespace virn
