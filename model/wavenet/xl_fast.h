#pragma once
// The XL fast path: WaveNets of two layer arrays with kernel size 3, Tanh, no gating, of 8/4, 16/8,
// 24/12 or 32/16 channels with 10 or 22 layers an array, run on fixed-size kernels.

#include <memory>

#include <nlohmann/json.hpp>

#include "model/wavenet/core.h"

namespace nam::wavenet
{
struct WaveNetConfig;
}

namespace nam::wavenet::xl_fast
{
// Any thread. False for a configuration of another shape; JSON type errors propagate.
bool is_xl_shape(const nlohmann::json& config, int* channels0, int* channels1, int* num_layers);

// Loading thread. Throws std::runtime_error "xl_fast: not an XL shape" for any other configuration.
std::unique_ptr<ModelConfig> create_xl_fast_config(const nlohmann::json& config, double expected_sample_rate);

// Loading thread. The XL model for a parsed network that is exactly one of the XL shapes, whichever key
// form the file used to describe it; null for a network that differs in any value. Throws for an XL
// network whose dilations are beyond what the history rings may hold.
std::unique_ptr<ModelConfig> create_xl_fast_config(const WaveNetConfig& network);
} // namespace nam::wavenet::xl_fast
