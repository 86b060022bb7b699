/*
 * Parses version texts and grades them against the range that can be loaded. The load check asks
 * for a level, which is the best answer from a shared list of checkers that starts with the core
 * one. Partial support prints a warning and returns, while no support throws. The list is built on
 * first use and read under a mutex.
 */
#include "model/version.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace nam
{
bool operator<(const ModelVersion& a, const ModelVersion& b)
{
    if (a.major != b.major)
        return a.major < b.major;
    if (a.minor != b.minor)
        return a.minor < b.minor;
    return a.patch < b.patch;
}

// A missing part stays empty and fails in stoi, so "0.5" is invalid. The third read takes the
// whole rest of the text and stoi stops at the first character that is no digit, so "0.5.0-x"
// gives 0.5.0 here.
ModelVersion parse_version(const std::string& version)
{
    std::istringstream stream(version);
    std::string parts[3];
    std::getline(stream, parts[0], '.');
    std::getline(stream, parts[1], '.');
    std::getline(stream, parts[2]);
    int numbers[3] = { 0, 0, 0 };
    for (int i = 0; i < 3; ++i)
    {
        try
        {
            numbers[i] = std::stoi(parts[i]);
        }
        catch (const std::invalid_argument&)
        {
            throw std::invalid_argument("Invalid version string: " + version);
        }
        catch (const std::out_of_range&)
        {
            throw std::out_of_range("Version string out of range: " + version);
        }
    }
    if (numbers[0] < 0 || numbers[1] < 0 || numbers[2] < 0)
        throw std::invalid_argument("Negative version component: " + version);
    return { numbers[0], numbers[1], numbers[2] };
}

namespace
{
// The whole text is "digits.digits.digits" (ASCII digits, at least one in each part).
bool matches_version_pattern(const std::string& text)
{
    int part = 0;
    bool digit_seen = false;
    for (char c : text)
    {
        if (c >= '0' && c <= '9')
            digit_seen = true;
        else if (c == '.' && digit_seen && part < 2)
        {
            ++part;
            digit_seen = false;
        }
        else
            return false;
    }
    return part == 2 && digit_seen;
}

class CoreVersionSupportChecker final : public IVersionSupportChecker
{
public:
    int support_level(const std::string& version) const override
    {
        // Stops the looser forms that parse_version would accept. A part too large for an int
        // still matches the pattern, and parse_version then throws std::out_of_range instead of a
        // level being returned.
        if (!matches_version_pattern(version))
            return kVersionUnsupported;
        const ModelVersion v = parse_version(version);
        const ModelVersion max = parse_version(kHighestFull);
        const ModelVersion min = parse_version(kLowest);
        // With the limits below, 0.4.9 and 0.8.0 are unsupported, 0.6.9 is fully supported
        // whatever its patch number, 0.7.0 is fully supported, and 0.7.1 only partially.
        if (v < min)
            return kVersionUnsupported;
        if (v.major > max.major)
            return kVersionUnsupported;
        if (v.minor > max.minor)
            return kVersionUnsupported;
        if (v.major != max.major || v.minor != max.minor)
            return kVersionSupported;
        return v.patch > max.patch ? kVersionPartiallySupported : kVersionSupported;
    }

private:
    static constexpr const char* kLowest = "0.5.0";
    static constexpr const char* kHighestFull = "0.7.0";
};

std::mutex version_checker_mutex;

std::vector<std::shared_ptr<IVersionSupportChecker>>& version_support_checkers()
{
    static std::vector<std::shared_ptr<IVersionSupportChecker>> checkers {
        std::make_shared<CoreVersionSupportChecker>()
    };
    return checkers;
}
} // namespace

int version_support_level(std::string version)
{
    std::lock_guard<std::mutex> lock(version_checker_mutex);
    int level = kVersionUnsupported;
    // Taking the maximum relies on the enum values rising with the degree of support; one
    // favourable checker is enough.
    for (const auto& checker : version_support_checkers())
        level = std::max(level, checker->support_level(version));
    return level;
}

void check_model_version(std::string version)
{
    const int level = version_support_level(version);
    if (level == kVersionPartiallySupported)
    {
        std::cerr << "Model config is a partially-supported version " << version << ". Continuing with partial support."
                  << std::endl;
        return;
    }
    if (level == kVersionUnsupported)
        throw std::runtime_error("Model config is an unsupported version " + version + ".");
}
} // namespace nam
