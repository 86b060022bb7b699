#pragma once
// The general WaveNet: layer arrays, an optional post-stack head, the trained output scale and an
// optional condition model whose output replaces the raw input as every layer's condition.

#include <memory>
#include <optional>
#include <vector>

#include "model/wavenet/core.h"
#include "model/wavenet/frame_matrix.h"
#include "model/wavenet/layers.h"
#include "model/wavenet/wavenet_config.h"

namespace nam::wavenet
{

class WaveNet : public DSP
{
public:
    // Loading thread. Throws std::runtime_error (or the layers' std::invalid_argument) for a shape the
    // model cannot run and for a weight list of the wrong length; nothing is left behind.
    WaveNet(int in_channels, const std::vector<LayerArrayParams>& layer_array_params, float head_scale, bool with_head,
            std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp,
            double expected_sample_rate);
    ~WaveNet() override;

    // Off the audio thread. After the first full warm-up of a model without a condition model, later
    // warm-ups refill the histories with the frames they settled to instead of running silence.
    void warm_up() override;
    // Audio thread. A block longer than the prepared size is run in pieces of that size.
    void process(float** input, float** output, int num_frames) override;
    int warm_up_samples() const override { return receptive_field_; }
    // A condition model's own memory is not known here.
    int silence_settles_after() const override { return condition_dsp_ ? -1 : receptive_field_; }
    // Off the audio thread. The condition model is reset too (so a Linear one resamples itself);
    // its history is then warmed with the whole model's.
    void Reset(double sample_rate, int max_buffer_size) override;
    void set_warm_up_on_reset(bool warm_up_on_reset) override;
    void set_max_buffer_size(int max_buffer_size) override;

    // The channel count of the condition input (and of a condition model's input).
    virtual int get_condition_dim() const { return in_channels; }
    float get_head_scale() const { return head_scale_; }
    bool has_condition_dsp() const { return static_cast<bool>(condition_dsp_); }

protected:
    // Audio thread: copy frames offset.. of the block into the input matrix, then fill the condition.
    virtual void set_condition_array(float** input, int offset, int num_frames);
    virtual void process_condition(int num_frames);

private:
    void set_weights(const std::vector<float>& weights);
    void process_chunk(float** input, float** output, int offset, int num_frames);
    template <typename F> void for_each_history(F&& f);

    FrameMatrix input_;
    FrameMatrix condition_;
    std::unique_ptr<DSP> condition_dsp_;
    std::vector<std::vector<float>> condition_inputs_;
    std::vector<std::vector<float>> condition_outputs_;
    std::vector<float*> condition_input_ptrs_;
    std::vector<float*> condition_output_ptrs_;
    std::vector<LayerArray> layer_arrays_;
    float head_scale_;
    std::unique_ptr<Head> head_;
    FrameMatrix head_input_;
    int receptive_field_ = 1;
    int condition_rows_ = 1;
};

} // namespace nam::wavenet
