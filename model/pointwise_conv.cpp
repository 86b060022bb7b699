/*
 * Multiplies each frame's channel vector by a weight matrix, or by one weight per channel in
 * depthwise mode, and adds an optional bias. The constructor fixes mode and sizes, set_weights
 * fills them from a flat stream, and set_max_buffer_size must run before process, since max_frames
 * starts at 0 and larger blocks are ignored.
 */
#include "model/pointwise_conv.h"
#include "model/grouped_weights.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

#include "model/conv_kernels.h"
#include "model/dilated_conv1d.h"

namespace nam
{
PointwiseConv::PointwiseConv(int in_channels_, int out_channels_, bool bias_, int numGroups)
{
    check_group_divisibility(in_channels_, out_channels_, numGroups);
    // The product is taken in 64 bits, so large channel counts cannot overflow before the limit is
    // checked.
    if (static_cast<int64_t>(in_channels_) * out_channels_ > (int64_t { 1 } << 26))
        throw std::length_error("Convolution is too large");
    num_groups = numGroups;
    in_channels = in_channels_;
    out_channels = out_channels_;
    depthwise = in_channels_ == out_channels_ && in_channels_ == numGroups;
    if (depthwise)
    {
        channels = in_channels_;
        depthwise_weight = Eigen::VectorXf::Zero(in_channels_);
    }
    else
        weight = Eigen::MatrixXf::Zero(out_channels_, in_channels_);
    with_bias = bias_;
    if (bias_)
        bias = Eigen::VectorXf::Zero(out_channels_);
}

long PointwiseConv::weight_count() const
{
    // Counts only weights inside the groups, though the dense matrix has full size: 8 inputs, 4
    // outputs and 2 groups give 4 * 4 = 16, plus 4 for a bias.
    const long w = depthwise ? channels : static_cast<long>(in_channels / num_groups) * out_channels;
    return w + (with_bias ? out_channels : 0);
}

void PointwiseConv::set_weights(const float*& it)
{
    if (depthwise)
    {
        for (int c = 0; c < channels; ++c)
            depthwise_weight(c) = *it++;
    }
    else
        read_grouped_weights(in_channels, out_channels, num_groups, 1, it,
                             [this](int row, int col, int, float v) { weight(row, col) = v; });
    if (with_bias)
        for (int o = 0; o < out_channels; ++o)
            bias(o) = *it++;
}

void PointwiseConv::set_max_buffer_size(int max_frames_)
{
    if (max_frames_ < 0)
        throw std::length_error("Maximum block size must not be negative");
    max_frames = max_frames_;
    if (output.rows() != out_channels || output.cols() != max_frames_)
        output.resize(out_channels, max_frames_);
}

void PointwiseConv::process(const float* input, int column_stride, int n)
{
    // A refused block leaves the earlier output in place.
    if (n <= 0 || n > max_frames)
        return;
    float* out = output.data();
    // The kernels add to the output, so the n columns in use start from zero; columns beyond n
    // keep old values.
    std::fill(out, out + static_cast<ptrdiff_t>(out_channels) * n, 0.0f);
    if (depthwise)
        kernels::accumulate_depthwise(out, depthwise_weight.data(), input, channels, n, column_stride);
    else
        kernels::accumulate_dense(out, weight.data(), input, out_channels, in_channels, n, column_stride);
    if (with_bias)
        kernels::add_bias(out, bias.data(), out_channels, n);
}
} // namespace nam
