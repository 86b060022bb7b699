#pragma once
// Grading of a model file's format "version": supported versions load silently, partially
// supported ones with one warning line on the standard error stream, the rest stop the load.

#include <string>

namespace nam
{
struct ModelVersion
{
    int major = 0;
    int minor = 0;
    int patch = 0;
};

bool operator<(const ModelVersion& a, const ModelVersion& b);

enum VersionSupportLevel : int
{
    kVersionUnsupported = 0,
    kVersionPartiallySupported = 1,
    kVersionSupported = 2,
};

class IVersionSupportChecker
{
public:
    virtual ~IVersionSupportChecker() = default;
    virtual int support_level(const std::string& version) const = 0;
};

// "major.minor.patch" -> numbers. std::invalid_argument "Invalid version string: <v>" or
// "Negative version component: <v>", std::out_of_range "Version string out of range: <v>".
ModelVersion parse_version(const std::string& version);

// The highest level any checker gives. Any thread (serialised by one mutex).
int version_support_level(std::string version);

// Returns for partial and full support (the partial one warns on stderr); throws
// std::runtime_error "Model config is an unsupported version <v>." otherwise.
void check_model_version(std::string version);
} // namespace nam
