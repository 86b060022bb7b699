#pragma once
// The building blocks of the general WaveNet: FiLM modulation, the gating and blending units, the
// layer, the layer array and the post-stack head. Sized once, then run block by block on the audio thread.

#include <memory>
#include <vector>

#include "model/wavenet/conv.h"
#include "model/wavenet/core.h"
#include "model/wavenet/frame_matrix.h"
#include "model/wavenet/wavenet_config.h"

namespace nam::wavenet
{

// A read-only window of a frame-major matrix: `rows` channels per frame, frame t at data + t * stride.
struct ConstView
{
    const float* data;
    int rows;
    int stride;
};

class FiLM
{
public:
    // Loading thread.
    FiLM(int condition_size, int rows, const FiLMParams& params);
    void set_weights(const float*& it) { conv_.set_weights(it); }
    long weight_count() const { return conv_.weight_count(); }
    void set_max_buffer_size(int max_frames);
    // Audio thread. out = input * scale (+ shift); scale and shift come from a 1x1 conv of the condition.
    void process(const float* input, int input_stride, ConstView condition, int n);
    // Audio thread. The same, written back over the input.
    void process_inplace(float* data, int stride, ConstView condition, int n);
    const FrameMatrix& output() const { return output_; }
    int rows() const { return rows_; }

private:
    Conv conv_;
    FrameMatrix output_;
    int rows_;
    bool shift_;
};

class GatingActivation
{
public:
    GatingActivation(ActivationPtr primary, ActivationPtr secondary, int channels);
    // Audio thread. out[c] = secondary(in[B + c]) * primary(in[c]), frame by frame; may write over in's top rows.
    void apply(const float* in, int in_stride, float* out, int out_stride, int n);

private:
    ActivationPtr primary_;
    ActivationPtr secondary_;
    int channels_;
    std::vector<float> a_;
    std::vector<float> b_;
};

class BlendingActivation
{
public:
    BlendingActivation(ActivationPtr primary, ActivationPtr secondary, int channels);
    // Audio thread. out[c] = alpha * primary(x) + x * (1 - alpha) with alpha = secondary(in[B + c]).
    void apply(const float* in, int in_stride, float* out, int out_stride, int n);

private:
    ActivationPtr primary_;
    ActivationPtr secondary_;
    int channels_;
    std::vector<float> x_;
    std::vector<float> a_;
    std::vector<float> alpha_;
};

struct LayerParams
{
    int condition_size;
    int channels;
    int bottleneck;
    int kernel_size;
    int dilation;
    ActivationConfig activation;
    GatingMode gating_mode;
    int groups_input;
    int groups_input_mixin;
    Layer1x1Params layer1x1_params;
    Head1x1Params head1x1_params;
    ActivationConfig secondary_activation;
    FiLMParams films[8];
};

class Layer
{
public:
    explicit Layer(const LayerParams& params);
    void set_weights(const float*& it);
    long weight_count() const;
    void set_max_buffer_size(int max_frames);
    // Audio thread. x: C rows, condition: K rows.
    void process(const float* x, int x_stride, ConstView condition, int n);

    Conv& conv() { return conv_; }
    const Conv& conv() const { return conv_; }
    const FrameMatrix& output() const { return output_; }
    // The layer's contribution to the array's head sum (E rows).
    const float* head_contribution() const { return head_is_z_ ? z_.data() : head_output_.data(); }
    int head_contribution_stride() const { return head_is_z_ ? z_.rows() : head_output_.rows(); }
    bool head_is_z() const { return head_is_z_; }
    const FrameMatrix& head_output() const { return head_output_; }
    const FrameMatrix& z() const { return z_; }
    int head_rows() const { return head_rows_; }

private:
    enum Slot
    {
        kConvPre,
        kConvPost,
        kMixinPre,
        kMixinPost,
        kActivationPre,
        kActivationPost,
        kLayer1x1Post,
        kHead1x1Post
    };

    Conv conv_;
    Conv input_mixin_;
    std::unique_ptr<Conv> layer1x1_;
    std::unique_ptr<Conv> head1x1_;
    FrameMatrix z_;
    FrameMatrix output_;
    FrameMatrix head_output_;
    ActivationPtr activation_;
    GatingMode gating_mode_;
    int bottleneck_;
    int channels_;
    int head_rows_;
    bool head_is_z_ = false;
    std::unique_ptr<GatingActivation> gating_;
    std::unique_ptr<BlendingActivation> blending_;
    std::unique_ptr<FiLM> films_[8];
};

class LayerArray
{
public:
    explicit LayerArray(const LayerArrayParams& params);
    void set_weights(const float*& it);
    long weight_count() const;
    void set_max_buffer_size(int max_frames);
    // Audio thread. The owner fills the head accumulator's first n frames before the call.
    void process(const float* input, int input_stride, ConstView condition, int n);

    const FrameMatrix& array_output() const { return array_output_; }
    FrameMatrix& head_accumulator() { return head_accumulator_; }
    const FrameMatrix& head_output() const { return head_rechannel_.output(); }
    std::vector<Layer>& layers() { return layers_; }
    Conv& head_rechannel() { return head_rechannel_; }
    int head_rows() const { return head_rows_; }
    int channels() const { return channels_; }
    int head_size() const { return head_rechannel_.out_channels(); }
    int receptive_field() const;

private:
    Conv rechannel_;
    std::vector<Layer> layers_;
    FrameMatrix array_output_;
    FrameMatrix head_accumulator_;
    Conv head_rechannel_;
    int head_rows_;
    int channels_;
};

// The number of weights an array (or a post-stack head) reads, from its parameters alone, so that a
// file can be checked before anything is allocated. Saturates instead of overflowing.
long long expected_weight_count(const LayerArrayParams& params);
long long expected_weight_count(const HeadParams& params);

class Head
{
public:
    explicit Head(const HeadParams& params);
    void set_weights(const float*& it);
    long weight_count() const;
    void set_max_buffer_size(int max_frames);
    // Audio thread. The first activation runs in place over the caller's input.
    void process(float* input, int n);
    const FrameMatrix& output() const { return convs_.back().output(); }
    std::vector<Conv>& convs() { return convs_; }
    int receptive_field() const;

private:
    std::vector<Conv> convs_;
    std::vector<ActivationPtr> activations_;
    int in_channels_;
    int out_channels_;
};

} // namespace nam::wavenet
