/*
 * Checks that a WaveNet configuration reaches the right implementation and that the specialised XL
 * and A2 models reproduce the general one. Helpers write configurations with matching weight
 * counts; build chooses a model from the configuration, while general() goes round that choice to
 * make the reference. Both then process the same signal and are compared within a relative bound,
 * or bit for bit where two runs of the same network must agree. The kernel switches
 * hold_back_avx512_kernels and force_portable_kernels outlive the call that sets them, so a test
 * that turns one on must turn it off again, or later tests run on narrower kernels.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>

#include "WavenetTestSupport.h"
#include "model/wavenet/a2_fast.h"
#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/dispatch.h"
#include "model/wavenet/wavenet.h"
#include "model/wavenet/wavenet_config.h"
#include "model/wavenet/xl_fast.h"
#include "model/wavenet/xl_fast_arrays.h"

using namespace wavenet_test;
using nam::wavenet::a2_fast::is_a2_shape;
using nam::wavenet::xl_fast::is_xl_shape;

namespace
{

// Every shape the XL kernels are built for: channels of the two arrays and layers an array.
const std::tuple<int, int, int> kXlSizes[] = { { 8, 4, 10 },   { 8, 4, 22 },   { 16, 8, 10 },  { 16, 8, 22 },
                                               { 24, 12, 10 }, { 24, 12, 22 }, { 32, 16, 10 }, { 32, 16, 22 } };
// One of each channel pair (a pair's kernels do not depend on the layer count) and the longest dilations.
const std::tuple<int, int, int> kXlKernels[] = {
    { 8, 4, 10 }, { 16, 8, 10 }, { 16, 8, 22 }, { 24, 12, 10 }, { 32, 16, 10 }
};

// Powers of two that start over after twelve entries: i % 12 == i holds for i below 12, so index
// 11 gives 2048 and index 12 gives 1 again. This holds for counts up to 24, beyond which i - 12
// passes 11.
std::vector<int> powers(int count)
{
    std::vector<int> d;
    for (int i = 0; i < count; ++i)
        d.push_back(1 << (i % 12 == i ? i : i - 12));
    return d;
}

// Writes the two-array XL network in the older key form. The arrays are tied by their sizes: the
// first has c0 channels and a head of c1, the second takes c0 inputs and has c1 channels, so
// changing one side alone breaks the chain.
json xl_config(int c0, int c1, int layers, bool hb0 = false, bool hb1 = true)
{
    std::vector<int> d0, d1;
    // The 22-layer list is 1 to 2048 followed by 1 to 512, a sum of 5118. The plain branch doubles
    // without starting over, so 10 layers end at 512 and sum to 1023.
    if (layers == 22)
    {
        for (int i = 0; i < 12; ++i)
            d0.push_back(1 << i);
        for (int i = 0; i < 10; ++i)
            d0.push_back(1 << i);
        d1 = d0;
    }
    else
    {
        for (int i = 0; i < layers; ++i)
            d0.push_back(1 << i);
        d1 = d0;
    }
    json a = { { "input_size", 1 },      { "condition_size", 1 }, { "head_size", c1 },
               { "channels", c0 },       { "kernel_size", 3 },    { "dilations", d0 },
               { "activation", "Tanh" }, { "gated", false },      { "head_bias", hb0 } };
    // The activation is written as an object here and as a plain string in the first array, so
    // both spellings go through the shape test.
    json b = { { "input_size", c0 },
               { "condition_size", 1 },
               { "head_size", 1 },
               { "channels", c1 },
               { "kernel_size", 3 },
               { "dilations", d1 },
               { "activation", { { "type", "Tanh" } } },
               { "gated", false },
               { "head_bias", hb1 } };
    return { { "layers", { a, b } }, { "head", nullptr }, { "head_scale", 0.02 } };
}

// The XL network of xl_config written in the newer key form, where every option is spelled out.
json current_form(const json& legacy)
{
    json out = { { "head", nullptr }, { "head_scale", legacy["head_scale"] }, { "layers", json::array() } };
    // Shared by the eight FiLM keys. The shift value of true is present but must not count while
    // active is false, since the XL shape test has to accept this form.
    const json off = { { "active", false }, { "shift", true }, { "groups", 1 } };
    for (const auto& l : legacy["layers"])
    {
        // The per-layer lists below take their length from the dilations, as the parser demands.
        const std::size_t n = l["dilations"].size();
        json layer = { { "input_size", l["input_size"] },
                       { "condition_size", l["condition_size"] },
                       { "head",
                         { { "out_channels", l["head_size"] }, { "kernel_size", 1 }, { "bias", l["head_bias"] } } },
                       { "channels", l["channels"] },
                       { "bottleneck", l["channels"] },
                       { "kernel_sizes", std::vector<int>(n, 3) },
                       { "dilations", l["dilations"] },
                       { "activation", std::vector<json>(n, { { "type", "Tanh" } }) },
                       { "gating_mode", std::vector<std::string>(n, "none") },
                       { "secondary_activation", std::vector<json>(n, nullptr) },
                       { "head1x1", { { "active", false }, { "out_channels", 1 }, { "groups", 1 } } },
                       { "layer1x1", { { "active", true }, { "groups", 1 } } },
                       { "groups_input", 1 },
                       { "groups_input_mixin", 1 },
                       { "slimmable", nullptr } };
        for (const char* film :
             { "conv_pre_film", "conv_post_film", "input_mixin_pre_film", "input_mixin_post_film",
               "activation_pre_film", "activation_post_film", "layer1x1_post_film", "head1x1_post_film" })
            layer[film] = off;
        out["layers"].push_back(layer);
    }
    return out;
}

// Per array: the input projection, then for each layer 4*c*c weights (three kernel taps and the
// 1x1) and 3*c (two biases and the condition mix-in), then the head projection and its optional
// bias; one more weight closes the network. For 8/4/10 without the first bias: 8 + 10*280 + 32 =
// 2840, then 32 + 10*76 + 4 + 1 = 797, and 2840 + 797 + 1 = 3638.
long xl_weights(int c0, int c1, int d, bool hb0, bool hb1)
{
    return (c0 + d * (4L * c0 * c0 + 3L * c0) + c1 * c0 + (hb0 ? c1 : 0))
           + (c0 * c1 + d * (4L * c1 * c1 + 3L * c1) + c1 + (hb1 ? 1 : 0)) + 1;
}

// Makes the reference model. Calling the parser directly skips the shape tests, so even an XL or
// A2 configuration yields the general implementation.
std::unique_ptr<nam::DSP> general(const json& config, const std::vector<float>& weights)
{
    auto cfg = nam::wavenet::parse_wavenet_config(config, 48000.0);
    return cfg.create(weights, 48000.0);
}

// Builds the network twice, through the normal choice and through general(), and compares the
// outputs. Models are built anew on each call, so a kernel switch set by the caller is in force
// for both building and processing.
void expect_same_as_general(const json& config, const std::vector<float>& weights, const char* cls)
{
    auto fast = build(config, weights);
    // Without this check a configuration that fell through to the general model would be compared
    // with itself and pass.
    EXPECT_NE(class_name(*fast).find(cls), std::string::npos) << class_name(*fast);
    auto slow = general(config, weights);
    prepare_cold(*fast, 64);
    prepare_cold(*slow, 64);
    const auto in = test_signal(3000, 17);
    const auto want = virn_test::run_mono(*slow, in, 64);
    const auto got = virn_test::run_mono(*fast, in, 64);
    double peak = 0;
    for (float v : want)
        peak = std::max(peak, static_cast<double>(std::fabs(v)));
    // Guards against a reference that is almost silent, for which agreement would say little.
    EXPECT_GT(peak, 1e-4);
    // The bound is relative and not bitwise, leaving room for rounding when the two
    // implementations add in a different order.
    EXPECT_LT(relative_error(got, want), 1e-5);
}

// Runs one signal through a new model per block size and demands identical bits. The warm-up uses
// the block size too, so it is covered as well.
void expect_block_size_independent(const json& config, const std::vector<float>& weights)
{
    const auto in = test_signal(6000, 23);
    std::vector<float> first;
    // Block size 1 runs first and becomes the reference. 6000 is not a multiple of 37, 64 or 4096,
    // so those sizes do not divide the signal evenly.
    for (int block : { 1, 16, 37, 64, 4096 })
    {
        auto model = build(config, weights);
        model->reset_and_warm_up(48000.0, block);
        const auto out = virn_test::run_mono(*model, in, block);
        if (first.empty())
            first = out;
        else
            EXPECT_EQ(0, std::memcmp(out.data(), first.data(), out.size() * sizeof(float))) << "block " << block;
    }
}

} // namespace

TEST(XlFastPath, BuiltInShapesLoadWithTheirWeightCounts)
{
    struct Shape
    {
        int c0, c1, d;
        bool hb0, hb1;
        long count;
        // A piece of the mangled type name, in which Li8E stands for the integer template argument
        // 8. Matching it pins the exact instantiation and not just the class.
        const char* cls;
    };
    // The three 16/8/10 rows show what the biases add: turning on the first array's adds 8 weights
    // (13802 to 13810), and turning off the second's removes one (13801).
    const Shape shapes[] = { { 8, 4, 10, false, true, 3638, "XlFastModelILi8ELi4ELi10E" },
                             { 8, 4, 22, false, true, 7910, "XlFastModelILi8ELi4ELi22E" },
                             { 16, 8, 10, false, true, 13802, "XlFastModelILi16ELi8ELi10E" },
                             { 16, 8, 10, true, true, 13810, "XlFastModelILi16ELi8ELi10E" },
                             { 16, 8, 10, false, false, 13801, "XlFastModelILi16ELi8ELi10E" },
                             { 16, 8, 22, false, true, 30026, "XlFastModelILi16ELi8ELi22E" },
                             { 24, 12, 10, false, true, 30494, "XlFastModelILi24ELi12ELi10E" },
                             { 24, 12, 22, false, true, 66350, "XlFastModelILi24ELi12ELi22E" },
                             { 32, 16, 10, false, true, 53714, "XlFastModelILi32ELi16ELi10E" },
                             { 32, 16, 22, false, true, 116882, "XlFastModelILi32ELi16ELi22E" } };
    for (const Shape& s : shapes)
    {
        SCOPED_TRACE(s.count);
        // Ties the formula to the literal counts, since other tests size their weights with
        // xl_weights alone.
        ASSERT_EQ(xl_weights(s.c0, s.c1, s.d, s.hb0, s.hb1), s.count);
        const json config = xl_config(s.c0, s.c1, s.d, s.hb0, s.hb1);
        virn_test::ScratchDir dir;
        // Goes through a file on disk, so the loader is exercised together with the choice of
        // model.
        json root =
            virn_test::model_json("WaveNet", config, random_weights(static_cast<std::size_t>(s.count), 2, 0.1f));
        root["sample_rate"] = 48000;
        const auto path = dir.file("xl.nam", root.dump());
        auto model = nam::load_model_file(path, 0x100);
        EXPECT_NE(class_name(*model).find(s.cls), std::string::npos) << class_name(*model);
        // One weight too few and one too many must both be refused, with the same message.
        for (long n : { s.count - 1, s.count + 1 })
        {
            try
            {
                build(config, random_weights(static_cast<std::size_t>(n), 2));
                ADD_FAILURE() << "loaded with " << n;
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "xl_fast: weight count mismatch");
            }
        }
    }
    auto model = build(xl_config(24, 12, 22), random_weights(66350, 2));
    // The dilations of the 22-layer list sum to 5118. A kernel of 3 looks back twice its dilation,
    // and there are two arrays, so 2 * 2 * 5118 = 20472, and the reported count is 3 more. For 10
    // layers 2 * 2 * 1023 = 4092 gives 4095 in the same way.
    EXPECT_EQ(model->warm_up_samples(), 20475);
    EXPECT_EQ(build(xl_config(16, 8, 10), random_weights(13802, 2))->warm_up_samples(), 4095);
}

// Silence settles each fast network and the general model within the bound they name: the
// output holds one value after it, and more silence leaves the state where it was.
TEST(WaveNetSilence, FastShapesAndTheGeneralModelSettleWithinTheirBound)
{
    struct Case
    {
        const char* name;
        json config;
        long weights;
    };
    const Case cases[] = { { "XL 8/4/10", xl_config(8, 4, 10), 3638 },
                           { "XL 16/8/10", xl_config(16, 8, 10), 13802 },
                           { "XL 24/12/10", xl_config(24, 12, 10), 30494 },
                           { "A2 3", a2_config(3), 1871 } };
    for (const Case& c : cases)
    {
        const auto weights = random_weights(static_cast<std::size_t>(c.weights), 5, 0.2f);
        for (const bool fast : { true, false })
        {
            // Two identical models are needed because the helper compares one with the other, so
            // they must share configuration, weights, implementation and warm-up.
            auto stops = fast ? build(c.config, weights) : general(c.config, weights);
            auto goes_on = fast ? build(c.config, weights) : general(c.config, weights);
            for (auto* m : { stops.get(), goes_on.get() })
                m->reset_and_warm_up(48000.0, 64);
            const std::string name = std::string(c.name) + (fast ? " fast" : " general");
            // The floor keeps the bound tight: a warm_up_samples() far above what the network
            // needs would fail here. For a 10-layer XL network the result must be at least 4095 -
            // 3 = 4092, the full reach of its dilations.
            EXPECT_GE(virn_test::expect_settles_on_silence(*stops, *goes_on, name), stops->warm_up_samples() - 3)
                << name;
        }
    }
}

// An oversampled run's copies take the state of the one model that was warmed up: each plays
// as it would after a warm-up of its own, to the bit. A model of other weights or of another
// kind is refused and left as it was.
TEST(XlFastPath, ACopyResetAsTheWarmedModelPlaysAsItsOwnWarmUp)
{
    for (auto [c0, c1, d] : kXlKernels)
        for (const int block : { 64, 256 })
        {
            SCOPED_TRACE(std::to_string(c0) + "/" + std::to_string(c1) + "/" + std::to_string(d) + " block "
                         + std::to_string(block));
            const json config = xl_config(c0, c1, d);
            const auto weights = random_weights(static_cast<std::size_t>(xl_weights(c0, c1, d, false, true)), 9);
            // Three models with the same weights: one is warmed up, one takes over that state, and
            // one does its own warm-up to serve as the expected result.
            auto warmed = build(config, weights);
            auto copy = build(config, weights);
            auto own = build(config, weights);
            warmed->reset_and_warm_up(48000.0, block);
            // The copy has had no reset before this call, so the block size and sample rate
            // checked below must come from the warmed model.
            ASSERT_TRUE(copy->reset_as_copy_of(*warmed));
            own->reset_and_warm_up(48000.0, block);
            EXPECT_EQ(copy->get_max_buffer_size(), block);
            EXPECT_EQ(copy->get_processing_sample_rate(), 48000.0);
            // The length runs 17 frames past three whole blocks, so the comparison does not stop
            // at a block boundary.
            const auto in = test_signal(3 * block + 17, 4);
            const auto got = virn_test::run_mono(*copy, in, block);
            const auto want = virn_test::run_mono(*own, in, block);
            ASSERT_EQ(got.size(), want.size());
            EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float)));

            // Same configuration and weight count but another seed, so the weight values are the
            // sole ground for refusing.
            auto stranger = build(config, random_weights(weights.size(), 10));
            EXPECT_FALSE(stranger->reset_as_copy_of(*warmed));
            // The stranger was not reset before, so its size is still 0; any other value would
            // mean that the refused call had changed it.
            EXPECT_EQ(stranger->get_max_buffer_size(), 0) << "left unsized";
            auto slow = general(config, weights);
            slow->reset_and_warm_up(48000.0, block);
            // Refusal is checked in both directions: a fast model offered a general one, and a
            // general model offered a fast one.
            EXPECT_FALSE(stranger->reset_as_copy_of(*slow));
            EXPECT_FALSE(slow->reset_as_copy_of(*warmed));
        }
}

TEST(XlFastPath, MatchesTheGeneralModel)
{
    for (auto [c0, c1, d] : kXlKernels)
    {
        // Packs the shape into one number for failure messages: 16 channels with 22 layers reads
        // 1622.
        SCOPED_TRACE(c0 * 100 + d);
        const json config = xl_config(c0, c1, d, true, true);
        const auto weights = random_weights(static_cast<std::size_t>(xl_weights(c0, c1, d, true, true)), 9, 0.15f);
        // Each path this processor has: AVX-512 where present, AVX2, portable.
        expect_same_as_general(config, weights, "XlFastModel");
        // Each switch is released before the next is set, so the runs test one restriction at a
        // time.
        nam::wavenet::kernels::hold_back_avx512_kernels(true);
        expect_same_as_general(config, weights, "XlFastModel");
        nam::wavenet::kernels::hold_back_avx512_kernels(false);
        nam::wavenet::kernels::force_portable_kernels(true);
        expect_same_as_general(config, weights, "XlFastModel");
        nam::wavenet::kernels::force_portable_kernels(false);
        expect_block_size_independent(config, weights);
    }
}

// A non-finite sample inside the network must come out as one, on every path, at the frames where
// the general model gives one: the chain's safety reset only sees what reaches the output.
TEST(XlFastPath, NonFiniteSumsStayNonFiniteOnEveryPath)
{
    // Collects frame positions and not values, because NaN compares unequal to itself and one path
    // may give NaN where another gives infinity.
    const auto non_finite_frames = [](const std::vector<float>& out) {
        std::vector<std::size_t> frames;
        for (std::size_t i = 0; i < out.size(); ++i)
            if (!std::isfinite(out[i]))
                frames.push_back(i);
        return frames;
    };
    for (auto [c0, c1, d] : kXlKernels)
        for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
        {
            SCOPED_TRACE(testing::Message() << c0 * 100 + d << " with " << bad);
            const json config = xl_config(c0, c1, d, true, true);
            const auto weights = random_weights(static_cast<std::size_t>(xl_weights(c0, c1, d, true, true)), 9, 0.15f);
            auto in = test_signal(3000, 17);
            // Frame 1000 is 15 * 64 + 40, so the three bad samples fall inside a block with finite
            // samples on both sides.
            for (std::size_t i = 1000; i < 1003; ++i)
                in[i] = bad;
            auto slow = general(config, weights);
            prepare_cold(*slow, 64);
            const auto want = non_finite_frames(virn_test::run_mono(*slow, in, 64));
            // If the reference had no bad frames, an implementation that swallowed them would
            // match it and pass.
            ASSERT_FALSE(want.empty());
            for (int path = 0; path < 3; ++path)
            {
                // Both switches are set on each pass, so path 0 uses the widest kernels, path 1
                // leaves out AVX-512 and path 2 is portable, with nothing carried over from the
                // pass before.
                nam::wavenet::kernels::hold_back_avx512_kernels(path == 1);
                nam::wavenet::kernels::force_portable_kernels(path == 2);
                auto fast = build(config, weights);
                prepare_cold(*fast, 64);
                EXPECT_EQ(non_finite_frames(virn_test::run_mono(*fast, in, 64)), want) << (path == 0   ? "widest"
                                                                                           : path == 1 ? "AVX2"
                                                                                                       : "portable")
                                                                                       << " path";
            }
            nam::wavenet::kernels::hold_back_avx512_kernels(false);
            nam::wavenet::kernels::force_portable_kernels(false);
        }
}

TEST(XlFastPath, AvxWidthsAgreeToTheBit)
{
    // Without AVX-512 both runs below would take the same kernels, and equality would prove
    // nothing.
    if (!nam::wavenet::kernels::avx512_kernels_usable())
        GTEST_SKIP() << "this processor runs no AVX-512";
    // Covers all eight sizes, not the shorter kXlKernels list, as each run is quick compared with
    // the general model.
    for (auto [c0, c1, d] : kXlSizes)
    {
        SCOPED_TRACE(c0 * 100 + d);
        const json config = xl_config(c0, c1, d, true, false);
        const auto weights = random_weights(static_cast<std::size_t>(xl_weights(c0, c1, d, true, false)), 4, 0.15f);
        const auto in = test_signal(5000, 29);
        std::vector<float> outs[2];
        for (int held = 0; held < 2; ++held)
        {
            nam::wavenet::kernels::hold_back_avx512_kernels(held == 1);
            auto model = build(config, weights);
            // 77 is a multiple of neither 8 nor 16, so blocks do not end on a vector boundary.
            prepare_cold(*model, 77);
            outs[held] = virn_test::run_mono(*model, in, 77);
        }
        // Restored before the assertion, because a failed ASSERT leaves the function at once and
        // would skip a later restore.
        nam::wavenet::kernels::hold_back_avx512_kernels(false);
        ASSERT_EQ(outs[0].size(), outs[1].size());
        EXPECT_EQ(0, std::memcmp(outs[0].data(), outs[1].data(), outs[0].size() * sizeof(float)));
    }
}

// The XL shape test is strict about which keys are present and how they are spelled, but not about
// dilation values: a 5 in place of an 8 still passes, as long as both arrays have a supported
// number of layers.
TEST(XlFastPath, ShapeTest)
{
    struct Case
    {
        const char* name;
        std::function<void(json&)> mutate;
        bool passes;
    };
    const Case cases[] = {
        { "as built", [](json&) {}, true },
        { "no gated key", [](json& c) { c["layers"][0].erase("gated"); }, false },
        { "lower-case tanh", [](json& c) { c["layers"][0]["activation"] = "tanh"; }, false },
        { "tanh with a parameter",
          [](json& c) {
              // Even a parameter that Tanh has no use for makes the activation object differ from
              // the accepted form.
              c["layers"][1]["activation"] = { { "type", "Tanh" }, { "alpha", 1 } };
          },
          false },
        { "head object", [](json& c) { c["head"] = json::object(); }, false },
        { "condition model key", [](json& c) { c["condition_dsp"] = nullptr; }, false },
        { "extra layer key", [](json& c) { c["layers"][0]["bottleneck"] = 16; }, false },
        { "12 layers",
          [](json& c) {
              // Both lists become 12 long, so the arrays agree with each other and the row fails
              // on the layer count alone.
              c["layers"][0]["dilations"] = powers(12);
              c["layers"][1]["dilations"] = powers(12);
          },
          false },
        { "22 and 21 layers", [](json& c) { c["layers"][1]["dilations"].erase(0); }, false },
        { "different dilations", [](json& c) { c["layers"][1]["dilations"][3] = 5; }, true },
        { "one array", [](json& c) { c["layers"].erase(1); }, false },
    };
    for (const Case& c : cases)
    {
        json config = xl_config(16, 8, 10);
        // These two rows start from the 22-layer network; the second needs it so that erasing one
        // dilation leaves 22 beside 21.
        if (std::string(c.name) == "12 layers" || std::string(c.name) == "22 and 21 layers")
            config = xl_config(16, 8, 22);
        c.mutate(config);
        int c0 = 0, c1 = 0, d = 0;
        EXPECT_EQ(is_xl_shape(config, &c0, &c1, &d), c.passes) << c.name;
        if (c.passes)
        {
            // Packs the shape as c0 * 10000 + c1 * 100 + d, so 16/8/10 reads 160810.
            EXPECT_EQ(c0 * 10000 + c1 * 100 + d, 160810 + (d == 22 ? 12 : 0)) << c.name;
        }
    }
    // The channel pairs the kernels are built for, and pairs beside them that the general path runs.
    struct Size
    {
        int c0, c1, d;
        bool passes;
    };
    // 4/2, 20/10 and 48/24 keep the two-to-one ratio and are still refused, so the ratio is not
    // the rule. 32/16/16 has an accepted channel pair but an unsupported layer count.
    const Size sizes[] = { { 8, 4, 10, true },    { 24, 12, 10, true },  { 32, 16, 22, true },
                           { 8, 8, 10, false },   { 4, 2, 10, false },   { 24, 8, 10, false },
                           { 20, 10, 10, false }, { 48, 24, 10, false }, { 32, 16, 16, false } };
    for (const Size& z : sizes)
    {
        int c0 = 0, c1 = 0, d = 0;
        EXPECT_EQ(is_xl_shape(xl_config(z.c0, z.c1, z.d), &c0, &c1, &d), z.passes) << z.c0 << "/" << z.c1 << "/" << z.d;
        if (z.passes)
        {
            EXPECT_EQ(std::tuple(c0, c1, d), std::tuple(z.c0, z.c1, z.d));
        }
    }
    json typed = xl_config(16, 8, 10);
    // A value of the wrong JSON type throws instead of returning false, so a caller cannot take it
    // for an ordinary mismatch. The calls also show that null output pointers are accepted.
    typed["layers"][0]["kernel_size"] = "3";
    EXPECT_THROW(is_xl_shape(typed, nullptr, nullptr, nullptr), nlohmann::json::exception);
    EXPECT_FALSE(is_xl_shape(json(), nullptr, nullptr, nullptr));
}

TEST(XlFastPath, TakesTheNewerKeyFormWhenItsValuesAreTheXlNetwork)
{
    struct Case
    {
        const char* name;
        std::function<void(json&)> mutate;
        bool xl;
    };
    // Apart from the first two rows, each change moves the network away from XL while it stays
    // valid for the parser, so the expected result is the general configuration and not an error.
    const Case cases[] = {
        { "as written", [](json&) {}, true },
        { "single activation object", [](json& c) { c["layers"][0]["activation"] = "Tanh"; }, true },
        { "a gated layer",
          [](json& c) {
              // The gated layer is given its secondary activation at the same index, where
              // current_form had written null.
              c["layers"][0]["gating_mode"][4] = "gated";
              c["layers"][0]["secondary_activation"][4] = "Sigmoid";
          },
          false },
        { "narrower bottleneck", [](json& c) { c["layers"][0]["bottleneck"] = 12; }, false },
        { "grouped 1x1", [](json& c) { c["layers"][1]["layer1x1"]["groups"] = 2; }, false },
        { "no 1x1", [](json& c) { c["layers"][1]["layer1x1"]["active"] = false; }, false },
        { "head kernel 2", [](json& c) { c["layers"][0]["head"]["kernel_size"] = 2; }, false },
        { "head dilation 2", [](json& c) { c["layers"][0]["head"]["head_dilation"] = 2; }, false },
        { "head 1x1 on", [](json& c) { c["layers"][1]["head1x1"]["active"] = true; }, false },
        { "a FiLM on", [](json& c) { c["layers"][1]["activation_post_film"]["active"] = true; }, false },
        { "one kernel 5", [](json& c) { c["layers"][1]["kernel_sizes"][7] = 5; }, false },
        { "one LeakyReLU",
          [](json& c) {
              c["layers"][0]["activation"][2] = { { "type", "LeakyReLU" } };
          },
          false },
        { "grouped input", [](json& c) { c["layers"][0]["groups_input_mixin"] = 2; }, false },
        { "two input channels", [](json& c) { c["in_channels"] = 2; }, false },
        { "a head",
          [](json& c) {
              c["head"] = {
                  { "channels", 4 }, { "out_channels", 1 }, { "kernel_sizes", { 1 } }, { "activation", "Tanh" }
              };
          },
          false },
        { "head size 7", [](json& c) { c["layers"][0]["head"]["out_channels"] = 7; }, false },
    };
    for (const Case& c : cases)
    {
        json config = current_form(xl_config(16, 8, 10));
        c.mutate(config);
        std::unique_ptr<nam::ModelConfig> chosen;
        try
        {
            // The configuration object alone shows which path was chosen, so no weights are needed
            // and rows whose weight count would differ can share this loop.
            chosen = nam::wavenet::create_wavenet_config(config, 48000.0);
        }
        catch (const std::exception& e)
        {
            ADD_FAILURE() << c.name << ": " << e.what();
            continue;
        }
        // Failing the cast to the general configuration type is what counts as XL here; the
        // comparison loop below confirms the concrete model for three shapes.
        const bool general_model = dynamic_cast<nam::wavenet::WaveNetConfig*>(chosen.get()) != nullptr;
        EXPECT_EQ(!general_model, c.xl) << c.name;
    }
    for (const auto& [c0, c1, d] : { std::tuple { 16, 8, 10 }, std::tuple { 24, 12, 10 }, std::tuple { 32, 16, 22 } })
        for (bool hb0 : { false, true })
        {
            // Exactly one of the two head biases is on in each run, so both the bias-present and
            // bias-absent reading is exercised in each array.
            const json config = current_form(xl_config(c0, c1, d, hb0, !hb0));
            expect_same_as_general(config, random_weights(xl_weights(c0, c1, d, hb0, !hb0), 3, 0.15f), "XlFastModel");
        }
}

TEST(XlFastPath, RefusesDilationsThatOverflowItsRings)
{
    json config = xl_config(16, 8, 10);
    // A kernel of 3 looks back twice its dilation, and 2 * 2^30 = 2^31 is one more than the
    // largest 32-bit signed integer. The message must name the layer and the array, both counted
    // from 0.
    config["layers"][0]["dilations"][2] = 1 << 30;
    try
    {
        // The weight count does not depend on dilation values, so 13802 is still right and cannot
        // be the cause of the refusal.
        build(config, random_weights(13802, 1));
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_NE(std::string(e.what()).find("xl_fast: dilation 1073741824 of layer 2 in layer array 0"),
                  std::string::npos)
            << e.what();
    }
    config["layers"][0]["dilations"][2] = -1;
    EXPECT_THROW(build(config, random_weights(13802, 1)), std::runtime_error);
}

// One call with 2000 frames on a model prepared for 128 must equal the run in 128-frame blocks:
// fifteen full pieces and one of 80. Input and output are the same buffer, so a piece must not
// overwrite samples that are still to be read.
TEST(XlFastPath, LongBlockRunsInPiecesAndInPlace)
{
    const json config = xl_config(16, 8, 10);
    const auto weights = random_weights(13802, 5, 0.15f);
    const auto in = test_signal(2000, 1);
    auto a = build(config, weights);
    prepare_cold(*a, 128);
    const auto want = virn_test::run_mono(*a, in, 128);
    auto b = build(config, weights);
    prepare_cold(*b, 128);
    std::vector<float> io = in;
    float* p = io.data();
    b->process(&p, &p, static_cast<int>(io.size()));
    EXPECT_EQ(0, std::memcmp(io.data(), want.data(), io.size() * sizeof(float)));
    // The long call is split up and does not enlarge the prepared block size.
    EXPECT_EQ(b->get_max_buffer_size(), 128);
}

// The sanitizer builds run the AVX layer kernels uninstrumented and check, before each call, the
// ranges the call reads and writes; a buffer one row short must stop the program there.
TEST(XlFastPath, SanitizerBuildsStopAKernelCallThatOverrunsItsBuffers)
{
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the range checks report through the address sanitizer";
#else
    if (!nam::wavenet::kernels::cpu_has_avx2_fma())
        GTEST_SKIP() << "this processor runs only the portable kernels, which stay instrumented";
    using namespace nam::wavenet::xl_fast;
    // The array has 16 channels and a head of 8, and the block buffers are one frame group long.
    constexpr int C = 16, H = 8, n = 32, S = kFrameGroup;
    // Builds a one-layer array by hand with just enough weights for its sizes: 3 * 16 * 16 = 768
    // for the kernel and 8 * 16 = 128 for the head. The bigger weights are nonzero so that the
    // closing check can see a nonzero output.
    const auto array = [] {
        XlLayerArray a;
        a.in_size = 1;
        a.channels = C;
        a.head_size = H;
        a.rechannel.assign(C, 0.1f);
        XlLayer layer;
        layer.conv.assign(3 * C * C, 0.01f);
        layer.conv_bias.assign(C, 0.0f);
        layer.input_mixin.assign(C, 0.0f);
        layer.layer1x1.assign(C * C, 0.01f);
        layer.layer1x1_bias.assign(C, 0.0f);
        a.layers.push_back(layer);
        a.head_rechannel.assign(H * C, 0.1f);
        a.head_rechannel_bias.assign(H, 0.0f);
        // Must follow push_back, since it sizes the history of layers already in the array.
        size_histories(a, n);
        return a;
    };
    // The kernels read and write each block buffer to the end of its frame group.
    struct Case
    {
        const char* what;
        int inputFrames, headOutFrames;
        bool historyShort;
        const char* report;
    };
    // The full head output is 8 rows of one frame group, written as (H - 1) * S + S. The second
    // row takes one float off the end, the smallest overrun there can be.
    const Case cases[] {
        { "input one frame short of its group", S - 1, (H - 1) * S + S, false, "kernel range check: read" },
        { "head output one frame short", S, (H - 1) * S + S - 1, false, "kernel range check: write" },
        { "history smaller than its rings", S, (H - 1) * S + S, true, "history holds" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Everything is built inside the lambda because a death test runs its statement in a child
        // process, which is expected to die there.
        const auto call = [&] {
            auto a = array();
            // Dropping a single element is enough to break the agreement between the history and
            // the rings laid out in it.
            if (c.historyShort)
                a.layers[0].history.resize(a.layers[0].history.size() - 1);
            std::vector<float> input(static_cast<std::size_t>(c.inputFrames), 0.5f), condition(S, 0.5f);
            std::vector<float> headAcc(C * S), layerOut(C * S);
            std::vector<float> headOut(static_cast<std::size_t>(c.headOutFrames));
            process_layer_array(a, input.data(), condition.data(), headAcc.data(), layerOut.data(), headOut.data(), S,
                                n);
        };
        // The report text is matched against the dying process's error output, so a crash for some
        // other reason does not pass.
        EXPECT_DEATH(call(), c.report);
    }
    // Buffers of the right size pass the checks.
    auto a = array();
    std::vector<float> input(S, 0.5f), condition(S, 0.5f), headAcc(C * S), layerOut(C * S), headOut(H * S);
    process_layer_array(a, input.data(), condition.data(), headAcc.data(), layerOut.data(), headOut.data(), S, n);
    EXPECT_NE(headOut[0], 0.0f);
#endif
}

TEST(A2FastPath, LoadsBothChannelCountsAndMatchesTheGeneralModel)
{
    for (auto [c, count] : { std::pair { 3, 1871 }, std::pair { 8, 12146 } })
    {
        SCOPED_TRACE(c);
        const json config = a2_config(c);
        int found = 0;
        ASSERT_TRUE(is_a2_shape(config, &found));
        EXPECT_EQ(found, c);
        const auto weights = random_weights(static_cast<std::size_t>(count), 13, 0.2f);
        auto model = build(config, weights);
        EXPECT_NE(class_name(*model).find("A2FastModel"), std::string::npos) << class_name(*model);
        // The warm-up length is the same for 3 and 8 channels, as it depends on how far the
        // network looks back and not on its width.
        EXPECT_EQ(model->warm_up_samples(), 6347);
        expect_same_as_general(config, weights, "A2FastModel");
        nam::wavenet::kernels::force_portable_kernels(true);
        expect_same_as_general(config, weights, "A2FastModel");
        nam::wavenet::kernels::force_portable_kernels(false);
        expect_block_size_independent(config, weights);

        // One extra float leaves 4 bytes unread, which is the number in the message. A short list
        // and an empty one share a different message, because reading runs out in both.
        std::vector<float> longer = weights;
        longer.push_back(1.0f);
        const std::vector<float> shorter(weights.begin(), weights.end() - 1);
        const std::pair<std::vector<float>, std::string> bad[] = {
            { longer, "A2FastModel: weight stream has 4 trailing bytes" },
            { shorter, "A2FastModel: weight stream exhausted" },
            { {}, "A2FastModel: weight stream exhausted" }
        };
        for (const auto& [w, message] : bad)
        {
            try
            {
                build(config, w);
                ADD_FAILURE() << "loaded with " << w.size();
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_EQ(std::string(e.what()), message);
            }
        }
    }
}

// The second reset follows a 1000-frame run and uses another block size. Identical output shows
// that it clears what the first run left behind and that the warm-up does not depend on the block
// size.
TEST(A2FastPath, SecondResetRefillsAndKeepsTheOutput)
{
    const json config = a2_config(8);
    const auto weights = random_weights(12146, 31, 0.2f);
    const auto in = test_signal(1000, 3);
    auto model = build(config, weights);
    model->reset_and_warm_up(48000.0, 256);
    const auto first = virn_test::run_mono(*model, in, 256);
    model->reset_and_warm_up(48000.0, 64);
    const auto second = virn_test::run_mono(*model, in, 64);
    EXPECT_EQ(0, std::memcmp(first.data(), second.data(), first.size() * sizeof(float)));
}

TEST(A2FastPath, ShapeTest)
{
    struct Case
    {
        const char* name;
        std::function<void(json&)> mutate;
        bool passes;
    };
    // A captureless lambda turned into a plain function pointer, so the rows can capture it by
    // value and edit the first layer array through the reference it returns.
    json& (*L)(json&) = [](json& c) -> json& { return c["layers"][0]; };
    const Case cases[] = {
        { "as built", [](json&) {}, true },
        { "one string activation",
          [L](json& c) {
              L(c)["activation"] = "LeakyReLU";
          },
          false },
        { "slope within 1e-7",
          [L](json& c) {
              // 0.01000009 lies 9e-8 from 0.01, inside the tolerance of 1e-7; the 0.0100001 of the
              // next row is just outside it.
              L(c)["activation"][4]["negative_slope"] = 0.01000009;
          },
          true },
        { "slope outside",
          [L](json& c) {
              L(c)["activation"][4]["negative_slope"] = 0.0100001;
          },
          false },
        { "no slope",
          [L](json& c) {
              L(c)["activation"][4].erase("negative_slope");
          },
          false },
        { "float kernel sizes",
          [L](json& c) {
              // 6.0 equals 6 but is stored as a JSON float, and the shape test wants integers,
              // although the general parser would convert it.
              L(c)["kernel_sizes"][0] = 6.0;
          },
          false },
        { "both kernel keys",
          [L](json& c) {
              // The extra scalar is ignored here, while the general parser refuses a layer array
              // that has both kernel keys.
              L(c)["kernel_size"] = 6;
          },
          true },
        { "gated true",
          [L](json& c) {
              L(c)["gated"] = true;
          },
          false },
        { "gated false",
          [L](json& c) {
              L(c)["gated"] = false;
          },
          true },
        { "gating one string",
          [L](json& c) {
              // One string means the same to the parser as a list of that word, but the shape test
              // asks for the list.
              L(c)["gating_mode"] = "none";
          },
          false },
        { "head1x1 active",
          [L](json& c) {
              L(c)["head1x1"]["active"] = true;
          },
          false },
        { "no layer1x1", [L](json& c) { L(c).erase("layer1x1"); }, false },
        { "film true",
          [L](json& c) {
              L(c)["conv_pre_film"] = true;
          },
          false },
        { "film 0",
          [L](json& c) {
              // For a FiLM key false is accepted, but neither true nor the number 0 is.
              L(c)["conv_pre_film"] = 0;
          },
          false },
        { "film false",
          [L](json& c) {
              L(c)["conv_pre_film"] = false;
          },
          true },
        { "no head_scale", [](json& c) { c.erase("head_scale"); }, false },
        { "four channels",
          [L](json& c) {
              // The bottleneck is changed along with the channels, so the row fails on the
              // unsupported count and not on a mismatch between the two.
              L(c)["channels"] = 4;
              L(c)["bottleneck"] = 4;
          },
          false },
        { "bottleneck differs",
          [L](json& c) {
              L(c)["bottleneck"] = 3;
          },
          false },
        { "one dilation differs",
          [L](json& c) {
              L(c)["dilations"][5] = 100;
          },
          false },
        { "two arrays", [](json& c) { c["layers"].push_back(c["layers"][0]); }, false },
        { "slimmable",
          [L](json& c) {
              L(c)["slimmable"] = { { "method", "x" } };
          },
          false },
    };
    for (const Case& c : cases)
    {
        json config = a2_config(8);
        c.mutate(config);
        // -5 cannot be a channel count. Finding it unchanged after a refusal shows that the output
        // is written on success alone.
        int channels = -5;
        EXPECT_EQ(is_a2_shape(config, &channels), c.passes) << c.name;
        EXPECT_EQ(channels, c.passes ? 8 : -5) << c.name;
    }
    json typed = a2_config(8);
    typed["layers"][0]["channels"] = "8";
    EXPECT_THROW(is_a2_shape(typed, nullptr), nlohmann::json::exception);
}

TEST(WaveNetDispatch, ChoosesTheModelFromTheConfiguration)
{
    // A differing dilation sends an A2 file to the general model.
    json a2 = a2_config(3);
    // Changing a dilation keeps the weight count at 1871, so the same number of weights loads into
    // the general model.
    a2["layers"][0]["dilations"][5] = 100;
    auto model = build(a2, random_weights(1871, 1));
    EXPECT_NE(dynamic_cast<nam::wavenet::WaveNet*>(model.get()), nullptr) << class_name(*model);

    // Slimming wins over the fast paths; an unknown method stops the load even before a valid one.
    json slim = xl_config(16, 8, 10);
    // Marking one of the two arrays is enough to choose the slimmable model, and the method alone
    // will do, without "kwargs".
    slim["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" } };
    EXPECT_NE(class_name(*build(slim, random_weights(13802, 1))).find("SlimmableWavenet"), std::string::npos);

    json unknown = xl_config(16, 8, 10);
    // The unsupported method comes first and the valid one second, so a search that stopped at the
    // first valid method would wrongly load this.
    unknown["layers"][0]["slimmable"] = { { "method", "prune" } };
    unknown["layers"][1]["slimmable"] = { { "method", "slice_channels_uniform" } };
    try
    {
        build(unknown, random_weights(13802, 1));
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "SlimmableWavenet: unsupported slimmable method 'prune'");
    }

    for (json ignored : { json::object(), json({ { "method", "" } }), json(true) })
    {
        json c = a2_config(8);
        c["layers"][0].erase("slimmable");
        json general_form = c;
        // With these values the key does not select slimming, yet being non-null it still keeps
        // the network out of the A2 path, which leaves the general model.
        general_form["layers"][0]["slimmable"] = ignored;
        // Not slimmable: goes on to the shape tests (A2 refuses a non-null slimmable) and the general model.
        auto m = build(general_form, random_weights(12146, 1));
        EXPECT_NE(dynamic_cast<nam::wavenet::WaveNet*>(m.get()), nullptr) << ignored.dump();
    }

    // An object without "layers" ends in a JSON exception and not in some default model.
    EXPECT_THROW(nam::wavenet::create_wavenet_config(json::object(), 48000.0), nlohmann::json::exception);
}

// A call with no frames changes nothing, for every WaveNet variant.
TEST(WaveNetDispatch, EmptyBlocksChangeNothing)
{
    json slim = xl_config(16, 8, 10);
    slim["layers"][0]["slimmable"] = { { "method", "slice_channels_uniform" },
                                       { "kwargs", { { "allowed_channels", { 8, 16 } } } } };
    // A default-constructed ArrayDesc gives a small network that stands for the general model,
    // next to the XL, A2 and slimmable entries.
    NetDesc tiny;
    tiny.arrays = { ArrayDesc {} };
    const std::pair<json, std::vector<float>> models[] = {
        { xl_config(16, 8, 10), random_weights(13802, 1, 0.15f) },
        { a2_config(3), random_weights(1871, 2, 0.2f) },
        { slim, random_weights(13802, 3, 0.15f) },
        { to_config(tiny), random_weights(static_cast<std::size_t>(weight_count(tiny)), 4) }
    };
    const auto in = test_signal(640, 6);
    for (const auto& [config, weights] : models)
    {
        auto plain = build(config, weights);
        // Gets a zero-frame call ahead of each real block. If such a call moved a ring position or
        // touched any state, the output would drift from the plain model's.
        auto gappy = build(config, weights);
        prepare_cold(*plain, 64);
        prepare_cold(*gappy, 64);
        const auto want = virn_test::run_mono(*plain, in, 64);
        std::vector<float> got(in.size(), 0.0f);
        // 640 is ten blocks of 64, so the loop can pass a fixed 64 without running past the end of
        // the buffers.
        for (std::size_t start = 0; start < in.size(); start += 64)
        {
            // process takes pointers to non-const samples, hence the cast; input and output are
            // separate buffers here.
            float* i = const_cast<float*>(in.data()) + start;
            float* o = got.data() + start;
            gappy->process(&i, &o, 0);
            gappy->process(&i, &o, 64);
        }
        EXPECT_EQ(0, std::memcmp(got.data(), want.data(), got.size() * sizeof(float))) << class_name(*gappy);
    }
}
