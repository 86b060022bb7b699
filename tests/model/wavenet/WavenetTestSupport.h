/*
 * Describes WaveNet networks, turns them into model configs and computes their expected output
 * independently of the code under test. A NetDesc feeds two paths: to_config writes the JSON that
 * build and build_in_memory load, while RefNet reads the same flat weight list and evaluates the
 * network frame by frame in double. The two agree only if both consume the weights in the same
 * order, so construction order in RefNet is part of the definition. The reference starts from zero
 * history, which is why models are put through prepare_cold before a comparison with
 * relative_error.
 */
#pragma once
// WaveNet test helpers: a small description of a network that becomes a model file's "config", random
// weights for it, and an independent per-sample reference written from the layer equations in double.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <typeinfo>
#include <unistd.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/ModelTestSupport.h"
#include "model/dsp.h"
#include "model/loader.h"

namespace wavenet_test
{
using nlohmann::json;

// Settings of one feature-wise modulation: a scale per row, plus an offset per row when shift is
// set. The groups apply to the convolution that derives both from the condition.
struct Film
{
    bool shift = true;
    int groups = 1;
};

// One layer array. The length of dilations sets the number of layers; kernel_sizes, and gating
// unless it is empty, need an entry for each of them. When arrays are chained, input_size must
// equal the previous array's channels, and the previous head_size must equal this array's head
// width.
struct ArrayDesc
{
    int input_size = 1;
    int condition_size = 1;
    int head_size = 1;
    int channels = 4;
    int bottleneck = 4;
    int head_kernel_size = 1;
    int head_dilation = 1;
    bool head_bias = true;
    std::vector<int> kernel_sizes { 3, 3 };
    std::vector<int> dilations { 1, 2 };
    std::string activation = "Tanh";
    std::vector<std::string> gating; // per layer; empty means all "none"
    std::string secondary = "Sigmoid";
    bool layer1x1 = true;
    int layer1x1_groups = 1;
    bool head1x1 = false;
    // Has to be set when head1x1 is on, since it is then the width of everything the layers add to
    // the head.
    int head1x1_out = 0;
    int head1x1_groups = 1;
    int groups_input = 1;
    int groups_input_mixin = 1;
    std::map<std::string, Film> films; // by key, e.g. "conv_pre_film"
    json slimmable;                    // null: no key

    std::string gate(std::size_t l) const { return gating.empty() ? "none" : gating[l]; }
};

// Convolutions run after the last array. There is one for each entry of kernel_sizes, and channels
// is the width between them, so a single entry never uses it.
struct HeadDesc
{
    int channels = 3;
    int out_channels = 1;
    std::vector<int> kernel_sizes { 2, 1 };
    std::string activation = "ReLU";
};

// A whole network. When condition is set, its output width must equal the condition_size of the
// arrays, and condition_weights must hold its complete weight list.
struct NetDesc
{
    int in_channels = 1;
    std::vector<ArrayDesc> arrays;
    std::optional<HeadDesc> head;
    float head_scale = 0.7f;
    // A nested WaveNet computing the condition, with its own weights.
    std::shared_ptr<NetDesc> condition;
    std::vector<float> condition_weights;
};

// The order matters: RefNet reads the modulation weights of a layer in this sequence and pairs
// each key by index with its row count.
inline const char* const kFilmKeys[8] = { "conv_pre_film",         "conv_post_film",      "input_mixin_pre_film",
                                          "input_mixin_post_film", "activation_pre_film", "activation_post_film",
                                          "layer1x1_post_film",    "head1x1_post_film" };

inline json to_config(const NetDesc& net)
{
    json c;
    c["in_channels"] = net.in_channels;
    c["head_scale"] = net.head_scale;
    c["layers"] = json::array();
    for (const auto& a : net.arrays)
    {
        json l;
        l["input_size"] = a.input_size;
        l["condition_size"] = a.condition_size;
        l["head"] = { { "out_channels", a.head_size }, { "kernel_size", a.head_kernel_size }, { "bias", a.head_bias } };
        // Written only when it differs from 1, so ordinary configs also cover the case where the
        // key is absent.
        if (a.head_dilation != 1)
            l["head"]["head_dilation"] = a.head_dilation;
        l["channels"] = a.channels;
        l["bottleneck"] = a.bottleneck;
        l["kernel_sizes"] = a.kernel_sizes;
        l["dilations"] = a.dilations;
        l["activation"] = json::array();
        l["gating_mode"] = json::array();
        l["secondary_activation"] = json::array();
        for (std::size_t k = 0; k < a.dilations.size(); ++k)
        {
            l["activation"].push_back({ { "type", a.activation } });
            l["gating_mode"].push_back(a.gate(k));
            // An ungated layer gets null here, which keeps this list as long as the other
            // per-layer lists.
            l["secondary_activation"].push_back(a.gate(k) == "none" ? json() : json({ { "type", a.secondary } }));
        }
        l["layer1x1"] = { { "active", a.layer1x1 }, { "groups", a.layer1x1_groups } };
        // When the convolution is inactive its out_channels is written as the channel count, not
        // as the unset 0.
        l["head1x1"] = { { "active", a.head1x1 },
                         { "out_channels", a.head1x1 ? a.head1x1_out : a.channels },
                         { "groups", a.head1x1_groups } };
        l["groups_input"] = a.groups_input;
        l["groups_input_mixin"] = a.groups_input_mixin;
        for (const char* key : kFilmKeys)
        {
            const auto it = a.films.find(key);
            // Every key is written, with active false for the unused ones, so the reader meets all
            // eight in each layer.
            if (it == a.films.end())
                l[key] = { { "active", false }, { "shift", true }, { "groups", 1 } };
            else
                l[key] = { { "active", true }, { "shift", it->second.shift }, { "groups", it->second.groups } };
        }
        l["slimmable"] = a.slimmable;
        c["layers"].push_back(l);
    }
    if (net.head)
        c["head"] = { { "channels", net.head->channels },
                      { "out_channels", net.head->out_channels },
                      { "kernel_sizes", net.head->kernel_sizes },
                      { "activation", net.head->activation } };
    else
        c["head"] = nullptr;
    if (net.condition)
    {
        // The nested network is embedded as a complete model with its own weights and sample rate,
        // not merged into the outer weight list.
        json inner = virn_test::model_json("WaveNet", to_config(*net.condition), net.condition_weights);
        inner["sample_rate"] = 48000.0;
        c["condition_dsp"] = inner;
    }
    return c;
}

// ---- the reference ------------------------------------------------------------------------------------------

inline double act(const std::string& name, double x)
{
    // Evaluates an activation by name. An unknown name marks the test as failed but returns x, so
    // the run continues to its end. The LeakyReLU slope is fixed at 0.01, the value a2_config
    // writes.
    if (name == "Tanh")
        return std::tanh(x);
    if (name == "Sigmoid")
        return 1.0 / (1.0 + std::exp(-x));
    if (name == "ReLU")
        return x > 0 ? x : 0.0;
    if (name == "LeakyReLU")
        return x > 0 ? x : 0.01 * x;
    if (name == "Softsign")
        return x / (1.0 + std::fabs(x));
    ADD_FAILURE() << "reference lacks activation " << name;
    return x;
}

using Frame = std::vector<double>;

// y(t) = bias + sum_k W_k x(t - (K-1-k) d), weights read per group, output, input, tap, then biases.
struct RefConv
{
    // Weights are kept as a full matrix per tap, with zeros between groups, so step needs no
    // knowledge of groups. A convolution takes K * in * out / G weights, plus out more with bias.
    int in = 0, out = 0, K = 1, d = 1, G = 1;
    bool bias = false;
    std::vector<double> w; // [k][o][i]
    std::vector<double> b;
    // Kept without limit, which makes the delay arithmetic plain at the price of memory growing
    // with the signal.
    std::vector<Frame> history; // every input frame so far

    RefConv() = default;
    RefConv(int in_, int out_, int K_, bool bias_, int d_, int G_, const float*& it)
        : in(in_), out(out_), K(K_), d(d_), G(G_), bias(bias_), w(static_cast<std::size_t>(K_ * out_ * in_), 0.0),
          b(static_cast<std::size_t>(out_), 0.0)
    {
        // Both in and out must be divisible by G. With in = out = 4 and G = 2, group 1, o = 0, i =
        // 1, k = 0 lands at (0 + 2 + 0) * 4 + 2 + 1 = 11, which is output 2 from input 3. The tap
        // is the innermost loop, although storage puts it outermost. The cursor is the caller's
        // own, so it ends at the first weight of the next part.
        const int ig = in / G, og = out / G;
        for (int g = 0; g < G; ++g)
            for (int o = 0; o < og; ++o)
                for (int i = 0; i < ig; ++i)
                    for (int k = 0; k < K; ++k)
                        w[static_cast<std::size_t>((k * out + g * og + o) * in + g * ig + i)] = *it++;
        if (bias)
            for (int o = 0; o < out; ++o)
                b[static_cast<std::size_t>(o)] = *it++;
    }

    // Consumes one frame and advances time by one, so it must be called once per frame and in
    // order.
    Frame step(const Frame& x)
    {
        history.push_back(x);
        const long t = static_cast<long>(history.size()) - 1;
        // Starts from the biases, which stay zero when the convolution has none.
        Frame y(b.begin(), b.end());
        for (int k = 0; k < K; ++k)
        {
            // The last tap sees the current frame. With K = 3, d = 2 and t = 3 the taps read
            // frames -1, 1 and 3, and the first is skipped, which equals a history of zeros before
            // the start.
            const long src = t - static_cast<long>(K - 1 - k) * d;
            if (src < 0)
                continue;
            const Frame& xs = history[static_cast<std::size_t>(src)];
            for (int o = 0; o < out; ++o)
                for (int i = 0; i < in; ++i)
                    y[static_cast<std::size_t>(o)] +=
                        w[static_cast<std::size_t>((k * out + o) * in + i)] * xs[static_cast<std::size_t>(i)];
        }
        return y;
    }
};

// Modulates a signal by factors computed from the condition. The convolution returns the scales in
// its first rows values and, with shift, the offsets in the next rows values.
struct RefFilm
{
    RefConv conv;
    int rows = 0;
    bool shift = true;
    Frame apply(const Frame& x, const Frame& cond)
    {
        // For two rows and s = [2, 3, 0.5, -1], the input [1, 1] becomes [2.5, 2].
        const Frame s = conv.step(cond);
        Frame y(x.size());
        for (int r = 0; r < rows; ++r)
            y[static_cast<std::size_t>(r)] = x[static_cast<std::size_t>(r)] * s[static_cast<std::size_t>(r)]
                                             + (shift ? s[static_cast<std::size_t>(rows + r)] : 0.0);
        return y;
    }
};

// The state of one layer. An inactive 1x1 convolution stays default-constructed and is never
// stepped, and films holds active modulations only.
struct RefLayer
{
    std::string gate;
    RefConv conv, mixin, l1x1, h1x1;
    std::map<std::string, RefFilm> films;
};

// An array's own settings together with its running state: the input convolution, the layers, and
// the convolution that turns the summed head signal into head_size outputs.
struct RefArray
{
    ArrayDesc desc;
    RefConv rechannel, head_rechannel;
    std::vector<RefLayer> layers;
};

// The reference network. Its convolutions remember past frames, so an object carries on where it
// left off; use a fresh one for each independent signal.
class RefNet
{
public:
    RefNet(const NetDesc& net, const std::vector<float>& weights) : net_(net)
    {
        // The nested network reads its own list, so it does not move the cursor used below.
        if (net.condition)
            condition_ = std::make_unique<RefNet>(*net.condition, net.condition_weights);
        // One cursor runs through the entire list. Every RefConv built from here on advances it,
        // so reordering two constructions would assign weights to the wrong places.
        const float* it = weights.data();
        for (const auto& a : net.arrays)
        {
            RefArray ra;
            ra.desc = a;
            ra.rechannel = RefConv(a.input_size, a.channels, 1, false, 1, 1, it);
            for (std::size_t l = 0; l < a.dilations.size(); ++l)
            {
                RefLayer rl;
                rl.gate = a.gate(l);
                // Gated and blended layers need two values per bottleneck channel: one for the
                // signal and one for the gate.
                const int g = rl.gate == "none" ? 1 : 2;
                const int B = a.bottleneck;
                rl.conv = RefConv(a.channels, g * B, a.kernel_sizes[l], true, a.dilations[l], a.groups_input, it);
                rl.mixin = RefConv(a.condition_size, g * B, 1, false, 1, a.groups_input_mixin, it);
                if (a.layer1x1)
                    rl.l1x1 = RefConv(B, a.channels, 1, true, 1, a.layer1x1_groups, it);
                if (a.head1x1)
                    rl.h1x1 = RefConv(B, a.head1x1_out, 1, true, 1, a.head1x1_groups, it);
                // Width of the signal that each modulation acts on, in the order of kFilmKeys. For
                // channels 4, bottleneck 2, one condition value, gating on and a head1x1 of 2
                // outputs, this is 4, 4, 1, 4, 4, 2, 4, 2.
                const int rows[8] = { a.channels, g * B, a.condition_size, g * B, g * B, B, a.channels, a.head1x1_out };
                for (int s = 0; s < 8; ++s)
                {
                    const auto f = a.films.find(kFilmKeys[s]);
                    if (f == a.films.end())
                        continue;
                    RefFilm film;
                    film.rows = rows[s];
                    film.shift = f->second.shift;
                    // With shift the convolution yields twice the rows, scales first and offsets
                    // after them.
                    film.conv =
                        RefConv(a.condition_size, (film.shift ? 2 : 1) * rows[s], 1, true, 1, f->second.groups, it);
                    rl.films[kFilmKeys[s]] = film;
                }
                ra.layers.push_back(rl);
            }
            // Without a head1x1 the activated signal itself goes to the head, so the width is then
            // the bottleneck.
            const int E = a.head1x1 ? a.head1x1_out : a.bottleneck;
            ra.head_rechannel = RefConv(E, a.head_size, a.head_kernel_size, a.head_bias, a.head_dilation, 1, it);
            arrays_.push_back(ra);
        }
        if (net.head)
        {
            const auto& h = *net.head;
            for (std::size_t j = 0; j < h.kernel_sizes.size(); ++j)
            {
                // The first convolution takes the last array's head output, and the last one
                // yields out_channels. With a single kernel both hold for the same convolution.
                const int in = j == 0 ? net.arrays.back().head_size : h.channels;
                const int out = j + 1 == h.kernel_sizes.size() ? h.out_channels : h.channels;
                head_.emplace_back(in, out, h.kernel_sizes[j], true, 1, 1, it);
            }
        }
        // The output scale is the final weight of the list and is read after the post-stack head.
        // The value used comes from here, not from NetDesc.
        head_scale_ = *it++;
        consumed_ = it - weights.data();
    }

    long consumed() const { return consumed_; }

    // One frame of in_channels values -> out channels; the condition is the input, the nested
    // condition network's output, or the frame given.
    Frame step(const Frame& x, const Frame* given_condition = nullptr)
    {
        // A condition passed in takes precedence, and the nested network is then not stepped, so
        // its history does not advance.
        const Frame cond = given_condition != nullptr ? *given_condition : (condition_ ? condition_->step(x) : x);
        Frame input = x;
        Frame head_acc;
        for (std::size_t ai = 0; ai < arrays_.size(); ++ai)
        {
            RefArray& a = arrays_[ai];
            const int B = a.desc.bottleneck;
            // The first array starts its head sum at zero. Later arrays start from the previous
            // array's head output, which must therefore have the same width.
            Frame h =
                ai == 0 ? Frame(static_cast<std::size_t>(a.desc.head1x1 ? a.desc.head1x1_out : B), 0.0) : head_acc;
            Frame r = a.rechannel.step(input);
            for (auto& L : a.layers)
            {
                // Returns the signal unchanged when the layer has no such modulation, so the steps
                // below read the same for all layers.
                auto film = [&L, &cond](const char* key, const Frame& v) {
                    auto f = L.films.find(key);
                    return f == L.films.end() ? v : f->second.apply(v, cond);
                };
                Frame c = L.conv.step(film("conv_pre_film", r));
                c = film("conv_post_film", c);
                Frame m = L.mixin.step(film("input_mixin_pre_film", cond));
                m = film("input_mixin_post_film", m);
                Frame z(c.size());
                for (std::size_t k = 0; k < z.size(); ++k)
                    z[k] = c[k] + m[k];
                z = film("activation_pre_film", z);
                // Half of z when gated: entries 0 to B - 1 carry the signal and entries B to 2B -
                // 1 drive the secondary activation.
                Frame A(static_cast<std::size_t>(B));
                for (int k = 0; k < B; ++k)
                {
                    const double top = z[static_cast<std::size_t>(k)];
                    if (L.gate == "none")
                        A[static_cast<std::size_t>(k)] = act(a.desc.activation, top);
                    else
                    {
                        const double s = act(a.desc.secondary, z[static_cast<std::size_t>(B + k)]);
                        // Gating multiplies; blending mixes the activated value with the raw one.
                        // For top = 2, s = 0.25 and Tanh, about 0.964, gating gives 0.241 and
                        // blending 0.241 + 2 * 0.75 = 1.741.
                        A[static_cast<std::size_t>(k)] = L.gate == "gated"
                                                             ? act(a.desc.activation, top) * s
                                                             : s * act(a.desc.activation, top) + top * (1 - s);
                    }
                }
                A = film("activation_post_film", A);
                // The head receives the activated signal before the layer1x1, while the residual
                // path below receives it after.
                Frame contribution = A;
                if (a.desc.head1x1)
                    contribution = film("head1x1_post_film", L.h1x1.step(A));
                for (std::size_t k = 0; k < h.size(); ++k)
                    h[k] += contribution[k];
                // Without a layer1x1 nothing is added, and the next layer sees the same residual
                // signal.
                if (a.desc.layer1x1)
                {
                    const Frame o = film("layer1x1_post_film", L.l1x1.step(A));
                    for (std::size_t k = 0; k < r.size(); ++k)
                        r[k] += o[k];
                }
            }
            // Two signals leave an array: the residual becomes the next array's input, and the
            // head output seeds its sum. After the last array only the head output is used.
            input = r;
            head_acc = a.head_rechannel.step(h);
        }
        // The scale is applied before the post-stack head, so with a nonlinear activation it
        // changes the shape of the result and not just its level.
        Frame y = head_acc;
        for (auto& v : y)
            v *= head_scale_;
        if (!head_.empty())
            for (auto& conv : head_)
            {
                // The activation comes before each convolution, so the final output is a plain
                // convolution result and is not limited by the activation's range.
                for (auto& v : y)
                    v = act(net_.head->activation, v);
                y = conv.step(y);
            }
        return y;
    }

    std::vector<std::vector<double>> run(const std::vector<std::vector<float>>& input,
                                         const std::vector<std::vector<float>>* condition = nullptr)
    {
        // Signals are stored by channel, then frame; step wants one frame across channels, so each
        // pass gathers and scatters. At least one input channel is needed, and all channels must
        // be as long as the first. Histories are not cleared, so a second call continues the
        // first.
        const std::size_t n = input[0].size();
        std::vector<std::vector<double>> out;
        for (std::size_t t = 0; t < n; ++t)
        {
            Frame x;
            for (const auto& ch : input)
                x.push_back(ch[t]);
            Frame c;
            if (condition != nullptr)
                for (const auto& ch : *condition)
                    c.push_back(ch[t]);
            const Frame y = step(x, condition != nullptr ? &c : nullptr);
            if (out.empty())
                out.resize(y.size());
            for (std::size_t c = 0; c < y.size(); ++c)
                out[c].push_back(y[c]);
        }
        return out;
    }

private:
    // A copy of the description, so the caller's NetDesc need not outlive this object.
    NetDesc net_;
    std::vector<RefArray> arrays_;
    std::vector<RefConv> head_;
    double head_scale_ = 1.0;
    long consumed_ = 0;
    std::unique_ptr<RefNet> condition_;
};

// Counts the weights a description takes by running the reference reader over a long enough list.
inline long weight_count(const NetDesc& net)
{
    // The 4194304 zeros must exceed the count, since the reader advances without checking an end.
    // Weights of a nested condition network are not counted, but its condition_weights must
    // already be filled because it is constructed as well.
    std::vector<float> big(1 << 22, 0.0f);
    return RefNet(net, big).consumed();
}

// Uniform in [-scale, scale]: the same draws as a random signal of that amplitude.
inline std::vector<float> random_weights(std::size_t n, uint32_t seed, float scale = 0.4f)
{
    return virn_test::random_signal(n, seed, scale);
}

// Builds the model from an in-memory description, as nested models are built.
inline std::unique_ptr<nam::DSP> build_in_memory(const json& config, const std::vector<float>& weights)
{
    json root = virn_test::model_json("WaveNet", config, weights);
    root["sample_rate"] = 48000.0;
    return nam::model_from_json(root, 0);
}

// Writes a model file for the configuration and loads it the way the program does.
inline std::unique_ptr<nam::DSP> build(const json& config, const std::vector<float>& weights, double rate = 48000.0)
{
    json root = virn_test::model_json("WaveNet", config, weights);
    root["sample_rate"] = rate;
    // The process id in the directory name and this counter in the file name keep concurrent test
    // processes and successive calls apart.
    static int counter = 0;
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("virn-wavenet-tests-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / ("model-" + std::to_string(++counter) + ".nam");
    {
        // The inner scope closes the stream, so the whole text is on disk before the loader opens
        // the file.
        std::ofstream file(path);
        file << root.dump();
    }
    // Deletes the file on every way out, including an exception from the loader, which the return
    // expression may throw. The error_code overload keeps the removal itself from throwing inside
    // the destructor.
    struct Remove
    {
        std::filesystem::path p;
        ~Remove()
        {
            std::error_code ec;
            std::filesystem::remove(p, ec);
        }
    } remove { path };
    return nam::load_model_file(path, 0);
}

// Sizes a model for blocks of `block` frames with silent (zero) history.
inline void prepare_cold(nam::DSP& model, int block)
{
    // The flag is cleared first so that it applies to this Reset. Zero history is what RefConv
    // assumes for frames before the start.
    model.set_warm_up_on_reset(false);
    model.Reset(48000.0, block);
}

// Gives the name of the dynamic type as the compiler encodes it, so tests search it for a fragment
// and do not compare it whole.
inline std::string class_name(const nam::DSP& model) { return typeid(model).name(); }

// Returns 0 for an empty signal.
inline double max_abs(const std::vector<double>& v)
{
    double m = 0;
    for (double x : v)
        m = std::max(m, std::fabs(x));
    return m;
}

// Largest difference relative to the reference's peak.
inline double relative_error(const std::vector<float>& got, const std::vector<double>& want)
{
    // The length of want decides how many frames are compared, so got must be at least as long.
    double e = 0;
    for (std::size_t i = 0; i < want.size(); ++i)
        e = std::max(e, std::fabs(static_cast<double>(got[i]) - want[i]));
    // An error of 0.002 against a peak of 0.5 gives 0.004. The floor keeps a silent reference from
    // causing a division by zero.
    return e / std::max(max_abs(want), 1e-12);
}

// Widens the reference to double and uses the overload above, so model-to-model comparisons follow
// the same measure.
inline double relative_error(const std::vector<float>& got, const std::vector<float>& want)
{
    std::vector<double> w(want.begin(), want.end());
    return relative_error(got, w);
}

// Noise within 0.5 plus a sine of amplitude 0.4, so the peak stays within 0.9. The sine has a
// period of about 483 frames, roughly 99 Hz at 48 kHz, giving a slow component under the noise.
inline std::vector<float> test_signal(std::size_t n, uint32_t seed)
{
    std::vector<float> s = virn_test::random_signal(n, seed, 0.5f);
    for (std::size_t i = 0; i < n; ++i)
        s[i] += 0.4f * static_cast<float>(std::sin(0.013 * static_cast<double>(i)));
    return s;
}

// Read in parallel with the dilations below, one entry per layer. Together the layers look back 3
// * 5 * 409 + 14 * (1 + 13) = 6331 frames.
inline const int kA2Kernels[23] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
inline const int kA2Dilations[23] = { 1,   3,   7, 17, 41, 101, 239, 1,  3,  7,   17, 41,
                                      101, 239, 1, 13, 1,  3,   7,   17, 41, 101, 239 };

// A configuration of the A2 shape with c channels, in the current key form.
inline json a2_config(int c)
{
    // Needs 1871 weights for c = 3: 3 for the input, 9 * 156 for the kernels, 23 * 18 for the
    // layers' biases, mixins and 1x1 parts, 49 for the head and 1 for the scale.
    json l;
    l["input_size"] = 1;
    l["condition_size"] = 1;
    l["channels"] = c;
    l["bottleneck"] = c;
    l["kernel_sizes"] = std::vector<int>(kA2Kernels, kA2Kernels + 23);
    l["dilations"] = std::vector<int>(kA2Dilations, kA2Dilations + 23);
    l["activation"] = json::array();
    // The slope is written out and equals the one act uses.
    for (int i = 0; i < 23; ++i)
        l["activation"].push_back({ { "type", "LeakyReLU" }, { "negative_slope", 0.01 } });
    l["gating_mode"] = std::vector<std::string>(23, "none");
    l["secondary_activation"] = std::vector<json>(23, nullptr);
    l["layer1x1"] = { { "active", true }, { "groups", 1 } };
    l["head1x1"] = { { "active", false }, { "out_channels", c }, { "groups", 1 } };
    l["head"] = { { "out_channels", 1 }, { "kernel_size", 16 }, { "bias", true } };
    // The other modulation keys are left out altogether, unlike in to_config, which writes all of
    // them.
    l["conv_pre_film"] = { { "active", false } };
    l["slimmable"] = nullptr;
    return { { "layers", { l } }, { "head", nullptr }, { "head_scale", 0.5 } };
}

} // namespace wavenet_test
