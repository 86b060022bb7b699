#include "model/model_file.h"

#include <fstream>
#include <system_error>

#include "model/version.h"

namespace nam
{
double json_number_as_double(const nlohmann::json& value)
{
    if (!value.is_number())
        throw nlohmann::json::type_error::create(302, std::string("type must be number, but is ") + value.type_name(), &value);
    return value.get<double>();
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
        throw std::filesystem::filesystem_error("exists", path, ec);
    }
    if (!exists)
        throw NamFileValidationError("Could not validate .nam file [" + name + "]: file does not exist.");

    std::ifstream stream(path);
    if (!stream.is_open())
        throw NamFileValidationError("Could not validate .nam file [" + name + "]: file could not be read.");

    nlohmann::json root;
    try
    {
        stream >> root;
    }
    catch (const nlohmann::json::parse_error& e)
    {
        throw NamFileValidationError("Could not parse .nam file [" + name + "]: " + e.what());
    }
    if (!root.is_object())
        throw NamFileValidationError("Invalid .nam file [" + name + "]: root JSON value must be an object.");
    for (const char* key : {"version", "architecture", "config", "weights"})
        if (!root.contains(key))
            throw NamFileValidationError("Invalid .nam file [" + name + "]: missing required key \"" + key + "\".");
    return root;
}

ModelFileData model_data_from_json(const nlohmann::json& model)
{
    // A nested value that is not an object fails here with the library's own error.
    if (!model.is_object())
        (void)model["version"];
    for (const char* key : {"version", "architecture", "config"})
        if (!model.contains(key))
            throw std::runtime_error(std::string("Model description is missing the key \"") + key + "\".");

    const std::string version = model.at("version").get<std::string>();
    check_model_version(version);

    nlohmann::json config = model.at("config");

    if (!model.contains("weights"))
        throw std::runtime_error("Corrupted model file is missing weights.");
    const nlohmann::json& weights_value = model.at("weights");
    if (!weights_value.is_array())
        throw nlohmann::json::type_error::create(302, std::string("type must be array, but is ") + weights_value.type_name(),
                                                 &weights_value);
    std::vector<float> weights;
    weights.reserve(weights_value.size());
    for (const auto& w : weights_value)
        weights.push_back(w.get<float>());

    ModelFileData data;
    data.version = version;
    data.architecture = model.at("architecture").get<std::string>();
    data.config = std::move(config);
    data.metadata = model.contains("metadata") ? model.at("metadata") : nlohmann::json();
    data.weights = std::move(weights);
    data.expected_sample_rate = model.contains("sample_rate") ? json_number_as_double(model.at("sample_rate")) : -1.0;
    return data;
}
} // namespace nam
