#pragma once
// The Sequential model: complete models run one after the other, each child's outputs feeding
// the next child's inputs.

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/dsp.h"
#include "model/registry.h"

namespace nam::sequential
{
class SequentialModel : public DSP
{
public:
    SequentialModel(std::vector<std::unique_ptr<DSP>> models, double expected_sample_rate);

    // Audio thread. Refuses (std::runtime_error) a negative block or one above the prepared size.
    void process(float** input, float** output, int num_frames) override;
    int warm_up_samples() const override;
    int silence_settles_after() const override;
    void Reset(double sample_rate, int max_buffer_size) override;
    void set_warm_up_on_reset(bool warm_up_on_reset) override;
    // Sizes the joints and every child, so that no child ever runs unsized.
    void set_max_buffer_size(int max_buffer_size) override;

    const std::vector<std::unique_ptr<DSP>>& get_models() const { return models; }

private:
    struct Shape
    {
        int in;
        int out;
        double rate;
    };
    // Checks the list and the rates before anything reads a child.
    static Shape shape_of(const std::vector<std::unique_ptr<DSP>>& models, double expected_sample_rate);
    SequentialModel(Shape shape, std::vector<std::unique_ptr<DSP>>&& models);

    std::vector<std::unique_ptr<DSP>> models;
    std::vector<std::vector<std::vector<float>>> intermediate_buffers;
    std::vector<std::vector<float*>> channel_pointers;
};

class SequentialConfig : public ModelConfig
{
public:
    nlohmann::json config;
    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;
};

std::unique_ptr<ModelConfig> parse_sequential_config(const nlohmann::json& config, double expected_sample_rate);
void register_sequential(ConfigParserRegistry& registry);
} // namespace nam::sequential
