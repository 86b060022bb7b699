/*
 * Moves one stage within a pedal order, and compares or classifies files by the last component of
 * their path.
 */
#include "rig/PedalOrderEdit.h"

#include <vector>

namespace virn
{
namespace
{
constexpr int lastBuiltinCode = 6;
constexpr int redshiftCode = 11, fuzzCode = 12;
bool leadsTheBoard(int code) { return code == redshiftCode || code == fuzzCode; }
} // namespace

// With the default order, code 7 and builtinsBefore 2, the second built-in left is code 1, so the
// result starts 11, 12, 0, 1, 7, 2.
PedalOrder insertIntoPedalOrder(const PedalOrder& order, int code, int builtinsBefore)
{
    std::vector<int> rest;
    for (int c : order)
        if (c != code)
            rest.push_back(c);

    size_t at = rest.size();
    if (builtinsBefore >= 1)
    {
        // Counted without the moved pedal, so a built-in never counts itself; capture pedals,
        // REDSHIFT and the fuzz are passed over.
        int seen = 0;
        for (size_t i = 0; i < rest.size(); ++i)
            if (rest[i] <= lastBuiltinCode && ++seen == builtinsBefore)
            {
                at = i + 1;
                break;
            }
    }
    else if (leadsTheBoard(code))
        at = 0;
    else
    {
        for (size_t i = 0; i < rest.size(); ++i)
            if (!leadsTheBoard(rest[i]))
            {
                at = i;
                break;
            }
    }
    rest.insert(rest.begin() + long(at), code);

    PedalOrder result {};
    for (size_t i = 0; i < result.size() && i < rest.size(); ++i)
        result[i] = rest[i];
    return result;
}

juce::String fileNameOfPath(const juce::String& path)
{
    // lastIndexOfChar gives -1 for a missing separator, so a bare name starts at 0 and comes back
    // whole.
    return path.substring(std::max(path.lastIndexOfChar('/'), path.lastIndexOfChar('\\')) + 1);
}

bool haveSameFileName(const juce::String& path, const char* otherName)
{
    if (otherName == nullptr)
        return path.isEmpty();
    return fileNameOfPath(juce::String::fromUTF8(otherName)) == fileNameOfPath(path);
}

bool isBassCabName(const juce::String& path)
{
    // Folder names are left out, so "bass/room.wav" does not match.
    const auto name = fileNameOfPath(path);
    return name.containsIgnoreCase("8x10") || name.containsIgnoreCase("4x10") || name.containsIgnoreCase("bass");
}

} // namespace virn
