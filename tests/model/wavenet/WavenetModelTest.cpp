/*
 * Checks the WaveNet engine by running small synthetic networks through it and comparing the
 * samples with a slow reference or with another run of the same network. A builder returns a
 * network description, weights are drawn to its exact count, the pair is turned into a model, the
 * model is prepared, and a test signal is then processed in blocks. Comparisons with the reference
 * allow a relative error of 1e-5, while comparisons between two engine runs demand equal bytes.
 * Other tests feed mismatched shapes or weight counts and compare the full exception text. A model
 * has to be prepared before it processes frames, because that step sets the largest block it works
 * on.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

#include "WavenetTestSupport.h"
#include "model/wavenet/wavenet.h"
#include "model/wavenet/wavenet_config.h"

using namespace wavenet_test;

namespace
{

// The two arrays have to chain. The second takes 4 inputs because the first has 4 channels, and
// its channels and bottleneck are both 3 because the first has head_size 3. The refusal test
// breaks these links one at a time, so changing a size here also changes the messages expected
// there.
NetDesc two_arrays()
{
    NetDesc net;
    ArrayDesc a;
    a.input_size = 1;
    a.channels = 4;
    a.bottleneck = 4;
    a.head_size = 3;
    a.head_bias = false;
    a.kernel_sizes = { 3, 3, 2 };
    a.dilations = { 1, 2, 4 };
    ArrayDesc b;
    b.input_size = 4;
    b.channels = 3;
    b.bottleneck = 3;
    b.head_size = 1;
    b.kernel_sizes = { 3, 3 };
    b.dilations = { 1, 3 };
    net.arrays = { a, b };
    return net;
}

// Gated, blended and plain layers, a head 1x1, every FiLM slot (with and without shift), grouped
// convolutions and a post-stack head.
NetDesc everything()
{
    NetDesc net;
    ArrayDesc a;
    a.input_size = 1;
    a.channels = 4;
    a.bottleneck = 2;
    a.head_size = 2;
    a.kernel_sizes = { 3, 2, 3 };
    a.dilations = { 1, 2, 5 };
    a.gating = { "gated", "blended", "none" };
    a.activation = "Tanh";
    a.secondary = "Sigmoid";
    a.head1x1 = true;
    a.head1x1_out = 2;
    a.groups_input = 2;
    a.layer1x1_groups = 2;
    // Even slots (0, 2, 4, 6) get a shift and odd ones do not, so both FiLM forms run within a
    // single network.
    for (int s = 0; s < 8; ++s)
        a.films[kFilmKeys[s]] = Film { s % 2 == 0, 1 };
    net.arrays = { a };
    net.head = HeadDesc { 3, 1, { 2, 1 }, "ReLU" };
    return net;
}

// With the layer 1x1 off nothing maps the bottleneck back to the channel count, so both stay at 3.
// The head convolution has kernel 2 and dilation 3, so it reads the current frame and the one (2 -
// 1) * 3 = 3 frames back, which means the head needs history of its own.
NetDesc plain_residual()
{
    NetDesc net;
    ArrayDesc a;
    a.channels = 3;
    a.bottleneck = 3;
    a.layer1x1 = false;
    a.head_size = 2;
    a.head_kernel_size = 2;
    a.head_dilation = 3;
    a.kernel_sizes = { 4, 3 };
    a.dilations = { 2, 1 };
    a.activation = "Softsign";
    net.arrays = { a };
    return net;
}

// Without a condition model the input itself is the condition, so input_size and condition_size
// both have to equal in_channels, here 2. Channels (5) and bottleneck (3) differ on purpose here,
// so a mix-up of the two dimensions would show.
NetDesc stereo()
{
    NetDesc net;
    net.in_channels = 2;
    ArrayDesc a;
    a.input_size = 2;
    a.condition_size = 2;
    a.channels = 5;
    a.bottleneck = 3;
    a.head_size = 2;
    a.kernel_sizes = { 2, 3 };
    a.dilations = { 1, 2 };
    a.activation = "LeakyReLU";
    a.gating = { "none", "gated" };
    net.arrays = { a };
    return net;
}

// The inner network turns the input into the condition signal, so its head_size of 2 has to equal
// the outer condition_size of 2. Its weights are drawn separately, with their own seed, and travel
// in condition_weights.
NetDesc conditioned()
{
    NetDesc inner;
    ArrayDesc c;
    c.channels = 3;
    c.bottleneck = 3;
    c.head_size = 2;
    c.kernel_sizes = { 2 };
    c.dilations = { 2 };
    inner.arrays = { c };
    NetDesc net;
    ArrayDesc a;
    a.condition_size = 2;
    a.channels = 3;
    a.bottleneck = 3;
    a.head_size = 1;
    a.kernel_sizes = { 3, 3 };
    a.dilations = { 1, 2 };
    a.films["input_mixin_pre_film"] = Film { true, 1 };
    net.arrays = { a };
    net.condition = std::make_shared<NetDesc>(inner);
    net.condition_weights = random_weights(static_cast<std::size_t>(weight_count(inner)), 99);
    return net;
}

// Holds a builder rather than a finished description, so a test gets a fresh NetDesc to work on.
// The name goes into the failure trace.
struct Case
{
    const char* name;
    NetDesc (*make)();
};

const Case kCases[] = { { "two arrays", two_arrays },
                        { "gating, FiLM and head", everything },
                        { "no layer 1x1, dilated head", plain_residual },
                        { "two channels", stereo },
                        { "condition model", conditioned } };

// The seed is 11 plus the channel index, so two channels carry different signals and swapped
// channels cannot go unnoticed.
std::vector<std::vector<float>> inputs_for(const NetDesc& net, std::size_t n)
{
    std::vector<std::vector<float>> in;
    for (int c = 0; c < net.in_channels; ++c)
        in.push_back(test_signal(n, 11u + static_cast<uint32_t>(c)));
    return in;
}

} // namespace

TEST(WaveNetModel, MatchesPerSampleReference)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const NetDesc net = c.make();
        const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 7);
        auto model = build(to_config(net), weights);
        ASSERT_NE(dynamic_cast<nam::wavenet::WaveNet*>(model.get()), nullptr) << class_name(*model);
        prepare_cold(*model, 64);
        // 1500 frames in blocks of 64 make 23 full blocks and a last one of 28, so a partial block
        // is covered as well.
        const auto in = inputs_for(net, 1500);
        const auto got = virn_test::run_blocks(*model, in, 64);
        RefNet ref(net, weights);
        const auto want = ref.run(in);
        // Has to stop the test on failure, since the loop below indexes both results by the same
        // channel.
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t ch = 0; ch < want.size(); ++ch)
        {
            // Guards the comparison that follows: a reference close to silence would prove little
            // about the engine.
            EXPECT_GT(max_abs(want[ch]), 1e-3);
            EXPECT_LT(relative_error(got[ch], want[ch]), 1e-5) << "channel " << ch;
        }
    }
}

TEST(WaveNetModel, BlockSizeNeverChangesTheOutput)
{
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.name);
        const NetDesc net = c.make();
        const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 3);
        const auto in = inputs_for(net, 5000);
        std::vector<std::vector<float>> first;
        // The run with block 1 becomes the baseline for the other three. With 5000 frames, block
        // 4096 ends in a piece of 904 and blocks 16 and 64 both end in one of 8. A new model per
        // size keeps history from leaking between runs.
        for (int block : { 1, 16, 64, 4096 })
        {
            auto model = build(to_config(net), weights);
            model->reset_and_warm_up(48000.0, block);
            const auto out = virn_test::run_blocks(*model, in, block);
            if (first.empty())
                first = out;
            else
                for (std::size_t ch = 0; ch < out.size(); ++ch)
                    EXPECT_EQ(0, std::memcmp(out[ch].data(), first[ch].data(), out[ch].size() * sizeof(float)))
                        << "block " << block;
        }
    }
}

// Counts the frames that go through the model, so that a warm-up without work can be told apart.
class CountingWaveNet : public nam::wavenet::WaveNet
{
public:
    using WaveNet::WaveNet;
    void process(float** input, float** output, int num_frames) override
    {
        frames += num_frames;
        WaveNet::process(input, output, num_frames);
    }
    long frames = 0;
};

// Goes through the config parser and calls the constructor itself, because build() would not
// create the counting subclass. The head parameters and condition model are moved out of cfg,
// which is not used afterwards.
std::unique_ptr<CountingWaveNet> counting(const NetDesc& net, const std::vector<float>& weights)
{
    auto cfg = nam::wavenet::parse_wavenet_config(to_config(net), 48000.0);
    return std::make_unique<CountingWaveNet>(cfg.in_channels, cfg.layer_array_params, cfg.head_scale, cfg.with_head,
                                             std::move(cfg.head_params), weights, std::move(cfg.condition_dsp),
                                             48000.0);
}

TEST(WaveNetModel, LaterWarmUpsRefillTheSettledHistory)
{
    const NetDesc net = everything();
    const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 5);
    const auto in = inputs_for(net, 800);

    auto model = counting(net, weights);
    model->reset_and_warm_up(48000.0, 64);
    // At least, not exactly: the warm-up may process more frames than it needs, for instance by
    // rounding up to whole blocks.
    EXPECT_GE(model->frames, model->warm_up_samples());
    const auto first = virn_test::run_blocks(*model, in, 64);

    // The run above left the signal in the model's history. The second warm-up has to replace it
    // with the settled state without processing a frame, and do so although the block size drops
    // from 64 to 32. Equal output bytes then show that the refilled state is the one the full
    // warm-up reached.
    model->frames = 0;
    model->reset_and_warm_up(48000.0, 32);
    EXPECT_EQ(model->frames, 0) << "the second warm-up processed frames";
    const auto second = virn_test::run_blocks(*model, in, 32);
    EXPECT_EQ(0, std::memcmp(first[0].data(), second[0].data(), first[0].size() * sizeof(float)));

    // With a condition model every warm-up runs in full.
    const NetDesc cnet = conditioned();
    const auto cweights = random_weights(static_cast<std::size_t>(weight_count(cnet)), 6);
    auto cmodel = counting(cnet, cweights);
    cmodel->reset_and_warm_up(48000.0, 64);
    cmodel->frames = 0;
    cmodel->reset_and_warm_up(48000.0, 64);
    EXPECT_GE(cmodel->frames, cmodel->warm_up_samples());
}

TEST(WaveNetModel, SmallestModelTakesItsExactWeightCount)
{
    // One array: channels 2, one layer of kernel 3, layer 1x1 on, head 1x1 off, head size 1 with bias.
    NetDesc net;
    ArrayDesc a;
    a.channels = 2;
    a.bottleneck = 2;
    a.kernel_sizes = { 3 };
    a.dilations = { 1 };
    net.arrays = { a };
    // The 28 weights are 2 for the input 1x1, 3 * 2 * 2 + 2 = 14 for the dilated convolution, 2
    // for the condition mix-in, 2 * 2 + 2 = 6 for the layer 1x1, 2 + 1 = 3 for the head with its
    // bias, and 1 for the output scale.
    ASSERT_EQ(weight_count(net), 28);
    std::vector<float> w = random_weights(28, 1);
    auto model = build(to_config(net), w);
    // Kernel 3 at dilation 1 looks back (3 - 1) * 1 = 2 frames, and the current frame makes 3.
    EXPECT_EQ(model->warm_up_samples(), 3);

    struct Bad
    {
        std::vector<float> weights;
        std::string message;
    };
    std::vector<float> longer = w;
    longer.push_back(0.5f);
    std::vector<float> shorter(w.begin(), w.end() - 1);
    // Too many and too few weights give different messages: a surplus is reported with the number
    // assigned, while a shortage names only the number provided. The empty list has to fail like
    // any other shortage.
    const Bad bad[] = { { longer, "Weight mismatch: assigned 28 weights, but 29 were provided." },
                        { shorter, "Weight mismatch: provided 27 weights, but the model expects more." },
                        { {}, "Weight mismatch: provided 0 weights, but the model expects more." } };
    for (const Bad& b : bad)
    {
        try
        {
            build(to_config(net), b.weights);
            ADD_FAILURE() << "loaded with " << b.weights.size() << " weights";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

TEST(WaveNetModel, LastWeightIsTheOutputScale)
{
    // Without a post-stack head the scale multiplies the final output, and with one it multiplies
    // what enters the head. A zero scale therefore gives silence in the first case and a constant
    // in the second.
    for (bool with_head : { false, true })
    {
        NetDesc net = two_arrays();
        if (with_head)
            net.head = HeadDesc { 2, 1, { 1 }, "Tanh" };
        net.head_scale = 5.0f; // never reaches the output
        auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 8);
        const auto in = inputs_for(net, 300);

        auto reference = build(to_config(net), weights);
        prepare_cold(*reference, 64);
        // Computed before the last weight is zeroed. The match shows that engine and reference
        // both take the scale from the weights, where the 5.0 in the config would give a different
        // level.
        const auto want = RefNet(net, weights).run(in);
        EXPECT_LT(relative_error(virn_test::run_blocks(*reference, in, 64)[0], want[0]), 1e-5);

        weights.back() = 0.0f;
        auto silent = build(to_config(net), weights);
        prepare_cold(*silent, 64);
        const auto out = virn_test::run_blocks(*silent, in, 64)[0];
        if (!with_head)
            for (float v : out)
                ASSERT_EQ(v, 0.0f);
        else
        {
            // The head sees zeros: its output is the bias path alone, a constant.
            for (float v : out)
                ASSERT_EQ(v, out[0]);
        }
    }
}

// One field is changed per case, so a single link between the arrays breaks. The bottleneck case
// works because the head 1x1 is off: the bottleneck is then the width the second array adds to the
// head signal, 2 against the 3 it receives.
TEST(WaveNetModel, RefusesShapesThatDoNotAgree)
{
    struct Bad
    {
        const char* name;
        void (*mutate)(NetDesc&);
        const char* message;
    };
    const Bad bad[] = {
        { "first input size", [](NetDesc& n) { n.arrays[0].input_size = 2; },
          "input_size of layer 0 (2) doesn't match input channels of WaveNet (1)" },
        { "second input size", [](NetDesc& n) { n.arrays[1].input_size = 3; },
          "input_size of layer 1 (3) doesn't match channels of preceding layer (4)" },
        { "condition size", [](NetDesc& n) { n.arrays[1].condition_size = 2; },
          "condition_size of layer 1 (2) doesn't match input channels of WaveNet (1)" },
        { "head sizes between arrays", [](NetDesc& n) { n.arrays[0].head_size = 2; },
          "channels of layer 1 (3) doesn't match head_size of preceding layer (2)" },
        { "head accumulator rows", [](NetDesc& n) { n.arrays[1].bottleneck = 2; },
          "head input size of layer 1 (2) doesn't match head_size of preceding layer (3)" },
    };
    for (const Bad& b : bad)
    {
        SCOPED_TRACE(b.name);
        NetDesc net = two_arrays();
        b.mutate(net);
        // Counted after the mutation, so the number of weights suits the altered shape and the
        // shape check is what has to fail. The values do not matter.
        const std::vector<float> weights(static_cast<std::size_t>(weight_count(net)), 0.1f);
        try
        {
            build(to_config(net), weights);
            ADD_FAILURE() << "loaded";
        }
        catch (const std::exception& e)
        {
            EXPECT_EQ(std::string(e.what()), b.message);
        }
    }
}

TEST(WaveNetModel, ConditionModelOfOtherWidthIsRefused)
{
    NetDesc net = conditioned();
    // Only the outer side changes: the inner model still puts out 2 channels while the array now
    // expects 3.
    net.arrays[0].condition_size = 3;
    const std::vector<float> weights(static_cast<std::size_t>(weight_count(net)), 0.1f);
    try
    {
        build(to_config(net), weights);
        ADD_FAILURE() << "loaded";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string(e.what()),
                  "condition_size of layer 0 (3) doesn't match output channels of condition DSP (2)");
    }
}

TEST(WaveNetModel, BlockLongerThanPreparedRunsInPieces)
{
    const NetDesc net = two_arrays();
    const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 4);
    const auto in = inputs_for(net, 1000);
    auto a = build(to_config(net), weights);
    prepare_cold(*a, 64);
    const auto want = virn_test::run_blocks(*a, in, 64);
    auto b = build(to_config(net), weights);
    prepare_cold(*b, 64);
    // Hands over all 1000 frames at once to a model prepared for 64. The output must equal that of
    // 15 blocks of 64 and one of 40, and the buffer size must still read 64 afterwards, so the
    // model may not grow its buffers while processing.
    const auto got = virn_test::run_blocks(*b, in, 1000);
    EXPECT_EQ(0, std::memcmp(got[0].data(), want[0].data(), got[0].size() * sizeof(float)));
    EXPECT_EQ(b->get_max_buffer_size(), 64);
}

TEST(WaveNetModel, PortableKernelsMatchTheReferenceToo)
{
    // The switch takes no model, so it applies to the whole process. It is set before the model is
    // built and cleared once the output is taken, so building, preparing and running all happen
    // under it and later tests get the usual kernels back.
    nam::wavenet::kernels::force_portable_kernels(true);
    const NetDesc net = everything();
    const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 21);
    auto model = build(to_config(net), weights);
    prepare_cold(*model, 48);
    const auto in = inputs_for(net, 700);
    const auto got = virn_test::run_blocks(*model, in, 48);
    nam::wavenet::kernels::force_portable_kernels(false);
    EXPECT_LT(relative_error(got[0], RefNet(net, weights).run(in)[0]), 1e-5);
}

#include "model/ModelZooSupport.h"

// A condition model of any kind is sized and reset with the WaveNet that holds it: its output is
// what the same model gives on its own after a Reset (a Linear one resampled to the host rate).
TEST(WaveNetModel, ConditionModelsOfEveryKindAreResetWithTheWaveNet)
{
    NetDesc slim_inner;
    ArrayDesc s;
    s.channels = 4;
    s.bottleneck = 4;
    s.slimmable = { { "method", "slice_channels_uniform" }, { "kwargs", { { "allowed_channels", { 2, 4 } } } } };
    slim_inner.arrays = { s };
    json slim_model = virn_test::model_json("WaveNet", to_config(slim_inner),
                                            random_weights(static_cast<std::size_t>(weight_count(slim_inner)), 4));

    struct Kind
    {
        const char* name;
        json model;
        double rate;
    };
    std::vector<Kind> kinds = { { "Linear", virn_test::zoo_linear(300, "direct", 1), 48000.0 },
                                { "Linear at 44.1 kHz", virn_test::zoo_linear(300, "direct", 2), 44100.0 },
                                { "Sequential", virn_test::zoo_sequential(3), 48000.0 },
                                { "SlimmableContainer", virn_test::zoo_container(4), 48000.0 },
                                { "slimmable WaveNet", slim_model, 48000.0 } };
    for (Kind& k : kinds)
    {
        SCOPED_TRACE(k.name);
        k.model["sample_rate"] = k.rate;
        NetDesc net;
        ArrayDesc a;
        a.channels = 3;
        a.bottleneck = 3;
        net.arrays = { a };
        json config = to_config(net);
        // Put straight into the JSON, because the condition field of NetDesc can only describe
        // another WaveNet, while these kinds include other model types.
        config["condition_dsp"] = k.model;
        const auto weights = random_weights(static_cast<std::size_t>(weight_count(net)), 15);
        auto model = build(config, weights, k.rate);
        prepare_cold(*model, 64);
        const auto in = test_signal(1500, 2);
        const auto got = virn_test::run_mono(*model, in, 64);

        // The same condition model is run by itself with the same preparation and block size, and
        // its output is handed to the reference as a ready-made condition signal. The reference
        // thus needs no knowledge of the model kinds, and a nested model left in another state
        // would show up as an error.
        auto alone = nam::model_from_json(k.model, 0);
        prepare_cold(*alone, 64);
        const std::vector<std::vector<float>> condition = { virn_test::run_mono(*alone, in, 64) };
        const auto want = RefNet(net, weights).run({ in }, &condition)[0];
        EXPECT_LT(relative_error(got, want), 1e-5);

        // Sizing alone (no Reset) leaves no part without buffers.
        auto sized = build(config, weights, k.rate);
        // Tests for finite values only: without a Reset there is no defined starting state to
        // compare with.
        sized->set_max_buffer_size(32);
        const auto out = virn_test::run_mono(*sized, in, 32);
        for (float v : out)
            ASSERT_TRUE(std::isfinite(v));
    }
}
