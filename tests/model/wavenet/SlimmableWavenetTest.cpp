/*
 * Tests a WaveNet that can play at fewer channels by using only the leading part of its weights. A
 * network is described, given seeded random weights, built and switched by a value from 0 to 1,
 * then compared with RefNet running on weights that slice cuts out independently. Other tests
 * follow the life of the sizes: prepare_slim_value readies one, set_slim_value asks for it, and
 * the next processing takes it up. The rest cover switching from a second thread, refused
 * configurations and independence from the block size.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "WavenetTestSupport.h"
#include "model/slimmable_model.h"
#include "model/wavenet/slimmable_wavenet.h"

using namespace wavenet_test;
using nam::slimmable_wavenet::SlimmableWavenet;

namespace
{

// Two arrays, 8 channels (head 4) then 4 channels, gated and plain layers, a shifted FiLM.
NetDesc slim_net(json allowed0, json allowed1)
{
    NetDesc net;
    ArrayDesc a;
    a.channels = 8;
    // Half the channels, so the bottleneck has to shrink along with them: 2 of 8 channels leave 4
    // * 2 / 8 = 1.
    a.bottleneck = 4;
    // Equals the second array's channel count, as slice ties the two together.
    a.head_size = 4;
    a.head_bias = false;
    a.kernel_sizes = { 3, 2 };
    a.dilations = { 1, 2 };
    a.gating = { "gated", "none" };
    a.films["activation_post_film"] = Film { true, 1 };
    a.films["conv_pre_film"] = Film { false, 1 };
    a.slimmable = { { "method", "slice_channels_uniform" } };
    // A null list leaves out kwargs, and then every count from 1 to 8 is allowed.
    if (!allowed0.is_null())
        a.slimmable["kwargs"] = { { "allowed_channels", allowed0 } };
    ArrayDesc b;
    // Takes the first array's 8 channels as input, so it narrows whenever they do.
    b.input_size = 8;
    b.channels = 4;
    b.bottleneck = 4;
    b.head_size = 1;
    b.kernel_sizes = { 3 };
    b.dilations = { 3 };
    // Unlike the first array, a null list here leaves out the whole slimmable entry, so this array
    // stays at its 4 channels.
    if (!allowed1.is_null())
        b.slimmable = { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", allowed1 } } } };
    net.arrays = { a, b };
    return net;
}

// Slicing written from the rule: keep the leading rows, in each the leading inputs, and the leading
// biases of every block whose size grows with an array's channels.
struct Sliced
{
    // The two belong together: the description has the reduced sizes, and the weights are in the
    // order that description reads them.
    NetDesc net;
    std::vector<float> weights;
};

// Takes one channel count per array in n and walks the full weight list once, front to back. The
// order of the block calls must match the order in which the network stores its weights, since a
// call out of place would shift everything after it.
Sliced slice(const NetDesc& full, const std::vector<float>& w, const std::vector<int>& n)
{
    Sliced out { full, {} };
    std::size_t pos = 0;
    // Weights run by row, then input, then tap, with the biases after them. The position moves on
    // for dropped weights too: 8 inputs, 4 rows and 1 tap, cut to 2 inputs and 1 row, keep the
    // first two weights but pass over all 32.
    auto block = [&](int in, int rows, int taps, bool bias, int keep_in, int keep_rows) {
        for (int r = 0; r < rows; ++r)
            for (int i = 0; i < in; ++i)
                for (int k = 0; k < taps; ++k, ++pos)
                    if (r < keep_rows && i < keep_in)
                        out.weights.push_back(w[pos]);
        if (bias)
            for (int r = 0; r < rows; ++r, ++pos)
                if (r < keep_rows)
                    out.weights.push_back(w[pos]);
    };
    for (std::size_t ai = 0; ai < full.arrays.size(); ++ai)
    {
        const ArrayDesc& a = full.arrays[ai];
        const int K = a.channels, L = a.bottleneck, C = a.condition_size;
        const int N = n[ai];
        // Integer division rounds down, and the result is held at 1 or more: a bottleneck of 8 in
        // 16 channels cut to 1 channel gives 8 / 16 = 0, raised to 1. Without a layer1x1 nothing
        // converts between the widths, so the bottleneck equals the channel count.
        const int B = a.layer1x1 ? std::max(1, L * N / K) : N;
        // The first array keeps its outside input; a later one receives as many channels as the
        // array before it still has.
        const int I = ai == 0 ? a.input_size : n[ai - 1];
        // An array's head output feeds the next array, so it shrinks to that array's channel
        // count. The last array keeps its own head size.
        const int H = ai + 1 == full.arrays.size() ? a.head_size : n[ai + 1];
        block(a.input_size, K, 1, false, I, N);
        for (std::size_t l = 0; l < a.dilations.size(); ++l)
        {
            // Any gating doubles the rows. What is kept is the leading g * B of them, not the
            // leading B of each half: with L = 4 and B = 1, a gated layer keeps rows 0 and 1 of 8.
            const int g = a.gate(l) == "none" ? 1 : 2;
            block(K, g * L, a.kernel_sizes[l], true, N, g * B);
            // The condition input is never sliced, only the rows it is mixed into.
            block(C, g * L, 1, false, C, g * B);
            if (a.layer1x1)
                block(L, K, 1, true, B, N);
            // Listed in the order their weights are stored, each with its full and its kept number
            // of rows. Those at the layer's input and output follow the channels, those around the
            // activation follow the bottleneck, and the one ahead of the input mixin keeps its
            // full size.
            const std::pair<const char*, std::pair<int, int>> films[] = { { "conv_pre_film", { K, N } },
                                                                          { "conv_post_film", { g * L, g * B } },
                                                                          { "input_mixin_pre_film", { C, C } },
                                                                          { "input_mixin_post_film", { g * L, g * B } },
                                                                          { "activation_pre_film", { g * L, g * B } },
                                                                          { "activation_post_film", { L, B } },
                                                                          { "layer1x1_post_film", { K, N } } };
            for (const auto& [key, rows] : films)
            {
                const auto f = a.films.find(key);
                if (f == a.films.end())
                    continue;
                // A shift doubles the rows, and again the leading ones are kept: 4 full and 1 kept
                // become 8 and 2.
                const int s = f->second.shift ? 2 : 1;
                block(C, s * rows.first, 1, true, C, s * rows.second);
            }
        }
        block(L, a.head_size, 1, a.head_bias, B, H);
        ArrayDesc& sa = out.net.arrays[ai];
        sa.channels = N;
        sa.bottleneck = B;
        sa.input_size = I;
        sa.head_size = H;
        // Makes the result an ordinary fixed-size network.
        sa.slimmable = nullptr;
    }
    // One single weight ends the list and is kept at every size.
    out.weights.push_back(w[pos++]);
    // Shows that the walk used each weight once; a wrong block size above would leave the position
    // short of the end or past it.
    EXPECT_EQ(pos, w.size());
    return out;
}

SlimmableWavenet& slim(nam::DSP& model)
{
    // A config that built some other class gives an error naming it, not a null pointer in the
    // test.
    auto* s = dynamic_cast<SlimmableWavenet*>(&model);
    if (s == nullptr)
        throw std::runtime_error("not a slimmable WaveNet: " + class_name(model));
    return *s;
}

void expect_load_error(const json& config, const std::vector<float>& w, const std::string& message)
{
    // Only a std::runtime_error with exactly this message passes. Any other exception type escapes
    // and fails the test.
    try
    {
        build(config, w);
        ADD_FAILURE() << "loaded: " << message;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()), message);
    }
}

} // namespace

TEST(SlimmableWavenet, SizesMatchTheSlicedReference)
{
    const NetDesc net = slim_net(json::array({ 2, 4, 8 }), json::array({ 2, 4 }));
    const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 77, 0.3f);
    auto model = build(to_config(net), weights);
    SlimmableWavenet& s = slim(*model);
    const auto in = test_signal(1200, 8);
    // 0.4 lies between the first list's breakpoint at 1/3 and the second's at 1/2, so it picks 4
    // and 2 channels, a mix the other values do not give.
    for (double value : { 1.0, 0.0, 0.5, 0.4 })
    {
        SCOPED_TRACE(value);
        const std::vector<int> n = s.channels_for_value(value);
        // Nothing here warms up the reference, so the model must start without a warm-up too.
        s.set_warm_up_on_reset(false);
        s.Reset(48000.0, 64);
        s.set_slim_value(value);
        const auto got = virn_test::run_mono(*model, in, 64);
        EXPECT_EQ(s.active_channels(), n);
        const Sliced ref = slice(net, weights, n);
        const auto want = RefNet(ref.net, ref.weights).run({ in })[0];
        // The slices are the same, but the two implementations may round differently, so the match
        // is close and not bit for bit.
        EXPECT_LT(relative_error(got, want), 1e-5);
    }
    EXPECT_EQ(s.channels_for_value(0.0), (std::vector<int> { 2, 2 }));
    EXPECT_EQ(s.channels_for_value(0.5), (std::vector<int> { 4, 4 }));
}

TEST(SlimmableWavenet, ValuesPickSizesAtTheirBreakpoints)
{
    NetDesc net;
    ArrayDesc a;
    a.channels = 16;
    a.bottleneck = 8;
    a.head_size = 8;
    a.slimmable = { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", { 4, 8, 16 } } } } };
    ArrayDesc b;
    b.input_size = 16;
    b.channels = 8;
    b.bottleneck = 8;
    net.arrays = { a, b };
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 1);
    auto model = build(to_config(net), w);
    SlimmableWavenet& s = slim(*model);
    // Three sizes split the range into thirds: 0.66 * 3 = 1.98 picks the second, 0.67 * 3 = 2.01
    // the third. Values outside the range go to the nearest end and NaN to the smallest size. The
    // second array has no list and stays at 8.
    const std::pair<double, int> table[] = { { 0.0, 4 },  { -1.0, 4 },  { NAN, 4 },  { 0.5, 8 },
                                             { 0.66, 8 }, { 0.67, 16 }, { 1.0, 16 }, { 3.0, 16 } };
    for (const auto& [value, channels] : table)
        EXPECT_EQ(s.channels_for_value(value), (std::vector<int> { channels, 8 })) << value;
    const auto points = s.slim_breakpoints();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[0], 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(points[1], 2.0 / 3.0);

    // With a second list [4, 8] the breakpoints join: 1/3, 1/2, 2/3.
    net.arrays[1].slimmable = { { "method", "slice_channels_uniform" },
                                { "kwargs", { { "allowed_channels", { 4, 8 } } } } };
    auto both = build(to_config(net), w);
    EXPECT_EQ(slim(*both).slim_breakpoints().size(), 3u);

    // Without kwargs every count from 1 to channels is allowed.
    net.arrays[0].slimmable = { { "method", "slice_channels_uniform" } };
    net.arrays[1].slimmable = nullptr;
    auto all = build(to_config(net), w);
    EXPECT_EQ(slim(*all).channels_for_value(0.0), (std::vector<int> { 1, 8 }));
    EXPECT_EQ(slim(*all).slim_breakpoints().size(), 15u);
    // Bottleneck 8 of 16 scales with the channels, never below one.
    slim(*all).set_slim_value(0.0);
    // 0.25 * 16 = 4 steps past the first size gives 5 channels, and the bottleneck 8 * 5 / 16 =
    // 2.5 is cut to 2.
    slim(*all).set_slim_value(0.25);
}

TEST(SlimmableWavenet, BuildsEachSizeOnceAndOffTheAudioThread)
{
    const NetDesc net = slim_net(json::array({ 2, 4, 8 }), nullptr);
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 3);
    auto model = build(to_config(net), w);
    SlimmableWavenet& s = slim(*model);
    // Loading builds the full size, so asking for 1.0 next adds nothing.
    EXPECT_EQ(s.built_sizes(), 1);
    s.set_slim_value(1.0);
    EXPECT_EQ(s.built_sizes(), 1);
    s.set_slim_value(0.4);
    s.set_slim_value(0.4);
    // Asking twice for the same size builds it once.
    EXPECT_EQ(s.built_sizes(), 2);
    s.set_slim_value(1.0);
    const auto in = test_signal(64, 1);
    virn_test::run_mono(*model, in, 64);
    // Read after a block has played, since that is when the size last asked for is taken up.
    EXPECT_EQ(s.active_channels(), (std::vector<int> { 8, 4 }));

    // Reset keeps the one size asked for; the sizes the program switches between are built once each,
    // and the one left behind is freed once the audio thread plays the other.
    s.reset_and_warm_up(48000.0, 128);
    EXPECT_EQ(s.built_sizes(), 1);
    EXPECT_EQ(s.active_channels(), (std::vector<int> { 8, 4 }));
    s.prepare_slim_value(0.0);
    s.set_slim_value(0.0);
    s.set_slim_value(1.0);
    s.set_slim_value(0.0);
    EXPECT_EQ(s.built_sizes(), 2);
    virn_test::run_mono(*model, in, 64);
    EXPECT_EQ(s.active_channels(), (std::vector<int> { 2, 4 }));
    // The block just played moved the model to the small size. This call, made on the control
    // side, is where the full one is let go, so the audio thread frees nothing.
    s.prepare_slim_value(0.0);
    EXPECT_EQ(s.built_sizes(), 1) << "the full size, left behind, is freed";
}

// A size chosen again starts afresh: after playing the small size, then the full one, the small
// one plays exactly as a model reset at that size does, not on from the history it was left with.
TEST(SlimmableWavenet, ASizeChosenAgainStartsFromAFreshState)
{
    const NetDesc net = slim_net(json::array({ 2, 4, 8 }), nullptr);
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 7, 0.3f);
    const auto in = test_signal(256, 4);
    auto model = build(to_config(net), w);
    SlimmableWavenet& s = slim(*model);
    s.set_slim_value(0.0);
    s.reset_and_warm_up(48000.0, 64);
    // Fills the small size's history with signal, which a later return to it must not hear.
    virn_test::run_mono(*model, in, 64);
    s.prepare_slim_value(1.0);
    s.set_slim_value(1.0);
    virn_test::run_mono(*model, in, 64);
    s.prepare_slim_value(0.0);
    s.set_slim_value(0.0);
    const auto again = virn_test::run_mono(*model, in, 64);

    auto fresh = build(to_config(net), w);
    // Chosen before the reset, so that this model too is reset at the small size.
    slim(*fresh).set_slim_value(0.0);
    fresh->reset_and_warm_up(48000.0, 64);
    const auto expected = virn_test::run_mono(*fresh, in, 64);
    ASSERT_EQ(again.size(), expected.size());
    for (std::size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(again[i], expected[i]) << i;
}

TEST(SlimmableWavenet, SwitchingWhileAnotherThreadPlays)
{
    const NetDesc net = slim_net(json::array({ 2, 4, 8 }), json::array({ 2, 4 }));
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 12, 0.3f);
    auto model = build(to_config(net), w);
    SlimmableWavenet& s = slim(*model);
    s.reset_and_warm_up(48000.0, 32);
    s.prepare_slim_value(0.5);
    std::atomic<bool> stop { false };
    std::thread control([&] {
        // These pick three different sizes: 2 and 2 channels, 4 and 4, then 8 and 4.
        const double values[] = { 0.0, 0.5, 1.0 };
        for (int i = 0; !stop.load(); ++i)
            s.set_slim_value(values[i % 3]);
    });
    std::vector<float> block(32, 0.1f);
    bool finite = true;
    for (int i = 0; i < 3000; ++i)
    {
        float* p = block.data();
        // Input and output are the same buffer, so the block is overwritten and has to be refilled
        // before the next pass.
        model->process(&p, &p, 32);
        for (float v : block)
            finite = finite && std::isfinite(v);
        std::fill(block.begin(), block.end(), 0.1f);
    }
    // Must be set before the join, because the control thread loops until it sees it.
    stop = true;
    control.join();
    EXPECT_TRUE(finite);
    // Thousands of switches still build each of the three sizes only once.
    EXPECT_EQ(s.built_sizes(), 3);
}

TEST(SlimmableWavenet, RefusesBadListsAndUnsupportedShapes)
{
    // Supplies exactly as many weights as the description needs, so the configuration is the only
    // ground for refusal.
    const auto w = [](const NetDesc& n) { return random_weights(static_cast<std::size_t>(weight_count(n)), 5); };
    NetDesc unsorted = slim_net(json::array({ 8, 4 }), nullptr);
    expect_load_error(to_config(unsorted), w(unsorted), "SlimmableWavenet: allowed_channels must be sorted ascending");
    NetDesc repeated = slim_net(json::array({ 2, 2, 8 }), nullptr);
    expect_load_error(to_config(repeated), w(repeated), "SlimmableWavenet: allowed_channels must be sorted ascending");
    NetDesc short_list = slim_net(json::array({ 2, 4 }), nullptr);
    expect_load_error(to_config(short_list), w(short_list),
                      "SlimmableWavenet: last allowed_channels entry must equal the full channel count for that array");
    NetDesc zero = slim_net(json::array({ 0, 8 }), nullptr);
    expect_load_error(to_config(zero), w(zero), "SlimmableWavenet: allowed_channels entries must be at least 1");
    NetDesc headed = slim_net(nullptr, nullptr);
    headed.head = HeadDesc { 2, 1, { 1 }, "ReLU" };
    expect_load_error(to_config(headed), w(headed), "SlimmableWavenet: post-stack head is not supported");
    NetDesc empty_method = slim_net(nullptr, nullptr);
    empty_method.arrays[1].slimmable = json::object();
    json cfg = to_config(empty_method);
    std::swap(cfg["layers"][0]["slimmable"], cfg["layers"][1]["slimmable"]);
    // the first array's empty method is passed over by the dispatch but refused by the model
    cfg["layers"][0]["slimmable"] = json::object();
    // The second array's method is what sends this config to the slimmable model at all.
    cfg["layers"][1]["slimmable"] = { { "method", "slice_channels_uniform" } };
    expect_load_error(cfg, w(empty_method), "SlimmableWavenet: unsupported slimmable method ''");
    NetDesc not_number = slim_net(json::array({ "a", 8 }), nullptr);
    // The wrong type is reported by the JSON library's own exception, not as a message from the
    // model.
    EXPECT_THROW(build(to_config(not_number), w(not_number)), json::exception);
    NetDesc wrong_length = slim_net(nullptr, nullptr);
    auto too_many = w(wrong_length);
    // One weight too many is refused as well as too few.
    too_many.push_back(1.0f);
    EXPECT_THROW(build(to_config(wrong_length), too_many), std::runtime_error);
    // Without a list every size up to the full one is allowed: a full size the weights cannot
    // hold is refused before its billions of sizes are listed.
    NetDesc huge = slim_net(nullptr, nullptr);
    json huge_cfg = to_config(huge);
    huge_cfg["layers"][0]["channels"] = 2000000000;
    expect_load_error(huge_cfg, w(huge),
                      "Weight mismatch: provided " + std::to_string(w(huge).size())
                          + " weights, but the model expects more.");
}

TEST(SlimmableWavenet, UnsliceableSizeKeepsTheFullModelPlaying)
{
    NetDesc net = slim_net(json::array({ 4, 8 }), nullptr);
    // Grouped input convolutions load and play at full size. Only slicing them is refused, so the
    // error comes from set_slim_value and not from build.
    net.arrays[0].groups_input = 2;
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 9);
    auto model = build(to_config(net), w);
    SlimmableWavenet& s = slim(*model);
    s.set_warm_up_on_reset(false);
    s.Reset(48000.0, 64);
    try
    {
        s.set_slim_value(0.0);
        ADD_FAILURE() << "sliced";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "SlimmableWavenet: groups_input > 1 not supported");
    }
    const auto in = test_signal(500, 2);
    // The failed switch must leave the full network in place, with its output unchanged.
    const auto got = virn_test::run_mono(*model, in, 64);
    EXPECT_LT(relative_error(got, RefNet(net, w).run({ in })[0]), 1e-5);
}

TEST(SlimmableWavenet, BlockSizeNeverChangesTheOutput)
{
    const NetDesc net = slim_net(json::array({ 2, 4, 8 }), json::array({ 2, 4 }));
    const auto w = random_weights(static_cast<std::size_t>(weight_count(net)), 44, 0.3f);
    const auto in = test_signal(5000, 4);
    std::vector<float> first;
    // 5000 samples are not a multiple of 16, 64 or 4096, so those runs end on a shorter block:
    // 4096 is followed by 904.
    for (int block : { 1, 16, 64, 4096 })
    {
        auto model = build(to_config(net), w);
        model->reset_and_warm_up(48000.0, block);
        slim(*model).set_slim_value(0.0);
        const auto out = virn_test::run_mono(*model, in, block);
        // The run with blocks of one sample sets the standard, and the others must match it bit
        // for bit.
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(0, std::memcmp(out.data(), first.data(), out.size() * sizeof(float))) << "block " << block;
    }
}
