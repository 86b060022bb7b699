#pragma once
// The parsed layout of a WaveNet model file: the records every WaveNet variant is built from.

#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/wavenet/core.h"

namespace nam::wavenet
{

// Most layers (dilations, over all layer arrays) a WaveNet file may ask for. Real captures have
// a few dozen. Each layer's settings take memory while the file is read, before its weights can
// be counted, so a short file listing millions of dilations would take gigabytes; it is refused.
constexpr int kMaxWaveNetLayers = 4096;

enum class GatingMode : int
{
    NONE = 0,
    GATED = 1,
    BLENDED = 2
};

struct Layer1x1Params
{
    bool active = true;
    int groups = 1;
};

struct Head1x1Params
{
    bool active = false;
    int out_channels = 0;
    int groups = 1;
};

struct FiLMParams
{
    bool active = false;
    bool shift = false;
    int groups = 1;
};

struct HeadParams
{
    int in_channels = 0;
    int channels = 0;
    int out_channels = 0;
    std::vector<int> kernel_sizes;
    ActivationConfig activation { ActivationType::Tanh };
};

struct LayerArrayParams
{
    LayerArrayParams(int input_size, int condition_size, int head_size, int head_dilation, int head_kernel_size,
                     int channels, int bottleneck, const std::vector<int>& kernel_sizes,
                     const std::vector<int>& dilations, const std::vector<ActivationConfig>& activation_configs,
                     const std::vector<GatingMode>& gating_modes, bool head_bias, int groups_input,
                     int groups_input_mixin, const Layer1x1Params& layer1x1_params, const Head1x1Params& head1x1_params,
                     const std::vector<ActivationConfig>& secondary_activation_configs, const FiLMParams& conv_pre_film,
                     const FiLMParams& conv_post_film, const FiLMParams& input_mixin_pre_film,
                     const FiLMParams& input_mixin_post_film, const FiLMParams& activation_pre_film,
                     const FiLMParams& activation_post_film, const FiLMParams& layer1x1_post_film,
                     const FiLMParams& head1x1_post_film);

    int input_size;
    int condition_size;
    int head_size;
    int head_dilation;
    int head_kernel_size;
    int channels;
    int bottleneck;
    std::vector<int> kernel_sizes;
    std::vector<int> dilations;
    std::vector<ActivationConfig> activation_configs;
    std::vector<GatingMode> gating_modes;
    bool head_bias;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    std::vector<ActivationConfig> secondary_activation_configs;
    FiLMParams conv_pre_film;
    FiLMParams conv_post_film;
    FiLMParams input_mixin_pre_film;
    FiLMParams input_mixin_post_film;
    FiLMParams activation_pre_film;
    FiLMParams activation_post_film;
    FiLMParams layer1x1_post_film;
    FiLMParams head1x1_post_film;

    int num_layers() const { return static_cast<int>(dilations.size()); }
};

struct WaveNetConfig : public ModelConfig
{
    WaveNetConfig() = default;
    WaveNetConfig(WaveNetConfig&&) = default;
    WaveNetConfig& operator=(WaveNetConfig&&) = default;
    ~WaveNetConfig() override;

    // Loading thread. Moves the head and the condition model out: call once.
    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;

    int in_channels = 1;
    std::vector<LayerArrayParams> layer_array_params;
    float head_scale = 1.0f;
    bool with_head = false;
    std::optional<HeadParams> head_params;
    std::unique_ptr<DSP> condition_dsp;
};

// Loading thread. Throws on any malformed configuration; nothing survives a failure.
WaveNetConfig parse_wavenet_config(const nlohmann::json& config, double expected_sample_rate);

} // namespace nam::wavenet
