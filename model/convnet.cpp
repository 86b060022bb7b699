/*
 * Checks, loads and runs a stack of convolution blocks and a linear head. The constructor tests
 * the shape and the exact weight count before the base class allocates, then walks one pointer
 * through the weights: each block in turn, then the head. set_max_buffer_size must run before
 * audio is heard, since it sizes the work matrices. For each block of audio, process_block gathers
 * the channels into a matrix with one column per frame, passes a pointer from block to block
 * without copying, and splits the head's result back into channels.
 */
#include "model/convnet.h"
#include "model/block_pieces.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/conv_kernels.h"
#include "model/model_file.h"

namespace nam::convnet
{
namespace
{
// Raised both for too few weights and for too many.
[[noreturn]] void weight_count_mismatch()
{
    throw std::runtime_error("Didn't touch all the weights when initializing ConvNet");
}

// Must precede each group of reads, because the code that takes the weights advances its pointer
// without a bounds test.
void need(const float* it, const float* end, long count)
{
    if (count < 0 || end - it < count)
        weight_count_mismatch();
}
} // namespace

// Folding saves work per sample. With mean 2, variance 3, weight 4, bias 5 and epsilon 1, scale is
// 4 / sqrt(4) = 2 and loc is 5 - 2 * 2 = 1, so an input of 3 gives 7, the same as 4 * (3 - 2) / 2
// + 5. Epsilon is a single value shared by all channels and comes last in the list.
BatchNorm::BatchNorm(int dim, const float*& it)
{
    Eigen::VectorXf mean(dim), variance(dim), weight(dim), bias(dim);
    for (int c = 0; c < dim; ++c)
        mean(c) = *it++;
    for (int c = 0; c < dim; ++c)
        variance(c) = *it++;
    for (int c = 0; c < dim; ++c)
        weight(c) = *it++;
    for (int c = 0; c < dim; ++c)
        bias(c) = *it++;
    const float eps = *it++;
    scale.resize(dim);
    loc.resize(dim);
    for (int c = 0; c < dim; ++c)
    {
        scale(c) = weight(c) / std::sqrt(eps + variance(c));
        loc(c) = bias(c) - mean(c) * scale(c);
    }
}

void BatchNorm::process(Eigen::MatrixXf& x, int first_column, int end_column) const
{
    const auto rows = x.rows();
    for (int j = first_column; j < end_column; ++j)
    {
        float* col = x.data() + static_cast<Eigen::Index>(j) * rows;
        for (Eigen::Index c = 0; c < rows; ++c)
            col[c] = col[c] * scale(c) + loc(c);
    }
}

void ConvNetBlock::set_weights(int in_channels, int out_channels, int dilation, bool batchnorm_on,
                               const ActivationConfig& activation_config, int groups, const float*& it,
                               const float* end)
{
    // The size is set first because weight_count depends on it. The convolution has its own bias
    // only without batch normalisation, whose loc otherwise supplies the offset.
    conv.set_size(in_channels, out_channels, 2, !batchnorm_on, dilation, groups);
    need(it, end, conv.weight_count());
    conv.set_weights(it);
    with_batchnorm = batchnorm_on;
    if (batchnorm_on)
    {
        need(it, end, BatchNorm::weight_count(out_channels));
        batchnorm = BatchNorm(out_channels, it);
    }
    activation = make_activation(activation_config);
    if (!activation)
        throw std::runtime_error("ConvNet: unsupported activation");
}

void ConvNetBlock::set_max_buffer_size(int max_frames) { conv.set_max_buffer_size(max_frames); }

void ConvNetBlock::process(const float* input, int n)
{
    conv.process(input, n);
    // The reference is to the convolution's own matrix, so the two steps below overwrite it in
    // place, and only in its first n columns. Normalisation has to come before the activation.
    Eigen::MatrixXf& output = conv.get_output();
    if (with_batchnorm)
        batchnorm.process(output, 0, n);
    activation->apply_columns(output.data(), static_cast<int>(output.rows()), n);
}

// The list holds the matrix row by row while Eigen stores it by column, hence the element-wise
// copy. With 2 outputs and 3 channels, the fourth value goes to weight(1, 0); the biases follow
// the whole matrix.
ConvNetHead::ConvNetHead(int channels, int out_channels, const float*& it)
{
    weight.resize(out_channels, channels);
    for (int o = 0; o < out_channels; ++o)
        for (int c = 0; c < channels; ++c)
            weight(o, c) = *it++;
    bias.resize(out_channels);
    for (int o = 0; o < out_channels; ++o)
        bias(o) = *it++;
}

void ConvNetHead::process(const float* input, float* output, int n) const
{
    const int rows = static_cast<int>(weight.rows());
    // The kernel adds to its output, so the previous block's values must be cleared first.
    std::fill(output, output + static_cast<std::ptrdiff_t>(rows) * n, 0.0f);
    kernels::accumulate_dense(output, weight.data(), input, rows, static_cast<int>(weight.cols()), n,
                              static_cast<int>(weight.cols()));
    kernels::add_bias(output, bias.data(), rows, n);
}

namespace
{
// The input history is 32 times the largest dilation long; this keeps a corrupt file from
// asking for gigabytes (trained models stay far below).
constexpr int kMaxDilation = 65536;

// Refuses an empty list, on which max_element would return end() and could not be dereferenced.
int largest_dilation(const std::vector<int>& dilations)
{
    if (dilations.empty())
        throw std::runtime_error("ConvNet: dilations must not be empty");
    for (int d : dilations)
        if (d < 1 || d > kMaxDilation)
            throw std::runtime_error("ConvNet: dilations must be between 1 and " + std::to_string(kMaxDilation)
                                     + " (got " + std::to_string(d) + ")");
    return *std::max_element(dilations.begin(), dilations.end());
}

// The whole shape is checked before the base class sizes a history per input channel from it.
// The weight count is summed in unsigned 64-bit steps that stop as soon as the list is exceeded:
// one term is below 2^63 and the sum before it at most the list's length, so nothing wraps.
int checked_convnet_inputs(int in_channels_, int out_channels_, int channels, const std::vector<int>& dilations,
                           bool batchnorm, int groups, size_t weight_count)
{
    (void)largest_dilation(dilations);
    if (in_channels_ < 1 || out_channels_ < 1)
        throw std::runtime_error("Channel counts must be positive");
    if (channels < 1)
        throw std::runtime_error("ConvNet: channels must be at least 1 (got " + std::to_string(channels) + ")");
    // Each two-tap block looks back by its dilation, so the stack sees 1 plus their sum: dilations
    // 1, 2, 4 reach over 8 frames. The cap lets the constructor later store the sum in an int.
    int64_t reach = 1;
    for (int d : dilations)
        reach += d;
    if (reach > (int64_t { 1 } << 30))
        throw std::length_error("ConvNet: dilations reach too far back");

    const auto available = static_cast<uint64_t>(weight_count);
    uint64_t needed = 0;
    const auto add = [&](uint64_t term) {
        needed += term;
        if (needed > available)
            weight_count_mismatch();
    };
    const auto c = static_cast<uint64_t>(channels);
    // Worked total: 1 input, 1 output, 2 channels, dilations 1 and 2, one group, no batch
    // normalisation. The first block needs 2 * (1 * 2) + 2 = 6, the second 2 * (2 * 2) + 2 = 10
    // and the head 2 + 1 = 3, so exactly 19 weights are accepted.
    for (size_t i = 0; i < dilations.size(); ++i)
    {
        // Only the first block takes the model's inputs; later ones take the previous block's
        // channels.
        const int in = i == 0 ? in_channels_ : channels;
        check_group_divisibility(in, channels, groups);
        const bool depthwise = in == channels && in == groups;
        add(depthwise ? 2 * c : 2 * (static_cast<uint64_t>(in / groups) * c));
        // Batch normalisation brings four values per channel and one epsilon, and replaces the
        // convolution's bias of one per channel.
        add(batchnorm ? 4 * c + 1 : c);
    }
    add(c * static_cast<uint64_t>(out_channels_));
    add(static_cast<uint64_t>(out_channels_));
    if (needed != available)
        weight_count_mismatch();
    return in_channels_;
}
} // namespace

ConvNet::ConvNet(int in_channels_, int out_channels_, int channels, const std::vector<int>& dilations, bool batchnorm,
                 const ActivationConfig& activation, const std::vector<float>& weights, double expected_sample_rate_,
                 int groups)
    : Buffer(
        checked_convnet_inputs(in_channels_, out_channels_, channels, dilations, batchnorm, groups, weights.size()),
        out_channels_, largest_dilation(dilations), expected_sample_rate_)
{
    // Both blocks and head advance this same pointer, so their order here is the order of the
    // weight list.
    const float* it = weights.data();
    const float* end = weights.data() + weights.size();
    blocks.resize(dilations.size());
    for (size_t i = 0; i < dilations.size(); ++i)
        blocks[i].set_weights(i == 0 ? in_channels_ : channels, channels, dilations[i], batchnorm, activation, groups,
                              it, end);
    need(it, end, ConvNetHead::weight_count(channels, out_channels_));
    head = ConvNetHead(channels, out_channels_, it);
    if (it != end)
        weight_count_mismatch();
    int64_t reach = 1;
    for (int d : dilations)
        reach += d;
    warm_up_sample_count = static_cast<int>(reach);
    // Sized here so that cutting a long block into pieces needs no allocation on the audio thread.
    piece_inputs.resize(static_cast<size_t>(in_channels_));
    piece_outputs.resize(static_cast<size_t>(out_channels_));
}

void ConvNet::set_max_buffer_size(int max_frames)
{
    // Both limits are tested before any member changes, so a refused size leaves the model as it
    // was.
    if (max_frames < 0)
        throw std::length_error("ConvNet: maximum block size must not be negative");
    const int64_t minimum = 32 * static_cast<int64_t>(max_frames) + receptive_field;
    if (minimum > (int64_t { 1 } << 30))
        throw std::length_error("ConvNet: maximum block size is too large");
    DSP::set_max_buffer_size(max_frames);
    for (auto& b : blocks)
        b.set_max_buffer_size(max_frames);
    // Size the input history now (as the first block would), so that processing never grows it.
    int64_t length = std::max<int64_t>(32 * static_cast<int64_t>(receptive_field), 2);
    // Doubling keeps the length a power-of-two multiple of its start. With receptive_field 512 and
    // 2048 frames, minimum is 66048 and the length goes 16384, 32768, 65536, 131072. As minimum is
    // at most 2^30, the result stays below 2^31 and fits an int. The floor of 2 above keeps the
    // loop from doubling zero for ever.
    while (length < minimum)
        length *= 2;
    set_receptive_field(receptive_field, static_cast<int>(length));
    for (auto& b : output_buffers)
        b.reserve(static_cast<size_t>(max_frames));
    block_input = Eigen::MatrixXf::Zero(in_channels, max_frames);
    head_output = Eigen::MatrixXf::Zero(out_channels, max_frames);
}

void ConvNet::prepare_input_buffers(float** input, int num_frames) { Buffer::prepare_input_buffers(input, num_frames); }

void ConvNet::rewind_input_buffers() { Buffer::rewind_input_buffers(); }

void ConvNet::process(float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    // Without a prepared size the work matrices have no columns to write to, so the input is
    // skipped and does not enter the history.
    if (max_buffer_size <= 0)
    {
        for (int c = 0; c < out_channels; ++c)
            std::fill(output[c], output[c] + num_frames, 0.0f);
        return;
    }
    if (num_frames <= max_buffer_size)
        return process_block(input, output, num_frames);
    // With a prepared size of 256, a call of 1000 frames runs as 256, 256, 256 and 232.
    process_in_pieces(input, output, num_frames, max_buffer_size, piece_inputs, piece_outputs,
                      [this](float** in, float** out, int n) { process_block(in, out, n); });
}

void ConvNet::process_block(float** input, float** output, int n)
{
    prepare_input_buffers(input, n);
    // Channels arrive as separate arrays, but the first convolution reads one contiguous column of
    // all channels per frame. Only the first n columns are filled.
    for (int c = 0; c < in_channels; ++c)
    {
        const float* src = input_buffers[static_cast<size_t>(c)].data() + input_buffer_offset;
        for (int j = 0; j < n; ++j)
            block_input(c, j) = src[j];
    }
    const float* x = block_input.data();
    for (auto& b : blocks)
    {
        b.process(x, n);
        // The pointer leads into this block's own output matrix, which stays untouched while the
        // next block reads it.
        x = b.get_output().data();
    }
    head.process(x, head_output.data(), n);
    for (int c = 0; c < out_channels; ++c)
        for (int j = 0; j < n; ++j)
            output[c][j] = head_output(c, j);
    // Moves on only after the block is done, since input_buffer_offset has to point at the current
    // frames while they are copied above.
    advance_input_buffers(n);
}

std::unique_ptr<DSP> ConvNetConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    return std::make_unique<ConvNet>(in_channels, out_channels, channels, dilations, batchnorm, activation, weights,
                                     expected_sample_rate, groups);
}

std::unique_ptr<ModelConfig> parse_convnet_config(const nlohmann::json& config, double)
{
    auto c = std::make_unique<ConvNetConfig>();
    c->channels = required_int(config, "channels", "ConvNet");
    const nlohmann::json& dilations = required_key(config, "dilations", "ConvNet");
    // Iterating a JSON number yields the number itself, so without this test a plain 4 would pass
    // as a list of one dilation.
    if (!dilations.is_array())
        throw nlohmann::json::type_error::create(
            302, std::string("type must be array, but is ") + dilations.type_name(), &dilations);
    for (const auto& d : dilations)
        c->dilations.push_back(json_to_int(d, "ConvNet dilation"));
    c->batchnorm = required_key(config, "batchnorm", "ConvNet").get<bool>();
    c->activation = activation_config_from_json(required_key(config, "activation", "ConvNet"));
    // These three keys may be absent, which gives an ungrouped model with one input and one
    // output; the keys read above must be present.
    c->groups = optional_int(config, "groups", 1);
    c->in_channels = optional_int(config, "in_channels", 1);
    c->out_channels = optional_int(config, "out_channels", 1);
    return c;
}

void register_convnet(ConfigParserRegistry& registry) { registry.add("ConvNet", parse_convnet_config); }
} // namespace nam::convnet
