/*
 * Runs several complete models as one chain. The parser keeps a copy of the JSON; create later
 * loads each child from it and hands the list to the chain, whose construction checks for nulls,
 * then sample rates, then channel counts between neighbours. Sizing allocates one buffer set per
 * joint between two children, and process passes each block through those joints. Sizing must
 * therefore come before process, and Reset does it before it resets the children.
 */
#include "model/sequential.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "model/loader.h"
#include "model/sample_rate_text.h"

namespace nam::sequential
{
namespace
{
// Settles the chain's rate, where -1.0 means unknown. A known expected rate binds every child that
// knows its own; otherwise the first child with a known rate sets it. With -1.0 expected and
// children at -1.0, 48000 and 44100, r becomes 48000 at the second child and the third one throws.
double chain_rate(const std::vector<std::unique_ptr<DSP>>& models, double expected_sample_rate)
{
    if (models.empty())
        throw std::runtime_error("Sequential: 'models' must be a non-empty array");
    for (const auto& m : models)
        if (!m)
            throw std::runtime_error("SequentialModel: null model provided");
    double r = expected_sample_rate;
    for (const auto& m : models)
    {
        const double child = m->get_expected_sample_rate();
        if (child == -1.0)
            continue;
        if (r == -1.0)
            r = child;
        else if (child != r)
            throw std::runtime_error("SequentialModel: submodel sample rate mismatch (expected " + sample_rate_text(r)
                                     + ", got " + sample_rate_text(child) + ")");
    }
    return r;
}

} // namespace

SequentialModel::Shape SequentialModel::shape_of(const std::vector<std::unique_ptr<DSP>>& models,
                                                 double expected_sample_rate)
{
    const double rate = chain_rate(models, expected_sample_rate);
    // front() and back() need a non-empty list without nulls, which chain_rate has established by
    // now.
    return { models.front()->get_in_channels(), models.back()->get_out_channels(), rate };
}

// Delegating lets the base class receive a shape read from the children before the list is moved.
// The private constructor takes the list by rvalue reference, so std::move here is only a cast and
// nothing leaves models_ until shape_of has returned.
SequentialModel::SequentialModel(std::vector<std::unique_ptr<DSP>> models_, double expected_sample_rate_)
    : SequentialModel(shape_of(models_, expected_sample_rate_), std::move(models_))
{
}

SequentialModel::SequentialModel(Shape shape, std::vector<std::unique_ptr<DSP>>&& models_)
    : DSP(shape.in, shape.out, shape.rate), models(std::move(models_))
{
    for (size_t i = 1; i < models.size(); ++i)
    {
        const int u = models[i - 1]->get_out_channels();
        const int v = models[i]->get_in_channels();
        if (u != v)
            throw std::runtime_error("SequentialModel: channel mismatch between submodels " + std::to_string(i - 1)
                                     + " and " + std::to_string(i) + " (" + std::to_string(u)
                                     + " output channels versus " + std::to_string(v) + " input channels)");
    }
}

void SequentialModel::set_max_buffer_size(int max_buffer_size_)
{
    DSP::set_max_buffer_size(max_buffer_size_);
    const auto frames = static_cast<size_t>(std::max(max_buffer_size_, 0));
    // Construction refuses an empty list, so this cannot wrap below zero: three models have two
    // joints, a single model has none.
    const size_t joints = models.size() - 1;
    intermediate_buffers.resize(joints);
    channel_pointers.resize(joints);
    for (size_t i = 0; i < joints; ++i)
    {
        auto& joint = intermediate_buffers[i];
        joint.resize(static_cast<size_t>(models[i]->get_out_channels()));
        channel_pointers[i].resize(joint.size());
        for (size_t c = 0; c < joint.size(); ++c)
        {
            joint[c].resize(frames, 0.0f);
            // Resizing may move the samples, so the pointer is taken again after each resize.
            channel_pointers[i][c] = joint[c].data();
        }
    }
    for (auto& m : models)
        m->set_max_buffer_size(max_buffer_size_);
}

void SequentialModel::process(float** input, float** output, int num_frames)
{
    if (num_frames < 0)
        throw std::runtime_error("SequentialModel: num_frames cannot be negative");
    if (num_frames > max_buffer_size)
        throw std::runtime_error("SequentialModel: num_frames exceeds the maximum buffer size provided to Reset");
    if (models.size() > 1 && channel_pointers.size() + 1 != models.size())
        return; // never sized: there are no joints to run through
    for (size_t i = 0; i < models.size(); ++i)
    {
        // With three models the first runs from input to joint 0, the second from joint 0 to joint
        // 1, and the third from joint 1 to output.
        float** in = i == 0 ? input : channel_pointers[i - 1].data();
        float** out = i + 1 == models.size() ? output : channel_pointers[i].data();
        models[i]->process(in, out, num_frames);
    }
}

int SequentialModel::warm_up_samples() const
{
    // The children's counts add up along the chain, a negative one counting as zero. The sum is
    // kept in 64 bits and capped at the largest int, so a long chain cannot overflow.
    int64_t total = 0;
    for (const auto& m : models)
        total += std::max(m->warm_up_samples(), 0);
    return static_cast<int>(std::min<int64_t>(total, 2147483647));
}

int SequentialModel::silence_settles_after() const
{
    int64_t total = 0;
    for (const auto& m : models)
    {
        const int settles = m->silence_settles_after();
        // Here a negative answer is not treated as zero: one such child makes the whole chain
        // answer -1.
        if (settles < 0)
            return -1;
        total += settles;
    }
    return static_cast<int>(std::min<int64_t>(total, 2147483647));
}

void SequentialModel::Reset(double sample_rate, int max_buffer_size_)
{
    processing_sample_rate = sample_rate;
    processing_rate_known = true;
    set_max_buffer_size(max_buffer_size_);
    // The children's own warm-ups are switched off while they reset, because the chain is warmed
    // up as a whole at the end. Their flags are saved first and put back on both paths, so a child
    // that throws does not leave the others with warm-up disabled.
    std::vector<char> flags(models.size());
    for (size_t i = 0; i < models.size(); ++i)
    {
        flags[i] = models[i]->get_warm_up_on_reset() ? 1 : 0;
        models[i]->set_warm_up_on_reset(false);
    }
    try
    {
        for (auto& m : models)
            m->Reset(sample_rate, max_buffer_size_);
    }
    catch (...)
    {
        for (size_t i = 0; i < models.size(); ++i)
            models[i]->set_warm_up_on_reset(flags[i] != 0);
        throw;
    }
    for (size_t i = 0; i < models.size(); ++i)
        models[i]->set_warm_up_on_reset(flags[i] != 0);
    if (warm_up_on_reset)
        warm_up();
}

void SequentialModel::set_warm_up_on_reset(bool value)
{
    DSP::set_warm_up_on_reset(value);
    for (auto& m : models)
        m->set_warm_up_on_reset(value);
}

std::unique_ptr<DSP> SequentialConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    if (!weights.empty())
        throw std::runtime_error("Sequential: top-level weights must be empty; weights belong to the child models");
    if (!config.is_object() || !config.contains("models"))
        throw std::runtime_error("Sequential: config must contain a 'models' array");
    const nlohmann::json& children = config.at("models");
    if (!children.is_array() || children.empty())
        throw std::runtime_error("Sequential: 'models' must be a non-empty array");
    if (children.size() > static_cast<size_t>(kMaxChildModels))
        throw std::runtime_error("Sequential: more than " + std::to_string(kMaxChildModels) + " child models");
    std::vector<std::unique_ptr<DSP>> models;
    for (const auto& child : children)
    {
        // Each key test runs only while complete is still true, so contains is not relied on for a
        // child that is no object.
        bool complete = child.is_object();
        for (const char* key : { "version", "architecture", "config", "weights" })
            complete = complete && child.contains(key);
        if (!complete)
            throw std::runtime_error("Sequential: each child must be a complete neural model with version, "
                                     "architecture, config, and weights");
        models.push_back(model_from_json(child, 0));
    }
    return std::make_unique<SequentialModel>(std::move(models), expected_sample_rate);
}

std::unique_ptr<ModelConfig> parse_sequential_config(const nlohmann::json& config, double)
{
    auto c = std::make_unique<SequentialConfig>();
    // The JSON is copied so that create does not depend on the caller's document still existing.
    // The sample rate is ignored here because create receives it again.
    c->config = config;
    return c;
}

void register_sequential(ConfigParserRegistry& registry) { registry.add("Sequential", parse_sequential_config); }
} // namespace nam::sequential
