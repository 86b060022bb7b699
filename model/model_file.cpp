/*
 * Takes a .nam file from a path to a parsed JSON root and on to a ModelFileData record, and holds
 * the checked number and key readers for model configs. read_nam_file_json tests the path, parses,
 * and hands the root to check_nam_file_root; model_data_from_json then builds the record through
 * data_from. The two stages are separate calls, and data_from tests the keys again because a
 * nested model object reaches it without the root check. No state is kept between calls, and
 * failures leave as exceptions.
 */
#include "model/model_file.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <type_traits>
#include <utility>

#include "model/json_limits.h"
#include "model/version.h"

namespace nam
{
double json_number_as_double(const nlohmann::json& value)
{
    if (!value.is_number())
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(),
                                                 &value);
    return value.get<double>();
}

int json_to_int(const nlohmann::json& value, const std::string& name)
{
    if (value.is_number_integer() || value.is_number_unsigned())
    {
        // Unsigned values are also integers to the library, so they are split off here and
        // compared as uint64_t. Read as int64_t, 18446744073709551615 would become -1 and pass the
        // range test.
        if (value.is_number_unsigned())
        {
            const auto u = value.get<uint64_t>();
            if (u > static_cast<uint64_t>(INT32_MAX))
                throw std::runtime_error(name + " is out of range");
            return static_cast<int>(u);
        }
        const auto i = value.get<int64_t>();
        if (i > INT32_MAX || i < INT32_MIN)
            throw std::runtime_error(name + " is out of range");
        return static_cast<int>(i);
    }
    if (value.is_number_float())
    {
        const double d = value.get<double>();
        // The cast below drops the fraction, so the bounds are open and one beyond the int range:
        // 2147483647.9 is accepted as 2147483647, and 2147483648.0 is refused. Written as a
        // negation, the test also refuses NaN, whose cast would be undefined.
        if (!(d > -2147483649.0 && d < 2147483648.0))
            throw std::runtime_error(name + " is out of range");
        return static_cast<int>(d);
    }
    return value.get<int>(); // booleans as 0 and 1; anything else the library's type error
}

const nlohmann::json& required_key(const nlohmann::json& config, const char* key, const std::string& owner)
{
    // find() on a non-object just returns end(), which would report a wrong type as a missing key.
    if (!config.is_object())
        (void)config[key]; // the library's own error for a config that is not an object
    const auto it = config.find(key);
    if (it == config.end())
        throw std::runtime_error(owner + ": missing required config key \"" + key + "\"");
    // The reference points into config, so it lasts only as long as that tree does.
    return *it;
}

int required_int(const nlohmann::json& config, const char* key, const std::string& owner)
{
    return json_to_int(required_key(config, key, owner), key);
}

int optional_int(const nlohmann::json& config, const char* key, int fallback)
{
    // Unlike value_int, a config of another type, null included, counts as having no keys.
    if (!config.is_object())
        return fallback;
    const auto it = config.find(key);
    // A key that is present but null is not absent: it goes to json_to_int and throws.
    return it == config.end() ? fallback : json_to_int(*it, key);
}

int value_int(const nlohmann::json& object, const char* key, int fallback, const std::string& name)
{
    if (!object.is_object())
        return object.value(key, fallback); // throws the library's own error
    const auto it = object.find(key);
    return it == object.end() ? fallback : json_to_int(*it, name);
}

std::vector<int> json_to_int_list(const nlohmann::json& value, const std::string& name)
{
    if (!value.is_array())
        return value.get<std::vector<int>>(); // throws the library's own error
    std::vector<int> list;
    list.reserve(value.size());
    // Elements are converted singly to get the range check; [1, 2.7] gives {1, 2}, and an error
    // carries the list's name, not the position.
    for (const auto& element : value)
        list.push_back(json_to_int(element, name));
    return list;
}

nlohmann::json read_nam_file_json(const std::filesystem::path& path)
{
    const std::string name = path.string();
    std::error_code ec;
    const bool exists = std::filesystem::exists(path, ec);
    if (ec)
    {
        // Missing files, directories and bad names all come back as "not found".
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory
            || ec == std::errc::filename_too_long || ec == std::errc::invalid_argument)
            throw NamFileValidationError("Could not validate .nam file [" + name + "]: file does not exist.");
        // Other failures, such as a denied permission, keep their error code instead of being
        // reported as a missing file.
        throw std::filesystem::filesystem_error("exists", path, ec);
    }
    if (!exists)
        throw NamFileValidationError("Could not validate .nam file [" + name + "]: file does not exist.");
    // Opening a named pipe waits for a writer that may never come, and a folder reads as a
    // stream error: only a regular file is opened.
    if (!std::filesystem::is_regular_file(path, ec))
        throw NamFileValidationError("Could not validate .nam file [" + name + "]: not a regular file.");

    std::ifstream stream(path);
    if (!stream.is_open())
        throw NamFileValidationError("Could not validate .nam file [" + name + "]: file could not be read.");

    nlohmann::json root;
    try
    {
        root = parse_json_bounded(stream, false);
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw NamFileValidationError("Could not parse .nam file [" + name + "]: " + e.what());
    }
    catch (const JsonTooDeepError& e)
    {
        throw NamFileValidationError("Could not parse .nam file [" + name + "]: " + e.what());
    }
    check_nam_file_root(root, name);
    return root;
}

void check_nam_file_root(const nlohmann::json& root, const std::string& name)
{
    // contains() is false for any non-object, so without this an array root would be reported as
    // lacking "version".
    if (!root.is_object())
        throw NamFileValidationError("Invalid .nam file [" + name + "]: root JSON value must be an object.");
    for (const char* key : { "version", "architecture", "config", "weights" })
        if (!root.contains(key))
            throw NamFileValidationError("Invalid .nam file [" + name + "]: missing required key \"" + key + "\".");
}

namespace
{
// A file's root is consumed (its trees are moved into the record); a nested model object stays
// with its owner and is copied.
template <typename Json> nlohmann::json take(Json& model, const char* key)
{
    // Constness of the deduced type picks the branch: const trees are copied, others give up the
    // value.
    if constexpr (std::is_const_v<Json>)
        return model.at(key);
    else
        return std::move(model.at(key));
}

// The as_const below matters: on a null value the non-const operator[] would insert the key
// instead of throwing. "weights" is left out of the key loop because it has its own message after
// the version check.
template <typename Json> ModelFileData data_from(Json& model)
{
    // A nested value that is not an object fails here with the library's own error.
    if (!model.is_object())
        (void)std::as_const(model)["version"];
    for (const char* key : { "version", "architecture", "config" })
        if (!model.contains(key))
            throw std::runtime_error(std::string("Model description is missing the key \"") + key + "\".");

    const std::string version = model.at("version").template get<std::string>();
    // Runs before config and weights are touched, so an unsupported version is reported ahead of
    // any problem in them.
    check_model_version(version);

    nlohmann::json config = take(model, "config");

    if (!model.contains("weights"))
        throw std::runtime_error("Corrupted model file is missing weights.");
    const nlohmann::json& weights_value = model.at("weights");
    if (!weights_value.is_array())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be array, but is ") + weights_value.type_name(), &weights_value);
    std::vector<float> weights;
    weights.reserve(weights_value.size());
    for (const auto& w : weights_value)
        weights.push_back(w.template get<float>());

    ModelFileData data;
    data.version = version;
    data.architecture = model.at("architecture").template get<std::string>();
    data.config = std::move(config);
    data.metadata = model.contains("metadata") ? take(model, "metadata") : nlohmann::json();
    data.weights = std::move(weights);
    // A sample_rate that is present but not a number throws; only an absent one becomes -1.
    data.expected_sample_rate = model.contains("sample_rate") ? json_number_as_double(model.at("sample_rate")) : -1.0;
    return data;
}
} // namespace

ModelFileData model_data_from_json(const nlohmann::json& model) { return data_from(model); }

// The named parameter is an lvalue of non-const type, so data_from moves out of it. The caller's
// config is already taken if a later step, such as a bad weight, throws.
ModelFileData model_data_from_json(nlohmann::json&& model) { return data_from(model); }
} // namespace nam
