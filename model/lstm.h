#pragma once
// The LSTM model: stacked LSTM cells run one frame at a time, then a linear head. The initial
// hidden and cell states come from the weight list; the state only moves forward (Reset does not
// restore it), and the warm-up (half a second of silence) settles it.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"
#include "model/lstm_kernels.h"
#include "model/lstm_packing.h"
#include "model/registry.h"

namespace nam::lstm
{
class LSTMCell
{
public:
    // Reads weight (4H x (I + H), row by row, gates i, f, g, o), bias (4H), initial hidden state
    // (H) and initial cell state (H).
    LSTMCell(int input_size, int hidden_size, const float*& it);
    static double weight_count(int input_size, int hidden_size)
    {
        const double h = hidden_size;
        return 4.0 * h * (static_cast<double>(input_size) + h) + 6.0 * h;
    }
    // One frame; x points at input_size values; `step` is the kernel to run it with.
    void process(const float* x, kernels::StepFunction step);
    const float* get_hidden_state() const { return xh.data() + input_size; }
    int get_hidden_size() const { return hidden_size; }

    // For the block kernels, which carry the state themselves: the weight of gate row `row`
    // (0..4H-1) at column `column` (the inputs, then the hidden state), the bias, and the state.
    float weight_at(int row, int column) const
    {
        return weight[static_cast<std::size_t>(column) * static_cast<std::size_t>(rows_padded)
                      + static_cast<std::size_t>(row)];
    }
    const float* bias_data() const { return bias.data(); }
    float* hidden_state() { return xh.data() + input_size; }
    float* cell_state() { return c.data(); }

private:
    // The weights column by column, each column's 4H gate rows padded to a multiple of sixteen: the
    // layout the step kernels stream through (model/lstm_kernels.h).
    std::vector<float> weight;
    std::vector<float> bias;
    std::vector<float> xh;
    std::vector<float> gates;
    std::vector<float> c;
    int input_size;
    int hidden_size;
    int rows_padded;
};

class LSTM : public DSP
{
public:
    // Refuses negative sizes, in_channels above input_size and a weight list too short for the
    // configuration (std::runtime_error); surplus weights are ignored.
    LSTM(int in_channels, int out_channels, int num_layers, int input_size, int hidden_size,
         const std::vector<float>& weights, double expected_sample_rate);

    void process(float** input, float** output, int num_frames) override;
    int warm_up_samples() const override;

private:
    void process_sample(kernels::StepFunction step);

    // The one-layer, one-input, one-output cell packed for the block kernels of each vector width
    // (empty for other shapes and for more than kMaxPackedHidden units).
    kernels::PackedCell packed8;
    kernels::PackedCell packed16;

    std::vector<float> head_weight; // out_channels rows of hidden_size
    std::vector<float> head_bias;
    std::vector<LSTMCell> layers;
    std::vector<float> input;
    std::vector<float> output;
};

class LSTMConfig : public ModelConfig
{
public:
    int num_layers = 0;
    int input_size = 0;
    int hidden_size = 0;
    int in_channels = 1;
    int out_channels = 1;

    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

std::unique_ptr<ModelConfig> parse_lstm_config(const nlohmann::json& config, double expected_sample_rate);
void register_lstm(ConfigParserRegistry& registry);
} // namespace nam::lstm
