#include "model/lstm.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "model/model_file.h"

namespace nam::lstm
{
LSTMCell::LSTMCell(int input_size_, int hidden_size_, const float*& it)
    : input_size(input_size_), hidden_size(hidden_size_)
{
    const int H = hidden_size_;
    const int I = input_size_;
    weight.resize(4 * H, I + H);
    for (int r = 0; r < 4 * H; ++r)
        for (int col = 0; col < I + H; ++col)
            weight(r, col) = *it++;
    bias.resize(4 * H);
    for (int r = 0; r < 4 * H; ++r)
        bias(r) = *it++;
    xh = Eigen::VectorXf::Zero(I + H);
    for (int j = 0; j < H; ++j)
        xh(I + j) = *it++;
    c.resize(H);
    for (int j = 0; j < H; ++j)
        c(j) = *it++;
    ifgo = Eigen::VectorXf::Zero(4 * H);
}

namespace
{
inline float sigmoid(float x) { return 1.0f / (1.0f + std::exp(-x)); }
} // namespace

void LSTMCell::process(const float* x)
{
    const int H = hidden_size;
    const int I = input_size;
    for (int i = 0; i < I; ++i)
        xh(i) = x[i];
    ifgo.noalias() = weight * xh;
    ifgo += bias;
    for (int j = 0; j < H; ++j)
        c(j) = sigmoid(ifgo(H + j)) * c(j) + sigmoid(ifgo(j)) * std::tanh(ifgo(2 * H + j));
    for (int j = 0; j < H; ++j)
        xh(I + j) = sigmoid(ifgo(3 * H + j)) * std::tanh(c(j));
}

LSTM::LSTM(int in_channels_, int out_channels_, int num_layers, int input_size, int hidden_size,
           const std::vector<float>& weights, double expected_sample_rate_)
    : DSP(in_channels_, out_channels_, expected_sample_rate_)
{
    if (num_layers < 0)
        throw std::runtime_error("LSTM: num_layers must not be negative (got " + std::to_string(num_layers) + ")");
    if (num_layers > 0)
    {
        if (input_size < 1 || hidden_size < 1)
            throw std::runtime_error("LSTM: input_size and hidden_size must be at least 1");
        if (in_channels_ > input_size)
            throw std::runtime_error("LSTM: in_channels (" + std::to_string(in_channels_)
                                     + ") must not exceed input_size (" + std::to_string(input_size) + ")");
        double needed = LSTMCell::weight_count(input_size, hidden_size)
                        + static_cast<double>(num_layers - 1) * LSTMCell::weight_count(hidden_size, hidden_size)
                        + static_cast<double>(out_channels_) * hidden_size + out_channels_;
        if (needed > static_cast<double>(weights.size()))
            throw std::runtime_error("LSTM: the weight list is too short for the configuration ("
                                     + std::to_string(weights.size()) + " values)");
    }

    // Without layers the model copies the input through, so it needs a value per input channel.
    input = Eigen::VectorXf::Zero(num_layers > 0 ? input_size : in_channels_);
    output = Eigen::VectorXf::Zero(out_channels_);
    const float* it = weights.data();
    layers.reserve(static_cast<size_t>(num_layers));
    for (int l = 0; l < num_layers; ++l)
        layers.emplace_back(l == 0 ? input_size : hidden_size, hidden_size, it);
    if (num_layers > 0)
    {
        head_weight.resize(out_channels_, hidden_size);
        for (int o = 0; o < out_channels_; ++o)
            for (int h = 0; h < hidden_size; ++h)
                head_weight(o, h) = *it++;
        head_bias.resize(out_channels_);
        for (int o = 0; o < out_channels_; ++o)
            head_bias(o) = *it++;
    }
}

void LSTM::process_sample()
{
    if (layers.empty())
    {
        const int common = std::min(out_channels, in_channels);
        for (int c = 0; c < out_channels; ++c)
            output(c) = c < common ? input(c) : 0.0f;
        return;
    }
    layers[0].process(input.data());
    for (size_t l = 1; l < layers.size(); ++l)
        layers[l].process(layers[l - 1].get_hidden_state());
    const LSTMCell& last = layers.back();
    const Eigen::Map<const Eigen::VectorXf> h(last.get_hidden_state(), last.get_hidden_size());
    output.noalias() = head_weight * h;
    output += head_bias;
}

void LSTM::process(float** in, float** out, int num_frames)
{
    for (int t = 0; t < num_frames; ++t)
    {
        for (int c = 0; c < in_channels; ++c)
            input(c) = in[c][t];
        process_sample();
        for (int c = 0; c < out_channels; ++c)
            out[c][t] = output(c);
    }
}

int LSTM::warm_up_samples() const
{
    const double half = 0.5 * expected_sample_rate;
    if (!(half >= 2.0))
        return 1;
    if (half >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(half);
}

std::unique_ptr<DSP> LSTMConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    return std::make_unique<LSTM>(in_channels, out_channels, num_layers, input_size, hidden_size, weights,
                                  expected_sample_rate);
}

std::unique_ptr<ModelConfig> parse_lstm_config(const nlohmann::json& config, double)
{
    auto c = std::make_unique<LSTMConfig>();
    c->num_layers = required_int(config, "num_layers", "LSTM");
    c->input_size = required_int(config, "input_size", "LSTM");
    c->hidden_size = required_int(config, "hidden_size", "LSTM");
    c->in_channels = optional_int(config, "in_channels", 1);
    c->out_channels = optional_int(config, "out_channels", 1);
    return c;
}

void register_lstm(ConfigParserRegistry& registry) { registry.add("LSTM", parse_lstm_config); }
} // namespace nam::lstm
