#pragma once
// The road from a file (a .nam JSON file or a WAV impulse response) or a nested model object to
// a running model. Loading allocates and reads files: never on the audio thread.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "model/dsp.h"
#include "model/model_file.h"

namespace nam
{
// With kLoadFlagOverrideWarmUpDefault, every model of the tree is built with warm_up_on_reset =
// bit kLoadFlagWarmUpDefault, and the top model then gets the thread's previous default back.
constexpr int kLoadFlagWarmUpDefault = 0x1;
constexpr int kLoadFlagOverrideWarmUpDefault = 0x100;

// Deepest nesting of models inside models (Sequential children, container submodels, condition
// models) that a build accepts; deeper files are refused with a std::runtime_error.
constexpr int kMaxModelNestingDepth = 16;

// Training sample rates a model may claim. Warm-up lengths and resampling ratios follow the
// claimed rate, so a rate far outside what audio uses would make a load run for minutes or
// hours; such files are refused. Zero or less stays "unknown", as does a missing rate.
constexpr double kMinTrainingSampleRate = 8000.0;
constexpr double kMaxTrainingSampleRate = 384000.0;

// Most models one Sequential or container holds directly.
constexpr int kMaxChildModels = 128;

// Throws std::runtime_error for a known training rate outside the range above.
void check_training_sample_rate(double rate);

struct ModelLevels
{
    std::string version;
    double expected_sample_rate = -1.0;
    std::optional<double> loudness;
    std::optional<double> input_level;
    std::optional<double> output_level;
};

// ".wav" (any case) goes the impulse-response road, anything else the .nam road.
std::unique_ptr<DSP> load_model_file(const std::filesystem::path& path, int flags);
std::unique_ptr<DSP> load_model_file(const std::filesystem::path& path, ModelFileData& data_out, int flags);
// The .nam road for a root the caller has already parsed from the file named `name`, so that the
// file is not read and parsed twice: the same checks and messages as load_model_file. The tree is
// consumed.
std::unique_ptr<DSP> load_model_root(nlohmann::json&& root, const std::string& name, ModelFileData& data_out,
                                     int flags);

// Builds a complete model from an object shaped like a .nam file's root (composites pass 0).
std::unique_ptr<DSP> model_from_json(const nlohmann::json& model, int flags);
std::unique_ptr<DSP> create_model(ModelFileData data, int flags);
std::unique_ptr<DSP> instantiate_model(ModelFileData data);

std::optional<double> optional_metadata_number(const ModelFileData& data, const std::string& key);

// The synthetic Linear description of an impulse response (used by the .wav road).
ModelFileData model_data_from_impulse_response(std::vector<float> samples, double sample_rate, int channels);
} // namespace nam
