/*
 * Builds a stack of LSTM cells and a linear head from one flat weight list, then runs audio
 * through them. The LSTM constructor checks the list's length before the cells read it through a
 * shared, advancing pointer. Processing has two paths: a packed block kernel for small one-layer
 * mono models, and otherwise a frame-by-frame walk through the layers. Both keep the recurrent
 * state in the cells, so it carries over from one call to the next.
 */
#include "model/lstm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/lstm_kernels.h"
#include "model/model_file.h"

namespace nam::lstm
{
// Reads from the list without a bounds check and leaves the pointer just past this cell's values,
// so the caller must have checked the length. The four gates' rows are rounded up to a multiple of
// sixteen: 3 hidden units give 12 rows padded to 16, 5 give 20 padded to 32.
LSTMCell::LSTMCell(int input_size_, int hidden_size_, const float*& it)
    : input_size(input_size_), hidden_size(hidden_size_), rows_padded((4 * hidden_size_ + 15) / 16 * 16)
{
    const int H = hidden_size_;
    const int I = input_size_;
    const std::size_t R = static_cast<std::size_t>(rows_padded);
    weight.assign(static_cast<std::size_t>(I + H) * R, 0.0f);
    // The list runs row by row but storage runs column by column, so this loop transposes. With 3
    // hidden units, row 2 of column 1 lands at index 1 * 16 + 2 = 18. Padding rows keep their
    // zeros.
    for (int r = 0; r < 4 * H; ++r)
        for (int col = 0; col < I + H; ++col)
            weight[static_cast<std::size_t>(col) * R + static_cast<std::size_t>(r)] = *it++;
    bias.assign(R, 0.0f);
    for (int r = 0; r < 4 * H; ++r)
        bias[static_cast<std::size_t>(r)] = *it++;
    // Inputs and hidden state share one vector, inputs first, so a kernel can multiply all columns
    // in a single pass. Only the hidden part has an initial value in the list.
    xh.assign(static_cast<std::size_t>(I) + H, 0.0f);
    for (int j = 0; j < H; ++j)
        xh[static_cast<std::size_t>(I) + j] = *it++;
    c.assign(static_cast<std::size_t>(H), 0.0f);
    for (int j = 0; j < H; ++j)
        c[static_cast<std::size_t>(j)] = *it++;
    gates.assign(R, 0.0f);
}

// Overwrites just the input part of xh. The hidden part still holds the previous frame's result,
// which the kernel reads and then replaces.
void LSTMCell::process(const float* x, kernels::StepFunction run)
{
    for (int i = 0; i < input_size; ++i)
        xh[static_cast<std::size_t>(i)] = x[i];
    kernels::CellStep step;
    step.weights = weight.data();
    step.bias = bias.data();
    step.rows_padded = rows_padded;
    step.columns = input_size + hidden_size;
    step.hidden = hidden_size;
    step.xh = xh.data();
    step.cell = c.data();
    step.gates = gates.data();
    run(step);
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
        // Counted in double so that large sizes cannot overflow an int. One layer with 1 input, 3
        // hidden units and 1 output needs 66 values for the cell and 4 for the head, 70 in all.
        double needed = LSTMCell::weight_count(input_size, hidden_size)
                        + static_cast<double>(num_layers - 1) * LSTMCell::weight_count(hidden_size, hidden_size)
                        + static_cast<double>(out_channels_) * hidden_size + out_channels_;
        if (needed > static_cast<double>(weights.size()))
            throw std::runtime_error("LSTM: the weight list is too short for the configuration ("
                                     + std::to_string(weights.size()) + " values)");
    }

    // Without layers the model copies the input through, so it needs a value per input channel.
    input.assign(static_cast<std::size_t>(num_layers > 0 ? input_size : in_channels_), 0.0f);
    output.assign(static_cast<std::size_t>(out_channels_), 0.0f);
    const float* it = weights.data();
    layers.reserve(static_cast<size_t>(num_layers));
    // Each cell moves the pointer on, so layers must be built in list order, with the head's
    // weights following the last one.
    for (int l = 0; l < num_layers; ++l)
        layers.emplace_back(l == 0 ? input_size : hidden_size, hidden_size, it);
    if (num_layers > 0)
    {
        head_weight.assign(it, it + static_cast<std::ptrdiff_t>(out_channels_) * hidden_size);
        it += static_cast<std::ptrdiff_t>(out_channels_) * hidden_size;
        head_bias.assign(it, it + out_channels_);
        it += out_channels_;
    }
    if (num_layers == 1 && input_size == 1 && out_channels_ == 1 && hidden_size <= kernels::kMaxPackedHidden)
    {
        const LSTMCell& cell = layers[0];
        const auto weight = [&cell](int row, int column) { return cell.weight_at(row, column); };
        // Both widths are packed here because process asks for the width on every call, and can
        // then switch without packing anything itself.
        packed8.pack(8, hidden_size, cell.bias_data(), head_weight.data(), head_bias[0], weight);
        packed16.pack(16, hidden_size, cell.bias_data(), head_weight.data(), head_bias[0], weight);
    }
}

void LSTM::process_sample(kernels::StepFunction step)
{
    if (layers.empty())
    {
        // With 1 input and 2 outputs, the second output is silent.
        const int common = std::min(out_channels, in_channels);
        for (int c = 0; c < out_channels; ++c)
            output[static_cast<std::size_t>(c)] = c < common ? input[static_cast<std::size_t>(c)] : 0.0f;
        return;
    }
    layers[0].process(input.data(), step);
    // Each layer reads the hidden state the layer below has just written for this same frame, so
    // the order must be ascending.
    for (size_t l = 1; l < layers.size(); ++l)
        layers[l].process(layers[l - 1].get_hidden_state(), step);
    const LSTMCell& last = layers.back();
    const float* h = last.get_hidden_state();
    const int H = last.get_hidden_size();
    for (int o = 0; o < out_channels; ++o)
    {
        const float* w = head_weight.data() + static_cast<std::ptrdiff_t>(o) * H;
        float sum = head_bias[static_cast<std::size_t>(o)];
        for (int j = 0; j < H; ++j)
            sum += w[j] * h[j];
        output[static_cast<std::size_t>(o)] = sum;
    }
}

void LSTM::process(float** in, float** out, int num_frames)
{
    if (num_frames <= 0)
        return;
    // The two packings are filled together, so testing one is enough.
    if (!packed8.empty())
    {
        const int width = kernels::chosen_block_width();
        const kernels::PackedBlock packed = (width == 16 ? packed16 : packed8).block();
        const kernels::BlockFunction run = width == 16  ? kernels::block_avx512(packed.units)
                                           : width == 8 ? kernels::block_avx2(packed.units)
                                                        : nullptr;
        if (run != nullptr)
        {
            // The kernel loads and stores the first cell's own state, so a later call can take
            // either path and continue from there.
            run(packed, in[0], out[0], num_frames, layers[0].hidden_state(), layers[0].cell_state());
            return;
        }
    }
    const kernels::StepFunction step = kernels::chosen_step();
    for (int t = 0; t < num_frames; ++t)
    {
        // Input slots beyond in_channels keep the zeros from construction.
        for (int c = 0; c < in_channels; ++c)
            input[static_cast<std::size_t>(c)] = in[c][t];
        process_sample(step);
        for (int c = 0; c < out_channels; ++c)
            out[c][t] = output[static_cast<std::size_t>(c)];
    }
}

int LSTM::warm_up_samples() const
{
    const double half = 0.5 * expected_sample_rate;
    // Written as a negation so that NaN also ends here, as does an unknown rate of -1. A rate of
    // 48000 gives 24000 samples.
    if (!(half >= 2.0))
        return 1;
    // Converting a double too large for an int is undefined, hence the cap.
    if (half >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(half);
}

std::unique_ptr<DSP> LSTMConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    // The model copies what it needs from the list, which may go away afterwards.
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
