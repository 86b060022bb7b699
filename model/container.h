#pragma once
// The SlimmableContainer model: one capture stored as several complete models of increasing
// size, of which one runs at a time, chosen by a value between 0 and 1.
//
// Every submodel is prepared (sized, reset and warmed up) by the container's Reset, off the audio
// thread. A submodel that has played and is chosen again is reset first, under the switch mutex,
// so that it never resumes the history it was left with; prepare_slim_value does that off the
// audio thread beforehand, so that a switch made there is only an atomic store.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"
#include "model/registry.h"
#include "model/slimmable_model.h"

namespace nam::container
{
struct Submodel
{
    double max_value = 1.0;
    std::unique_ptr<DSP> model;
};

class ContainerModel : public DSP, public SlimmableModel
{
public:
    // Thresholds strictly ascending, the last at least 1.0, rates agreeing with the container's,
    // and every submodel with 1 input and 1 output channel (std::runtime_error otherwise).
    ContainerModel(std::vector<Submodel> submodels, double expected_sample_rate);

    void warm_up() override;
    void process(float** input, float** output, int num_frames) override;
    int warm_up_samples() const override;
    // Prepares every submodel for the rate and block size (each warms up per its own flag).
    void Reset(double sample_rate, int max_buffer_size) override;
    void set_warm_up_on_reset(bool warm_up_on_reset) override;
    void set_max_buffer_size(int max_buffer_size) override;

    // Any thread; on the audio thread lock-free and allocation-free for a size prepared before.
    void set_slim_value(double value) override;
    void prepare_slim_value(double value) override;
    std::vector<double> slim_breakpoints() const override;

    size_t get_active_index() const { return active_index.load(std::memory_order_acquire); }
    const std::vector<Submodel>& get_submodels() const { return submodels; }

private:
    size_t candidate_for(double value) const;
    // Resets submodel i when it holds an old history; switch_mutex is taken only then.
    void refresh(size_t i);

    std::vector<Submodel> submodels;
    std::unique_ptr<std::atomic<bool>[]> stale; // per submodel: it processed audio since its last reset
    std::atomic<size_t> active_index { 0 };
    std::mutex switch_mutex; // serialises Reset and sizing calls made off the audio thread
};

class ContainerConfig : public ModelConfig
{
public:
    nlohmann::json config;
    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

std::unique_ptr<ModelConfig> parse_container_config(const nlohmann::json& config, double expected_sample_rate);
void register_container(ConfigParserRegistry& registry);
} // namespace nam::container
