// Every model kind against a plain double-precision evaluation of its formulas, written here
// without the library's code: files with random weights are written to disk, loaded as the capture
// engine loads them and played sample by sample at several block sizes, across a reset, through
// silence and through denormal-sized input; the fast WaveNet shapes also against the general model
// and each instruction-set path against the portable one. Then the loading rules on files that are
// wrong in one way each.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "ModelTestSupport.h"
#include "model/cpu_features.h"
#include "model/loader.h"
#include "model/slimmable_model.h"
#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/wavenet_config.h"

namespace
{
using json = nlohmann::json;
using Sig = std::vector<std::vector<double>>; // [channel][frame]

// ---------------------------------------------------------------------------------------------
// Activations, in double, from their formulas.

struct Act
{
    // Both the name written to the file and the key that the formulas below select on. The other
    // fields matter just for the type named beside them.
    std::string type = "Tanh";
    double slope = 0.01;                                      // LeakyReLU
    std::vector<double> slopes;                               // PReLU, one per channel
    double lo = -1, hi = 1, lo_slope = 0.01, hi_slope = 0.01; // LeakyHardtanh

    // Types with parameters are written as an object and the others as a bare name, so the loader
    // meets both spellings of an activation.
    json to_json() const
    {
        if (type == "LeakyReLU")
            return { { "type", type }, { "negative_slope", slope } };
        if (type == "PReLU")
            return { { "type", type }, { "negative_slopes", slopes } };
        if (type == "LeakyHardtanh")
            return { { "type", type },
                     { "min_val", lo },
                     { "max_val", hi },
                     { "min_slope", lo_slope },
                     { "max_slope", hi_slope } };
        return type;
    }

    double operator()(double x, int channel) const
    {
        if (type == "Tanh")
            return std::tanh(x);
        if (type == "Hardtanh")
            return std::min(1.0, std::max(-1.0, x));
        if (type == "Fasttanh")
        {
            // The bracket and the divisor depend on x only through its magnitude, so the result
            // changes sign with x and is 0 at 0. The divisor is at least 2.4450665 and cannot
            // reach zero.
            const double a = std::abs(x), s = x * x;
            return x * (2.4555075 + 2.4555075 * a + (0.89322984 + 0.82122666 * a) * s)
                   / (2.4450665 + (2.4450665 + s) * std::abs(x + 0.8146427 * x * a));
        }
        if (type == "ReLU")
            return x > 0 ? x : 0;
        if (type == "LeakyReLU")
            return x > 0 ? x : slope * x;
        // Slopes repeat if there are more channels than slopes. An empty list would make this
        // modulo divide by zero, so a PReLU has to get its slopes from act_of, which draws one for
        // each channel.
        if (type == "PReLU")
            return x > 0 ? x : slopes[static_cast<size_t>(channel) % slopes.size()] * x;
        if (type == "Sigmoid")
            return 1.0 / (1.0 + std::exp(-x));
        if (type == "SiLU")
            return x / (1.0 + std::exp(-x));
        // The factor x + 3 is held between 0 and 6: x = 1 gives 1 x 4 / 6 = 0.667, x = 5 gives 5,
        // and anything at or below -3 gives 0.
        if (type == "Hardswish")
            return x * (x + 3 < 0 ? 0.0 : std::min(6.0, x + 3)) / 6.0;
        // Outside the limits the curve goes on from the corner at the outer slope, so it has no
        // jump there: with hi = 0.75 and hi_slope = 0.1, an input of 1.75 gives 0.75 + 0.1 = 0.85.
        if (type == "LeakyHardtanh")
            return x < lo ? (x - lo) * lo_slope + lo : (x > hi ? (x - hi) * hi_slope + hi : x);
        if (type == "Softsign")
            return x / (std::abs(x) + 1);
        // Records a failure without stopping the test, so a name added to the list but not here
        // shows up as itself and not just as a large difference.
        ADD_FAILURE() << "no reference for " << type;
        return 0;
    }
};

// Draws from the same generator as the weights, so an extra draw here changes every weight that
// follows for that seed.
Act act_of(const std::string& type, int channels, std::mt19937& rng)
{
    Act a;
    a.type = type;
    // Parameters as the file's single-precision values hold them.
    std::uniform_real_distribution<float> u(0.05f, 0.3f);
    if (type == "LeakyReLU")
        a.slope = u(rng);
    if (type == "PReLU")
        for (int c = 0; c < channels; ++c)
            a.slopes.push_back(u(rng));
    if (type == "LeakyHardtanh")
    {
        // Both limits are exact in single precision, so the file and this double evaluation hold
        // the same corners. Their sizes differ so that swapping them or mirroring one would show.
        a.lo = -0.625;
        a.hi = 0.75;
        a.lo_slope = u(rng);
        a.hi_slope = u(rng);
    }
    return a;
}

const std::vector<std::string> kActivations = { "Tanh",      "Hardtanh",      "Fasttanh", "ReLU",
                                                "LeakyReLU", "PReLU",         "Sigmoid",  "SiLU",
                                                "Hardswish", "LeakyHardtanh", "Softsign" };

// ---------------------------------------------------------------------------------------------
// Weights: a flat list read front to back, as the file holds it.

struct Weights
{
    std::vector<float> list;
    std::mt19937 rng;
    explicit Weights(uint32_t seed) : rng(seed) {}
    // The value is rounded to float before it is stored, and the stored float is what comes back.
    // The reference thus computes in double from exactly the numbers in the file, and the order of
    // calls to take and push is the order of the file's weights.
    double take(double scale)
    {
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        list.push_back(static_cast<float>(scale) * u(rng));
        return list.back();
    }
    // For values that cannot be random, such as a variance, which has to stay positive. It uses no
    // random draw, so the weights after it do not shift.
    double push(float v)
    {
        list.push_back(v);
        return v;
    }
};

// A causal dilated convolution: out[o][t] = bias[o] + sum over taps k and inputs i of
// w[k][o][i] x[i][t - (K - 1 - k) d], frames before 0 counting as 0. Weights in file order
// (group, output, input, tap), then the biases.
struct RefConv
{
    int in = 0, out = 0, taps = 1, dilation = 1, groups = 1;
    bool bias = true;
    std::vector<std::vector<std::vector<double>>> w; // [tap][out][in]
    std::vector<double> b;

    RefConv(int in_, int out_, int taps_, int dilation_, bool bias_, int groups_, Weights& ws)
        : in(in_), out(out_), taps(taps_), dilation(dilation_), groups(groups_), bias(bias_)
    {
        w.assign(static_cast<size_t>(taps),
                 std::vector<std::vector<double>>(static_cast<size_t>(out),
                                                  std::vector<double>(static_cast<size_t>(in), 0.0)));
        // With 6 inputs, 6 outputs and 2 groups, outputs 3 to 5 take weights for inputs 3 to 5.
        // The entries between groups keep their zero, which lets run sum over all inputs without
        // knowing about groups.
        const int ig = in / groups, og = out / groups;
        // The scale falls with the root of the number of terms in a sum: 4 inputs and 4 taps give
        // 1.2 / 4 = 0.3. Signals then keep a similar size whatever the width, and a deep stack
        // neither fades out nor grows out of range.
        const double scale = 1.2 / std::sqrt(static_cast<double>(ig * taps));
        for (int g = 0; g < groups; ++g)
            for (int o = 0; o < og; ++o)
                for (int i = 0; i < ig; ++i)
                    for (int k = 0; k < taps; ++k)
                        w[static_cast<size_t>(k)][static_cast<size_t>(g * og + o)][static_cast<size_t>(g * ig + i)] =
                            ws.take(scale);
        // An absent bias still has an entry of 0, so run adds it without a check.
        b.assign(static_cast<size_t>(out), 0.0);
        if (bias)
            for (auto& v : b)
                v = ws.take(0.2);
    }

    // The leading rows and, within them, the leading inputs: the smaller network a slimmed
    // size runs.
    std::unique_ptr<RefConv> sliced(int rows, int inputs) const
    {
        // Works on a copy, so the full network can be cut again to another size. The counts must
        // not exceed the full ones, because resizing upwards would add empty rows, and the group
        // count is copied as it is, so the cut suits ungrouped convolutions.
        auto s = std::make_unique<RefConv>(*this);
        s->out = rows;
        s->in = inputs;
        for (auto& tap : s->w)
        {
            tap.resize(static_cast<size_t>(rows));
            for (auto& row : tap)
                row.resize(static_cast<size_t>(inputs));
        }
        s->b.resize(static_cast<size_t>(rows));
        return s;
    }

    // Needs at least one channel, and all channels as long as the first. The result has the same
    // number of frames, with the bias present from frame 0 even while the taps still reach back
    // before the start.
    Sig run(const Sig& x) const
    {
        const size_t n = x[0].size();
        Sig y(static_cast<size_t>(out), std::vector<double>(n, 0.0));
        for (int o = 0; o < out; ++o)
            for (size_t t = 0; t < n; ++t)
            {
                double s = b[static_cast<size_t>(o)];
                for (int k = 0; k < taps; ++k)
                {
                    // The last tap reads the current frame and the first reads the oldest: 3 taps
                    // at dilation 5 look at t - 10, t - 5 and t. The arithmetic is signed because
                    // t - back goes below zero at the start, where an unsigned value would wrap to
                    // a huge index.
                    const long back = static_cast<long>(taps - 1 - k) * dilation;
                    if (static_cast<long>(t) - back < 0)
                        continue;
                    for (int i = 0; i < in; ++i)
                        s += w[static_cast<size_t>(k)][static_cast<size_t>(o)][static_cast<size_t>(i)]
                             * x[static_cast<size_t>(i)][t - static_cast<size_t>(back)];
                }
                y[static_cast<size_t>(o)][t] = s;
            }
        return y;
    }
};

// The channel index is passed on because PReLU has its own slope for every channel; the other
// types ignore it.
void apply(const Act& a, Sig& x)
{
    for (size_t c = 0; c < x.size(); ++c)
        for (auto& v : x[c])
            v = a(v, static_cast<int>(c));
}

// The first argument is a copy that becomes the result. The second must have at least as many
// channels and frames, since the loops follow the sizes of the first.
Sig add(Sig a, const Sig& b)
{
    for (size_t c = 0; c < a.size(); ++c)
        for (size_t t = 0; t < a[c].size(); ++t)
            a[c][t] += b[c][t];
    return a;
}

Sig rows(const Sig& x, size_t first, size_t count)
{
    return Sig(x.begin() + static_cast<long>(first), x.begin() + static_cast<long>(first + count));
}

// ---------------------------------------------------------------------------------------------
// The reference models. Each runs a whole signal from a cleared state.

struct RefModel
{
    virtual ~RefModel() = default;
    // Holds no state between calls, so one reference can be run on the whole signal, on its second
    // half and on a version padded with silence, each from the start.
    virtual Sig run(const Sig& x) const = 0;
    // Input frames one output frame depends on (0: not a convolution); a warm-up must run at
    // least these, since fewer leave part of the state unsettled.
    virtual long receptive_field() const { return 0; }
    json file;                  // the model description written to disk
    bool reset_restarts = true; // false: the state goes on through a Reset (LSTM)
};

json model_file(const std::string& architecture, json config, const std::vector<float>& weights, double rate = 48000.0)
{
    json j = virn_test::model_json(architecture, std::move(config), weights);
    // A rate of 0 or less leaves the key out of the file. The default is the rate the checks reset
    // to, so a Linear model plays its taps as trained and not resampled.
    if (rate > 0)
        j["sample_rate"] = rate;
    return j;
}

struct RefLinear : RefModel
{
    int in, out, taps;
    std::vector<std::vector<double>> h; // [ir][tap], tap 0 = current sample
    std::vector<double> bias;

    RefLinear(int in_, int out_, int taps_, bool with_bias, const std::string& implementation, uint32_t seed)
        : in(in_), out(out_), taps(taps_)
    {
        Weights ws(seed);
        // With equal channel counts all paths share one response; otherwise there is one for each
        // path, so 1 to 3 has three and 2 to 1 has two. The biases below follow the same split,
        // except that 2 to 1 has a single one for its single output.
        const int irs = in == out ? 1 : std::max(in, out);
        h.assign(static_cast<size_t>(irs), std::vector<double>(static_cast<size_t>(taps)));
        // Later taps are drawn smaller, by 1 / sqrt(1 + k), so a response of 5000 taps keeps its
        // output in a sensible range while its tail still counts in the comparison.
        for (auto& ir : h)
            for (int k = 0; k < taps; ++k)
                ir[static_cast<size_t>(k)] = ws.take(1.0 / std::sqrt(1.0 + k));
        const int biases = in == out ? 1 : out;
        bias.assign(static_cast<size_t>(out), 0.0);
        if (with_bias)
        {
            std::vector<double> b;
            for (int i = 0; i < biases; ++i)
                b.push_back(ws.take(0.3));
            // Spreading a shared bias over all outputs here means run can index by output in
            // either case.
            for (int o = 0; o < out; ++o)
                bias[static_cast<size_t>(o)] = b[biases == 1 ? 0 : static_cast<size_t>(o)];
        }
        json config = {
            { "receptive_field", taps }, { "bias", with_bias }, { "in_channels", in }, { "out_channels", out }
        };
        // Without the key the loader chooses the method itself; the cases with an empty name cover
        // that.
        if (!implementation.empty())
            config["implementation"] = implementation;
        file = model_file("Linear", config, ws.list);
    }

    Sig run(const Sig& x) const override
    {
        const size_t n = x[0].size();
        Sig y(static_cast<size_t>(out), std::vector<double>(n, 0.0));
        // The bias is written once for each output before the paths are added. Inside the path
        // loop it would be counted twice for 2 inputs into 1 output.
        for (int o = 0; o < out; ++o)
            for (auto& v : y[static_cast<size_t>(o)])
                v = bias[static_cast<size_t>(o)];
        // Path p joins input p to output p, with a single input or output shared by all paths.
        // Inputs then fan out (1 to 3), add up (2 to 1) or stay apart (2 to 2). Two unequal counts
        // that are both above 1 would index out of range here.
        const int paths = std::max(in, out);
        for (int p = 0; p < paths; ++p)
        {
            const auto& xi = x[in == 1 ? 0 : static_cast<size_t>(p)];
            const auto& ir = h[h.size() == 1 ? 0 : static_cast<size_t>(p)];
            auto& yo = y[out == 1 ? 0 : static_cast<size_t>(p)];
            for (size_t t = 0; t < n; ++t)
            {
                double s = 0;
                // Stops at tap t, which treats everything before frame 0 as silence.
                for (int k = 0; k < taps && static_cast<size_t>(k) <= t; ++k)
                    s += ir[static_cast<size_t>(k)] * xi[t - static_cast<size_t>(k)];
                yo[t] += s;
            }
        }
        return y;
    }
};

struct RefConvNet : RefModel
{
    struct Block
    {
        std::unique_ptr<RefConv> conv;
        // Stay empty without batch normalisation, so they may be read only when batchnorm is set.
        std::vector<double> scale, loc;
    };
    std::vector<Block> blocks;
    bool batchnorm;
    Act act;
    std::unique_ptr<RefConv> head;

    RefConvNet(int in, int out, int channels, const std::vector<int>& dilations, bool bn, const std::string& activation,
               int groups, uint32_t seed)
        : batchnorm(bn)
    {
        Weights ws(seed);
        act = act_of(activation, channels, ws.rng);
        for (size_t i = 0; i < dilations.size(); ++i)
        {
            Block b;
            // Every block has two taps, and only the first block reads the model's input count.
            // Batch normalisation brings its own offset, so the convolution then has no bias
            // weights, and the file would be misread from here on if it did.
            b.conv = std::make_unique<RefConv>(i == 0 ? in : channels, channels, 2, dilations[i], !bn, groups, ws);
            if (bn)
            {
                // The file holds the means, variances, weights and biases as four runs over the
                // channels and then one epsilon, hence four loops and not one.
                std::vector<double> mean, var, weight, bias;
                for (int c = 0; c < channels; ++c)
                    mean.push_back(ws.take(0.2));
                for (int c = 0; c < channels; ++c)
                    var.push_back(ws.push(0.5f + static_cast<float>(c) * 0.1f));
                for (int c = 0; c < channels; ++c)
                    weight.push_back(ws.take(1.0));
                for (int c = 0; c < channels; ++c)
                    bias.push_back(ws.take(0.2));
                const double eps = ws.push(1e-3f);
                for (int c = 0; c < channels; ++c)
                {
                    // Folds the normalisation into one multiply and one add: (x - mean) / sqrt(eps
                    // + var) x weight + bias = x s + (bias - mean s). With weight 0.5, eps + var =
                    // 0.25, mean 0.2 and bias 0.1, s is 1 and the offset is -0.1.
                    const auto s = weight[static_cast<size_t>(c)] / std::sqrt(eps + var[static_cast<size_t>(c)]);
                    b.scale.push_back(s);
                    b.loc.push_back(bias[static_cast<size_t>(c)] - mean[static_cast<size_t>(c)] * s);
                }
            }
            blocks.push_back(std::move(b));
        }
        // Comes last in the weight list and is not grouped, whatever the blocks are.
        head = std::make_unique<RefConv>(channels, out, 1, 1, true, 1, ws);
        json config = { { "channels", channels },        { "dilations", dilations }, { "batchnorm", bn },
                        { "activation", act.to_json() }, { "groups", groups },       { "in_channels", in },
                        { "out_channels", out } };
        file = model_file("ConvNet", config, ws.list);
    }

    long receptive_field() const override
    {
        // Two taps reach one dilation back, so a block adds its dilation: 1, 2, 4, 8 give 1 + 15 =
        // 16 frames. The head has a single tap and adds nothing.
        long r = 1;
        for (const auto& b : blocks)
            r += b.conv->dilation;
        return r;
    }

    Sig run(const Sig& x) const override
    {
        Sig h = x;
        for (const auto& b : blocks)
        {
            h = b.conv->run(h);
            if (batchnorm)
                for (size_t c = 0; c < h.size(); ++c)
                    for (auto& v : h[c])
                        v = v * b.scale[c] + b.loc[c];
            // The activation runs over the block's frames as one run of channel-interleaved values.
            apply(act, h);
        }
        return head->run(h);
    }
};

struct RefLstm : RefModel
{
    int in, out, hidden;
    struct Cell
    {
        int inputs;
        // The rows are four runs of H: input gate, forget gate, candidate value and output gate,
        // in the order run reads them. The columns are the layer's inputs followed by its own
        // previous output.
        std::vector<std::vector<double>> w; // [4H][I + H]
        std::vector<double> b, h0, c0;
    };
    std::vector<Cell> cells;
    std::vector<std::vector<double>> head_w;
    std::vector<double> head_b;

    RefLstm(int layers, int channels_in, int hidden_, int channels_out, uint32_t seed, int extra_weights = 0)
        : in(channels_in), out(channels_out), hidden(hidden_)
    {
        // Tells the shared check that playing goes on through a Reset, so it expects the second
        // half of one long run, and skips the comparison after a warm-up.
        reset_restarts = false;
        Weights ws(seed);
        // For each layer the file holds the matrix row by row, the biases, the initial output and
        // the initial cell state; the head follows after all layers. Drawing in any other order
        // would pair the numbers with the wrong roles.
        for (int l = 0; l < layers; ++l)
        {
            Cell c;
            c.inputs = l == 0 ? in : hidden;
            const double scale = 1.5 / std::sqrt(static_cast<double>(c.inputs + hidden));
            c.w.assign(static_cast<size_t>(4 * hidden), std::vector<double>(static_cast<size_t>(c.inputs + hidden)));
            for (auto& row : c.w)
                for (auto& v : row)
                    v = ws.take(scale);
            for (int r = 0; r < 4 * hidden; ++r)
                c.b.push_back(ws.take(0.3));
            for (int j = 0; j < hidden; ++j)
                c.h0.push_back(ws.take(0.5));
            for (int j = 0; j < hidden; ++j)
                c.c0.push_back(ws.take(0.5));
            cells.push_back(std::move(c));
        }
        head_w.assign(static_cast<size_t>(out), std::vector<double>(static_cast<size_t>(hidden)));
        for (auto& row : head_w)
            for (auto& v : row)
                v = ws.take(0.5);
        for (int o = 0; o < out; ++o)
            head_b.push_back(ws.take(0.2));
        for (int i = 0; i < extra_weights; ++i)
            ws.take(1.0);
        json config = { { "num_layers", layers },
                        { "input_size", in },
                        { "hidden_size", hidden },
                        { "in_channels", in },
                        { "out_channels", out } };
        file = model_file("LSTM", config, ws.list);
    }

    Sig run(const Sig& x) const override
    {
        const size_t n = x[0].size();
        Sig y(static_cast<size_t>(out), std::vector<double>(n));
        // Playing starts from the initial states in the file, not from zero, so even the first
        // output frame depends on them. They are copies, which leaves the cells unchanged for the
        // next run.
        std::vector<std::vector<double>> h, c;
        for (const auto& cell : cells)
        {
            h.push_back(cell.h0);
            c.push_back(cell.c0);
        }
        auto sig = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
        const auto H = static_cast<size_t>(hidden);
        for (size_t t = 0; t < n; ++t)
        {
            std::vector<double> input;
            for (int ch = 0; ch < in; ++ch)
                input.push_back(x[static_cast<size_t>(ch)][t]);
            for (size_t l = 0; l < cells.size(); ++l)
            {
                std::vector<double> xh = input;
                xh.insert(xh.end(), h[l].begin(), h[l].end());
                // All four gate sums are computed from the previous output before any state
                // changes. Updating h inside this loop would mix this frame's values into the
                // later rows.
                std::vector<double> g(4 * H);
                for (size_t r = 0; r < 4 * H; ++r)
                {
                    double s = cells[l].b[r];
                    for (size_t k = 0; k < xh.size(); ++k)
                        s += cells[l].w[r][k] * xh[k];
                    g[r] = s;
                }
                for (size_t j = 0; j < H; ++j)
                    c[l][j] = sig(g[H + j]) * c[l][j] + sig(g[j]) * std::tanh(g[2 * H + j]);
                // Needs the cell state of this frame, so it has to come after the loop above,
                // which in turn needs the old one.
                for (size_t j = 0; j < H; ++j)
                    h[l][j] = sig(g[3 * H + j]) * std::tanh(c[l][j]);
                // The next layer reads this layer's new output within the same frame, while its
                // own h is still from the frame before. After the last layer, input holds what the
                // head reads.
                input = h[l];
            }
            for (int o = 0; o < out; ++o)
            {
                double s = head_b[static_cast<size_t>(o)];
                for (size_t j = 0; j < H; ++j)
                    s += head_w[static_cast<size_t>(o)][j] * input[j];
                y[static_cast<size_t>(o)][t] = s;
            }
        }
        return y;
    }
};

// The WaveNet layout this file writes: per layer array its sizes, per layer the kernel size,
// dilation, activation and gating.
struct LayerDesc
{
    int kernel = 3, dilation = 1;
    // The first activation applies to the signal half of a gated layer, and the secondary one to
    // its gate half. A layer without gating uses the first alone.
    std::string activation = "Tanh";
    std::string gating = "none"; // none, gated, blended
    std::string secondary = "Sigmoid";
    double slope = -1; // LeakyReLU: this slope instead of a random one
};

struct ArrayDesc
{
    // The bottleneck is the number of channels after the activation. Gating doubles the
    // convolution's rows to make the two halves, and the layer 1x1 brings the result back to the
    // channel count.
    int input_size = 1, condition_size = 1, channels = 4, bottleneck = 4;
    std::vector<LayerDesc> layers;
    bool layer1x1 = true;
    int head1x1 = 0; // out_channels of the head 1x1, 0 when inactive
    int head_size = 1, head_kernel = 1, head_dilation = 1;
    bool head_bias = true;
};

struct NetDesc
{
    std::vector<ArrayDesc> arrays;
    std::vector<int> post_head_kernels; // empty: no post-stack head
    int post_head_channels = 3, post_head_out = 1;
    std::string post_head_activation = "Tanh";
    // The two forms differ in how the file is spelled; the weights and the evaluation do not
    // depend on it.
    std::string form = "rich"; // rich: today's keys; legacy: the older keys only
};

struct RefWaveNet : RefModel
{
    struct Layer
    {
        LayerDesc d;
        Act a, a2;
        // The two 1x1 convolutions are null when the array does without them, and run tests for
        // that.
        std::unique_ptr<RefConv> conv, mixin, l1x1, h1x1;
    };
    struct Array
    {
        ArrayDesc d;
        std::unique_ptr<RefConv> rechannel, head;
        std::vector<Layer> layers;
    };
    std::vector<Array> arrays;
    std::vector<std::unique_ptr<RefConv>> post;
    Act post_act;
    double head_scale = 0;

    RefWaveNet() = default;

    // The network at per-array channel counts `kept`, each weight block cut to its leading rows
    // and inputs. Only arrays without a head kernel longer than 1 and without grouping.
    std::unique_ptr<RefWaveNet> slimmed(const std::vector<int>& kept) const
    {
        // The result is meant to be run: its file is left empty, and a post-stack head is not
        // carried over.
        auto s = std::make_unique<RefWaveNet>();
        s->head_scale = head_scale;
        for (size_t ai = 0; ai < arrays.size(); ++ai)
        {
            const auto& full = arrays[ai];
            Array a;
            a.d = full.d;
            const int N = kept[ai];
            // The bottleneck shrinks in proportion to the channels and stops at 1. With a
            // bottleneck of 4 in 8 channels, keeping 4 gives 2 and keeping 2 gives 1.
            const int B = full.d.layer1x1 ? std::max(1, full.d.bottleneck * N / full.d.channels) : N;
            // The evaluation reads its sizes from this description, so it has to change together
            // with the weights.
            a.d.channels = N;
            a.d.bottleneck = B;
            // An array's input is the residual output of the one before it, so it follows that
            // array's kept count. The first array still reads the signal itself.
            a.d.input_size = ai == 0 ? full.d.input_size : kept[ai - 1];
            // The head output starts the next array's sum, so it shrinks with that array's
            // channels. The last array keeps its full head size, because that is the model's
            // output.
            a.d.head_size = ai + 1 < arrays.size() ? kept[ai + 1] : full.d.head_size;
            a.rechannel = full.rechannel->sliced(N, a.d.input_size);
            for (const auto& fl : full.layers)
            {
                Layer l;
                l.d = fl.d;
                l.a = fl.a;
                l.a2 = fl.a2;
                const int g = fl.d.gating == "none" ? 1 : 2;
                // The cut takes the leading g x B rows as they stand. A gated layer cut from a
                // bottleneck of 4 to 2 gets rows 0 to 3, so rows 2 and 3 become its gate, although
                // the full network's gate begins at row 4. Cutting each half separately would be a
                // different network.
                l.conv = fl.conv->sliced(g * B, N);
                // The condition is the model's input and is not slimmed, so all its columns stay.
                l.mixin = fl.mixin->sliced(g * B, fl.mixin->in);
                if (fl.l1x1)
                    l.l1x1 = fl.l1x1->sliced(N, B);
                // A head 1x1 keeps its output count and loses inputs only, which is why E below
                // does not shrink when there is one.
                if (fl.h1x1)
                    l.h1x1 = fl.h1x1->sliced(fl.h1x1->out, B);
                a.layers.push_back(std::move(l));
            }
            const int E = full.d.head1x1 > 0 ? full.d.head1x1 : B;
            a.head = full.head->sliced(a.d.head_size, E);
            s->arrays.push_back(std::move(a));
        }
        return s;
    }

    explicit RefWaveNet(const NetDesc& net, uint32_t seed)
    {
        // Every draw from here on must follow the file's order: in each array the rechannel, then
        // for each layer the convolution, the condition mix-in, the layer 1x1 and the head 1x1,
        // then the array's head. The post-stack head comes after all arrays and the head scale is
        // the very last weight.
        Weights ws(seed);
        json layers_json = json::array();
        for (const auto& ad : net.arrays)
        {
            Array arr;
            arr.d = ad;
            const int C = ad.channels, B = ad.bottleneck;
            arr.rechannel = std::make_unique<RefConv>(ad.input_size, C, 1, 1, false, 1, ws);
            for (const auto& ld : ad.layers)
            {
                Layer l;
                l.d = ld;
                // Gating needs two values for every bottleneck channel, so both the convolution
                // and the mix-in get twice the rows.
                const int g = ld.gating == "none" ? 1 : 2;
                l.a = act_of(ld.activation, B, ws.rng);
                // A fixed slope replaces the random one after it was drawn.
                if (ld.slope >= 0)
                    l.a.slope = ld.slope;
                l.a2 = act_of(ld.secondary, B, ws.rng);
                l.conv = std::make_unique<RefConv>(C, g * B, ld.kernel, ld.dilation, true, 1, ws);
                l.mixin = std::make_unique<RefConv>(ad.condition_size, g * B, 1, 1, false, 1, ws);
                if (ad.layer1x1)
                    l.l1x1 = std::make_unique<RefConv>(B, C, 1, 1, true, 1, ws);
                if (ad.head1x1 > 0)
                    l.h1x1 = std::make_unique<RefConv>(B, ad.head1x1, 1, 1, true, 1, ws);
                arr.layers.push_back(std::move(l));
            }
            // The head reads the output of the head 1x1 if there is one, and the activated
            // bottleneck channels otherwise.
            const int E = ad.head1x1 > 0 ? ad.head1x1 : B;
            arr.head =
                std::make_unique<RefConv>(E, ad.head_size, ad.head_kernel, ad.head_dilation, ad.head_bias, 1, ws);

            json lj;
            json dil = json::array(), ks = json::array(), acts = json::array(), gates = json::array(),
                 secs = json::array();
            for (const auto& l : arr.layers)
            {
                dil.push_back(l.d.dilation);
                ks.push_back(l.d.kernel);
                acts.push_back(l.a.to_json());
                gates.push_back(l.d.gating);
                // A layer without gating leaves its entry unread: null, as files of the A2 shape hold it.
                secs.push_back(l.d.gating == "none" ? json(nullptr) : l.a2.to_json());
            }
            lj["input_size"] = ad.input_size;
            lj["condition_size"] = ad.condition_size;
            lj["channels"] = C;
            lj["dilations"] = dil;
            // The older keys can describe only layers that share the first one's kernel and
            // activation, without gating, a separate bottleneck, a head 1x1 or a head kernel. A
            // network written this way must keep to that, or the file and the reference differ;
            // xl_net does.
            if (net.form == "legacy")
            {
                lj["kernel_size"] = ad.layers[0].kernel;
                lj["activation"] = acts[0];
                lj["gated"] = false;
                lj["head_size"] = ad.head_size;
                lj["head_bias"] = ad.head_bias;
            }
            else
            {
                lj["bottleneck"] = B;
                lj["kernel_sizes"] = ks;
                lj["activation"] = acts;
                lj["gating_mode"] = gates;
                lj["secondary_activation"] = secs;
                lj["layer1x1"] = { { "active", ad.layer1x1 }, { "groups", 1 } };
                if (ad.head1x1 > 0)
                    lj["head1x1"] = { { "active", true }, { "out_channels", ad.head1x1 }, { "groups", 1 } };
                lj["head"] = { { "out_channels", ad.head_size },
                               { "kernel_size", ad.head_kernel },
                               { "head_dilation", ad.head_dilation },
                               { "bias", ad.head_bias } };
            }
            layers_json.push_back(lj);
            arrays.push_back(std::move(arr));
        }
        // The reference takes its scale from the end of the weight list, not from this 0.37, so a
        // model that used the value in the config would miss by a visible factor.
        json config = { { "layers", layers_json }, { "head_scale", 0.37 } };
        if (net.form != "legacy")
            config["in_channels"] = net.arrays[0].input_size;
        if (!net.post_head_kernels.empty())
        {
            post_act = act_of(net.post_head_activation, net.post_head_channels, ws.rng);
            const int m = static_cast<int>(net.post_head_kernels.size());
            for (int j = 0; j < m; ++j)
            {
                // With kernels 3, 1, 2, three inner channels, two outputs and a head size of 1,
                // the widths run 1 to 3, 3 to 3, 3 to 2. A single kernel is both first and last
                // and goes straight from the head size to the output.
                const int inputs = j == 0 ? net.arrays.back().head_size : net.post_head_channels;
                const int outputs = j == m - 1 ? net.post_head_out : net.post_head_channels;
                post.push_back(std::make_unique<RefConv>(inputs, outputs, net.post_head_kernels[static_cast<size_t>(j)],
                                                         1, true, 1, ws));
            }
            config["head"] = { { "channels", net.post_head_channels },
                               { "out_channels", net.post_head_out },
                               { "kernel_sizes", net.post_head_kernels },
                               { "activation", post_act.to_json() } };
        }
        head_scale = ws.take(1.0);
        file = model_file("WaveNet", config, ws.list);
    }

    long receptive_field() const override
    {
        // Adds up every reach as if all were in a row: a convolution of K taps looks (K - 1) x
        // dilation frames back. Dilations 1, 2, 4 with 3 taps give 1 + 14 = 15, and a head of 4
        // taps at dilation 3 brings that to 24. Mix-ins and 1x1 convolutions look back no further.
        long r = 1;
        for (const auto& a : arrays)
        {
            for (const auto& l : a.layers)
                r += static_cast<long>(l.conv->dilation) * (l.conv->taps - 1);
            r += static_cast<long>(a.head->dilation) * (a.head->taps - 1);
        }
        for (const auto& c : post)
            r += c->taps - 1;
        return r;
    }

    Sig run(const Sig& x) const override
    {
        // Every layer of every array mixes in the model's original input, while input moves on to
        // the previous array's residual output.
        const Sig& cond = x;
        Sig input = x, head_out;
        for (size_t ai = 0; ai < arrays.size(); ++ai)
        {
            const auto& arr = arrays[ai];
            const auto B = static_cast<size_t>(arr.d.bottleneck);
            Sig h = arr.rechannel->run(input);
            const int E = arr.d.head1x1 > 0 ? arr.d.head1x1 : arr.d.bottleneck;
            // The first array sums its layers from zero and a later one goes on from the previous
            // array's head output. That head size therefore has to equal E of the array that
            // follows.
            Sig acc = ai == 0 ? Sig(static_cast<size_t>(E), std::vector<double>(x[0].size(), 0.0)) : head_out;
            for (const auto& l : arr.layers)
            {
                Sig z = add(l.conv->run(h), l.mixin->run(cond));
                Sig a;
                if (l.d.gating == "none")
                {
                    a = z;
                    apply(l.a, a);
                }
                else
                {
                    // The first B rows carry the signal and the next B rows the gate for the same
                    // channel.
                    a = rows(z, 0, B);
                    for (size_t c = 0; c < B; ++c)
                        for (size_t t = 0; t < a[c].size(); ++t)
                        {
                            const double top = z[c][t];
                            const double second = l.a2(z[B + c][t], static_cast<int>(c));
                            // With a signal value of 2, Hardtanh and a gate of 0.25, gated gives 1
                            // x 0.25 = 0.25. Blended mixes the activated and the raw value, 0.25 x
                            // 1 + 0.75 x 2 = 1.75, so a gate of 0 passes the raw value and does
                            // not silence it.
                            a[c][t] = l.d.gating == "gated"
                                          ? l.a(top, static_cast<int>(c)) * second
                                          : second * l.a(top, static_cast<int>(c)) + top * (1 - second);
                        }
                }
                // The sum for the head takes the activated values before the layer 1x1, which
                // serves the residual path alone.
                acc = add(acc, l.h1x1 ? l.h1x1->run(a) : a);
                // Without a layer 1x1 nothing is added to the residual, so all layers of the array
                // then read the same rechannelled input.
                h = l.l1x1 ? add(h, l.l1x1->run(a)) : h;
            }
            head_out = arr.head->run(acc);
            input = h;
        }
        // The scale comes before the post-stack head. Because of the activations there, scaling
        // afterwards would give another result.
        for (auto& c : head_out)
            for (auto& v : c)
                v *= head_scale;
        for (const auto& conv : post)
        {
            // The activation comes before each convolution, so even a post-stack head of one
            // kernel begins with it, and the model's output is not passed through one.
            apply(post_act, head_out);
            head_out = conv->run(head_out);
        }
        return head_out;
    }
};

// ---------------------------------------------------------------------------------------------
// Running the program.

std::unique_ptr<nam::DSP> load(const virn_test::ScratchDir& dir, const std::string& name, const json& file)
{
    // Writing the text to disk and loading it by path takes the weights through printing and
    // parsing too, so they have to survive that exactly enough for the tolerances.
    const auto path = dir.file(name + ".nam", file.dump());
    return nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
}

Sig to_sig(const std::vector<std::vector<float>>& x)
{
    Sig s;
    for (const auto& c : x)
        s.emplace_back(c.begin(), c.end());
    return s;
}

// Noise, then a block of zeros, then denormal-sized values, then noise again.
std::vector<std::vector<float>> test_input(int channels, size_t frames, uint32_t seed)
{
    // With 9000 frames the zeros fill 3000 to 4499 and the tiny values 4500 to 5624. A half that
    // starts at 4500, as after the Reset in the shared check, therefore begins with the tiny
    // values.
    std::vector<std::vector<float>> x;
    for (int c = 0; c < channels; ++c)
    {
        auto v = virn_test::random_signal(frames, seed + static_cast<uint32_t>(c), 0.7f);
        std::mt19937 rng(seed * 7 + static_cast<uint32_t>(c));
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (size_t t = frames / 3; t < frames / 3 + frames / 6; ++t)
            v[t] = 0.0f;
        for (size_t t = frames / 2; t < frames / 2 + frames / 8; ++t)
            v[t] = u(rng) * 1e-39f;
        x.push_back(std::move(v));
    }
    return x;
}

struct Gap
{
    // Being relative to the peak of the whole signal, not to the sample, it does not blow up where
    // the reference passes through zero.
    double worst = 0; // largest difference over the reference's largest magnitude
    size_t at = 0;
    size_t channel = 0;
};

Gap compare(const std::vector<std::vector<float>>& got, const Sig& want, size_t from = 0)
{
    Gap g;
    // The floor avoids a division by zero when the reference is silent.
    double peak = 1e-6;
    for (const auto& c : want)
        for (size_t t = from; t < c.size(); ++t)
            peak = std::max(peak, std::abs(c[t]));
    if (got.size() != want.size())
    {
        // Larger than any tolerance in use, so a wrong channel count fails the caller's check. The
        // sample loop gives the same value to a result that is not finite, because a NaN
        // difference would compare as not larger and slip through.
        g.worst = 1e9;
        return g;
    }
    for (size_t c = 0; c < want.size(); ++c)
        for (size_t t = from; t < want[c].size(); ++t)
        {
            const double d = std::isfinite(got[c][t]) ? std::abs(got[c][t] - want[c][t]) / peak : 1e9;
            if (d > g.worst)
                g = { d, t, c };
        }
    return g;
}

// The checks every model file gets: sample by sample at several block sizes from a cleared
// state, across a reset, and after a warm-up on silence.
void check_against_reference(const std::string& name, const RefModel& ref, double tolerance, size_t frames = 9000)
{
    virn_test::ScratchDir dir;
    // These four kinds keep the input count in their config, with 1 as the default for files in
    // the older WaveNet form, which lack the key. Other kinds, such as Sequential, are played with
    // one channel.
    const int in = ref.file["architecture"] == "Linear" || ref.file["architecture"] == "ConvNet"
                           || ref.file["architecture"] == "LSTM" || ref.file["architecture"] == "WaveNet"
                       ? ref.file["config"].value("in_channels", 1)
                       : 1;
    const auto x = test_input(in, frames, 5);
    const Sig want = ref.run(to_sig(x));
    double peak = 0;
    for (const auto& c : want)
        for (double v : c)
            peak = std::max(peak, std::abs(v));
    EXPECT_GT(peak, 1e-3) << name << ": the reference is silent, so the comparison shows nothing";

    // A single frame, a size that divides no power of two, a common one, and one frame past 4096,
    // so that state carried between blocks is cut at very different places.
    for (int block : { 1, 3, 64, 4097 })
    {
        auto model = load(dir, name, ref.file);
        ASSERT_NE(model, nullptr) << name;
        // Must come before the Reset, which would otherwise run the warm-up and leave a state the
        // reference does not start from.
        model->set_warm_up_on_reset(false);
        model->Reset(48000.0, block);
        const auto got = virn_test::run_blocks(*model, x, block);
        const Gap g = compare(got, want);
        EXPECT_LT(g.worst, tolerance) << name << " at block " << block << ": frame " << g.at << " channel " << g.channel
                                      << " is " << got[g.channel][g.at] << ", the reference " << want[g.channel][g.at];

        // A Reset in the middle: the second half plays as from a fresh model (the LSTM's state goes on).
        const size_t half = frames / 2;
        std::vector<std::vector<float>> first, second;
        for (const auto& c : x)
        {
            first.emplace_back(c.begin(), c.begin() + static_cast<long>(half));
            second.emplace_back(c.begin() + static_cast<long>(half), c.end());
        }
        // A second instance, since the first has already played the whole signal and its state
        // would count for the models that carry on through a Reset.
        auto again = load(dir, name, ref.file);
        again->set_warm_up_on_reset(false);
        again->Reset(48000.0, block);
        (void)virn_test::run_blocks(*again, first, block);
        again->Reset(48000.0, block);
        const auto after = virn_test::run_blocks(*again, second, block);
        // A model that restarts is compared with the reference run on the second half alone. The
        // LSTM is compared with frames 4500 onwards of the uninterrupted run, at the default
        // length.
        Sig want_after;
        if (ref.reset_restarts)
            want_after = ref.run(to_sig(second));
        else
            for (const auto& c : want)
                want_after.emplace_back(c.begin() + static_cast<long>(half), c.end());
        const Gap r = compare(after, want_after);
        EXPECT_LT(r.worst, tolerance) << name << " after a Reset at block " << block << ": frame " << r.at;
        // The worst difference goes into the test report for each block size, so a slow loss of
        // accuracy is visible while it still passes.
        char figure[32];
        std::snprintf(figure, sizeof figure, "%.3g", g.worst);
        ::testing::Test::RecordProperty(name + "_block" + std::to_string(block), figure);
    }

    // Warmed up on silence, a model plays as if it had first heard its warm-up's whole blocks of
    // silence from a cleared state; a second warm-up after a Reset does the same.
    if (ref.reset_restarts)
    {
        auto model = load(dir, name, ref.file);
        const auto count = static_cast<size_t>(model->warm_up_samples());
        if (ref.receptive_field() > 0 && ref.file["architecture"] != "Sequential")
        {
            EXPECT_EQ(static_cast<long>(count), ref.receptive_field()) << name;
        }
        // Rounds up to whole blocks of 256, as the warm-up runs them: 15 samples become 256, 256
        // stay, 257 become 512. The exact amount matters, because the bias and earlier output
        // differ by how much silence came before if the state has not settled.
        const size_t pad = (count + 255) / 256 * 256;
        Sig padded = to_sig(x);
        // The reference hears the silence as part of its input, and those frames are then cut off
        // its output, which lines the rest up with what the warmed model plays.
        for (auto& c : padded)
            c.insert(c.begin(), pad, 0.0);
        Sig want_warm = ref.run(padded);
        for (auto& c : want_warm)
            c.erase(c.begin(), c.begin() + static_cast<long>(pad));
        model->reset_and_warm_up(48000.0, 256);
        const Gap w1 = compare(virn_test::run_blocks(*model, x, 256), want_warm);
        // The model has played the signal by now, so this round fails if any of that is left
        // behind by the Reset.
        model->reset_and_warm_up(48000.0, 256);
        const Gap w2 = compare(virn_test::run_blocks(*model, x, 256), want_warm);
        EXPECT_LT(w1.worst, tolerance) << name << " after its warm-up: frame " << w1.at;
        EXPECT_LT(w2.worst, tolerance) << name << " after a second warm-up: frame " << w2.at;
    }
}

// ---------------------------------------------------------------------------------------------

TEST(IndependentReference, LinearEveryChannelShapeAndForm)
{
    struct Case
    {
        int in, out, taps;
        bool bias;
        std::string implementation;
    };
    // The lengths sit on both sides of a power of two (1024 and 1025) and at the extremes of 1 and
    // 5000 taps. The names cover the direct and FFT forms, the automatic choice, an absent key,
    // and FFT in capitals.
    const Case cases[] = {
        { 1, 1, 1, false, "" },       { 1, 1, 37, true, "direct" }, { 1, 1, 1024, false, "" },
        { 1, 1, 1025, true, "" },     { 1, 2, 300, true, "fft" },   { 2, 1, 200, true, "direct" },
        { 2, 2, 129, true, "FFT" },   { 3, 3, 64, false, "" },      { 1, 1, 5000, true, "partitioned_fft" },
        { 1, 3, 2100, false, "auto" }
    };
    uint32_t seed = 10;
    for (const auto& c : cases)
    {
        RefLinear ref(c.in, c.out, c.taps, c.bias, c.implementation, ++seed);
        check_against_reference("linear_" + std::to_string(c.in) + "x" + std::to_string(c.out) + "_"
                                    + std::to_string(c.taps) + "_" + c.implementation,
                                ref, 2e-5);
    }
}

TEST(IndependentReference, ConvNetEveryActivationWithAndWithoutBatchNorm)
{
    // Counting the seed up for every model gives each one its own weights and keeps every run of
    // the tests the same.
    uint32_t seed = 100;
    for (const auto& a : kActivations)
        for (bool bn : { false, true })
        {
            RefConvNet ref(1, 1, 4, { 1, 2, 4, 8 }, bn, a, 1, ++seed);
            check_against_reference("convnet_" + a + (bn ? "_bn" : ""), ref, 2e-5, 5000);
        }
    struct Shape
    {
        int in, out, channels, groups;
        std::vector<int> dilations;
    };
    // The group count has to divide both the input and the channel count, since the first block
    // reads the input with the same grouping. In the case with 4 inputs, 4 channels and 4 groups,
    // each channel has an input of its own.
    const Shape shapes[] = { { 1, 1, 1, 1, { 1 } },
                             { 2, 2, 6, 2, { 1, 3, 9 } },
                             { 4, 2, 8, 4, { 2, 2, 16, 1 } },
                             { 4, 1, 4, 4, { 1, 64, 5 } },
                             { 1, 1, 16, 1, { 1, 2, 4, 8, 16, 32, 64, 128 } } };
    for (const auto& s : shapes)
    {
        RefConvNet ref(s.in, s.out, s.channels, s.dilations, false, "Tanh", s.groups, ++seed);
        check_against_reference("convnet_" + std::to_string(s.in) + "x" + std::to_string(s.out) + "_c"
                                    + std::to_string(s.channels) + "_g" + std::to_string(s.groups),
                                ref, 2e-5, 5000);
    }
}

TEST(IndependentReference, LstmLayersAndHiddenSizes)
{
    struct Case
    {
        int layers, hidden;
        int in = 1, out = 1;
    };
    // The hidden sizes mix multiples of 8 with others such as 13 and 17, and the last two rows
    // change the output and input counts. The tolerance is five times that of Linear, because each
    // frame's rounding comes back through the state in the next.
    const Case cases[] = { { 1, 1 },  { 1, 3 },  { 1, 8 },  { 2, 5 },        { 1, 13 },
                           { 3, 16 }, { 2, 17 }, { 1, 24 }, { 1, 32, 1, 2 }, { 2, 7, 2, 1 } };
    uint32_t seed = 200;
    for (const auto& c : cases)
    {
        RefLstm ref(c.layers, c.in, c.hidden, c.out, ++seed);
        const std::string name = "lstm_" + std::to_string(c.layers) + "x" + std::to_string(c.hidden);
        check_against_reference(name, ref, 1e-4, 6000);
    }
}

// Builds a single array whose layers differ in nothing but their dilation, with the bottleneck
// equal to the channels. Callers edit the returned description, and have to keep the sizes that
// meet between arrays in step themselves.
NetDesc simple_net(std::vector<int> dilations, int channels, const std::string& activation, const std::string& gating,
                   int kernel = 3)
{
    NetDesc net;
    ArrayDesc a;
    a.channels = a.bottleneck = channels;
    for (int d : dilations)
    {
        LayerDesc l;
        l.dilation = d;
        l.kernel = kernel;
        l.activation = activation;
        l.gating = gating;
        a.layers.push_back(l);
    }
    net.arrays.push_back(a);
    return net;
}

TEST(IndependentReference, WaveNetLayersGatingHeadsAndDilations)
{
    std::vector<std::pair<std::string, NetDesc>> nets;
    // Eleven activations by three gating modes make 33 networks, and the prefix of the name later
    // selects the shorter signal for them.
    for (const auto& a : kActivations)
        for (const std::string gating : { "none", "gated", "blended" })
            nets.emplace_back("act_" + a + "_" + gating, simple_net({ 1, 2, 5 }, 3, a, gating));

    // Every dilation the format takes: 1, repeats, odd and large ones, falling orders, a kernel of 1.
    nets.emplace_back("dil_doubling", simple_net({ 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 }, 4, "Tanh", "none"));
    nets.emplace_back("dil_repeat", simple_net({ 1, 1, 1, 1 }, 2, "Tanh", "none"));
    // At a dilation of 0 all taps read the current frame, so the layer acts as a single tap with
    // the summed weight and adds nothing to the receptive field.
    nets.emplace_back("dil_zero", simple_net({ 0, 1, 0, 3 }, 3, "Tanh", "gated"));
    // With 6 taps the reach is 5 x 380 + 1 = 1901 frames, at distances that fall on no power of
    // two.
    nets.emplace_back("dil_odd", simple_net({ 3, 7, 17, 101, 239, 13 }, 3, "Tanh", "gated", 6));
    // Reaches 1 + 1000 + 2500 = 3501 frames back, still well inside the 9000 played, so the far
    // taps really are heard.
    nets.emplace_back("dil_large", simple_net({ 1000, 2500 }, 2, "Tanh", "none", 2));
    nets.emplace_back("dil_falling", simple_net({ 64, 16, 4, 1 }, 3, "ReLU", "none"));
    nets.emplace_back("kernel_1", simple_net({ 1, 9 }, 3, "Tanh", "none", 1));
    nets.emplace_back("kernel_15", simple_net({ 1, 13 }, 3, "Tanh", "none", 15));

    {
        NetDesc n = simple_net({ 1, 2, 4 }, 4, "Tanh", "gated");
        // Four channels narrow to 2, the convolution has 4 rows for the two halves, the head 1x1
        // widens to 3 and the head gives 2 outputs, so almost every width is different and a
        // mix-up of two sizes cannot go unnoticed.
        n.arrays[0].bottleneck = 2;
        n.arrays[0].head1x1 = 3;
        n.arrays[0].head_size = 2;
        n.arrays[0].head_kernel = 4;
        n.arrays[0].head_dilation = 3;
        nets.emplace_back("bottleneck_head1x1", n);
    }
    {
        NetDesc n = simple_net({ 1, 2 }, 3, "Tanh", "none");
        n.arrays[0].layer1x1 = false;
        n.arrays[0].head_bias = false;
        nets.emplace_back("no_layer1x1", n);
    }
    {
        // Two arrays as most captures have them, with mixed per-layer kernels and gating.
        NetDesc n = simple_net({ 1, 2, 4, 8 }, 6, "Tanh", "none");
        // The 3 here matches the second array's bottleneck of 3, whose sum starts from this head,
        // and the 6 below matches this array's channels.
        n.arrays[0].head_size = 3;
        n.arrays[0].layers[1].gating = "gated";
        n.arrays[0].layers[2].kernel = 2;
        ArrayDesc b = simple_net({ 1, 2, 4 }, 3, "LeakyReLU", "blended").arrays[0];
        b.input_size = 6;
        b.head_size = 1;
        n.arrays.push_back(b);
        nets.emplace_back("two_arrays", n);
        NetDesc h = n;
        h.post_head_kernels = { 3, 1, 2 };
        h.post_head_out = 2;
        nets.emplace_back("two_arrays_post_head", h);
        NetDesc one = n;
        // One convolution is both the first and the last of the post-stack head, so the inner
        // channel count plays no part in its shape.
        one.post_head_kernels = { 1 };
        one.post_head_activation = "SiLU";
        nets.emplace_back("post_head_single", one);
    }
    {
        // Two input channels, which every layer also mixes in as its condition, and two outputs.
        NetDesc n = simple_net({ 1, 2, 4 }, 4, "Tanh", "gated");
        // The condition has to be as wide as the model's input, here and in the second array,
        // because it is that input.
        n.arrays[0].input_size = n.arrays[0].condition_size = 2;
        n.arrays[0].head_size = 3;
        ArrayDesc b = simple_net({ 1, 3 }, 3, "Tanh", "none").arrays[0];
        b.input_size = 4;
        b.condition_size = 2;
        b.head_size = 2;
        n.arrays.push_back(b);
        nets.emplace_back("stereo", n);
    }
    uint32_t seed = 300;
    for (const auto& [name, net] : nets)
    {
        RefWaveNet ref(net, ++seed);
        // rfind from position 0 is a test for the prefix: the activation cases play 5000 frames,
        // the others 9000.
        check_against_reference("wavenet_" + name, ref, 5e-5, name.rfind("act_", 0) == 0 ? 5000 : 9000);
    }
}

// The A2 shape: one array of 23 layers.
NetDesc a2_net(int channels)
{
    // The 21 layers of 6 taps reach 5 x 1227 frames back, the two of 15 taps 14 x 14, and the head
    // 15, which with the current frame makes 6347.
    const int kernels[23] = { 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 15, 15, 6, 6, 6, 6, 6, 6, 6 };
    const int dils[23] = { 1, 3, 7, 17, 41, 101, 239, 1, 3, 7, 17, 41, 101, 239, 1, 13, 1, 3, 7, 17, 41, 101, 239 };
    NetDesc net;
    ArrayDesc a;
    a.channels = a.bottleneck = channels;
    for (int i = 0; i < 23; ++i)
    {
        LayerDesc l;
        l.kernel = kernels[i];
        l.dilation = dils[i];
        l.activation = "LeakyReLU";
        // 0.01 rounded to single precision and widened again, so the reference and a model that
        // stores the slope as a float use the same number.
        l.slope = static_cast<double>(0.01f);
        a.layers.push_back(l);
    }
    a.head_kernel = 16;
    net.arrays.push_back(a);
    return net;
}

// The XL shapes: two arrays in the older key form.
NetDesc xl_net(int c0, int c1, int depth)
{
    // The first array's head size is the second's channel count and its channels are the second's
    // input size, as the joins between arrays require. What the older keys cannot say stays at its
    // default.
    NetDesc net;
    net.form = "legacy";
    const int pattern[10] = { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 };
    ArrayDesc a, b;
    a.channels = a.bottleneck = c0;
    a.head_size = c1;
    a.head_bias = false;
    b.input_size = c0;
    b.channels = b.bottleneck = c1;
    b.head_size = 1;
    b.head_bias = true;
    for (int i = 0; i < depth; ++i)
    {
        LayerDesc l;
        l.dilation = pattern[i % 10];
        a.layers.push_back(l);
        // The second array starts three places further on, at 8, so the two arrays never share a
        // dilation at the same layer. At a depth of 22 the pattern wraps around and the first
        // array ends with 1 and 2.
        l.dilation = pattern[(i + 3) % 10];
        b.layers.push_back(l);
    }
    net.arrays = { a, b };
    return net;
}

bool class_contains(const nam::DSP& m, const char* part)
{
    // typeid looks at the object behind the reference, so it names the class the loader really
    // chose. The name is mangled, hence the search for a part of it.
    return std::string(typeid(m).name()).find(part) != std::string::npos;
}

// Runs `body` on each instruction-set path this machine has, the portable one first.
void for_each_kernel_path(const std::function<void(const std::string&)>& body)
{
    // The portable run comes first because a caller may keep its output to compare the others
    // with. The switches are put back after the body, not by a guard, so a body that throws would
    // leave its setting to the tests that follow.
    nam::wavenet::kernels::force_portable_kernels(true);
    body("portable");
    nam::wavenet::kernels::force_portable_kernels(false);
    if (nam::cpu_has_avx2_fma())
    {
        // On a machine with both, the wider kernels have to be held back or this run would not
        // reach the AVX2 ones.
        nam::wavenet::kernels::hold_back_avx512_kernels(true);
        body("avx2");
        nam::wavenet::kernels::hold_back_avx512_kernels(false);
    }
    if (nam::cpu_has_avx512())
        body("avx512");
}

TEST(IndependentReference, FastShapesAgainstTheReferenceTheGeneralModelAndEachOther)
{
    virn_test::ScratchDir dir;
    struct Case
    {
        std::string name;
        NetDesc net;
        const char* fast_class;
    };
    // The class name in each row is checked too: a file that quietly fell back to the general
    // model would still match the reference and hide that the fast path was not tested.
    std::vector<Case> cases = { { "a2_3", a2_net(3), "A2Fast" },
                                { "a2_8", a2_net(8), "A2Fast" },
                                { "xl_16_8_10", xl_net(16, 8, 10), "XlFast" },
                                { "xl_16_8_22", xl_net(16, 8, 22), "XlFast" },
                                { "xl_24_12_22", xl_net(24, 12, 22), "XlFast" } };
    {
        // The fast shape takes any dilations its rings hold, zero and long ones included.
        NetDesc odd = xl_net(16, 8, 10);
        // At a dilation of 16384 the older taps lie beyond the 9000 frames played, so in the cold
        // runs just the current tap carries signal there; at 5000 the middle one does as well.
        const int dilations[10] = { 0, 1, 3, 5000, 7, 0, 2, 9, 16384, 1 };
        for (size_t i = 0; i < 10; ++i)
            odd.arrays[0].layers[i].dilation = dilations[i];
        odd.arrays[0].head_bias = true;
        cases.push_back({ "xl_16_8_10_odd", odd, "XlFast" });
    }
    uint32_t seed = 400;
    for (const auto& c : cases)
    {
        RefWaveNet ref(c.net, ++seed);
        // The same file built as the general model, which no shape test takes.
        auto general_model = [&] {
            // Parses the config and creates the model directly, without going through the loader.
            // The same weights then run on both implementations, so a difference points at the
            // fast one.
            auto config = nam::wavenet::parse_wavenet_config(ref.file["config"], 48000.0);
            return config.create(ref.file["weights"].get<std::vector<float>>(), 48000.0);
        };

        const auto x = test_input(1, 9000, 9);
        const Sig want = ref.run(to_sig(x));
        // Frames 4500 onwards, played after the Reset below, so this run is expected to start from
        // silence.
        const std::vector<std::vector<float>> tail = { std::vector<float>(x[0].begin() + 4500, x[0].end()) };
        const Sig want_tail = ref.run(to_sig(tail));
        // A warm-up runs whole blocks of 512 frames of silence.
        const auto count = static_cast<size_t>(load(dir, c.name, ref.file)->warm_up_samples());
        // At least and not exactly the receptive field here: a fast shape may ask for more silence
        // than it needs, but less would leave part of the state unsettled.
        EXPECT_GE(static_cast<long>(count), ref.receptive_field()) << c.name;
        const size_t pad = (count + 511) / 512 * 512;
        Sig padded = to_sig(x);
        padded[0].insert(padded[0].begin(), pad, 0.0);
        Sig want_warm = ref.run(padded);
        want_warm[0].erase(want_warm[0].begin(), want_warm[0].begin() + static_cast<long>(pad));
        std::vector<std::vector<float>> first;
        for_each_kernel_path([&](const std::string& path) {
            for (int block : { 1, 3, 64, 4097 })
            {
                auto fast = load(dir, c.name, ref.file);
                auto general = general_model();
                EXPECT_TRUE(class_contains(*fast, c.fast_class)) << c.name << " took " << typeid(*fast).name();
                EXPECT_FALSE(class_contains(*general, c.fast_class)) << c.name;
                // Both models get the same treatment, with the warm-up off before the Reset, so
                // that they start from the cleared state that want assumes.
                for (auto* m : { fast.get(), general.get() })
                {
                    m->set_warm_up_on_reset(false);
                    m->Reset(48000.0, block);
                }
                const auto got = virn_test::run_blocks(*fast, x, block);
                const auto got_general = virn_test::run_blocks(*general, x, block);
                const Gap g = compare(got, want);
                const Gap gg = compare(got_general, want);
                EXPECT_LT(g.worst, 5e-5) << c.name << " " << path << " block " << block << ": frame " << g.at << " is "
                                         << got[0][g.at] << ", the reference " << want[0][g.at];
                EXPECT_LT(gg.worst, 5e-5) << c.name << " general " << path << " block " << block << ": frame " << gg.at;
                // Filled once, on the portable path at a block of 1, because that path and size
                // run first. All later paths and sizes are held to it more tightly (2e-5) than to
                // the reference (5e-5).
                if (first.empty())
                    first = got;
                const Gap between = compare(got, to_sig(first));
                EXPECT_LT(between.worst, 2e-5)
                    << c.name << " " << path << " block " << block << " against the portable path";

                // Across a Reset, cold.
                fast->Reset(48000.0, block);
                const Gap t = compare(virn_test::run_blocks(*fast, tail, block), want_tail);
                EXPECT_LT(t.worst, 5e-5) << c.name << " " << path << " after a Reset at block " << block << ": frame "
                                         << t.at;
            }
            // Warmed, and warmed again by the shortcut.
            auto fast = load(dir, c.name, ref.file);
            // No fresh load between the rounds: the second one starts from a model that was warmed
            // and has played, and must reach the same state.
            for (int round = 0; round < 2; ++round)
            {
                fast->reset_and_warm_up(48000.0, 512);
                const Gap w = compare(virn_test::run_blocks(*fast, x, 512), want_warm);
                EXPECT_LT(w.worst, 5e-5) << c.name << " " << path << " warm-up " << round << ": frame " << w.at;
            }
        });
    }
}

TEST(IndependentReference, LstmKernelPathsAgree)
{
    // AVX2 handles eight floats at a time, so 8, 16 and 24 fill whole vectors, while 3, 13 and 33
    // leave some over for the remaining code.
    for (int hidden : { 3, 8, 13, 16, 24, 33 })
    {
        RefLstm ref(2, 1, hidden, 1, 500u + static_cast<uint32_t>(hidden));
        virn_test::ScratchDir dir;
        const auto x = test_input(1, 4000, 3);
        const Sig want = ref.run(to_sig(x));
        for_each_kernel_path([&](const std::string& path) {
            // Loaded anew inside the body, so the model is built and run entirely under the path
            // being tested.
            auto model = load(dir, "lstm", ref.file);
            model->set_warm_up_on_reset(false);
            model->Reset(48000.0, 64);
            const Gap g = compare(virn_test::run_blocks(*model, x, 64), want);
            EXPECT_LT(g.worst, 1e-4) << "hidden " << hidden << " " << path << ": frame " << g.at;
        });
    }
}

// A chain of several children, and a container whose sizes are separate models.
TEST(IndependentReference, SequentialAndSlimmableContainer)
{
    struct Chain : RefModel
    {
        std::vector<std::unique_ptr<RefModel>> parts;
        // Feeds each part's whole output to the next, so the channel counts of neighbours have to
        // match. The receptive field stays at the default 0, which turns off the check of the
        // warm-up length.
        Sig run(const Sig& x) const override
        {
            Sig s = x;
            for (const auto& p : parts)
                s = p->run(s);
            return s;
        }
    };
    auto chain_of = [](std::vector<std::unique_ptr<RefModel>> parts) {
        auto c = std::make_unique<Chain>();
        json models = json::array();
        // The files have to be collected before the parts are moved into the chain, since the
        // vector is empty afterwards. The top-level weight list stays empty because the weights
        // belong to the children.
        for (const auto& p : parts)
            models.push_back(p->file);
        c->parts = std::move(parts);
        c->file = model_file("Sequential", { { "models", models } }, {});
        return c;
    };
    {
        std::vector<std::unique_ptr<RefModel>> parts;
        // The widths run 1 to 2, 2 to 1, 1 to 1 and 1 to 1, so the first join carries two
        // channels.
        parts.push_back(std::make_unique<RefLinear>(1, 2, 40, true, "", 601));
        parts.push_back(std::make_unique<RefConvNet>(2, 1, 4, std::vector<int> { 1, 3 }, false, "Tanh", 1, 602));
        parts.push_back(std::make_unique<RefWaveNet>(simple_net({ 1, 2, 4 }, 3, "Tanh", "gated"), 603));
        parts.push_back(std::make_unique<RefLinear>(1, 1, 1500, false, "", 604));
        const auto chain = chain_of(std::move(parts));
        check_against_reference("sequential_four", *chain, 5e-5);
        std::vector<std::unique_ptr<RefModel>> one;
        one.push_back(std::make_unique<RefConvNet>(1, 1, 3, std::vector<int> { 2, 4 }, true, "ReLU", 1, 605));
        check_against_reference("sequential_one", *chain_of(std::move(one)), 2e-5);
    }

    virn_test::ScratchDir dir;
    RefWaveNet small(simple_net({ 1, 2 }, 2, "Tanh", "none"), 701);
    RefWaveNet middle(simple_net({ 1, 2, 4 }, 3, "Tanh", "gated"), 702);
    RefConvNet large(1, 1, 5, { 1, 2, 4, 8 }, false, "Tanh", 1, 703);
    // The three submodels differ in kind or shape and in their weights, so playing the wrong one
    // cannot pass for the right one.
    json subs = json::array({ { { "max_value", 0.3 }, { "model", small.file } },
                              { { "max_value", 0.6 }, { "model", middle.file } },
                              { { "max_value", 1.0 }, { "model", large.file } } });
    const json file = model_file("SlimmableContainer", { { "submodels", subs } }, {});
    const auto x = test_input(1, 6000, 4);
    struct Pick
    {
        double value;
        const RefModel* ref;
    };
    for (int block : { 1, 3, 64, 4097 })
    {
        auto model = load(dir, "container", file);
        auto* slim = dynamic_cast<nam::SlimmableModel*>(model.get());
        ASSERT_NE(slim, nullptr);
        model->set_warm_up_on_reset(false);
        model->Reset(48000.0, block);
        // A submodel is taken while the value is below its max_value: 0.29 gives the small one,
        // 0.3 already the middle one, 0.6 the large one. The value 1.0 is below none of them and
        // gives the last. The order jumps about so that sizes are switched both up and down.
        for (const Pick& p : { Pick { 1.0, &large }, Pick { 0.0, &small }, Pick { 0.3, &middle },
                               Pick { 0.59, &middle }, Pick { 0.6, &large }, Pick { 0.29, &small } })
        {
            slim->set_slim_value(p.value);
            model->Reset(48000.0, block);
            const Gap g = compare(virn_test::run_blocks(*model, x, block), p.ref->run(to_sig(x)));
            EXPECT_LT(g.worst, 5e-5) << "slim value " << p.value << " at block " << block << ": frame " << g.at;
        }
    }
}

// One file, several sizes: each slimmed size plays as the network cut to its leading channels.
TEST(IndependentReference, SlimmableWaveNetSizesPlayTheirSlicedNetworks)
{
    NetDesc net = simple_net({ 1, 2, 4, 8 }, 8, "Tanh", "gated");
    // A bottleneck of half the channels, and layers with and without a gate, make the slicing
    // rules for rows and inputs differ from layer to layer.
    net.arrays[0].bottleneck = 4;
    net.arrays[0].head_size = 6;
    net.arrays[0].layers[1].gating = "none";
    net.arrays[0].layers[3].gating = "blended";
    ArrayDesc second = simple_net({ 1, 3, 9 }, 6, "Tanh", "none").arrays[0];
    second.input_size = 8;
    second.head_size = 1;
    net.arrays.push_back(second);
    RefWaveNet ref(net, 900);
    json file = ref.file;
    // Added to a copy of the file, so the weights stay those of the full network and the reference
    // can still be cut from ref.
    file["config"]["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" },
                                                 { "kwargs", { { "allowed_channels", { 2, 4, 8 } } } } };
    file["config"]["layers"][1]["slimmable"] = { { "method", "slice_channels_uniform" },
                                                 { "kwargs", { { "allowed_channels", { 3, 6 } } } } };

    struct Size
    {
        double value;
        std::vector<int> channels;
    };
    // The expected counts fit value x number of choices, rounded down and held to the last. For
    // 0.34 that is 1.02, so 4 of {2, 4, 8}, and 0.68, so 3 of {3, 6}; for 0.5 it is 1.5 and 1.0,
    // so 4 and 6. The two arrays can therefore sit at different steps.
    const Size sizes[] = {
        { 1.0, { 8, 6 } }, { 0.0, { 2, 3 } }, { 0.34, { 4, 3 } }, { 0.67, { 8, 6 } }, { 0.5, { 4, 6 } }
    };
    virn_test::ScratchDir dir;
    const auto x = test_input(1, 6000, 12);
    for (int block : { 1, 3, 64, 4097 })
    {
        auto model = load(dir, "slim", file);
        auto* slim = dynamic_cast<nam::SlimmableModel*>(model.get());
        ASSERT_NE(slim, nullptr);
        model->set_warm_up_on_reset(false);
        model->Reset(48000.0, block);
        for (const auto& size : sizes)
        {
            // Each size, once chosen and reset, plays its sliced network from a cleared state.
            slim->set_slim_value(size.value);
            model->Reset(48000.0, block);
            const auto want = ref.slimmed(size.channels)->run(to_sig(x));
            const Gap g = compare(virn_test::run_blocks(*model, x, block), want);
            EXPECT_LT(g.worst, 5e-5) << "value " << size.value << " block " << block << ": frame " << g.at;
        }
    }

    // Chosen after the model was prepared and warmed up, a size is warmed up before it plays: its
    // first block sounds as after a long silence.
    ASSERT_LT(ref.receptive_field(), 4096);
    // The network reaches 57 frames back, so 4096 frames of silence settle all of it and the exact
    // length of the model's own warm-up does not matter.
    Sig padded = to_sig(x);
    padded[0].insert(padded[0].begin(), 4096, 0.0);
    for (const auto& size : sizes)
    {
        auto model = load(dir, "slim", file);
        model->reset_and_warm_up(48000.0, 256);
        // No Reset follows the choice here, so the model has to bring the new size into a settled
        // state by itself.
        dynamic_cast<nam::SlimmableModel*>(model.get())->set_slim_value(size.value);
        Sig want = ref.slimmed(size.channels)->run(padded);
        want[0].erase(want[0].begin(), want[0].begin() + 4096);
        const Gap g = compare(virn_test::run_blocks(*model, x, 256), want);
        EXPECT_LT(g.worst, 5e-5) << "value " << size.value << " chosen after the warm-up: frame " << g.at;
    }
}

// A Linear model prepared at a higher rate than it was trained at plays its impulse response
// resampled by the cubic rule and scaled by the rate ratio; at a lower rate its response keeps the
// trained one's frequency response below the new Nyquist frequency.
TEST(IndependentReference, LinearAtAnotherRatePlaysItsResampledResponse)
{
    virn_test::ScratchDir dir;
    RefLinear ref(1, 1, 700, true, "", 950);
    // Going down: two delayed impulses, whose response at any rate is known exactly.
    json delays = ref.file;
    // The weight list is replaced as a whole, so the receptive field and the bias flag have to
    // change with it or the parameter count would not fit.
    std::vector<float> taps(400, 0.0f);
    taps[100] = 0.8f;
    taps[237] = -0.5f;
    delays["weights"] = taps;
    delays["config"]["bias"] = false;
    delays["config"]["receptive_field"] = 400;
    for (double rate : { 44100.0, 32000.0, 24000.0 })
    {
        auto model = load(dir, "delays", delays);
        model->set_warm_up_on_reset(false);
        model->Reset(rate, 64);
        // The output for a single 1 is the response itself. At 44100 Hz the 400 taps shrink to
        // about 368, so 1000 frames leave room for the tail of the resampling.
        std::vector<std::vector<float>> impulse(1, std::vector<float>(1000, 0.0f));
        impulse[0][0] = 1.0f;
        const auto y = virn_test::run_blocks(*model, impulse, 64)[0];
        double worst = 0, at = 0;
        // Stops at 70 percent of the new Nyquist frequency, 8400 Hz for a rate of 24000, because a
        // resampling filter falls off near the edge and an exact match cannot be asked there.
        for (double f = 20; f < 0.7 * rate / 2; f += 37)
        {
            // Evaluates the Fourier sum of the output at this one frequency, with time counted in
            // samples of the new rate.
            std::complex<double> got = 0;
            for (size_t k = 0; k < y.size(); ++k)
                got += static_cast<double>(y[k]) * std::polar(1.0, -2 * M_PI * f * static_cast<double>(k) / rate);
            // The delays are taken in seconds, 100 / 48000 and 237 / 48000, so the same two echoes
            // are expected at any rate. The allowed 0.01 compares with a magnitude of up to 1.3.
            const std::complex<double> want =
                0.8 * std::polar(1.0, -2 * M_PI * f * 100 / 48000) - 0.5 * std::polar(1.0, -2 * M_PI * f * 237 / 48000);
            if (std::abs(got - want) > worst)
            {
                worst = std::abs(got - want);
                at = f;
            }
        }
        EXPECT_LT(worst, 0.01) << rate << " Hz: the response differs at " << at << " Hz";
    }
    for (double rate : { 96000.0, 88200.0, 192000.0, 48000.0 })
    {
        const double ratio = rate / 48000.0;
        const auto L = static_cast<long>(ref.taps);
        // The response lasts as long as before, so it needs ratio x L taps, rounded up: 700 become
        // 1400 at 96000 and 1287 at 88200, where the product is 1286.25.
        const auto M = std::max<long>(1, static_cast<long>(std::ceil(ratio * static_cast<double>(L))));
        // Just the taps and their number change. The bias is copied and is not scaled, since it
        // does not depend on the rate.
        RefLinear resampled = ref;
        resampled.taps = static_cast<int>(M);
        auto& h = resampled.h[0];
        h.assign(static_cast<size_t>(M), 0.0);
        // Past either end the response counts as zero, which lets the four-point rule below run at
        // the first and last taps without special cases.
        auto tap = [&](long j) {
            return j < 0 || j >= L ? 0.0 : static_cast<double>(static_cast<float>(ref.h[0][static_cast<size_t>(j)]));
        };
        for (long i = 0; i < M; ++i)
        {
            // The position of the new tap among the old ones. At twice the rate, tap 3 falls at
            // 1.5, halfway between taps 1 and 2, and the rule then gives (-a + 9b + 9c - d) / 16.
            const double F = static_cast<double>(i) / ratio;
            const auto j = static_cast<long>(std::floor(F));
            const double f = F - static_cast<double>(j);
            const double a = tap(j - 1), b = tap(j), c = tap(j + 1), d = tap(j + 2);
            const double v = b + 0.5 * f * ((c - a) + f * ((2 * a - 5 * b + 4 * c - d) + f * (3 * (b - c) + d - a)));
            // With more taps to add up, each has to be smaller for the gain to stay the same, by
            // half at 96000. At 48000 the fraction is 0 and the scale 1, so the trained taps come
            // back unchanged.
            h[static_cast<size_t>(i)] = static_cast<float>(48000.0 / rate * v);
        }
        const auto x = test_input(1, 6000, 13);
        const Sig want = resampled.run(to_sig(x));
        for (int block : { 1, 64, 4097 })
        {
            auto model = load(dir, "linear", ref.file);
            model->set_warm_up_on_reset(false);
            model->Reset(rate, block);
            const Gap g = compare(virn_test::run_blocks(*model, x, block), want);
            EXPECT_LT(g.worst, 2e-5) << rate << " Hz, block " << block << ": frame " << g.at;
        }
    }
}

// Blocks of every size up to the largest announced, in one run, and a Reset to another largest
// block in the middle.
TEST(IndependentReference, MixedBlockSizesAndAChangeOfLargestBlock)
{
    virn_test::ScratchDir dir;
    std::vector<std::pair<std::string, std::unique_ptr<RefModel>>> refs;
    refs.emplace_back("wavenet", std::make_unique<RefWaveNet>(simple_net({ 1, 2, 4, 8, 16 }, 4, "Tanh", "gated"), 960));
    refs.emplace_back("a2", std::make_unique<RefWaveNet>(a2_net(3), 961));
    refs.emplace_back("xl", std::make_unique<RefWaveNet>(xl_net(16, 8, 10), 962));
    refs.emplace_back("convnet",
                      std::make_unique<RefConvNet>(1, 1, 4, std::vector<int> { 1, 2, 4 }, true, "Tanh", 1, 963));
    refs.emplace_back("linear", std::make_unique<RefLinear>(1, 1, 3000, true, "", 964));
    refs.emplace_back("lstm", std::make_unique<RefLstm>(2, 1, 9, 1, 965));
    const auto x = test_input(1, 20000, 14);
    for (const auto& [name, ref] : refs)
    {
        const Sig want = ref->run(to_sig(x));
        auto model = load(dir, name, ref->file);
        model->set_warm_up_on_reset(false);
        model->Reset(48000.0, 4097);
        // A fixed seed gives the same sequence of block sizes on every run and for every model.
        std::mt19937 rng(5);
        std::vector<std::vector<float>> got(1, std::vector<float>(x[0].size()));
        size_t at = 0;
        while (at < x[0].size())
        {
            // The draw includes 0, so empty blocks occur as well; they must leave the state alone,
            // and the loop simply tries again. The last block is cut to what is left.
            const int n =
                static_cast<int>(std::min<size_t>(std::uniform_int_distribution<int>(0, 4097)(rng), x[0].size() - at));
            float* in = const_cast<float*>(x[0].data()) + at;
            float* out = got[0].data() + at;
            model->process(&in, &out, n);
            at += static_cast<size_t>(n);
        }
        const Gap g = compare(got, want);
        EXPECT_LT(g.worst, 1e-4) << name << ": frame " << g.at;

        // A smaller largest block clears the state like any Reset (the LSTM's goes on).
        model->Reset(48000.0, 5);
        const std::vector<std::vector<float>> tail = { std::vector<float>(x[0].begin() + 15000, x[0].end()) };
        Sig want_tail;
        if (ref->reset_restarts)
            want_tail = ref->run(to_sig(tail));
        else
        {
            // The LSTM has heard all 20000 frames before the tail, so the reference plays both in
            // one go and the first part is cut off.
            std::vector<std::vector<float>> both = x;
            both[0].insert(both[0].end(), tail[0].begin(), tail[0].end());
            const Sig all = ref->run(to_sig(both));
            want_tail = { std::vector<double>(all[0].begin() + static_cast<long>(x[0].size()), all[0].end()) };
        }
        const Gap t = compare(virn_test::run_blocks(*model, tail, 5), want_tail);
        EXPECT_LT(t.worst, 1e-4) << name << " after a Reset to blocks of 5: frame " << t.at;
    }
}

// The activation, convolution, Linear and FFT kernels choose their instruction set once per
// process, so the portable and the AVX2 builds of them are checked in processes of their own,
// against the same reference.
TEST(IndependentReference, EveryInstructionSetPathPassesTheSameChecks)
{
    // The variables are set in the environment of the child alone, so this process keeps the
    // kernels it has chosen.
    std::vector<std::string> switches = { "VIRN_MODEL_NO_AVX2=1" };
    if (nam::cpu_has_avx512())
        switches.push_back("VIRN_MODEL_NO_AVX512=1");
    // This test's own name does not match the filter; if it did, every child would start children
    // of its own without end.
    const std::string filter =
        "IndependentReference.Linear*:IndependentReference.ConvNet*:IndependentReference.Lstm*:"
        "IndependentReference.WaveNet*:IndependentReference.Sequential*:IndependentReference.Mixed*";
    for (const auto& setting : switches)
    {
        // Runs this same test program through its process number. The usual self link would be
        // resolved by env and lead to env and not to the tests.
        const std::string command = "env " + setting + " /proc/" + std::to_string(::getpid()) + "/exe --gtest_filter='"
                                    + filter + "' > /dev/null 2>&1";
        // With the child's output thrown away the exit status is the only result, so the details
        // of a failure are seen by running the command by hand.
        EXPECT_EQ(std::system(command.c_str()), 0) << setting << ": the reference checks fail on that path";
    }
}

// Several threads loading at once, each with the warm-up override, get the same models and leave
// each other's warm-up defaults alone.
TEST(IndependentReference, LoadsOnSeveralThreadsAtOnceGiveTheSameModels)
{
    virn_test::ScratchDir dir;
    std::vector<std::unique_ptr<RefModel>> refs;
    refs.push_back(std::make_unique<RefWaveNet>(a2_net(3), 1001));
    refs.push_back(std::make_unique<RefWaveNet>(xl_net(16, 8, 10), 1002));
    refs.push_back(std::make_unique<RefWaveNet>(simple_net({ 1, 2, 4 }, 3, "Tanh", "gated"), 1003));
    refs.push_back(std::make_unique<RefLstm>(1, 1, 8, 1, 1004));
    refs.push_back(std::make_unique<RefLinear>(1, 1, 2000, true, "", 1005));
    std::vector<std::filesystem::path> paths;
    for (size_t i = 0; i < refs.size(); ++i)
    {
        json f = refs[i]->file;
        f["version"] = "0.7.1"; // the partly supported version takes the version check's lock
        paths.push_back(dir.file("m" + std::to_string(i) + ".nam", f.dump()));
    }
    const auto x = test_input(1, 3000, 21);
    // The warm-up flag is read before it is switched off, because it shows which default the load
    // left on the model. Playing is part of the job so that the models, and not just the loads,
    // overlap in time.
    auto play = [&](size_t i, int flags) {
        auto m = nam::load_model_file(paths[i], flags);
        const bool flag = m->get_warm_up_on_reset();
        m->set_warm_up_on_reset(false);
        m->Reset(48000.0, 64);
        return std::make_pair(flag, virn_test::run_blocks(*m, x, 64)[0]);
    };
    // Played one after the other, before any thread starts, and without the override, as the
    // result to compare with.
    std::vector<std::vector<float>> want;
    for (size_t i = 0; i < refs.size(); ++i)
        want.push_back(play(i, 0).second);

    // Threads add up their mismatches here and the check is made once, after all have been joined.
    std::atomic<int> mismatches { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round)
                for (size_t i = 0; i < refs.size(); ++i)
                {
                    // Threads with an even and an odd sum use the override at the same time as
                    // others do not, and swap roles each round. The flag must read true either
                    // way, so one thread's override must not leak into another's plain load.
                    const int flags = (t + round) % 2 == 0 ? nam::kLoadFlagOverrideWarmUpDefault : 0;
                    const auto [flag, y] = play((i + static_cast<size_t>(t)) % refs.size(), flags);
                    // Compared bit for bit and not within a tolerance: the same file on the same
                    // machine has to give the same samples. The index is shifted by the thread
                    // number so that different files load side by side.
                    if (!flag || y != want[(i + static_cast<size_t>(t)) % refs.size()])
                        ++mismatches;
                }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// ---------------------------------------------------------------------------------------------
// The loading rules: each wrong file fails with its message, quickly, and gives no model.

TEST(IndependentReference, LoadingRulesGiveTheirResultsQuickly)
{
    virn_test::ScratchDir dir;
    RefWaveNet wavenet(simple_net({ 1, 2, 4 }, 3, "Tanh", "none"), 801);
    RefLstm lstm(1, 1, 8, 1, 802);
    RefConvNet convnet(1, 1, 2, { 1, 2 }, false, "Tanh", 1, 803);
    RefLinear linear(1, 1, 10, true, "", 804);

    struct Case
    {
        std::string name;
        json file;
        // A question mark stands for any error: the file must not load, but the wording is left
        // open.
        std::string message; // empty: loads
    };
    std::vector<Case> cases;
    // Takes the file by value, so every case starts from an unchanged valid model and is wrong in
    // one way.
    auto with = [](json f, const std::function<void(json&)>& edit) {
        edit(f);
        return f;
    };
    // Versions: older, partial, newer minor, newer major.
    cases.push_back({ "v0.4.9", with(wavenet.file, [](json& f) { f["version"] = "0.4.9"; }),
                      "Model config is an unsupported version 0.4.9." });
    // Versions from 0.5.0 to 0.7.1 load, while 0.4.9 and 0.8.0 do not. The short form 0.6 is
    // refused even though its numbers lie in between, because it lacks the third part.
    cases.push_back({ "v0.5.0", with(wavenet.file, [](json& f) { f["version"] = "0.5.0"; }), "" });
    cases.push_back({ "v0.7.0", with(wavenet.file, [](json& f) { f["version"] = "0.7.0"; }), "" });
    cases.push_back({ "v0.7.1", with(wavenet.file, [](json& f) { f["version"] = "0.7.1"; }), "" });
    cases.push_back({ "v0.8.0", with(wavenet.file, [](json& f) { f["version"] = "0.8.0"; }),
                      "Model config is an unsupported version 0.8.0." });
    cases.push_back({ "v1.0.0", with(wavenet.file, [](json& f) { f["version"] = "1.0.0"; }),
                      "Model config is an unsupported version 1.0.0." });
    cases.push_back({ "v0.6", with(wavenet.file, [](json& f) { f["version"] = "0.6"; }),
                      "Model config is an unsupported version 0.6." });
    // The last part does not fit in a 32-bit integer, and is expected to give a message of its own
    // and not to wrap into some accepted version.
    cases.push_back({ "v_huge", with(wavenet.file, [](json& f) { f["version"] = "0.7.99999999999"; }),
                      "Version string out of range: 0.7.99999999999" });
    // Architecture.
    cases.push_back({ "arch_case", with(wavenet.file, [](json& f) { f["architecture"] = "Wavenet"; }),
                      "No config parser registered for architecture: Wavenet" });
    cases.push_back({ "arch_unknown", with(wavenet.file, [](json& f) { f["architecture"] = "Transformer"; }),
                      "No config parser registered for architecture: Transformer" });
    // Weight counts.
    auto drop_one = [](json& f) { f["weights"].erase(f["weights"].size() - 1); };
    auto add_one = [](json& f) { f["weights"].push_back(0.5); };
    // The exact count goes into the messages. A list that is too short reports what was provided,
    // one that is too long also reports how many weights were used.
    const auto wn = wavenet.file["weights"].size();
    cases.push_back(
        { "wn_short", with(wavenet.file, drop_one),
          "Weight mismatch: provided " + std::to_string(wn - 1) + " weights, but the model expects more." });
    cases.push_back({ "wn_long", with(wavenet.file, add_one),
                      "Weight mismatch: assigned " + std::to_string(wn) + " weights, but " + std::to_string(wn + 1)
                          + " were provided." });
    cases.push_back({ "wn_empty", with(wavenet.file, [](json& f) { f["weights"] = json::array(); }),
                      "Weight mismatch: provided 0 weights, but the model expects more." });
    cases.push_back(
        { "convnet_short", with(convnet.file, drop_one), "Didn't touch all the weights when initializing ConvNet" });
    cases.push_back(
        { "convnet_long", with(convnet.file, add_one), "Didn't touch all the weights when initializing ConvNet" });
    cases.push_back({ "linear_short", with(linear.file, drop_one),
                      "Linear parameter count does not match impulse responses and output biases" });
    cases.push_back({ "linear_long", with(linear.file, add_one),
                      "Linear parameter count does not match impulse responses and output biases" });
    // An LSTM accepts a weight too many, unlike the other kinds here, but one too few is refused
    // further down.
    cases.push_back({ "lstm_long", with(lstm.file, add_one), "" });
    RefWaveNet a2(a2_net(8), 805), xl(xl_net(16, 8, 10), 806);
    cases.push_back({ "a2", a2.file, "" });
    cases.push_back({ "a2_short", with(a2.file, drop_one), "?" });
    cases.push_back({ "a2_long", with(a2.file, add_one), "?" });
    cases.push_back({ "xl", xl.file, "" });
    cases.push_back({ "xl_short", with(xl.file, drop_one), "?" });
    cases.push_back({ "xl_long", with(xl.file, add_one), "?" });
    // Slimmable without a list of allowed channels still loads, and its weight count is checked
    // like that of the plain network.
    json slim = with(wavenet.file, [](json& f) {
        f["config"]["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" } };
    });
    cases.push_back({ "slim", slim, "" });
    cases.push_back({ "slim_short", with(slim, drop_one), "Weight mismatch: provided" });
    cases.push_back({ "slim_long", with(slim, add_one), "Weight mismatch: assigned" });
    // The error of a child is expected to come through the Sequential as it is.
    cases.push_back({ "sequential_child_short",
                      model_file("Sequential", { { "models", { linear.file, with(convnet.file, drop_one) } } }, {}),
                      "Didn't touch all the weights when initializing ConvNet" });
    cases.push_back({ "sequential_top_weights",
                      with(model_file("Sequential", { { "models", { linear.file } } }, {}), add_one),
                      "Sequential: top-level weights must be empty; weights belong to the child models" });
    cases.push_back(
        { "container_child_long",
          model_file("SlimmableContainer",
                     { { "submodels", { { { "max_value", 1.0 }, { "model", with(wavenet.file, add_one) } } } } }, {}),
          "Weight mismatch: assigned" });
    cases.push_back({ "lstm_short", with(lstm.file, drop_one), "?" });
    // Configurations whose weight counts are huge.
    cases.push_back({ "wn_huge_channels",
                      with(wavenet.file,
                           [](json& f) {
                               // One convolution would need 3 x 2^40 weights, far beyond a 32-bit
                               // count. The time limit in the loop means the refusal has to come
                               // before memory of that size is filled.
                               f["config"]["layers"][0]["channels"] = 1 << 20;
                               f["config"]["layers"][0]["bottleneck"] = 1 << 20;
                           }),
                      "?" });
    cases.push_back({ "wn_huge_kernel",
                      with(wavenet.file,
                           [](json& f) {
                               f["config"]["layers"][0]["kernel_sizes"] = { 2000000000, 3, 3 };
                           }),
                      "?" });
    cases.push_back({ "wn_huge_dilation",
                      with(wavenet.file,
                           [](json& f) {
                               // The number of weights is still right, since a dilation has none
                               // of its own. What grows is the history a layer must keep, so
                               // counting weights alone would not refuse this file.
                               f["config"]["layers"][0]["dilations"] = { 2000000000, 2, 4 };
                           }),
                      "?" });
    cases.push_back({ "convnet_huge", with(convnet.file, [](json& f) { f["config"]["channels"] = 3000000; }), "?" });
    cases.push_back({ "lstm_huge", with(lstm.file, [](json& f) { f["config"]["hidden_size"] = 1 << 24; }), "?" });
    cases.push_back(
        { "lstm_huge_layers", with(lstm.file, [](json& f) { f["config"]["num_layers"] = 2000000000; }), "?" });
    cases.push_back(
        { "linear_huge", with(linear.file, [](json& f) { f["config"]["receptive_field"] = 2147483647; }), "?" });
    cases.push_back(
        { "linear_huge_channels", with(linear.file, [](json& f) { f["config"]["out_channels"] = 2147483647; }), "?" });
    // Sample rates: missing, zero, absurd.
    cases.push_back({ "rate_missing", with(wavenet.file, [](json& f) { f.erase("sample_rate"); }), "" });
    // Zero and negative rates load and mean unknown; the range from 8 kHz to 384 kHz is applied to
    // positive ones. A null is not the same as a missing key and is refused for its type.
    cases.push_back({ "rate_zero", with(wavenet.file, [](json& f) { f["sample_rate"] = 0; }), "" });
    cases.push_back({ "rate_absurd", with(wavenet.file, [](json& f) { f["sample_rate"] = 1e300; }),
                      "outside the supported 8 kHz to 384 kHz" });
    cases.push_back({ "rate_absurd_lstm", with(lstm.file, [](json& f) { f["sample_rate"] = 1e9; }),
                      "outside the supported 8 kHz to 384 kHz" });
    cases.push_back({ "rate_tiny_linear", with(linear.file, [](json& f) { f["sample_rate"] = 1e-300; }),
                      "outside the supported 8 kHz to 384 kHz" });
    cases.push_back({ "rate_negative", with(lstm.file, [](json& f) { f["sample_rate"] = -44100; }), "" });
    cases.push_back({ "rate_string", with(wavenet.file, [](json& f) { f["sample_rate"] = "48000"; }),
                      "type must be number, but is string" });
    cases.push_back({ "rate_null", with(wavenet.file, [](json& f) { f["sample_rate"] = nullptr; }),
                      "type must be number, but is null" });
    // Metadata of the wrong types.
    cases.push_back({ "meta_array", with(wavenet.file, [](json& f) { f["metadata"] = json::array({ 1, 2 }); }), "" });
    cases.push_back({ "meta_string", with(wavenet.file, [](json& f) { f["metadata"] = "loud"; }), "" });
    cases.push_back({ "meta_loudness_string",
                      with(wavenet.file,
                           [](json& f) {
                               f["metadata"] = { { "loudness", "-18" } };
                           }),
                      "type must be number, but is string" });
    cases.push_back({ "meta_level_object",
                      with(wavenet.file,
                           [](json& f) {
                               f["metadata"] = { { "input_level_dbu", json::object() } };
                           }),
                      "type must be number, but is object" });
    cases.push_back({ "meta_output_bool",
                      with(wavenet.file,
                           [](json& f) {
                               f["metadata"] = { { "output_level_dbu", true } };
                           }),
                      "type must be number, but is boolean" });
    // A null loudness counts as absent, unlike a null sample rate.
    cases.push_back({ "meta_null_loudness",
                      with(wavenet.file,
                           [](json& f) {
                               f["metadata"] = { { "loudness", nullptr } };
                           }),
                      "" });
    cases.push_back({ "meta_numbers",
                      with(wavenet.file,
                           [](json& f) {
                               // The loudness is an integer and must still arrive as -18.0, and a
                               // name that is a number must not stop the load.
                               f["metadata"] = { { "loudness", -18 }, { "input_level_dbu", 12.5 }, { "name", 7 } };
                           }),
                      "" });

    for (const auto& c : cases)
    {
        const auto path = dir.file(c.name + ".nam", c.file.dump());
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<nam::DSP> model;
        std::string error;
        try
        {
            model = nam::load_model_file(path, nam::kLoadFlagOverrideWarmUpDefault);
            // A null result without an exception gets a text of its own, so a file that should
            // load cannot pass in this way.
            if (model == nullptr)
                error = "(no model and no error)";
        }
        catch (const std::exception& e)
        {
            error = e.what();
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The clock starts after the file was written, so the second covers the load alone. It is
        // what catches a huge count that is refused only after working through it.
        EXPECT_LT(seconds, 1.0) << c.name;
        if (c.message.empty())
        {
            EXPECT_EQ(error, "") << c.name;
        }
        else if (c.message == "?")
        {
            EXPECT_NE(error, "") << c.name << ": loaded";
        }
        else
        {
            // Looks for a part of the message, because the JSON library puts its own prefix before
            // the type errors and some counts are left out of the table.
            EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
        }
        ::testing::Test::RecordProperty(c.name, error);
        // A failed load leaves the thread's warm-up default as it was: a model built afterwards
        // without the override still warms up on Reset.
        EXPECT_TRUE(nam::load_model_file(dir.file("plain.nam", linear.file.dump()), 0)->get_warm_up_on_reset())
            << c.name;
        if (model != nullptr)
        {
            // The override must end with the load: the finished model warms up on Reset like any
            // other.
            EXPECT_TRUE(model->get_warm_up_on_reset()) << c.name;
        }
        if (model != nullptr && c.name == "meta_numbers")
        {
            EXPECT_TRUE(model->has_loudness());
            EXPECT_EQ(model->get_loudness(), -18.0);
            EXPECT_TRUE(model->has_input_level());
            EXPECT_EQ(model->get_input_level(), 12.5);
        }
        if (model != nullptr && c.name == "rate_missing")
        {
            // A missing rate reads back as -1.0 and a zero as 0.0, so callers have to treat every
            // rate that is not positive as unknown.
            EXPECT_EQ(model->get_expected_sample_rate(), -1.0);
        }
        if (model != nullptr && c.name == "rate_zero")
        {
            EXPECT_EQ(model->get_expected_sample_rate(), 0.0);
        }
        if (model != nullptr && (c.name == "meta_array" || c.name == "meta_string" || c.name == "meta_null_loudness"))
        {
            EXPECT_FALSE(model->has_loudness()) << c.name;
        }
    }
}
} // namespace
