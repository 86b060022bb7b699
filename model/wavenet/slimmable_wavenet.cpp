/*
 * Turns a WaveNet config and its full-size weight list into a model that can switch between
 * channel counts while it plays. create parses the JSON into layer parameters plus one list of
 * allowed channel counts per array, and the constructor checks these lists and builds the full
 * size into slot 0. A control value is mapped to one channel count per array, and find_or_build
 * looks that set up among the slots or has build_model slice the weights for it. The control side
 * then publishes a slot index in requested_, which process picks up at its next block and reports
 * back in adopted_. Freeing and resetting sizes rest on comparing these two indices.
 */
#include "model/wavenet/slimmable_wavenet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "model/model_file.h"
#include "model/wavenet/wavenet.h"

namespace nam::slimmable_wavenet
{
namespace
{
using json = nlohmann::json;
using nam::wavenet::FiLMParams;
using nam::wavenet::GatingMode;

// The one method name create accepts; another name, or none, in a "slimmable" object throws.
const char* const kMethod = "slice_channels_uniform";

std::runtime_error slim_error(const std::string& what) { return std::runtime_error("SlimmableWavenet: " + what); }
} // namespace

// Expects rows one after another, with the taps of each input side by side, so the kept part of a
// row is one contiguous run. With full_in 4, full_out 3, kept 2 and 2, one tap and biases, it
// appends 4 weights and 2 biases and moves the cursor by 15. It does not check the length of the
// source, so the caller must do so first.
void slice_pointwise_weights(const float*& cursor, int full_in, int full_out, int kept_in, int kept_out, bool bias,
                             std::vector<float>& out, int taps)
{
    for (int o = 0; o < full_out; ++o)
    {
        if (o < kept_out)
            out.insert(out.end(), cursor, cursor + static_cast<long>(kept_in) * taps);
        // Moves by the full row for dropped rows too; otherwise the biases and the next block
        // would be read from the wrong place.
        cursor += static_cast<long>(full_in) * taps;
    }
    if (bias)
    {
        out.insert(out.end(), cursor, cursor + kept_out);
        // Skips the dropped biases as well, leaving the cursor at the start of the next block.
        cursor += full_out;
    }
}

SlimmableWavenetConfig::SlimmableWavenetConfig(json config_, double rate)
    : config(std::move(config_)), expected_sample_rate(rate)
{
}

// Just stores the JSON; it is parsed in create, so a malformed config throws there and not here.
std::unique_ptr<nam::ModelConfig> parse_slimmable_wavenet_config(const json& config, double expected_sample_rate)
{
    return std::make_unique<SlimmableWavenetConfig>(config, expected_sample_rate);
}

std::unique_ptr<nam::DSP> SlimmableWavenetConfig::create(std::vector<float> weights, double rate)
{
    // The WaveNet config may sit under a "model" key or be the object itself.
    const json model =
        config.is_object() && config.contains("model") && config["model"].is_object() ? config["model"] : config;
    nam::wavenet::WaveNetConfig parsed = nam::wavenet::parse_wavenet_config(model, rate);

    // Runs parallel to the layer arrays: entry a belongs to array a, which is why an array without
    // slimming still gets an (empty) entry below.
    std::vector<std::vector<int>> allowed;
    for (const auto& element : model.at("layers"))
    {
        std::vector<int> list;
        if (element.is_object() && element.contains("slimmable") && element["slimmable"].is_object())
        {
            const json& slim = element["slimmable"];
            const std::string method = slim.value("method", std::string());
            if (method != kMethod)
                throw slim_error("unsupported slimmable method '" + method + "'");
            const json kwargs = slim.contains("kwargs") ? slim["kwargs"] : json();
            if (kwargs.is_object() && kwargs.contains("allowed_channels"))
            {
                // Taken over in the order given; the constructor rejects a list that is unsorted,
                // has duplicates or does not end at the full count.
                for (const auto& v : kwargs["allowed_channels"])
                    list.push_back(json_to_int(v, "SlimmableWavenet: allowed_channels"));
            }
            else
            {
                const int channels = json_to_int(element.at("channels"), "SlimmableWavenet: channels");
                // Every size up to the full one: a count that the file's weights cannot hold
                // would make a list of billions before the full model refused it.
                const auto& params = parsed.layer_array_params[allowed.size()];
                // Equality fails too, because the list must also hold one value after the arrays:
                // with 100 weights, an array that needs 100 leaves no room for it.
                if (nam::wavenet::expected_weight_count(params) >= static_cast<long long>(weights.size()))
                    throw std::runtime_error("Weight mismatch: provided " + std::to_string(weights.size())
                                             + " weights, but the model expects more.");
                for (int c = 1; c <= channels; ++c)
                    list.push_back(c);
            }
        }
        allowed.push_back(std::move(list));
    }
    // A null JSON stands for "no condition model" from here on; build_model tests for it.
    json condition =
        model.contains("condition_dsp") && !model["condition_dsp"].is_null() ? model["condition_dsp"] : json();
    return std::make_unique<SlimmableWavenet>(std::move(parsed.layer_array_params), std::move(allowed),
                                              parsed.in_channels, parsed.head_scale, parsed.with_head,
                                              std::move(condition), std::move(weights), rate);
}

// The base class is initialised before the members, so params.back() is read before params is
// moved from.
SlimmableWavenet::SlimmableWavenet(std::vector<LayerArrayParams> params, std::vector<std::vector<int>> allowed,
                                   int in_channels_, float head_scale, bool with_head, json condition_dsp_config,
                                   std::vector<float> weights, double expected_sample_rate_)
    : nam::DSP(in_channels_, params.empty() ? 1 : params.back().head_size, expected_sample_rate_),
      layer_array_params_(std::move(params)), per_array_allowed_channels_(std::move(allowed)),
      in_channels_(in_channels_), head_scale_(head_scale), with_head_(with_head),
      condition_dsp_config_(std::move(condition_dsp_config)), weights_(std::move(weights))
{
    if (per_array_allowed_channels_.size() != layer_array_params_.size())
        throw slim_error("per_array_allowed_channels size must match number of layer arrays");
    bool any = false;
    for (std::size_t a = 0; a < per_array_allowed_channels_.size(); ++a)
    {
        const auto& list = per_array_allowed_channels_[a];
        if (list.empty())
            continue;
        any = true;
        // Strictly ascending, so a duplicate throws too. Together with the two checks below, this
        // puts each entry between 1 and the full channel count.
        for (std::size_t k = 0; k + 1 < list.size(); ++k)
            if (!(list[k] < list[k + 1]))
                throw slim_error("allowed_channels must be sorted ascending");
        if (list.back() != layer_array_params_[a].channels)
            throw slim_error("last allowed_channels entry must equal the full channel count for that array");
        if (list.front() < 1)
            throw slim_error("allowed_channels entries must be at least 1");
    }
    if (!any)
        throw slim_error("at least one layer array must have allowed_channels");
    // build_model hands the WaveNet no post-stack head and slices no weights for one.
    if (with_head_)
        throw slim_error("post-stack head is not supported");

    std::vector<int> full;
    for (const auto& p : layer_array_params_)
        full.push_back(p.channels);
    auto record = std::make_unique<StagedSlimModel>();
    record->model = build_model(full);
    record->channels = full;
    // The slot now owns the record through a raw pointer, until release_unused or the destructor
    // deletes it. The slot is filled before count_ is raised, so a reader that sees the new count
    // also sees the record.
    sizes_[0].store(record.release(), std::memory_order_release);
    count_.store(1, std::memory_order_release);
    requested_.store(0, std::memory_order_release);
    active_ = 0;
}

SlimmableWavenet::~SlimmableWavenet()
{
    for (auto& slot : sizes_)
        delete slot.exchange(nullptr);
}

// Skips slots that release_unused has emptied, since count_ does not go down when a size is freed.
template <typename F> void SlimmableWavenet::for_each_built(F&& f)
{
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (auto* record = sizes_[static_cast<std::size_t>(i)].load(std::memory_order_acquire))
            f(*record->model);
}

int SlimmableWavenet::built_sizes() const
{
    int built = 0;
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        built += sizes_[static_cast<std::size_t>(i)].load(std::memory_order_acquire) != nullptr ? 1 : 0;
    return built;
}

std::vector<int> SlimmableWavenet::channels_for_value(double value) const
{
    std::vector<int> result;
    for (std::size_t a = 0; a < layer_array_params_.size(); ++a)
    {
        const auto& list = per_array_allowed_channels_[a];
        if (list.empty())
        {
            result.push_back(layer_array_params_[a].channels);
            continue;
        }
        // Splits 0 to 1 into n equal steps. With the list 2, 4, 8, a value of 0.5 gives floor(1.5)
        // = 1 and so 4 channels; 1.0 gives 3, which is clamped to index 2 and 8 channels. Zero,
        // negative values and NaN pick the smallest size.
        const long n = static_cast<long>(list.size());
        long index = 0;
        if (value > 0.0) // also false for NaN
            index = std::min(n - 1, static_cast<long>(std::floor(std::min(value, 1.0) * static_cast<double>(n))));
        result.push_back(list[static_cast<std::size_t>(index)]);
    }
    return result;
}

// The values at which channels_for_value moves on to the next entry of some list. Lists of 2 and 4
// entries give 0.5 and 0.25, 0.5, 0.75, merged to three points. Equal fractions divide to the same
// double, so unique finds them.
std::vector<double> SlimmableWavenet::slim_breakpoints() const
{
    std::vector<double> points;
    for (const auto& list : per_array_allowed_channels_)
        for (std::size_t i = 1; i < list.size(); ++i)
            points.push_back(static_cast<double>(i) / static_cast<double>(list.size()));
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Returns the slot of the size with exactly these channels, building it if needed. The record is
// published after it is complete, so a throw on the way leaves the slots as they were.
int SlimmableWavenet::find_or_build(const std::vector<int>& channels)
{
    const int n = count_.load(std::memory_order_acquire);
    int free_slot = -1;
    for (int i = 0; i < n; ++i)
    {
        auto* record = sizes_[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
        if (record == nullptr)
        {
            if (free_slot < 0)
                free_slot = i;
        }
        else if (record->channels == channels)
            return i;
    }
    // Checked before the costly build. An emptied slot can still be used when count_ has reached
    // the limit.
    if (free_slot < 0 && n >= kMaxSizes)
        throw slim_error("too many sizes built (at most " + std::to_string(kMaxSizes) + ")");
    auto record = std::make_unique<StagedSlimModel>();
    record->model = build_model(channels);
    record->channels = channels;
    // Brings the new size to the state the others already have. Before any buffer size is known it
    // is left as built, and a later Reset or set_max_buffer_size reaches it through
    // for_each_built.
    if (reset_max_buffer_size_ > 0 && reset_sample_rate_ > 0.0)
        record->model->Reset(reset_sample_rate_, reset_max_buffer_size_);
    else if (reset_max_buffer_size_ > 0)
        record->model->set_max_buffer_size(reset_max_buffer_size_);
    const int slot = free_slot >= 0 ? free_slot : n;
    sizes_[static_cast<std::size_t>(slot)].store(record.release(), std::memory_order_release);
    // Raised only when a new slot was appended; a reused slot already lies below count_.
    if (slot == n)
        count_.store(n + 1, std::memory_order_release);
    return slot;
}

void SlimmableWavenet::refresh(int i)
{
    auto* record = sizes_[static_cast<std::size_t>(i)].load(std::memory_order_acquire);
    // A size that is adopted may be in use by the audio thread, and one that is requested may be
    // picked up at any moment, so neither is touched. Without a sample rate there is nothing to
    // reset to, and the size stays stale.
    if (!record->stale.load(std::memory_order_acquire) || adopted_.load(std::memory_order_acquire) == i
        || requested_.load(std::memory_order_acquire) == i || reset_sample_rate_ <= 0.0)
        return;
    record->model->Reset(reset_sample_rate_, reset_max_buffer_size_);
    record->stale.store(false, std::memory_order_release);
}

void SlimmableWavenet::release_unused(bool playing, int also_keep)
{
    const int keep = requested_.load(std::memory_order_acquire);
    // Once the audio thread has taken up the size asked for, it never reads another until a new one
    // is asked for here, off the audio thread.
    if (playing && adopted_.load(std::memory_order_acquire) != keep)
        return;
    // An emptied slot keeps its index, so the indices in requested_ and adopted_ stay valid. With
    // slots 0 to 2 built, 2 requested and 1 as also_keep, slot 0 is freed and the next build lands
    // there.
    const int n = count_.load(std::memory_order_acquire);
    for (int i = 0; i < n; ++i)
        if (i != keep && i != also_keep)
            delete sizes_[static_cast<std::size_t>(i)].exchange(nullptr, std::memory_order_acq_rel);
}

void SlimmableWavenet::set_slim_value(double value)
{
    const int index = find_or_build(channels_for_value(value));
    if (index == requested_.load(std::memory_order_acquire))
        return;
    // Must come before the store: once the index is requested, refresh would leave its old history
    // in place. Going back to a size the audio thread has not left yet skips the reset, and that
    // size plays on with its history.
    refresh(index);
    requested_.store(index, std::memory_order_release);
}

void SlimmableWavenet::prepare_slim_value(double value)
{
    const int index = find_or_build(channels_for_value(value));
    refresh(index);
    // Keeps the size just readied although it is not requested yet, so that a following
    // set_slim_value finds it built.
    release_unused(true, index);
}

std::vector<int> SlimmableWavenet::active_channels() const
{
    return sizes_[static_cast<std::size_t>(active_)].load(std::memory_order_acquire)->channels;
}

void SlimmableWavenet::process(float** input, float** output, int num_frames)
{
    const int wanted = requested_.load(std::memory_order_acquire);
    if (wanted != active_)
        active_ = wanted;
    // Tells release_unused and refresh which slot is in use. It is stored before the slot is read,
    // so the other sizes can be given up from here on.
    adopted_.store(active_, std::memory_order_release);
    auto* record = sizes_[static_cast<std::size_t>(active_)].load(std::memory_order_acquire);
    // Marked before the model runs, so that refresh will reset this size if it is chosen again
    // after being left.
    record->stale.store(true, std::memory_order_relaxed);
    record->model->process(input, output, num_frames);
}

void SlimmableWavenet::Reset(double sample_rate, int max_buffer_size)
{
    // Stored first because later builds take their rate and buffer size from these members.
    reset_sample_rate_ = sample_rate;
    reset_max_buffer_size_ = max_buffer_size;
    processing_sample_rate = sample_rate;
    processing_rate_known = true;
    nam::DSP::set_max_buffer_size(max_buffer_size);
    // Nothing plays now, so there is no wait for adoption, and -1 matches no slot. Freeing first
    // means just one size is reset below.
    release_unused(false, -1);
    // The slot active_ pointed to may just have been freed; active_channels would read it as null.
    active_ = requested_.load(std::memory_order_acquire);
    for_each_built([&](nam::DSP& m) { m.Reset(sample_rate, max_buffer_size); });
    if (auto* record = sizes_[static_cast<std::size_t>(active_)].load(std::memory_order_acquire))
        record->stale.store(false, std::memory_order_release);
}

void SlimmableWavenet::set_max_buffer_size(int n)
{
    nam::DSP::set_max_buffer_size(n);
    // Remembered even when no sample rate is known yet; find_or_build then sizes new models
    // without resetting them.
    reset_max_buffer_size_ = n;
    for_each_built([n](nam::DSP& m) { m.set_max_buffer_size(n); });
}

void SlimmableWavenet::warm_up()
{
    for_each_built([](nam::DSP& m) { m.warm_up(); });
}

void SlimmableWavenet::set_warm_up_on_reset(bool flag)
{
    nam::DSP::set_warm_up_on_reset(flag);
    for_each_built([flag](nam::DSP& m) { m.set_warm_up_on_reset(flag); });
}

// Builds a model with channels[a] channels in array a and changes no member. The slicing walks the
// weight list once from front to back, so the order of the block calls below is the order of the
// weights and must not change.
std::unique_ptr<nam::DSP> SlimmableWavenet::build_model(const std::vector<int>& channels) const
{
    const std::size_t arrays = layer_array_params_.size();
    bool full = true;
    for (std::size_t a = 0; a < arrays; ++a)
        full = full && channels[a] == layer_array_params_[a].channels;

    std::vector<LayerArrayParams> params;
    std::vector<float> w;
    // The full size takes the list uncut, so the limits on groups and head kernel size below apply
    // to smaller sizes alone.
    if (full)
    {
        params = layer_array_params_;
        w = weights_;
    }
    else
    {
        w.reserve(weights_.size());
        const float* cursor = weights_.data();
        const float* const end = weights_.data() + weights_.size();
        // Must run before each read, since slicing itself moves the cursor unchecked.
        auto need = [&](long count) {
            if (end - cursor < count)
                throw std::runtime_error("Weight mismatch: provided " + std::to_string(weights_.size())
                                         + " weights, but the model expects more.");
        };
        for (std::size_t a = 0; a < arrays; ++a)
        {
            const LayerArrayParams& p = layer_array_params_[a];
            // The head block below is sliced with one tap per input. Likewise, each block is
            // counted as a dense full_in by full_out matrix, which is why the checks that follow
            // demand a single group.
            if (p.head_kernel_size != 1)
                throw slim_error("head rechannel kernel_size must be 1 (slimming with head kernel_size > 1 is "
                                 "not implemented)");
            if (p.groups_input != 1)
                throw slim_error("groups_input > 1 not supported");
            if (p.groups_input_mixin != 1)
                throw slim_error("groups_input_mixin > 1 not supported");
            if (p.layer1x1_params.active && p.layer1x1_params.groups != 1)
                throw slim_error("layer1x1 groups > 1 not supported");
            if (p.head1x1_params.active && p.head1x1_params.groups != 1)
                throw slim_error("head1x1 groups > 1 not supported");
            const FiLMParams* films[8] = { &p.conv_pre_film,         &p.conv_post_film,      &p.input_mixin_pre_film,
                                           &p.input_mixin_post_film, &p.activation_pre_film, &p.activation_post_film,
                                           &p.layer1x1_post_film,    &p.head1x1_post_film };
            for (const FiLMParams* f : films)
                if (f->active && f->groups != 1)
                    throw slim_error("FiLM groups > 1 not supported");

            const int K = p.channels;
            const int L = p.bottleneck;
            const int I = p.input_size;
            const int H = p.head_size;
            const int C = p.condition_size;
            const int N = channels[a];
            if (N < 1 || N > K)
                throw slim_error("channel count " + std::to_string(N) + " is outside 1 to " + std::to_string(K));
            const bool l1 = p.layer1x1_params.active;
            const bool h1 = p.head1x1_params.active;
            const int O = p.head1x1_params.out_channels;
            // The bottleneck shrinks in proportion to the channels, rounded down but at least 1: L
            // = 8, K = 16, N = 6 gives 3, while L = 2, K = 16, N = 4 gives 0 and becomes 1.
            // Without the layer 1x1 no conv maps it back to the channel width, so it equals N.
            const int Bn = l1 ? std::max(1, (L * N) / K) : N;
            // Neighbouring arrays must agree on their widths. For two arrays slimmed to 4 and 2
            // channels, the first keeps the model's input size and gets a head size of 2; the
            // second takes 4 inputs and keeps the full head size.
            const int In = a == 0 ? I : channels[a - 1];
            const int Hn = a + 1 == arrays ? H : channels[a + 1];
            // The head 1x1 output count is not slimmed, so with it the head sum keeps its width;
            // otherwise it follows the bottleneck.
            const int E = h1 ? O : L;
            const int En = h1 ? O : Bn;

            auto block = [&](int full_in, int full_out, int kept_in, int kept_out, bool bias, int taps) {
                need(static_cast<long>(full_in) * full_out * taps + (bias ? full_out : 0));
                slice_pointwise_weights(cursor, full_in, full_out, kept_in, kept_out, bias, w, taps);
            };
            block(I, K, In, N, false, 1);
            for (std::size_t l = 0; l < p.dilations.size(); ++l)
            {
                // Gating and blending read a second set of rows for the secondary activation,
                // which doubles the conv's output.
                const int g = p.gating_modes[l] == GatingMode::NONE ? 1 : 2;
                const int k = p.kernel_sizes[l];
                block(K, g * L, N, g * Bn, true, k);
                // The condition signal keeps its full width at every size, so only output rows are
                // dropped.
                block(C, g * L, C, g * Bn, false, 1);
                if (l1)
                    block(L, K, Bn, N, true, 1);
                if (h1)
                    block(L, O, Bn, O, true, 1);
                // An inactive FiLM has no weights in the list, so the cursor must stay where it
                // is. Its input is the condition, and a shift adds as many rows again as the
                // scale.
                auto film = [&](const FiLMParams& f, int full_rows, int kept_rows) {
                    if (!f.active)
                        return;
                    const int s = f.shift ? 2 : 1;
                    block(C, s * full_rows, C, s * kept_rows, true, 1);
                };
                film(p.conv_pre_film, K, N);
                film(p.conv_post_film, g * L, g * Bn);
                film(p.input_mixin_pre_film, C, C);
                film(p.input_mixin_post_film, g * L, g * Bn);
                film(p.activation_pre_film, g * L, g * Bn);
                film(p.activation_post_film, L, Bn);
                // Read only when the 1x1 conv itself exists, even if the FiLM is marked active.
                if (l1)
                    film(p.layer1x1_post_film, K, N);
                if (h1)
                    film(p.head1x1_post_film, O, O);
            }
            block(E, H, En, Hn, p.head_bias, 1);

            // Same parameters as the full array except for input size, head size, channels and
            // bottleneck, which must match the blocks just sliced.
            params.emplace_back(In, p.condition_size, Hn, p.head_dilation, p.head_kernel_size, N, Bn, p.kernel_sizes,
                                p.dilations, p.activation_configs, p.gating_modes, p.head_bias, p.groups_input,
                                p.groups_input_mixin, p.layer1x1_params, p.head1x1_params,
                                p.secondary_activation_configs, p.conv_pre_film, p.conv_post_film,
                                p.input_mixin_pre_film, p.input_mixin_post_film, p.activation_pre_film,
                                p.activation_post_film, p.layer1x1_post_film, p.head1x1_post_film);
        }
        // One value follows the arrays and is copied unchanged whatever the size.
        need(1);
        w.push_back(*cursor++);
    }

    std::unique_ptr<nam::DSP> condition;
    // Each size gets a condition model of its own, so resetting one size does not disturb the
    // history of another.
    if (!condition_dsp_config_.is_null())
        condition = nam::model_from_json(condition_dsp_config_, 0);
    // Before the first Reset the rate the model was made for stands in.
    const double rate = reset_sample_rate_ > 0.0 ? reset_sample_rate_ : expected_sample_rate;
    auto model = std::make_unique<nam::wavenet::WaveNet>(in_channels_, params, head_scale_, false, std::nullopt,
                                                         std::move(w), std::move(condition), rate);
    model->set_warm_up_on_reset(warm_up_on_reset);
    return model;
}

} // namespace nam::slimmable_wavenet
