#pragma once
// A causal dilated convolution over frames (a 1x1 convolution when it has one tap), with channel
// groups, an optional bias and, for more than one tap, its own history ring of past input frames.

#include <vector>

#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/frame_matrix.h"

namespace nam::wavenet
{

class Conv
{
public:
    Conv() = default;
    // Loading thread. Throws std::runtime_error when a channel count does not divide by the groups.
    Conv(int in_channels, int out_channels, int kernel_size, bool bias, int dilation, int groups);

    // Loading thread. Reads the weights in file order (group, output, input, tap; then the biases).
    void set_weights(const float*& it);
    // Number of values set_weights reads.
    long weight_count() const;

    // Message/loading thread. Sizes the output and clears the history.
    void set_max_buffer_size(int max_frames);

    // Audio thread. Reads n frames of in_channels values, frame t at x + t * x_stride.
    void process(const float* x, int x_stride, int n);
    // Audio thread. The same into dst (frame t at dst + t * dst_stride) instead of the output, with
    // each frame's addend row added to the bias first (addend may be null).
    void process_into(const float* x, int x_stride, int n, float* dst, int dst_stride, const float* addend,
                      int addend_stride);

    const FrameMatrix& output() const { return output_; }
    FrameMatrix& output() { return output_; }
    int in_channels() const { return in_; }
    int out_channels() const { return out_; }
    int kernel_size() const { return taps_; }
    int dilation() const { return dilation_; }
    int groups() const { return groups_; }
    bool has_bias() const { return has_bias_; }
    int lookback() const { return (taps_ - 1) * dilation_; }

    // Settled-input warm-up support: remember the newest input frame, or fill the whole history with it.
    void capture_settled_input();
    void prefill_settled_input();
    bool has_settled_input() const { return settled_captured_; }

private:
    int in_ = 0;
    int out_ = 0;
    int out_padded_ = 0;
    int taps_ = 0;
    int dilation_ = 1;
    int groups_ = 1;
    bool has_bias_ = false;
    FloatVector weights_; // [tap][in][out_padded]
    FloatVector bias_;    // out_padded, zero when there is no bias
    std::vector<int> offsets_;
    FloatVector ring_; // rows x in, only with a look-back
    unsigned ring_mask_ = 0;
    int ring_pos_ = 0;
    std::vector<float> settled_;
    bool settled_captured_ = false;
    FrameMatrix output_;
};

} // namespace nam::wavenet
