#pragma once

namespace virn
{

// Developer switches of the capture engine, read from environment variables.
//
// Numeric switches fall back to their default when the variable is unset, is not a number
// as a whole (leading and trailing blanks allowed), or is not finite; a filter or a table is
// never designed from a value that someone mistyped.
double envDouble(const char* name, double defaultValue);

// As envDouble, and the default also replaces values at or below zero.
double envPositive(const char* name, double defaultValue);

// On unless the variable equals "0".
bool envSwitchOn(const char* name);

// On only when the variable equals "1".
bool envDebugOn(const char* name);

} // namespace virn
