#pragma once
// The architecture registry: one parser per "architecture" name turns a file's "config" into a
// ModelConfig, which then creates the model from the flat weight list.
//
// How a model family hooks in. The registry is created on first use and fills itself by calling
// register_model_families() (model/families.cpp), so registrations survive static-library
// linking (nothing depends on a family's object file being pulled in by chance):
//   - the core families (Linear, ConvNet, LSTM, Sequential, SlimmableContainer) are registered
//     there directly;
//   - the WaveNet family (model/wavenet/) registers through
//         nam::wavenet::register_wavenet_family(registry)
//     declared in "model/wavenet/wavenet_registration.h", called there too.
//   Inside a family's hook use registry.add, not register_config_parser (the registry is still
//   being built), and do not register the same name again from a static object: a second
//   registration throws.

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"

namespace nam
{
class ModelConfig
{
public:
    virtual ~ModelConfig() = default;
    // Builds the model; the configuration is used once and destroyed afterwards.
    virtual std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) = 0;
};

using ConfigParser =
    std::function<std::unique_ptr<ModelConfig>(const nlohmann::json& config, double expected_sample_rate)>;

class ConfigParserRegistry
{
public:
    // The process-wide registry, created (and filled with every family) on first use.
    static ConfigParserRegistry& instance();

    // Throws std::runtime_error "Config parser already registered for: <name>".
    void add(const std::string& name, ConfigParser parser);
    // Throws std::runtime_error "No config parser registered for architecture: <name>".
    std::unique_ptr<ModelConfig> parse(const std::string& name, const nlohmann::json& config,
                                       double expected_sample_rate) const;
    bool has(const std::string& name) const;

private:
    ConfigParserRegistry() = default;
    std::unordered_map<std::string, ConfigParser> parsers;
};

// Adds a parser to the process-wide registry (creating it if needed).
void register_config_parser(const std::string& name, ConfigParser parser);

// Called once while the registry is created; registers every family linked into the library.
void register_model_families(ConfigParserRegistry& registry);
} // namespace nam
