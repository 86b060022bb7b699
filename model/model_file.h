#pragma once
// The .nam model file as the loader reads it, and the record a file (or a nested model object
// of the same shape) becomes before it is built.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace nam
{
struct ModelFileData
{
    std::string version;
    std::string architecture;
    nlohmann::json config;
    nlohmann::json metadata; // null when the file has none
    std::vector<float> weights;
    double expected_sample_rate = -1.0; // -1 when the file gives none
};

class NamFileValidationError : public std::runtime_error
{
public:
    explicit NamFileValidationError(const std::string& message) : std::runtime_error(message) {}
};

// The validated root object of a .nam file; every problem is a NamFileValidationError naming
// the file, except filesystem errors other than "not found".
nlohmann::json read_nam_file_json(const std::filesystem::path& path);
// The checks read_nam_file_json makes on the root it parsed, for a root read from the file named
// `name` by the caller.
void check_nam_file_root(const nlohmann::json& root, const std::string& name);

// Checks the version first, then reads the record. Used on a file's root and on nested models.
ModelFileData model_data_from_json(const nlohmann::json& model);
// The same for a tree the caller gives up: config and metadata are moved, not copied.
ModelFileData model_data_from_json(nlohmann::json&& model);

// Throws the JSON library's type error 302 "type must be number, but is <type>" unless the
// value is an integer, unsigned or floating JSON number (booleans are refused).
double json_number_as_double(const nlohmann::json& value);

// A JSON number (or boolean) converted to int as the library converts (fractions truncated toward
// zero), refusing values outside the int range with std::runtime_error "<name> is out of range";
// other types give the library's type error.
int json_to_int(const nlohmann::json& value, const std::string& name);

// config[key] converted by json_to_int; a missing key is std::runtime_error
// "<owner>: missing required config key \"<key>\"".
int required_int(const nlohmann::json& config, const char* key, const std::string& owner);
// config[key] converted by json_to_int, or fallback when the key is absent.
int optional_int(const nlohmann::json& config, const char* key, int fallback);
// What object.value(key, fallback) gives, converted by json_to_int (name is used in its error): the
// library's type error for an object that is not one, fallback when the key is absent.
int value_int(const nlohmann::json& object, const char* key, int fallback, const std::string& name);
// A JSON array of numbers, each converted by json_to_int; anything but an array is the library's
// type error.
std::vector<int> json_to_int_list(const nlohmann::json& value, const std::string& name);
// A missing key is std::runtime_error "<owner>: missing required config key \"<key>\"".
const nlohmann::json& required_key(const nlohmann::json& config, const char* key, const std::string& owner);
} // namespace nam
