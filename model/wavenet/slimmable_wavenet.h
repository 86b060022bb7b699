#pragma once
// A WaveNet that can run its layer arrays with fewer channels than it was trained with: every smaller
// size is sliced from the one full-size weight list ("slice_channels_uniform").
//
// Sizes are built off the audio thread (in set_slim_value or prepare_slim_value); the audio thread only
// switches between built sizes through an atomic index, so it never allocates, locks or destroys a
// model. A size left behind is freed off the audio thread (by Reset, or by prepare_slim_value once
// the audio thread has taken up the size asked for), and a size chosen again that still holds a
// history is reset before it plays.

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/slimmable_model.h"
#include "model/wavenet/core.h"
#include "model/wavenet/wavenet_config.h"

namespace nam::slimmable_wavenet
{
using nam::wavenet::LayerArrayParams;

class SlimmableWavenetConfig : public nam::ModelConfig
{
public:
    SlimmableWavenetConfig(nlohmann::json config, double expected_sample_rate);
    std::unique_ptr<nam::DSP> create(std::vector<float> weights, double expected_sample_rate) override;

    nlohmann::json config;
    double expected_sample_rate;
};

std::unique_ptr<nam::ModelConfig> parse_slimmable_wavenet_config(const nlohmann::json& config,
                                                                 double expected_sample_rate);

// Copies one weight block (rows of full_in inputs with taps values each, then biases), keeping the
// first kept_out rows, in each the first kept_in inputs, and the first kept_out biases.
void slice_pointwise_weights(const float*& cursor, int full_in, int full_out, int kept_in, int kept_out, bool bias,
                             std::vector<float>& out, int taps = 1);

class SlimmableWavenet : public nam::DSP, public nam::SlimmableModel
{
public:
    // Most sizes a model keeps built at once; asking for more throws and changes nothing.
    static constexpr int kMaxSizes = 32;

    SlimmableWavenet(std::vector<LayerArrayParams> layer_array_params,
                     std::vector<std::vector<int>> per_array_allowed_channels, int in_channels, float head_scale,
                     bool with_head, nlohmann::json condition_dsp_config, std::vector<float> weights,
                     double expected_sample_rate);
    ~SlimmableWavenet() override;

    void warm_up() override;
    // Audio thread: switches to the size last asked for, then runs it.
    void process(float** input, float** output, int num_frames) override;
    // Off the audio thread, never while process runs. Keeps only the size asked for, and resets it.
    void Reset(double sample_rate, int max_buffer_size) override;
    void set_warm_up_on_reset(bool warm_up_on_reset) override;
    // Off the audio thread. Sizes every built model too, so that a slimmable WaveNet nested in
    // another model (as its condition model) is never left without buffers.
    void set_max_buffer_size(int max_buffer_size) override;

    // Any thread for a size prepare_slim_value readied; building or resetting a size allocates and
    // belongs off the audio thread. Throws for a size that cannot be sliced; nothing changes then.
    void set_slim_value(double value) override;
    std::vector<double> slim_breakpoints() const override;
    // Off the audio thread, also while process runs: builds (or resets) the size for value without
    // switching to it, and frees the sizes nothing asks for any more.
    void prepare_slim_value(double value) override;

    std::vector<int> channels_for_value(double value) const;
    // The channel counts the audio thread runs (message thread: only while no process call runs).
    std::vector<int> active_channels() const;
    int built_sizes() const;

private:
    struct StagedSlimModel
    {
        std::unique_ptr<nam::DSP> model;
        std::vector<int> channels;
        std::atomic<bool> stale { false }; // it processed audio since it was last reset
    };

    int find_or_build(const std::vector<int>& channels);
    // Resets size i when it holds a history and neither the audio thread plays it nor is about to.
    void refresh(int i);
    // Frees every size but the one asked for and also_keep; `playing` says whether the audio thread
    // may run the model now, in which case it waits until the audio thread has taken up the size
    // asked for.
    void release_unused(bool playing, int also_keep);
    std::unique_ptr<nam::DSP> build_model(const std::vector<int>& channels) const;
    template <typename F> void for_each_built(F&& f);

    std::vector<LayerArrayParams> layer_array_params_;
    std::vector<std::vector<int>> per_array_allowed_channels_;
    int in_channels_;
    float head_scale_;
    bool with_head_;
    nlohmann::json condition_dsp_config_;
    std::vector<float> weights_;
    std::array<std::atomic<StagedSlimModel*>, kMaxSizes> sizes_ {};
    std::atomic<int> count_ { 0 };
    std::atomic<int> requested_ { 0 };
    std::atomic<int> adopted_ { -1 }; // the size the audio thread last took up; -1 before any
    int active_ = 0;                  // audio thread
    int reset_max_buffer_size_ = 0;
    double reset_sample_rate_ = 0.0;
};

} // namespace nam::slimmable_wavenet
