/*
 * Runs a causal dilated convolution block by block over its own history of past input. Setup has
 * an order: set_size checks the shape and zeroes the weights, set_weights reads the values, and
 * set_max_buffer_size derives the history length from kernel and dilation, so a changed shape
 * needs it again before the next block. In process, each tap adds its delayed window to the
 * output, then the bias follows and the history moves on.
 */
#include "model/dilated_conv1d.h"
#include "model/grouped_weights.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/conv_kernels.h"

namespace nam
{
// Far beyond any trained model; they keep a corrupt file from asking for gigabytes.
constexpr int64_t kMaxConvLookBack = int64_t { 1 } << 22;
constexpr int64_t kMaxConvWeights = int64_t { 1 } << 26;

void check_group_divisibility(int in_channels, int out_channels, int numGroups)
{
    // Comes first because the remainders below would divide by zero with a group count of 0.
    if (numGroups < 1)
        throw std::runtime_error("numGroups (" + std::to_string(numGroups) + ") must be at least 1");
    if (in_channels < 0 || out_channels < 0)
        throw std::runtime_error("Channel counts of a convolution must not be negative");
    if (in_channels % numGroups != 0)
        throw std::runtime_error("in_channels (" + std::to_string(in_channels) + ") must be divisible by numGroups ("
                                 + std::to_string(numGroups) + ")");
    if (out_channels % numGroups != 0)
        throw std::runtime_error("out_channels (" + std::to_string(out_channels) + ") must be divisible by numGroups ("
                                 + std::to_string(numGroups) + ")");
}

void DilatedConv1d::set_size(int in_channels_, int out_channels_, int kernel_size_, bool bias_, int dilation_,
                             int numGroups)
{
    check_group_divisibility(in_channels_, out_channels_, numGroups);
    if (kernel_size_ < 0)
        throw std::runtime_error("kernel_size (" + std::to_string(kernel_size_) + ") must not be negative");
    if (dilation_ < 1)
        throw std::runtime_error("dilation (" + std::to_string(dilation_) + ") must be at least 1");
    // Widened to 64 bits before multiplying, so large values cannot wrap past the limit. Kernel
    // 1025 with dilation 4096 gives 1024 * 4096 = 4194304 and just passes; dilation 4097 throws.
    if (kernel_size_ > 0 && static_cast<int64_t>(kernel_size_ - 1) * dilation_ > kMaxConvLookBack)
        throw std::length_error("Convolution reaches too far back");
    if (static_cast<int64_t>(in_channels_) * out_channels_ * std::max(kernel_size_, 1) > kMaxConvWeights)
        throw std::length_error("Convolution is too large");

    num_groups = numGroups;
    dilation = dilation_;
    // One input and one output per group, so a vector per tap is enough. A layer with 1 channel
    // in, 1 out and 1 group takes this path too.
    depthwise = in_channels_ == out_channels_ && in_channels_ == numGroups;
    kernel_size = kernel_size_;
    in_channels = in_channels_;
    out_channels = out_channels_;
    weights.clear();
    depthwise_weights.clear();
    if (depthwise)
    {
        channels = in_channels_;
        depthwise_weights.assign(static_cast<size_t>(kernel_size_), Eigen::VectorXf::Zero(in_channels_));
    }
    else
    {
        channels = 0;
        weights.assign(static_cast<size_t>(kernel_size_), Eigen::MatrixXf::Zero(out_channels_, in_channels_));
    }
    if (bias_)
        bias = Eigen::VectorXf::Zero(out_channels_);
    else
        bias.resize(0);
    settled_input = Eigen::VectorXf::Zero(in_channels_);
    settled_captured = false;
}

long DilatedConv1d::weight_count() const
{
    // Counts the values in the stream, not the zeros stored between groups: 4 in, 6 out, 2 groups,
    // 3 taps and a bias give 2 * 6 * 3 + 6 = 42.
    long taps = depthwise ? static_cast<long>(channels)
                          : static_cast<long>(in_channels / num_groups) * static_cast<long>(out_channels);
    return taps * kernel_size + static_cast<long>(bias.size());
}

void DilatedConv1d::set_weights(const float*& it)
{
    // The grouped reader stores only pairs within one group: with 4 in, 4 out and 2 groups, rows
    // 0-1 get inputs 0-1 and rows 2-3 get inputs 2-3. The other entries must keep the zeros from
    // set_size, as process hands the full matrix to the dense kernel.
    if (depthwise)
    {
        for (int c = 0; c < channels; ++c)
            for (int k = 0; k < kernel_size; ++k)
                depthwise_weights[static_cast<size_t>(k)](c) = *it++;
    }
    else
        read_grouped_weights(
            in_channels, out_channels, num_groups, kernel_size, it,
            [this](int row, int col, int k, float v) { weights[static_cast<size_t>(k)](row, col) = v; });
    for (Eigen::Index o = 0; o < bias.size(); ++o)
        bias(o) = *it++;
    settled_captured = false;
}

void DilatedConv1d::set_size_and_weights(int in_channels_, int out_channels_, int kernel_size_, int dilation_,
                                         bool bias_, int numGroups, const float*& it)
{
    set_size(in_channels_, out_channels_, kernel_size_, bias_, dilation_, numGroups);
    set_weights(it);
}

void DilatedConv1d::set_max_buffer_size(int max_frames_)
{
    if (max_frames_ < 0)
        throw std::length_error("Maximum block size must not be negative");
    max_frames = max_frames_;
    history.set_look_back(kernel_size > 0 ? (kernel_size - 1) * dilation : 0);
    history.resize(in_channels, max_frames_);
    if (output.rows() != out_channels || output.cols() != max_frames_)
        output.resize(out_channels, max_frames_);
    output.setZero();
}

void DilatedConv1d::process(const float* input, int n)
{
    // max_frames is 0 until set_max_buffer_size, so an unsized layer ignores every block.
    if (n <= 0 || n > max_frames)
        return;
    history.write(input, n);
    float* out = output.data();
    std::fill(out, out + static_cast<ptrdiff_t>(out_channels) * n, 0.0f);
    for (int k = 0; k < kernel_size; ++k)
    {
        // The write position still marks the block's first frame, so the window starts that many
        // frames before it. With 3 taps and dilation 4 the delays are 8, 4 and 0.
        const float* window = history.read_pointer((kernel_size - 1 - k) * dilation);
        if (depthwise)
            kernels::accumulate_depthwise(out, depthwise_weights[static_cast<size_t>(k)].data(), window, channels, n,
                                          channels);
        else
            kernels::accumulate_dense(out, weights[static_cast<size_t>(k)].data(), window, out_channels, in_channels, n,
                                      in_channels);
    }
    if (bias.size() > 0)
        kernels::add_bias(out, bias.data(), out_channels, n);
    // Last, since the reads above count back from the block's start.
    history.advance(n);
}

void DilatedConv1d::capture_settled_input()
{
    history.newest_frame(settled_input);
    settled_captured = true;
}

void DilatedConv1d::prefill_settled_input() { history.fill(settled_input); }
} // namespace nam
