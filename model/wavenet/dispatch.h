#pragma once
// The one parser of the "WaveNet" architecture: picks the slimmable WaveNet, a fixed-shape fast model
// or the general WaveNet from the configuration alone.

#include <memory>

#include <nlohmann/json.hpp>

#include "model/wavenet/core.h"

namespace nam::wavenet
{
// Loading thread (any thread; it keeps no state).
std::unique_ptr<ModelConfig> create_wavenet_config(const nlohmann::json& config, double expected_sample_rate);

// Adds "WaveNet" to the process-wide registry unless it is there already. For programs that do not
// go through the registry's own family hook; harmless when it already ran.
void register_architectures();
} // namespace nam::wavenet
