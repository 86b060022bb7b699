#pragma once
// What the WaveNet family takes from the model core, in one place.

#include <memory>

#include "model/activations.h"
#include "model/dsp.h"
#include "model/loader.h"
#include "model/registry.h"

namespace nam::wavenet
{
using ActivationPtr = std::shared_ptr<nam::activations::Activation>;
using nam::ActivationConfig;
using nam::ActivationType;
using nam::activation_config_from_json;
using nam::DSP;
using nam::make_activation;
using nam::model_from_json;
using nam::ModelConfig;

// Audio thread. An activation over count contiguous values.
inline void apply_activation(const nam::activations::Activation& activation, float* data, int count)
{
    activation.apply(data, count);
}
} // namespace nam::wavenet
