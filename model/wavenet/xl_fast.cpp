/*
 * Recognises two-array WaveNets of a few fixed sizes and runs them on kernels built for those
 * sizes. Two routes lead in, from raw JSON or from a parsed network; both check shape and
 * dilations, then fill an XlFastConfig, whose create() picks the matching template instance and
 * hands it the flat weight list. The model lays those weights out as two layer arrays when it is
 * constructed. It has no block buffers until set_max_buffer_size runs, and plays silence before
 * that. Each pass runs the first array, feeds its layer output and its head output to the second,
 * and scales the result.
 */
#include "model/wavenet/xl_fast.h"
#include "model/block_pieces.h"
#include "model/model_file.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/wavenet/wavenet_config.h"
#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{
using json = nlohmann::json;

// The longest dilation a file may ask for (0.68 s at 48 kHz, far beyond any trained model): it bounds
// the memory the history rings of a malformed file can take.
constexpr int kMaxDilation = 1 << 15;

// The channel counts of the two arrays and the layers of each that the kernels are built for.
bool is_xl_size(int c0, int c1, int d)
{
    // In all four pairs the second array has half the channels of the first, and d counts the
    // layers of one array, so 16, 8, 10 means twenty layers in total. A size added here also needs
    // a branch in XlFastConfig::create, which throws for a size it has no instance of.
    const bool channels =
        (c0 == 8 && c1 == 4) || (c0 == 16 && c1 == 8) || (c0 == 24 && c1 == 12) || (c0 == 32 && c1 == 16);
    return channels && (d == 10 || d == 22);
}

// True when every key of the object is in the list, so an empty object passes. A key outside the
// list makes is_xl_shape answer false: it may change the network in a way these kernels do not
// compute, so it must not be dropped silently.
bool only_keys(const json& object, std::initializer_list<const char*> allowed)
{
    for (auto it = object.begin(); it != object.end(); ++it)
    {
        bool ok = false;
        for (const char* a : allowed)
            ok = ok || it.key() == a;
        if (!ok)
            return false;
    }
    return true;
}

// Accepts the activation as a plain string or as an object holding nothing but its type. The size
// test refuses an object with a second entry, which the kernels would not honour. Any other JSON
// type gives false, not an exception.
bool is_tanh(const json& activation)
{
    if (activation.is_string())
        return activation.get<std::string>() == "Tanh";
    if (activation.is_object())
        return activation.size() == 1 && activation.contains("type") && activation["type"].is_string()
               && activation["type"].get<std::string>() == "Tanh";
    return false;
}

// Carries the checked shape to the model. Both dilation lists must hold num_layers entries: the
// model's constructor sizes its arrays by the lists but counts the weights by the template's D.
class XlFastConfig : public ModelConfig
{
public:
    std::unique_ptr<DSP> create(std::vector<float> weights, double expected_sample_rate) override;

    int channels0 = 0;
    int channels1 = 0;
    int num_layers = 0;
    std::vector<int> dilations0;
    std::vector<int> dilations1;
    bool head_bias0 = false;
    bool head_bias1 = false;
};

// Allocates the weights of one array as zeros, in the layouts fill_array writes. The zeros matter
// for head_rechannel_bias, which fill_array leaves alone when the array has no head bias. The
// history rings stay empty here.
void size_array(XlLayerArray& a, int in_size, int channels, int head_size, const std::vector<int>& dilations)
{
    const std::size_t C = static_cast<std::size_t>(channels);
    a.in_size = in_size;
    a.channels = channels;
    a.head_size = head_size;
    a.rechannel.assign(static_cast<std::size_t>(in_size) * C, 0.0f);
    a.layers.resize(dilations.size());
    for (std::size_t l = 0; l < dilations.size(); ++l)
    {
        XlLayer& layer = a.layers[l];
        layer.dilation = dilations[l];
        layer.conv.assign(3 * C * C, 0.0f);
        layer.conv_bias.assign(C, 0.0f);
        layer.input_mixin.assign(C, 0.0f);
        layer.layer1x1.assign(C * C, 0.0f);
        layer.layer1x1_bias.assign(C, 0.0f);
    }
    a.head_rechannel.assign(static_cast<std::size_t>(head_size) * C, 0.0f);
    a.head_rechannel_bias.assign(static_cast<std::size_t>(head_size), 0.0f);
    a.last_layer1x1 = true;
}

// Takes the weights in file order and leaves `it` just past the last one used, so that the second
// array and then the head scale carry on from there. There is no bounds check: the constructor
// compares the total count first.
void fill_array(XlLayerArray& a, const float*& it, bool head_bias)
{
    const std::size_t C = static_cast<std::size_t>(a.channels);
    for (std::size_t out = 0; out < C; ++out)
        for (std::size_t in = 0; in < static_cast<std::size_t>(a.in_size); ++in)
            a.rechannel[in * C + out] = *it++;
    for (auto& layer : a.layers)
    {
        // In the file the tap runs fastest, then the input, then the output; in memory all outputs
        // of one input lie together. With C = 8, the weight for out 1, in 2, tap 1 is at offset (1
        // * 8 + 2) * 3 + 1 = 31 of the file's block and lands at 1 * 64 + 2 * 8 + 1 = 81.
        for (std::size_t out = 0; out < C; ++out)
            for (std::size_t in = 0; in < C; ++in)
                for (std::size_t tap = 0; tap < 3; ++tap)
                    layer.conv[tap * C * C + in * C + out] = *it++;
        for (std::size_t out = 0; out < C; ++out)
            layer.conv_bias[out] = *it++;
        for (std::size_t out = 0; out < C; ++out)
            layer.input_mixin[out] = *it++;
        for (std::size_t out = 0; out < C; ++out)
            for (std::size_t in = 0; in < C; ++in)
                layer.layer1x1[in * C + out] = *it++;
        for (std::size_t out = 0; out < C; ++out)
            layer.layer1x1_bias[out] = *it++;
    }
    // Unlike the matrices above, this one keeps the file's order, with the weights of one output
    // side by side.
    for (std::size_t out = 0; out < static_cast<std::size_t>(a.head_size); ++out)
        for (std::size_t in = 0; in < C; ++in)
            a.head_rechannel[out * C + in] = *it++;
    if (head_bias)
        for (std::size_t out = 0; out < static_cast<std::size_t>(a.head_size); ++out)
            a.head_rechannel_bias[out] = *it++;
}

// Fills v with count zeros. A vector far larger than that is replaced, so that its memory goes
// back: a model is first sized for a long block and then prepared for the host's shorter one,
// and assign() alone would keep the long block's buffers for the model's whole life.
template <typename Vector> void zero_fill(Vector& v, std::size_t count)
{
    // For a count of 256 the limit is 576 floats: a capacity of 512 is kept, one of 4096 is
    // replaced. The temporary takes the old memory in the swap and frees it at the end of the
    // statement. It is given the same allocator because swapping vectors with unequal allocators
    // may be undefined.
    if (v.capacity() > 2 * count + 64)
        Vector(count, 0.0f, v.get_allocator()).swap(v);
    else
        v.assign(count, 0.0f);
}

// Compares shape and weights, not histories. The layer counts are compared before the loop, which
// indexes both lists by the length of the first. A NaN weight makes the answer false, since NaN
// equals nothing.
bool same_network(const XlLayerArray& a, const XlLayerArray& b)
{
    if (a.in_size != b.in_size || a.channels != b.channels || a.head_size != b.head_size
        || a.layers.size() != b.layers.size() || a.rechannel != b.rechannel || a.head_rechannel != b.head_rechannel
        || a.head_rechannel_bias != b.head_rechannel_bias)
        return false;
    for (std::size_t l = 0; l < a.layers.size(); ++l)
    {
        const XlLayer& x = a.layers[l];
        const XlLayer& y = b.layers[l];
        if (x.dilation != y.dilation || x.conv != y.conv || x.conv_bias != y.conv_bias || x.input_mixin != y.input_mixin
            || x.layer1x1 != y.layer1x1 || x.layer1x1_bias != y.layer1x1_bias)
            return false;
    }
    return true;
}

// The histories of `from`, sized as `to` already is (the same network for the same block).
void copy_state(XlLayerArray& to, const XlLayerArray& from)
{
    to.last_layer1x1 = from.last_layer1x1;
    for (std::size_t l = 0; l < to.layers.size(); ++l)
    {
        // Samples, stride, mask and position belong together: a tap is found from position and
        // mask, so copying one without the others would make the layer read the wrong frames.
        to.layers[l].history = from.layers[l].history;
        to.layers[l].history_stride = from.layers[l].history_stride;
        to.layers[l].history_mask = from.layers[l].history_mask;
        to.layers[l].history_pos = from.layers[l].history_pos;
    }
}

// One network size fixed at compile time: C0 and C1 are the channels of the two arrays, D the
// layers in each. The constructor sets the weights and set_max_buffer_size the buffers; process
// needs both.
template <int C0, int C1, int D> class XlFastModel : public DSP
{
public:
    // A layer takes 3 * C * C weights for its convolution, C * C for its 1x1, and C each for two
    // biases and the input mixin. For 8, 4, 10 without head biases the first array has 8 + 10 *
    // 280 + 32 = 2840, the second 32 + 10 * 76 + 4 = 796, and the head scale makes it 3637.
    static constexpr long weight_count(bool hb0, bool hb1)
    {
        return (C0 + D * (4L * C0 * C0 + 3L * C0) + C1 * C0 + (hb0 ? C1 : 0))
               + (C0 * C1 + D * (4L * C1 * C1 + 3L * C1) + C1 + (hb1 ? 1 : 0)) + 1;
    }

    XlFastModel(const XlFastConfig& config, const std::vector<float>& weights, double expected_sample_rate_)
        : DSP(1, 1, expected_sample_rate_)
    {
        size_array(first_, 1, C0, C1, config.dilations0);
        size_array(second_, C0, C1, 1, config.dilations1);
        // This has to come before the first read, as fill_array walks a bare pointer. A surplus
        // weight is refused just like a missing one.
        if (static_cast<long>(weights.size()) != weight_count(config.head_bias0, config.head_bias1))
            throw std::runtime_error("xl_fast: weight count mismatch");
        const float* it = weights.data();
        fill_array(first_, it, config.head_bias0);
        fill_array(second_, it, config.head_bias1);
        // The output scale is the last weight of the list; the head_scale key is allowed in the
        // configuration but not read for this model.
        head_scale_ = *it++;
        long sum = 0;
        for (int d : config.dilations0)
            sum += d;
        for (int d : config.dilations1)
            sum += d;
        // A kernel of 3 looks back two dilations, so the layers in series reach 2 * sum frames
        // into the past. Two arrays with dilations 1, 2, 4 and so on up to 512 sum to 2046, which
        // gives 4095.
        warm_up_count_ = static_cast<int>(2 * sum + 3);
        // Unsized, as the other models are built: their first Reset sizes the histories for the
        // block they will play. Sized here for a large block, every copy a loader builds mapped and
        // cleared several megabytes only for Reset to free them again.
    }

    int warm_up_samples() const override { return warm_up_count_; }
    // No output is fed back into the network, so old input has left it after the same finite reach
    // that a warm-up has to fill.
    int silence_settles_after() const override { return warm_up_count_; }

    // Takes over the state of a warmed model. It returns false before changing anything if the
    // other model has another template size (the cast gives null), is this very object, has no
    // block size or sample rate yet, or differs in its weights.
    bool reset_as_copy_of(const DSP& warmed) override
    {
        const auto* other = dynamic_cast<const XlFastModel*>(&warmed);
        if (other == nullptr || other == this || other->block_size_ <= 0 || !other->has_processing_sample_rate()
            || head_scale_ != other->head_scale_ || !same_network(first_, other->first_)
            || !same_network(second_, other->second_))
            return false;
        // Gives rings and buffers the other model's sizes and clears them, so it must precede the
        // copies; called after them it would wipe the state just taken over.
        set_max_buffer_size(other->block_size_);
        processing_sample_rate = other->processing_sample_rate;
        processing_rate_known = true;
        copy_state(first_, other->first_);
        copy_state(second_, other->second_);
        condition_ = other->condition_;
        first_out_ = other->first_out_;
        head_acc_ = other->head_acc_;
        head_mid_ = other->head_mid_;
        second_out_ = other->second_out_;
        model_out_ = other->model_out_;
        return true;
    }

    void set_max_buffer_size(int n) override
    {
        // A negative size counts as zero. Zero still yields a stride of 64, but process then
        // writes silence.
        n = std::max(n, 0);
        DSP::set_max_buffer_size(n);
        block_size_ = n;
        // The second array's layer output goes to second_out_, which nothing reads, so the 1x1 of
        // its last layer can be left out. The first array keeps its own, because its layer output
        // is the second array's input.
        second_.last_layer1x1 = false;
        size_histories(first_, n);
        size_histories(second_, n);
        // With n = 100 the stride is 128, so for C0 = 16 first_out_ holds 2048 floats, 128 for
        // each channel.
        stride_ = frame_stride(n);
        const std::size_t S = static_cast<std::size_t>(stride_);
        zero_fill(condition_, S);
        zero_fill(first_out_, S * C0);
        zero_fill(head_acc_, S * C0);
        zero_fill(head_mid_, S * C1);
        zero_fill(second_out_, S * C1);
        zero_fill(model_out_, S);
    }

    // Audio thread. A block longer than the prepared size runs in pieces of that size.
    void process(float** input, float** output, int num_frames) override
    {
        if (num_frames <= 0)
            return;
        // Without a prepared size the block buffers are empty or hold no usable block, and there
        // is no piece length to split by. The output is still written, so the host does not play
        // stale samples.
        if (block_size_ <= 0)
        {
            std::fill(output[0], output[0] + num_frames, 0.0f);
            return;
        }
        const float* in = input[0];
        float* out = output[0];
        for_each_piece(num_frames, block_size_, [&](int done, int n) { run_pass(in + done, out + done, n); });
    }

private:
    void run_pass(const float* in, float* out, int n)
    {
        // The kernels read the input to the end of a frame group: a copy padded with zeros. The input
        // may be the output array; it is read only here.
        std::copy(in, in + n, condition_.begin());
        // n may be shorter than the prepared block: 100 frames are padded up to 128. The end stays
        // inside condition_, because n is at most block_size_ and the stride was rounded up from
        // that.
        std::fill(condition_.begin() + n, condition_.begin() + frame_stride(n), 0.0f);
        // The layers add into head_acc_, so sums left from the previous pass would be heard again
        // in this one.
        std::fill(head_acc_.begin(), head_acc_.end(), 0.0f);
        // The second array adds into the first one's head output past n as far as its own frame
        // groups reach, which may be further than the first array's head wrote: those frames
        // start from zero, so that nothing piles up there from block to block.
        for (int c = 0; c < C1; ++c)
            std::fill(head_mid_.begin() + static_cast<long>(c) * stride_ + n,
                      head_mid_.begin() + static_cast<long>(c + 1) * stride_, 0.0f);
        const float* cond = condition_.data();
        // The input serves as both the signal and the condition of the first array, hence the same
        // pointer twice.
        process_layer_array(first_, cond, cond, head_acc_.data(), first_out_.data(), head_mid_.data(), stride_, n);
        // Must follow the first array: it reads first_out_ and goes on adding into head_mid_,
        // where the first array's head output already lies. That is why the first head size has to
        // equal the second channel count.
        process_layer_array(second_, first_out_.data(), cond, head_mid_.data(), second_out_.data(), model_out_.data(),
                            stride_, n);
        for (int i = 0; i < n; ++i)
            out[i] = head_scale_ * model_out_[static_cast<std::size_t>(i)];
    }

    XlLayerArray first_;
    XlLayerArray second_;
    float head_scale_ = 1.0f;
    int block_size_ = 0;
    int stride_ = 0;
    FloatVector condition_;
    FloatVector first_out_;
    FloatVector head_acc_;
    FloatVector head_mid_;
    FloatVector second_out_;
    FloatVector model_out_;
    int warm_up_count_ = 0;
};

std::unique_ptr<DSP> XlFastConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    std::unique_ptr<DSP> model;
    const auto is = [this](int c0, int c1, int d) { return channels0 == c0 && channels1 == c1 && num_layers == d; };
    // Template arguments must be constants, so each size needs a branch of its own.
    if (is(8, 4, 10))
        model = std::make_unique<XlFastModel<8, 4, 10>>(*this, weights, expected_sample_rate);
    else if (is(8, 4, 22))
        model = std::make_unique<XlFastModel<8, 4, 22>>(*this, weights, expected_sample_rate);
    else if (is(16, 8, 10))
        model = std::make_unique<XlFastModel<16, 8, 10>>(*this, weights, expected_sample_rate);
    else if (is(16, 8, 22))
        model = std::make_unique<XlFastModel<16, 8, 22>>(*this, weights, expected_sample_rate);
    else if (is(24, 12, 10))
        model = std::make_unique<XlFastModel<24, 12, 10>>(*this, weights, expected_sample_rate);
    else if (is(24, 12, 22))
        model = std::make_unique<XlFastModel<24, 12, 22>>(*this, weights, expected_sample_rate);
    else if (is(32, 16, 10))
        model = std::make_unique<XlFastModel<32, 16, 10>>(*this, weights, expected_sample_rate);
    else if (is(32, 16, 22))
        model = std::make_unique<XlFastModel<32, 16, 22>>(*this, weights, expected_sample_rate);
    else
        throw std::runtime_error("xl_fast: unsupported shape");
    // The model holds its own copy of the weights by now. Swapping with an empty vector gives the
    // list's memory back, which clear() would not do.
    std::vector<float>().swap(weights);
    return model;
}

} // namespace

// Tests the raw JSON without building a network. The three result pointers may be null, and they
// are written only when the answer is true.
bool is_xl_shape(const json& config, int* channels0, int* channels1, int* num_layers)
{
    if (!config.is_object())
        return false;
    if (!only_keys(config, { "head", "head_scale", "layers" }))
        return false;
    if (config.contains("head") && !config["head"].is_null())
        return false;
    if (!config.contains("layers") || !config["layers"].is_array() || config["layers"].size() != 2)
        return false;
    const json& layers = config["layers"];
    for (std::size_t i = 0; i < 2; ++i)
    {
        const json& l = layers[i];
        if (!l.is_object())
            throw json::type_error::create(302, "type must be object, but is " + std::string(l.type_name()), &l);
        if (!only_keys(l, { "gated", "channels", "head_size", "dilations", "head_bias", "input_size", "activation",
                            "kernel_size", "condition_size" }))
            return false;
        const std::string owner = "Layer array " + std::to_string(i) + ": ";
        if (value_int(l, "kernel_size", 0, owner + "kernel_size") != 3)
            return false;
        if (value_int(l, "condition_size", 0, owner + "condition_size") != 1)
            return false;
        // A missing `gated` counts as gated, so the layer array must say false outright to pass.
        if (l.value("gated", true))
            return false;
        if (!l.contains("activation") || !is_tanh(l["activation"]))
            return false;
    }
    const auto count = [&layers](int a, const char* key) {
        return value_int(layers[static_cast<std::size_t>(a)], key, 0, "Layer array " + std::to_string(a) + ": " + key);
    };
    const int c0 = count(0, "channels");
    const int c1 = count(1, "channels");
    // The arrays must fit end to end. For 16/8 the input sizes are 1 and 16 and the head sizes 8
    // and 1.
    if (count(0, "input_size") != 1 || count(1, "input_size") != c0)
        return false;
    if (count(0, "head_size") != c1 || count(1, "head_size") != 1)
        return false;
    if (!layers[0].contains("dilations") || !layers[1].contains("dilations") || !layers[0]["dilations"].is_array()
        || !layers[1]["dilations"].is_array())
        return false;
    const int d = static_cast<int>(layers[0]["dilations"].size());
    if (static_cast<int>(layers[1]["dilations"].size()) != d)
        return false;
    const bool shape = is_xl_size(c0, c1, d);
    if (!shape)
        return false;
    if (channels0 != nullptr)
        *channels0 = c0;
    if (channels1 != nullptr)
        *channels1 = c1;
    if (num_layers != nullptr)
        *num_layers = d;
    return true;
}

namespace
{
// 0 and 32768 pass; -1 and 32769 throw. Both factory functions call this only once the shape has
// matched, so a network of another shape is not refused here for its dilations.
void check_dilations(const std::vector<int>& list, int array)
{
    for (std::size_t l = 0; l < list.size(); ++l)
        if (list[l] < 0 || list[l] > kMaxDilation)
            throw std::runtime_error("xl_fast: dilation " + std::to_string(list[l]) + " of layer " + std::to_string(l)
                                     + " in layer array " + std::to_string(array) + " is outside 0 to "
                                     + std::to_string(kMaxDilation));
}

// The type alone is not enough: a Tanh with any of these parameters set is refused.
bool is_plain_tanh(const ActivationConfig& a)
{
    return a.type == ActivationType::Tanh && !a.negative_slope && !a.negative_slopes && !a.min_val && !a.max_val
           && !a.min_slope && !a.max_slope;
}

// Only the active flag counts; shift and groups of an inactive FiLM are ignored. A FiLM field
// added to LayerArrayParams must be added to this list too, or an active one would go unnoticed.
bool film_off(const LayerArrayParams& p)
{
    for (const FiLMParams* f :
         { &p.conv_pre_film, &p.conv_post_film, &p.input_mixin_pre_film, &p.input_mixin_post_film,
           &p.activation_pre_film, &p.activation_post_film, &p.layer1x1_post_film, &p.head1x1_post_film })
        if (f->active)
            return false;
    return true;
}

// One layer array of the XL network: a plain non-gated Tanh stack of kernel-3 layers with a full 1x1
// after each, no bottleneck, no FiLM, no head 1x1, and a kernel-1 head of the given size.
bool is_xl_array(const LayerArrayParams& p, int input_size, int channels, int head_size)
{
    // The bottleneck has to equal the channel count because the convolution is stored as a square
    // C x C matrix per tap. head_bias is not tested, as both values are supported.
    if (p.input_size != input_size || p.condition_size != 1 || p.channels != channels || p.bottleneck != channels
        || p.head_size != head_size || p.head_kernel_size != 1 || p.head_dilation != 1 || p.groups_input != 1
        || p.groups_input_mixin != 1 || !p.layer1x1_params.active || p.layer1x1_params.groups != 1
        || p.head1x1_params.active || !film_off(p))
        return false;
    for (int k : p.kernel_sizes)
        if (k != 3)
            return false;
    for (const auto& a : p.activation_configs)
        if (!is_plain_tanh(a))
            return false;
    for (GatingMode g : p.gating_modes)
        if (g != GatingMode::NONE)
            return false;
    return true;
}
} // namespace

std::unique_ptr<ModelConfig> create_xl_fast_config(const WaveNetConfig& network)
{
    // The count of two must hold before elements 0 and 1 are taken below.
    if (network.in_channels != 1 || network.with_head || network.head_params || network.condition_dsp
        || network.layer_array_params.size() != 2)
        return nullptr;
    const LayerArrayParams& a0 = network.layer_array_params[0];
    const LayerArrayParams& a1 = network.layer_array_params[1];
    const int c0 = a0.channels;
    const int c1 = a1.channels;
    const int d = a0.num_layers();
    const bool shape = is_xl_size(c0, c1, d);
    if (!shape || a1.num_layers() != d || !is_xl_array(a0, 1, c0, c1) || !is_xl_array(a1, c0, c1, 1))
        return nullptr;
    check_dilations(a0.dilations, 0);
    check_dilations(a1.dilations, 1);
    auto result = std::make_unique<XlFastConfig>();
    result->channels0 = c0;
    result->channels1 = c1;
    result->num_layers = d;
    result->dilations0 = a0.dilations;
    result->dilations1 = a1.dilations;
    result->head_bias0 = a0.head_bias;
    result->head_bias1 = a1.head_bias;
    return result;
}

// The sample rate plays no part in the shape; the model receives it later, through create().
std::unique_ptr<ModelConfig> create_xl_fast_config(const json& config, double)
{
    int c0 = 0;
    int c1 = 0;
    int d = 0;
    if (!is_xl_shape(config, &c0, &c1, &d))
        throw std::runtime_error("xl_fast: not an XL shape");
    auto result = std::make_unique<XlFastConfig>();
    result->channels0 = c0;
    result->channels1 = c1;
    result->num_layers = d;
    const json& layers = config["layers"];
    result->dilations0 = json_to_int_list(layers[0]["dilations"], "Layer array 0: dilations");
    result->dilations1 = json_to_int_list(layers[1]["dilations"], "Layer array 1: dilations");
    check_dilations(result->dilations0, 0);
    check_dilations(result->dilations1, 1);
    // A missing head_bias means there is none. For 16/8, setting it raises the expected weight
    // count by 8 in the first array and by 1 in the second.
    result->head_bias0 = layers[0].value("head_bias", false);
    result->head_bias1 = layers[1].value("head_bias", false);
    return result;
}

} // namespace nam::wavenet::xl_fast
