#pragma once
// Causal 1-D convolution over time: kernel_size taps `dilation` frames apart, channel groups and
// an optional bias, with its own input history so that it looks back across blocks.
// Output frame t = sum over k of W_k x(t - (K - 1 - k) * dilation) + bias: the last tap weights
// the current frame. Signals are channels x frames, column-major (one frame per column).
//
// Every output value is accumulated in one fixed order (tap, then input channel), whatever the
// block size, so a stream gives bit-identical output however it is cut into blocks.

#include <vector>

#include <Eigen/Dense>

#include "model/frame_ring_buffer.h"

namespace nam
{
class DilatedConv1d
{
public:
    // Checks numGroups divisibility first ("in_channels (<i>) must be divisible by numGroups (<g>)",
    // then the same for out_channels) and refuses negative sizes, a dilation or numGroups below 1
    // (std::runtime_error); the layer is unchanged when it throws. Taps and bias start at zero.
    void set_size(int in_channels, int out_channels, int kernel_size, bool bias, int dilation, int numGroups = 1);
    // Reads the layer's weights and advances `it` past them: dense, per group, per output, per
    // input, per tap (innermost); depthwise, per channel, per tap; then the bias.
    void set_weights(const float*& it);
    void set_size_and_weights(int in_channels, int out_channels, int kernel_size, int dilation, bool bias,
                              int numGroups, const float*& it);
    // Number of values set_weights reads for the current size.
    long weight_count() const;

    // Clears the history and sizes the output for blocks up to max_frames.
    void set_max_buffer_size(int max_frames);

    // Audio thread. input: in_channels x num_frames contiguous floats (column stride in_channels).
    // A block above the size given to set_max_buffer_size is refused: nothing is written.
    void process(const float* input, int num_frames);
    void process(const Eigen::MatrixXf& input, int num_frames) { process(input.data(), num_frames); }

    int get_kernel_size() const { return kernel_size; }
    int get_in_channels() const { return in_channels; }
    int get_out_channels() const { return out_channels; }
    int get_dilation() const { return dilation; }
    int get_num_groups() const { return num_groups; }
    bool is_depthwise() const { return depthwise; }
    bool has_bias() const { return bias.size() > 0; }
    int get_max_frames() const { return max_frames; }
    const Eigen::MatrixXf& get_output() const { return output; }
    Eigen::MatrixXf& get_output() { return output; }
    const std::vector<Eigen::MatrixXf>& get_weights() const { return weights; }
    const std::vector<Eigen::VectorXf>& get_depthwise_weights() const { return depthwise_weights; }
    const Eigen::VectorXf& get_bias() const { return bias; }
    const FrameRingBuffer& get_history() const { return history; }

    // Settled-input warm-up: remember the last input frame, and later refill the history with it
    // as if it had been fed forever. New sizes or weights forget the captured frame.
    void capture_settled_input();
    void prefill_settled_input();
    bool has_settled_input() const { return settled_captured; }

private:
    std::vector<Eigen::MatrixXf> weights;           // dense: kernel_size of out x in
    std::vector<Eigen::VectorXf> depthwise_weights; // depthwise: kernel_size of channels
    bool depthwise = false;
    int channels = 0;
    Eigen::VectorXf bias;
    int dilation = 1;
    int num_groups = 1;
    FrameRingBuffer history;
    Eigen::VectorXf settled_input;
    bool settled_captured = false;
    Eigen::MatrixXf output;
    int max_frames = 0;
    int kernel_size = 0;
    int in_channels = 0;
    int out_channels = 0;
};

// Shared check of channel counts against a group count; throws std::runtime_error.
void check_group_divisibility(int in_channels, int out_channels, int numGroups);
} // namespace nam
