#pragma once
// The Linear model: a bank of impulse responses (one or several, by channel shape) with an
// optional bias per output channel, y[n] = bias + sum_k h[k] x[n - k]. Computed directly (one
// dot product per sample) or with zero-latency partitioned FFT convolution; Reset resamples the
// responses from the training rate to the processing rate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"
#include "model/registry.h"

namespace nam
{
enum class LinearImplementation : int32_t
{
    Auto = 0,
    Direct = 1,
    PartitionedFft = 2,
};

// Case-insensitive; throws std::runtime_error "Unsupported Linear implementation: <text>".
LinearImplementation parse_linear_implementation(const std::string& text);

struct LinearTuningRow
{
    int max_receptive_field;
    LinearImplementation mode;
    int head_length;
    int max_partition_size;
};

extern const LinearTuningRow kLinearTuningTable[7];
const LinearTuningRow& linear_tuning_row(int receptive_field);

class PartitionedConvolution;

// Most input or output channels a Linear model may have; an impulse response has one or two.
constexpr int kMaxLinearChannels = 256;

class Linear : public Buffer
{
public:
    Linear(int in_channels, int out_channels, int receptive_field, bool bias, std::vector<float> weights,
           double expected_sample_rate, LinearImplementation implementation = LinearImplementation::Auto);
    ~Linear() override;

    // Audio thread. A block above the size given to Reset is processed in pieces of that size.
    void process(float** input, float** output, int num_frames) override;
    bool adapts_to_sample_rate() const override;
    // The direct form forgets its input after the response; the partitioned one keeps
    // contributions in flight across stages of its own clock, which a skipped run would stop.
    int silence_settles_after() const override
    {
        return active_implementation == LinearImplementation::PartitionedFft ? -1 : receptive_field;
    }
    void Reset(double sample_rate, int max_buffer_size) override;
    void set_max_buffer_size(int max_buffer_size) override;

    LinearImplementation get_implementation() const { return implementation; }
    LinearImplementation get_active_implementation() const { return active_implementation; }
    const std::vector<std::vector<float>>& get_impulse_responses() const { return impulse_responses; }
    const std::vector<float>& get_output_bias() const { return output_bias; }
    const PartitionedConvolution* get_partitioned_state() const { return partitioned_state.get(); }

private:
    friend class PartitionedConvolution;

    struct Path
    {
        int in;
        int ir;
        int out;
    };

    void rebuild_reversed_responses();
    void select_implementation();
    void process_block(float** input, float** output, int num_frames);
    void process_direct(float** input, float** output, int num_frames);
    void process_partitioned(float** input, float** output, int num_frames);

    std::vector<std::vector<float>> reversed_impulse_responses;
    std::vector<std::vector<float>> reversed_head_responses;
    std::vector<float> output_bias;
    std::vector<std::vector<float>> loaded_impulse_responses;
    std::vector<std::vector<float>> impulse_responses;
    LinearImplementation implementation;
    LinearImplementation active_implementation = LinearImplementation::Direct;
    std::unique_ptr<PartitionedConvolution> partitioned_state;
    std::vector<Path> paths;
    std::vector<float*> piece_inputs;
    std::vector<float*> piece_outputs;
};

// Resamples one impulse response from `from_rate` to `to_rate`, keeping its gain. Going up uses
// Catmull-Rom interpolation; going down first band-limits to the new Nyquist frequency so that
// nothing folds back. Throws std::length_error "Resampled Linear impulse response is too large".
std::vector<float> resample_impulse_response(const std::vector<float>& taps, double from_rate, double to_rate);

namespace linear
{
class LinearConfig : public ModelConfig
{
public:
    int receptive_field = 0;
    bool bias = false;
    int in_channels = 1;
    int out_channels = 1;
    LinearImplementation implementation = LinearImplementation::Auto;

    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

std::unique_ptr<ModelConfig> parse_linear_config(const nlohmann::json& config, double expected_sample_rate);
void register_linear(ConfigParserRegistry& registry);
} // namespace linear
} // namespace nam
