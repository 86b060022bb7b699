#pragma once
// The A2 fast path: one layer array of 23 LeakyReLU layers with 3 or 8 channels and a 16-tap head,
// run on fixed-size kernels.

#include <memory>

#include <nlohmann/json.hpp>

#include "model/wavenet/core.h"

namespace nam::wavenet::a2_fast
{
constexpr int kNumLayers = 23;
constexpr int a2_kernel_sizes[kNumLayers] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
constexpr int a2_dilations[kNumLayers] = { 1,   3,   7, 17, 41, 101, 239, 1,  3,  7,   17, 41,
                                           101, 239, 1, 13, 1,  3,   7,   17, 41, 101, 239 };

// Any thread. False for any other shape (nothing written); JSON type errors propagate.
bool is_a2_shape(const nlohmann::json& config, int* channels);

// Loading thread. Throws std::runtime_error "create_a2_fast_config: config does not match A2 shape".
std::unique_ptr<ModelConfig> create_a2_fast_config(const nlohmann::json& config, double expected_sample_rate);
} // namespace nam::wavenet::a2_fast
