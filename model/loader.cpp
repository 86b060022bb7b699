/*
 * Turns a model file, a parsed JSON tree or a WAV impulse response into a ready DSP object. The
 * sources are first brought into one ModelFileData, so WAV files pass the same version, rate and
 * shape checks as other models. create_model wraps the build in a temporary warm-up default when
 * the flags ask for it, and instantiate_model checks the data, has the registry parse the
 * configuration, creates the model and applies its levels. Models inside models come back in
 * through model_from_json, which limits their depth per thread.
 */
#include "model/loader.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "model/registry.h"
#include "model/sample_rate_text.h"
#include "model/version.h"
#include "model/wav_reader.h"

namespace nam
{
namespace
{
// Nested builds in progress on this thread (every nested model goes through model_from_json).
thread_local int build_depth = 0;

// The limit is tested before the increment: a constructor that throws gets no destructor call, so
// counting first would leave build_depth one too high for later loads on this thread.
struct DepthGuard
{
    DepthGuard()
    {
        if (build_depth >= kMaxModelNestingDepth)
            throw std::runtime_error("Model nesting is too deep (more than " + std::to_string(kMaxModelNestingDepth)
                                     + " levels of models inside models)");
        ++build_depth;
    }
    ~DepthGuard() { --build_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
};

// Makes ".WAV" and ".wav" equal; a path without an extension gives an empty string and is read as
// JSON.
std::string lower_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}
} // namespace

// Samples must lie channel after channel, not interleaved, because Linear cuts its weights into
// consecutive responses. 96000 samples in two channels become one input, two outputs and a
// receptive_field of 48000.
ModelFileData model_data_from_impulse_response(std::vector<float> samples, double sample_rate, int channels)
{
    ModelFileData data;
    data.version = "0.7.0";
    data.architecture = "Linear";
    // The max avoids a division by zero; a channel count of 0 is then refused by Linear. A
    // remainder lost in the division is caught there too, as a wrong weight count.
    const auto frames = static_cast<uint64_t>(samples.size() / static_cast<size_t>(std::max(channels, 1)));
    data.config = nlohmann::json::object();
    data.config["receptive_field"] = frames;
    data.config["bias"] = false;
    data.config["in_channels"] = 1;
    data.config["out_channels"] = channels;
    data.metadata = nullptr;
    data.weights = std::move(samples);
    data.expected_sample_rate = sample_rate;
    return data;
}

std::unique_ptr<DSP> load_model_file(const std::filesystem::path& path, ModelFileData& data_out, int flags)
{
    if (lower_extension(path) == ".wav")
    {
        double rate = 0.0;
        int channels = 0;
        std::vector<float> samples = read_wav_impulse_response(path, rate, channels);
        data_out = model_data_from_impulse_response(std::move(samples), rate, channels);
    }
    else
    {
        nlohmann::json root = read_nam_file_json(path);
        data_out = model_data_from_json(std::move(root));
    }
    // Passed by value, so the caller's data_out keeps its weights while the build consumes a copy.
    return create_model(data_out, flags);
}

std::unique_ptr<DSP> load_model_root(nlohmann::json&& root, const std::string& name, ModelFileData& data_out, int flags)
{
    // The root is checked before it is moved from and before data_out is overwritten.
    check_nam_file_root(root, name);
    data_out = model_data_from_json(std::move(root));
    return create_model(data_out, flags);
}

std::unique_ptr<DSP> load_model_file(const std::filesystem::path& path, int flags)
{
    ModelFileData scratch;
    return load_model_file(path, scratch, flags);
}

std::unique_ptr<DSP> model_from_json(const nlohmann::json& model, int flags)
{
    // Counted here as well, so a deep file stops before its innermost objects are even read.
    DepthGuard depth;
    return create_model(model_data_from_json(model), flags);
}

std::unique_ptr<DSP> create_model(ModelFileData data, int flags)
{
    // Without the override flag the current default stays, and kLoadFlagWarmUpDefault alone has no
    // effect.
    if ((flags & kLoadFlagOverrideWarmUpDefault) == 0)
        return instantiate_model(std::move(data));

    // The exchanged default must be put back on both ways out; otherwise a failed load would
    // change how later models are built.
    const bool previous = exchange_warm_up_default((flags & kLoadFlagWarmUpDefault) != 0);
    try
    {
        std::unique_ptr<DSP> model = instantiate_model(std::move(data));
        // The temporary default is meant for the time of the build; the returned outer model
        // itself gets the earlier setting.
        if (model)
            model->set_warm_up_on_reset(previous);
        restore_warm_up_default(previous);
        return model;
    }
    catch (...)
    {
        restore_warm_up_default(previous);
        throw;
    }
}

// Zero, negative rates such as -1 for unknown, and NaN pass, since only rates above zero are
// compared with the limits. 4000 and infinity are refused.
void check_training_sample_rate(double rate)
{
    if (rate > 0.0 && !(rate >= kMinTrainingSampleRate && rate <= kMaxTrainingSampleRate))
        throw std::runtime_error("The model's training sample rate (" + sample_rate_text(rate)
                                 + " Hz) is outside the supported 8 kHz to 384 kHz");
}

// Version and rate are checked before the configuration is parsed, so unsupported data fails
// before a model is built from it.
std::unique_ptr<DSP> instantiate_model(ModelFileData data)
{
    check_model_version(data.version);
    check_training_sample_rate(data.expected_sample_rate);
    ModelLevels levels;
    levels.version = data.version;
    levels.expected_sample_rate = data.expected_sample_rate;
    if (!data.metadata.is_null())
    {
        levels.loudness = optional_metadata_number(data, "loudness");
        levels.input_level = optional_metadata_number(data, "input_level_dbu");
        levels.output_level = optional_metadata_number(data, "output_level_dbu");
    }
    std::unique_ptr<DSP> model;
    {
        // The configuration lives only in this block, so a model must not keep pointers into it.
        // The weights are moved out here, after which data no longer holds them.
        std::unique_ptr<ModelConfig> config =
            ConfigParserRegistry::instance().parse(data.architecture, data.config, data.expected_sample_rate);
        if (!config)
            throw std::runtime_error("No configuration was made for architecture: " + data.architecture);
        model = config->create(std::move(data.weights), levels.expected_sample_rate);
    }
    if (!model)
        throw std::runtime_error("No model was made for architecture: " + data.architecture);
    // A level absent from the metadata leaves the model's own state alone, whereas a stored 0 is
    // set as a real value.
    if (levels.loudness)
        model->set_loudness(*levels.loudness);
    if (levels.input_level)
        model->set_input_level(*levels.input_level);
    if (levels.output_level)
        model->set_output_level(*levels.output_level);
    return model;
}

// Metadata that is not an object, a missing key and an explicit null all give nullopt; any other
// value goes to json_number_as_double.
std::optional<double> optional_metadata_number(const ModelFileData& data, const std::string& key)
{
    if (!data.metadata.is_object())
        return std::nullopt;
    const auto it = data.metadata.find(key);
    if (it == data.metadata.end() || it->is_null())
        return std::nullopt;
    return json_number_as_double(*it);
}
} // namespace nam
