/*
 * Runs a set of complete models behind one DSP interface, with one of them active at a time. The
 * JSON config is held as it is until create turns each list entry into a Submodel; the constructor
 * then refuses any set it could not switch within. Switching and audio meet in two kinds of
 * atomic: active_index, which process reads once per block, and the stale flags, which process
 * sets and a reset clears. A switch resets a stale target first and publishes its index last.
 */
#include "model/container.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "model/loader.h"
#include "model/sample_rate_text.h"

namespace nam::container
{
ContainerModel::ContainerModel(std::vector<Submodel> submodels_, double expected_sample_rate_)
    : DSP(1, 1, expected_sample_rate_), submodels(std::move(submodels_))
{
    // An empty list is refused first because back() and size() - 1 further down need an element.
    if (submodels.empty())
        throw std::runtime_error("ContainerModel: no submodels provided");
    for (size_t i = 0; i < submodels.size(); ++i)
        if (!submodels[i].model)
            throw std::runtime_error("ContainerModel: null submodel provided");
    // The negated > refuses equal thresholds and NaN as well. With 0.5, 0.5, 1.0 the middle
    // submodel could never be chosen.
    for (size_t i = 1; i < submodels.size(); ++i)
        if (!(submodels[i].max_value > submodels[i - 1].max_value))
            throw std::runtime_error("ContainerModel: submodels must be sorted by ascending max_value");
    if (!(submodels.back().max_value >= 1.0))
        throw std::runtime_error("ContainerModel: last submodel max_value must be >= 1.0");
    // A rate of -1.0 on either side skips the comparison: a container at 48000 accepts a submodel
    // reporting -1.0 but throws on one reporting 44100.
    if (expected_sample_rate_ != -1.0)
        for (const auto& s : submodels)
        {
            const double rate = s.model->get_expected_sample_rate();
            if (rate != -1.0 && rate != expected_sample_rate_)
                throw std::runtime_error("ContainerModel: submodel sample rate mismatch (expected "
                                         + sample_rate_text(expected_sample_rate_) + ", got " + sample_rate_text(rate)
                                         + ")");
        }
    // The container hands the caller's one input and one output channel to the submodel as they are.
    for (size_t i = 0; i < submodels.size(); ++i)
    {
        const DSP& m = *submodels[i].model;
        if (m.get_in_channels() != 1 || m.get_out_channels() != 1)
            throw std::runtime_error("ContainerModel: submodel " + std::to_string(i) + " has "
                                     + std::to_string(m.get_in_channels()) + " input and "
                                     + std::to_string(m.get_out_channels())
                                     + " output channels; a container's submodels must have 1 of each");
    }
    // make_unique value-initialises the array, so each flag starts false. The last submodel, the
    // one with the highest threshold, is active until a switch.
    stale = std::make_unique<std::atomic<bool>[]>(submodels.size());
    active_index.store(submodels.size() - 1, std::memory_order_release);
}

void ContainerModel::warm_up() { submodels[get_active_index()].model->warm_up(); }

void ContainerModel::process(float** input, float** output, int num_frames)
{
    // One load serves the whole call, so the flag and the model belong to the same submodel even
    // if a switch lands midway.
    const size_t i = active_index.load(std::memory_order_acquire);
    stale[i].store(true, std::memory_order_relaxed);
    submodels[i].model->process(input, output, num_frames);
}

// The answer follows the active submodel, so it can change after a switch.
int ContainerModel::warm_up_samples() const { return submodels[get_active_index()].model->warm_up_samples(); }

void ContainerModel::Reset(double sample_rate, int max_buffer_size_)
{
    std::lock_guard<std::mutex> lock(switch_mutex);
    processing_sample_rate = sample_rate;
    processing_rate_known = true;
    // The base version is called by name: this class's own override locks switch_mutex, which is
    // already held here and is not recursive.
    DSP::set_max_buffer_size(max_buffer_size_);
    // Inactive submodels are reset too, so a later switch to one that has not played finds its
    // flag false and needs no reset.
    for (size_t i = 0; i < submodels.size(); ++i)
    {
        submodels[i].model->Reset(sample_rate, max_buffer_size_);
        stale[i].store(false, std::memory_order_relaxed);
    }
}

void ContainerModel::set_warm_up_on_reset(bool value)
{
    DSP::set_warm_up_on_reset(value);
    for (auto& s : submodels)
        s.model->set_warm_up_on_reset(value);
}

void ContainerModel::set_max_buffer_size(int max_buffer_size_)
{
    std::lock_guard<std::mutex> lock(switch_mutex);
    DSP::set_max_buffer_size(max_buffer_size_);
    for (auto& s : submodels)
        s.model->set_max_buffer_size(max_buffer_size_);
}

// The first threshold strictly above the value wins. With 0.25, 0.5, 1.0, a value of 0.2 gives
// index 0 and 0.25 gives index 1; 1.0 exceeds every threshold test and falls through to the last,
// as does NaN.
size_t ContainerModel::candidate_for(double value) const
{
    for (size_t i = 0; i < submodels.size(); ++i)
        if (submodels[i].max_value > value)
            return i;
    return submodels.size() - 1;
}

void ContainerModel::refresh(size_t i)
{
    // Testing the flag before locking keeps the path for an unplayed submodel free of the mutex.
    if (!stale[i].load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(switch_mutex);
    // Until the first Reset supplies a rate, the container's expected rate stands in.
    const double rate = processing_rate_known ? processing_sample_rate : get_expected_sample_rate();
    submodels[i].model->Reset(rate, get_max_buffer_size());
    // Cleared only after Reset returns, so if it throws the flag stays set and the next attempt
    // resets again.
    stale[i].store(false, std::memory_order_release);
}

void ContainerModel::set_slim_value(double value)
{
    const size_t candidate = candidate_for(value);
    const size_t previous = active_index.load(std::memory_order_acquire);
    // Choosing the active submodel again changes nothing, so its history plays on without a reset.
    if (candidate == previous)
        return;
    refresh(candidate); // a throw leaves the active submodel as it was
    active_index.store(candidate, std::memory_order_release);
}

void ContainerModel::prepare_slim_value(double value)
{
    const size_t candidate = candidate_for(value);
    // The active submodel is left out because process may be using it; active_index itself is not
    // touched here.
    if (candidate != active_index.load(std::memory_order_acquire))
        refresh(candidate);
}

// The last threshold is omitted since no submodel follows it: 0.25, 0.5, 1.0 gives 0.25 and 0.5,
// the values at which candidate_for moves to the next index.
std::vector<double> ContainerModel::slim_breakpoints() const
{
    std::vector<double> points;
    for (size_t i = 0; i + 1 < submodels.size(); ++i)
        points.push_back(submodels[i].max_value);
    return points;
}

// The weight list passed in is ignored, as each submodel is built from its own "model" entry.
std::unique_ptr<DSP> ContainerConfig::create(std::vector<float>, double expected_sample_rate)
{
    // A null value stands for an absent key, so a missing list and one of the wrong type reach the
    // same error below.
    static const nlohmann::json missing;
    const nlohmann::json& stored = config;
    const nlohmann::json* found = &missing;
    if (stored.is_object())
    {
        const auto it = stored.find("submodels");
        if (it != stored.end())
            found = &*it;
    }
    else
        (void)stored["submodels"]; // the library's own error for a config that is not an object
    const nlohmann::json& list = *found;
    if (!list.is_array() || list.empty())
        throw std::runtime_error("SlimmableContainer: 'submodels' must be a non-empty array");
    if (list.size() > static_cast<size_t>(kMaxChildModels))
        throw std::runtime_error("SlimmableContainer: more than " + std::to_string(kMaxChildModels) + " submodels");
    std::vector<Submodel> submodels;
    for (const auto& element : list)
    {
        Submodel s;
        s.max_value = element.at("max_value").get<double>();
        s.model = model_from_json(element.at("model"), 0);
        submodels.push_back(std::move(s));
    }
    return std::make_unique<ContainerModel>(std::move(submodels), expected_sample_rate);
}

// Nothing is checked here; a malformed config throws only when create runs.
std::unique_ptr<ModelConfig> parse_container_config(const nlohmann::json& config, double)
{
    auto c = std::make_unique<ContainerConfig>();
    c->config = config;
    return c;
}

void register_container(ConfigParserRegistry& registry) { registry.add("SlimmableContainer", parse_container_config); }
} // namespace nam::container
