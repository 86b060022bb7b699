/*
 * Runs one fixed WaveNet shape, with 3 or 8 channels, through kernels specialised for that count.
 * A config is first matched field by field against the shape, and only the channel count is
 * carried on, since tables and constants fix the rest. Creating the model unpacks the flat weight
 * list in a strict order. set_max_buffer_size then sizes and clears the buffers and ring
 * histories, and process copies each piece in, runs a kernel and copies the result out. After one
 * full warm-up, recorded rows are enough to refill the rings.
 */
#include "model/wavenet/a2_fast.h"
#include "model/block_pieces.h"
#include "model/model_file.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/wavenet/a2_fast_kernel.h"
#include "model/wavenet/conv_kernel.h"

namespace nam::wavenet::a2_fast
{
namespace
{
using json = nlohmann::json;

constexpr int kHeadTaps = 16;
// Counts are named in errors as the general WaveNet reader names them.
std::string array_key(const char* key) { return std::string("Layer array 0: ") + key; }

bool is_integer_number(const json& v) { return v.is_number_integer(); }

// True only for an array with exactly one matching integer per layer. A value written as 3.0 is a
// floating-point number in JSON and does not match a 3 in the table. The key is tested first
// because operator[] on a const json must not be given a missing key.
bool matches_table(const json& layer, const char* key, const int* table)
{
    if (!layer.contains(key))
        return false;
    const json& list = layer[key];
    if (!list.is_array() || list.size() != kNumLayers)
        return false;
    for (int l = 0; l < kNumLayers; ++l)
    {
        const json& v = list[static_cast<std::size_t>(l)];
        if (!is_integer_number(v) || v.get<long long>() != table[l])
            return false;
    }
    return true;
}

// A missing entry, null, false, or an object whose "active" is absent or false counts as off.
// Other types, such as a number or a string, count as on, so an entry that is not understood turns
// the fast path down.
bool film_off(const json& layer, const char* key)
{
    if (!layer.contains(key))
        return true;
    const json& v = layer[key];
    if (v.is_null())
        return true;
    if (v.is_boolean())
        return !v.get<bool>();
    if (v.is_object())
        return !v.value("active", false);
    return false;
}

void size_ring(A2Ring& ring, int n, int reach, int channels)
{
    int rows = 1;
    // The row count is the smallest power of two that holds a block plus the history behind it, so
    // that positions wrap with a mask. For n = 64 and reach = 20, the 84 rows needed become 128
    // and the mask is 127.
    while (rows < n + reach)
        rows *= 2;
    ring.rows = rows;
    ring.mask = rows - 1;
    ring.data.assign(static_cast<std::size_t>(rows) * channels, 0.0f);
    // Starting at reach leaves that many zero rows behind the first frame, so the earliest look
    // back finds silence.
    ring.pos = reach;
    // The recorded row survives a change of block size, because warm_up records it only once per
    // model.
    if (ring.settled_row.size() != static_cast<std::size_t>(channels))
        ring.settled_row.assign(static_cast<std::size_t>(channels), 0.0f);
}

void capture(A2Ring& ring, int channels)
{
    // Takes the row just before pos; when pos is 0 the mask wraps to the last row of the ring.
    const int row = (ring.pos - 1) & ring.mask;
    std::copy(ring.data.begin() + static_cast<long>(row) * channels,
              ring.data.begin() + static_cast<long>(row + 1) * channels, ring.settled_row.begin());
}

void prefill(A2Ring& ring, int channels, int reach)
{
    // Every row gets the settled values, so a look back of any length reads the same history
    // wherever pos stands.
    for (int r = 0; r < ring.rows; ++r)
        std::copy(ring.settled_row.begin(), ring.settled_row.end(),
                  ring.data.begin() + static_cast<long>(r) * channels);
    ring.pos = reach & ring.mask;
}

// Hands out the weights strictly in order and throws when they run out. It holds a reference, so
// the vector must outlive the reader; here it lives only inside the model's constructor.
class WeightReader
{
public:
    explicit WeightReader(const std::vector<float>& w) : w_(w) {}
    float next()
    {
        if (i_ >= w_.size())
            throw std::runtime_error("A2FastModel: weight stream exhausted");
        return w_[i_++];
    }
    std::size_t remaining() const { return w_.size() - i_; }

private:
    const std::vector<float>& w_;
    std::size_t i_ = 0;
};

template <int C> class A2FastModel : public DSP
{
public:
    // Reads the weights in a fixed order: input rechannel, then for each layer its convolution,
    // bias, input mixin, 1x1 matrix and 1x1 bias, and finally the head taps, head bias and head
    // scale. Changing the order of these loops would misplace later weights without an error,
    // since only the total count is checked.
    A2FastModel(const std::vector<float>& weights, double expected_sample_rate_)
        : DSP(1, 1, expected_sample_rate_), layers_(kNumLayers), rechannel_(C, 0.0f), head_conv_(kHeadTaps * C, 0.0f)
    {
        int lookbacks = 0;
        for (int l = 0; l < kNumLayers; ++l)
        {
            A2Layer<C>& layer = layers_[static_cast<std::size_t>(l)];
            layer.kernel_size = a2_kernel_sizes[l];
            layer.dilation = a2_dilations[l];
            // A kernel of 3 at dilation 4 would look back 4 * 2 = 8 frames.
            layer.lookback = layer.dilation * (layer.kernel_size - 1);
            lookbacks += layer.lookback;
            layer.conv.assign(static_cast<std::size_t>(layer.kernel_size) * C * C, 0.0f);
            layer.conv_bias.assign(C, 0.0f);
            layer.input_mixin.assign(C, 0.0f);
            layer.layer1x1.assign(C * C, 0.0f);
            layer.layer1x1_bias.assign(C, 0.0f);
        }
        WeightReader r(weights);
        for (int i = 0; i < C; ++i)
            rechannel_[static_cast<std::size_t>(i)] = r.next();
        for (auto& layer : layers_)
        {
            const int k = layer.kernel_size;
            // The stream runs by output, input, tap, but storage runs by tap, input, output, so
            // the outputs fed by one input lie next to each other. With C = 3, output 1, input 2,
            // tap 4 goes to (4 * 3 + 2) * 3 + 1 = 43.
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    for (int t = 0; t < k; ++t)
                        layer.conv[(static_cast<std::size_t>(t) * C + j) * C + i] = r.next();
            for (int i = 0; i < C; ++i)
                layer.conv_bias[static_cast<std::size_t>(i)] = r.next();
            for (int i = 0; i < C; ++i)
                layer.input_mixin[static_cast<std::size_t>(i)] = r.next();
            for (int i = 0; i < C; ++i)
                for (int j = 0; j < C; ++j)
                    layer.layer1x1[static_cast<std::size_t>(j) * C + i] = r.next();
            for (int i = 0; i < C; ++i)
                layer.layer1x1_bias[static_cast<std::size_t>(i)] = r.next();
        }
        // The head is also turned round: the stream gives all taps of one channel, storage keeps
        // the channels of one tap together. With C = 8, channel 1 of tap 2 goes to index 17.
        for (int j = 0; j < C; ++j)
            for (int t = 0; t < kHeadTaps; ++t)
                head_conv_[static_cast<std::size_t>(t) * C + j] = r.next();
        head_conv_bias_ = r.next();
        head_scale_ = r.next();
        // Leftover weights mean the list belongs to another shape, so they are refused like
        // missing ones.
        if (r.remaining() > 0)
            throw std::runtime_error("A2FastModel: weight stream has " + std::to_string(r.remaining() * sizeof(float))
                                     + " trailing bytes");
        // One output depends on the current frame, the lookbacks of all layers and 15 earlier head
        // frames, which adds up to the lookbacks plus 16.
        warm_up_count_ = lookbacks + kHeadTaps;
    }

    int warm_up_samples() const override { return warm_up_count_; }
    int silence_settles_after() const override { return warm_up_count_; }

    // Also drops the running state, since the rings are cleared even when the size stays the same.
    // It allocates, so it belongs off the audio thread.
    void set_max_buffer_size(int n) override
    {
        n = std::max(n, 0);
        DSP::set_max_buffer_size(n);
        const std::size_t rows = static_cast<std::size_t>(n);
        residual_.assign(rows * C, 0.0f);
        head_acc_.assign(rows * C, 0.0f);
        input_block_.assign(rows, 0.0f);
        output_block_.assign(rows, 0.0f);
        for (auto& layer : layers_)
            size_ring(layer.history, n, layer.lookback, C);
        // The head needs the current frame and the 15 before it, hence a reach one below the tap
        // count.
        size_ring(head_history_, n, kHeadTaps - 1, C);
    }

    // Audio thread. A block longer than the prepared size runs in pieces of that size.
    void process(float** input, float** output, int num_frames) override
    {
        if (num_frames <= 0)
            return;
        const int block = get_max_buffer_size();
        if (block <= 0)
        {
            // Without prepared buffers there is nothing to run in, so the output is silence
            // instead of stale memory.
            std::fill(output[0], output[0] + num_frames, 0.0f);
            return;
        }
        for_each_piece(num_frames, block, [&](int done, int n) {
            // Each piece is copied before its output is written, so input[0] and output[0] may be
            // the same buffer.
            std::copy(input[0] + done, input[0] + done + n, input_block_.begin());
            // Holds pointers and two scalars only, so building it for each piece allocates
            // nothing. The order must follow the fields of A2Block.
            A2Block<C> b {
                &layers_,       rechannel_.data(), head_conv_.data(), head_conv_bias_,     head_scale_,
                &head_history_, residual_.data(),  head_acc_.data(),  input_block_.data(), output_block_.data()
            };
            // Both kernels take the same block, so the choice affects no state kept here; forcing
            // the portable one wins over what the processor offers.
            if (kernels::cpu_has_avx2_fma() && !kernels::portable_kernels_forced())
                a2_process_block_avx2<C>(b, n);
            else
                a2_process_block_portable<C>(b, n);
            std::copy(output_block_.begin(), output_block_.begin() + n, output[0] + done);
        });
    }

    // Off the audio thread. The first warm-up runs in full and records the rows every history settles
    // to; later ones only refill the histories with them.
    void warm_up() override
    {
        if (!settled_captured_)
        {
            DSP::warm_up();
            for (auto& layer : layers_)
                capture(layer.history, C);
            capture(head_history_, C);
            // Set only after every ring is recorded, so if the full run throws, the next warm-up
            // runs in full again.
            settled_captured_ = true;
            return;
        }
        // The rings need rows to fill, so a model that was never sized gets a block size of its
        // own first.
        if (get_max_buffer_size() == 0)
            set_max_buffer_size(4096);
        for (auto& layer : layers_)
            prefill(layer.history, C, layer.lookback);
        prefill(head_history_, C, kHeadTaps - 1);
    }

private:
    std::vector<A2Layer<C>> layers_;
    FloatVector rechannel_;
    FloatVector head_conv_;
    float head_conv_bias_ = 0.0f;
    float head_scale_ = 1.0f;
    A2Ring head_history_;
    FloatVector residual_;
    FloatVector head_acc_;
    FloatVector input_block_;
    FloatVector output_block_;
    int warm_up_count_ = 0;
    bool settled_captured_ = false;
};

class A2FastConfig : public ModelConfig
{
public:
    explicit A2FastConfig(int c) : channels(c) {}
    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override
    {
        std::unique_ptr<DSP> model;
        // The channel count is a template argument, so each supported count needs its own branch.
        // These two must stay in step with the counts is_a2_shape accepts.
        if (channels == 8)
            model = std::make_unique<A2FastModel<8>>(weights, expected_sample_rate);
        else if (channels == 3)
            model = std::make_unique<A2FastModel<3>>(weights, expected_sample_rate);
        else
            throw std::runtime_error("A2FastConfig: unsupported channel count " + std::to_string(channels));
        // The model has copied the weights into its own layout, so the flat list is released
        // before returning.
        std::vector<float>().swap(weights);
        return model;
    }
    int channels;
};

} // namespace

// Decides whether the fast model can stand in for the general one. False means another shape,
// while a layer that is not an object throws. Optional features may be absent or switched off, but
// the fields that define the shape must be present and equal. channels may be null.
bool is_a2_shape(const json& config, int* channels)
{
    if (!config.is_object() || !config.contains("layers"))
        return false;
    const json& layers = config["layers"];
    if (!layers.is_array() || layers.size() != 1)
        return false;
    const json& L = layers[0];
    if (config.contains("head") && !config["head"].is_null())
        return false;
    if (config.contains("condition_dsp") && !config["condition_dsp"].is_null())
        return false;
    if (!config.contains("head_scale") || !config["head_scale"].is_number())
        return false;
    if (value_int(config, "in_channels", 1, "WaveNet config: in_channels") != 1)
        return false;
    if (!L.is_object())
        throw json::type_error::create(302, "type must be object, but is " + std::string(L.type_name()), &L);
    if (value_int(L, "input_size", 0, array_key("input_size")) != 1
        || value_int(L, "condition_size", 0, array_key("condition_size")) != 1)
        return false;
    const int c = value_int(L, "channels", 0, array_key("channels"));
    // The zero defaults make missing fields fail: without "bottleneck" the comparison is 8 against
    // 0, and with both absent 0 is neither 8 nor 3.
    if (c != value_int(L, "bottleneck", 0, array_key("bottleneck")) || (c != 8 && c != 3))
        return false;
    if (!matches_table(L, "kernel_sizes", a2_kernel_sizes) || !matches_table(L, "dilations", a2_dilations))
        return false;
    if (!L.contains("activation") || !L["activation"].is_array() || L["activation"].size() != kNumLayers)
        return false;
    for (const auto& a : L["activation"])
    {
        if (!a.is_object())
            return false;
        if (a.value("type", std::string()) != "LeakyReLU")
            return false;
        const float s = a.value("negative_slope", 0.0f);
        // The slope is fixed in this shape, so only rounding differences pass: 0.0101 is off by
        // 0.0001 and fails, as does a missing slope, read as 0. Written as a negation, the test
        // also refuses a NaN.
        if (!(std::fabs(s - 0.01f) <= 1e-7f))
            return false;
    }
    // Absent or null means no gating; otherwise the list must say "none" for each layer, because
    // one gated layer would need weights this model does not read.
    if (L.contains("gating_mode") && !L["gating_mode"].is_null())
    {
        const json& g = L["gating_mode"];
        if (!g.is_array() || g.size() != kNumLayers)
            return false;
        for (const auto& e : g)
            if (!e.is_string() || e.get<std::string>() != "none")
                return false;
    }
    if (L.contains("gated") && L["gated"].is_boolean() && L["gated"].get<bool>())
        return false;
    if (L.contains("secondary_activation") && !L["secondary_activation"].is_null())
    {
        const json& s = L["secondary_activation"];
        if (!s.is_array() || s.size() != kNumLayers)
            return false;
        for (const auto& e : s)
            if (!e.is_null())
                return false;
    }
    if (L.contains("head1x1") && L["head1x1"].is_object() && L["head1x1"].value("active", false))
        return false;
    if (!L.contains("layer1x1") || !L["layer1x1"].is_object())
        return false;
    // The 1x1 layer must be explicitly active, since the weight order always includes its matrix
    // and bias; groups would shrink that matrix.
    if (!L["layer1x1"].value("active", false)
        || value_int(L["layer1x1"], "groups", 1, array_key("layer1x1.groups")) != 1)
        return false;
    if (!L.contains("head") || !L["head"].is_object())
        return false;
    const json& head = L["head"];
    // The head's bias must be on as well, because the constructor reads one unconditionally.
    if (value_int(head, "out_channels", 0, array_key("head.out_channels")) != 1
        || value_int(head, "kernel_size", 0, array_key("head.kernel_size")) != kHeadTaps
        || value_int(head, "head_dilation", 1, array_key("head.head_dilation")) != 1 || !head.value("bias", false))
        return false;
    for (const char* key : { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
                             "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
        if (!film_off(L, key))
            return false;
    if (value_int(L, "groups_input", 1, array_key("groups_input")) != 1
        || value_int(L, "groups_input_mixin", 1, array_key("groups_input_mixin")) != 1)
        return false;
    if (L.contains("slimmable") && !L["slimmable"].is_null())
        return false;
    // Written only after the last test, so the caller's value stays as it was on a mismatch.
    if (channels != nullptr)
        *channels = c;
    return true;
}

std::unique_ptr<ModelConfig> create_a2_fast_config(const json& config, double)
{
    int c = 0;
    // The shape is checked again here, so a direct caller cannot build the fast model from a
    // config it does not fit.
    if (!is_a2_shape(config, &c))
        throw std::runtime_error("create_a2_fast_config: config does not match A2 shape");
    return std::make_unique<A2FastConfig>(c);
}

} // namespace nam::wavenet::a2_fast
