#pragma once
// A 1x1 convolution (no history): out = W x in + bias per frame, with channel groups.

#include <Eigen/Dense>

namespace nam
{
class PointwiseConv
{
public:
    PointwiseConv() = default;
    // Same divisibility rule and mode choice as DilatedConv1d::set_size.
    PointwiseConv(int in_channels, int out_channels, bool bias, int numGroups = 1);

    // Dense: per group, per output, per input; depthwise: one value per channel; then the bias.
    void set_weights(const float*& it);
    long weight_count() const;
    void set_max_buffer_size(int max_frames);

    // Audio thread. Column j of the input starts at input + j * column_stride (a top-rows view of
    // a taller matrix passes that matrix's row count). A block above max_frames is refused.
    void process(const float* input, int column_stride, int num_frames);
    void process(const Eigen::MatrixXf& input, int num_frames)
    {
        process(input.data(), static_cast<int>(input.rows()), num_frames);
    }
    template <typename Derived> void process(const Eigen::Block<Derived>& view, int num_frames)
    {
        process(view.data(), static_cast<int>(view.outerStride()), num_frames);
    }

    int get_in_channels() const { return in_channels; }
    int get_out_channels() const { return out_channels; }
    bool is_depthwise() const { return depthwise; }
    int get_max_frames() const { return max_frames; }
    const Eigen::MatrixXf& get_output() const { return output; }
    Eigen::MatrixXf& get_output() { return output; }

private:
    Eigen::MatrixXf weight;
    Eigen::VectorXf depthwise_weight;
    bool depthwise = false;
    int channels = 0;
    Eigen::VectorXf bias;
    int num_groups = 1;
    Eigen::MatrixXf output;
    bool with_bias = false;
    int in_channels = 0;
    int out_channels = 0;
    int max_frames = 0;
};
} // namespace nam
