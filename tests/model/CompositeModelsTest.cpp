/*
 * Tests the two models that are built from other models: a chain that feeds each child into the
 * next, and a container that runs one submodel chosen by a value. Helpers assemble small JSON
 * models, which are loaded, prepared with Reset and then run on short signals whose results are
 * known or come from a model prepared separately. Refusals are checked by the text of the
 * exception. Warm-up is measured by a counting model that adds up its frames in a vector reached
 * through counted_frames; a test points that at its own vector and clears it before the vector
 * goes away.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelTestSupport.h"
#include "model/container.h"
#include "model/convnet.h"
#include "model/loader.h"
#include "model/registry.h"
#include "model/sequential.h"

namespace
{
using nlohmann::json;

// A Linear model of `in` x `out` channels with one-tap responses of gain 1.
json linear_json(int in, int out)
{
    // One response when the counts are equal, otherwise one per channel on the wider side: 1 x 2
    // needs two weights, 2 x 2 only one.
    const size_t responses = in == out ? 1 : static_cast<size_t>(std::max(in, out));
    return virn_test::model_json(
        "Linear", { { "receptive_field", 1 }, { "bias", false }, { "in_channels", in }, { "out_channels", out } },
        std::vector<float>(responses, 1.0f));
}

// A one-channel ConvNet of one block whose warm-up is `samples` frames.
json convnet_with_warm_up(int samples)
{
    // The warm-up is one frame longer than the dilation, so 4096 samples need a dilation of 4095.
    return virn_test::model_json(
        "ConvNet",
        { { "channels", 1 }, { "dilations", { samples - 1 } }, { "batchnorm", false }, { "activation", "Tanh" } },
        { 0.1f, 0.2f, 0.0f, 1.0f, 0.0f });
}

json mono_linear(const std::vector<float>& h, double rate = 0.0)
{
    // The receptive field follows the number of taps. A rate of 0 leaves "sample_rate" out
    // altogether, so the model declares none, which the rate tests depend on.
    json j = virn_test::model_json("Linear", { { "receptive_field", h.size() }, { "bias", false } }, h);
    if (rate > 0)
        j["sample_rate"] = rate;
    return j;
}

// The weights parameter is there for the refusal test; a valid chain leaves it empty.
json sequential(const std::vector<json>& children, std::vector<float> weights = {})
{
    return virn_test::model_json("Sequential", { { "models", children } }, weights);
}

// Loads the model only to see whether it is refused. The fixed text for success lets a test check
// acceptance with the same helper.
std::string error_of(const json& j)
{
    try
    {
        nam::model_from_json(j, 0);
    }
    catch (const std::exception& e)
    {
        return e.what();
    }
    return "(no error)";
}

TEST(Sequential, ChainOfResponsesEqualsTheirConvolution)
{
    // Responses of 37 and 300 taps combine into one of 37 + 300 - 1 = 336 taps.
    const auto h1 = virn_test::random_signal(37, 1, 0.5f), h2 = virn_test::random_signal(300, 2, 0.1f);
    auto chain = nam::model_from_json(sequential({ mono_linear(h1), mono_linear(h2) }), 0);
    chain->Reset(48000.0, 64);
    const auto x = virn_test::random_signal(2000, 3);
    const auto y = virn_test::run_mono(*chain, x, 64);
    // x * h1 * h2 in double, straight from the definition.
    std::vector<double> h(h1.size() + h2.size() - 1, 0.0);
    for (size_t i = 0; i < h1.size(); ++i)
        for (size_t j = 0; j < h2.size(); ++j)
            h[i + j] += static_cast<double>(h1[i]) * h2[j];
    // Every third sample is enough and keeps the slow direct sum short.
    for (size_t n = 0; n < x.size(); n += 3)
    {
        double s = 0;
        // Stopping at k <= n treats the input before the start as silence, so the chain must begin
        // with an empty history.
        for (size_t k = 0; k < h.size() && k <= n; ++k)
            s += h[k] * x[n - k];
        ASSERT_NEAR(y[n], s, 1e-5) << n;
    }
}

TEST(Sequential, TwoChannelJoint)
{
    // 1-in/2-out then 2-in/1-out: out = x * (a * c + b * d).
    const std::vector<float> a = { 1.0f, 0.5f }, b = { -1.0f, 0.25f }, c = { 0.5f, 0.0f }, d = { 2.0f, 1.0f };
    // The weights are the two responses one after the other: a for output 0, then b for output 1.
    // The merging model below takes c and d in the same way.
    json split = virn_test::model_json(
        "Linear", { { "receptive_field", 2 }, { "bias", false }, { "in_channels", 1 }, { "out_channels", 2 } },
        { 1.0f, 0.5f, -1.0f, 0.25f });
    json merge = virn_test::model_json(
        "Linear", { { "receptive_field", 2 }, { "bias", false }, { "in_channels", 2 }, { "out_channels", 1 } },
        { 0.5f, 0.0f, 2.0f, 1.0f });
    auto chain = nam::model_from_json(sequential({ split, merge }), 0);
    // From outside, the chain has the inputs of its first child and the outputs of its last; the
    // two channels at the joint stay hidden.
    EXPECT_EQ(chain->get_in_channels(), 1);
    EXPECT_EQ(chain->get_out_channels(), 1);
    chain->Reset(48000.0, 8);
    std::vector<float> impulse(6, 0.0f);
    // A single 1 as input makes the output the combined response itself.
    impulse[0] = 1.0f;
    const auto y = virn_test::run_mono(*chain, impulse, 8);
    // a*c = [0.5, 0.25, 0], b*d = [-2, -0.5, 0.25]
    EXPECT_FLOAT_EQ(y[0], -1.5f);
    EXPECT_FLOAT_EQ(y[1], -0.25f);
    EXPECT_FLOAT_EQ(y[2], 0.25f);
    // Two 2-tap responses in a row last 2 + 2 - 1 = 3 samples, so the fourth must be zero.
    EXPECT_FLOAT_EQ(y[3], 0.0f);
}

TEST(Sequential, RefusalsInOrder)
{
    const json child = mono_linear({ 1.0f });
    json incomplete = child;
    // A child without weights is refused as incomplete, even though its architecture and config
    // are valid.
    incomplete.erase("weights");
    // Each entry breaks one rule, and the message may be just a part of the full text. A lone
    // child object in place of the 'models' array counts as no array, and a child that declares an
    // unsupported version is refused like a top-level model would be.
    const struct
    {
        json model;
        const char* message;
    } cases[] = {
        { sequential({ child }, { 0.0f }),
          "Sequential: top-level weights must be empty; weights belong to the child models" },
        { virn_test::model_json("Sequential", json::object(), {}), "Sequential: config must contain a 'models' array" },
        { virn_test::model_json("Sequential", json::array(), {}), "Sequential: config must contain a 'models' array" },
        { virn_test::model_json("Sequential", { { "models", json::array() } }, {}),
          "Sequential: 'models' must be a non-empty array" },
        { virn_test::model_json("Sequential", { { "models", child } }, {}),
          "Sequential: 'models' must be a non-empty array" },
        { sequential({ child, incomplete }),
          "Sequential: each child must be a complete neural model with version, architecture, config, and weights" },
        { sequential({ child, "Linear" }), "Sequential: each child must be a complete neural model" },
        { sequential({ mono_linear({ 1.0f }, 48000), mono_linear({ 1.0f }, 44100) }),
          "SequentialModel: submodel sample rate mismatch (expected 48000, got 44100)" },
        { sequential({ linear_json(1, 2), mono_linear({ 1.0f }) }),
          "SequentialModel: channel mismatch between submodels 0 and 1 (2 output channels versus 1 input channels)" },
        { sequential({ child, virn_test::model_json("Linear", { { "receptive_field", 1 }, { "bias", false } }, { 1.0f },
                                                    "0.9.0") }),
          "Model config is an unsupported version 0.9.0." },
    };
    for (const auto& c : cases)
        EXPECT_NE(error_of(c.model).find(c.message), std::string::npos) << c.model.dump() << ": " << error_of(c.model);
}

TEST(Sequential, RatesAndWarmUpCounts)
{
    // Children without a rate fit any chain; the one that declares 48000 decides the rate of the
    // whole.
    auto chain = nam::model_from_json(
        sequential({ mono_linear({ 1.0f }), mono_linear({ 1.0f }, 48000), mono_linear({ 1.0f }) }), 0);
    EXPECT_EQ(chain->get_expected_sample_rate(), 48000.0);
    json top = sequential({ mono_linear({ 1.0f }, 48000) });
    // A rate at the top is the one expected of the children, so the child is reported as the
    // mismatch.
    top["sample_rate"] = 44100;
    EXPECT_NE(error_of(top).find("(expected 44100, got 48000)"), std::string::npos);

    // Warm-up lengths add up along a chain, because a later child settles only after the earlier
    // ones: 4096 + 2000 = 6096.
    auto chain2 = nam::model_from_json(sequential({ convnet_with_warm_up(4096), convnet_with_warm_up(2000) }), 0);
    EXPECT_EQ(chain2->warm_up_samples(), 6096);
}

TEST(Sequential, BlockLimits)
{
    auto chain = nam::model_from_json(sequential({ mono_linear({ 1.0f, 0.5f }), mono_linear({ 0.5f }) }), 0);
    // One sample more than the prepared size, so the buffers are long enough even for the call
    // that must be refused.
    std::vector<float> x(65, 1.0f), y(65, 0.0f);
    float* in = x.data();
    float* out = y.data();
    chain->process(&in, &out, 0); // before any size: no joints are touched
    EXPECT_THROW(chain->process(&in, &out, 1), std::runtime_error);
    chain->Reset(48000.0, 64);
    // Exactly the prepared size is still allowed; the limit is only passed at 65.
    chain->process(&in, &out, 64);
    chain->process(&in, &out, 0);
    try
    {
        chain->process(&in, &out, 65);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        // The whole message is compared here, not a part of it.
        EXPECT_STREQ(e.what(), "SequentialModel: num_frames exceeds the maximum buffer size provided to Reset");
    }
    try
    {
        chain->process(&in, &out, -1);
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "SequentialModel: num_frames cannot be negative");
    }
}

TEST(Sequential, ChildrenAreSizedByTheirParent)
{
    // A ConvNet child sized only through the chain's set_max_buffer_size (no Reset) still runs.
    const size_t n = 2 * 2 + 2 + 3;
    // Nine weights for this two-channel network.
    const auto w = virn_test::random_signal(n, 4, 0.5f);
    json conv = virn_test::model_json(
        "ConvNet", { { "channels", 2 }, { "dilations", { 1 } }, { "batchnorm", false }, { "activation", "Tanh" } }, w);
    auto chain = nam::model_from_json(sequential({ conv }), 0);
    auto alone = nam::model_from_json(conv, 0);
    chain->set_max_buffer_size(32);
    alone->set_max_buffer_size(32);
    const auto x = virn_test::random_signal(100, 5);
    const auto expected = virn_test::run_mono(*alone, x, 32);
    // Without this, two silent models would pass the comparison below.
    EXPECT_NE(expected, std::vector<float>(100, 0.0f));
    EXPECT_EQ(virn_test::run_mono(*chain, x, 32), expected);
}

TEST(Sequential, WarmUpFlagsReachEveryChild)
{
    // A chain inside a chain, to show that the flag travels through more than one level.
    auto chain = nam::model_from_json(sequential({ mono_linear({ 1.0f }), sequential({ mono_linear({ 1.0f }) }) }), 0);
    auto* seq = dynamic_cast<nam::sequential::SequentialModel*>(chain.get());
    ASSERT_NE(seq, nullptr);
    chain->set_warm_up_on_reset(false);
    auto* inner = dynamic_cast<nam::sequential::SequentialModel*>(seq->get_models()[1].get());
    EXPECT_FALSE(seq->get_models()[0]->get_warm_up_on_reset());
    EXPECT_FALSE(inner->get_models()[0]->get_warm_up_on_reset());
    // Warming up by this call must leave the flag as it was, in the chain and in its children.
    chain->reset_and_warm_up(48000.0, 16);
    EXPECT_FALSE(chain->get_warm_up_on_reset());
    EXPECT_FALSE(inner->get_models()[0]->get_warm_up_on_reset());
}

// A model that counts the frames it is given; its warm-up length comes from its config.
std::vector<long>* counted_frames = nullptr;

// Adds each block's frame count to its slot and then leaves the audio to the base class. The count
// includes warm-up frames, which is how the tests see what a Reset or a switch ran.
class CountingModel : public nam::DSP
{
public:
    CountingModel(int warm_up, size_t slot) : nam::DSP(1, 1, -1.0), samples(warm_up), slot(slot) {}
    int warm_up_samples() const override { return samples; }
    void process(float** input, float** output, int num_frames) override
    {
        // With no vector set, or a slot outside it, the model runs without counting.
        if (counted_frames && slot < counted_frames->size())
            (*counted_frames)[slot] += num_frames;
        nam::DSP::process(input, output, num_frames);
    }

private:
    int samples;
    size_t slot;
};

// Carries the two numbers from the JSON to the model; the weights and sample rate passed to create
// are not used.
class CountingConfig : public nam::ModelConfig
{
public:
    int samples = 0;
    size_t slot = 0;
    std::unique_ptr<nam::DSP> create(std::vector<float>, double) override
    {
        return std::make_unique<CountingModel>(samples, slot);
    }
};

json counting(int warm_up, int slot)
{
    // A static initialiser runs once, so the parser is registered on the first call and not again.
    // As the JSON for this model comes from here, the parser is in place before such a model can
    // be loaded.
    static const bool registered = [] {
        nam::register_config_parser("VirnTestCounter", [](const json& c, double) {
            auto config = std::make_unique<CountingConfig>();
            config->samples = c.at("warm_up").get<int>();
            config->slot = c.at("slot").get<size_t>();
            return config;
        });
        return true;
    }();
    (void)registered;
    return virn_test::model_json("VirnTestCounter", { { "warm_up", warm_up }, { "slot", slot } }, {});
}

TEST(Sequential, ResetWarmsTheWholeChainUpOnce)
{
    std::vector<long> frames(2, 0);
    counted_frames = &frames;
    auto chain = nam::model_from_json(sequential({ counting(4096, 0), counting(2000, 1) }), 0);
    EXPECT_EQ(chain->warm_up_samples(), 6096);
    chain->Reset(48000.0, 1024);
    // ceil(6096 / 1024) blocks of 1024 through both children, and no warm-up of their own.
    EXPECT_EQ(frames[0], 6144);
    // Child 1 alone would need only two blocks, 2048 frames. Its 6144 show that it ran for the
    // whole chain's warm-up, and child 0 would exceed 6144 if it had also warmed itself up.
    EXPECT_EQ(frames[1], 6144);
    frames.assign(2, 0);
    chain->set_warm_up_on_reset(false);
    chain->Reset(48000.0, 1024);
    EXPECT_EQ(frames[0], 0);
    // The vector is local to this test, so the pointer must not outlive it.
    counted_frames = nullptr;
}

// Keeps the submodels in the order given, sorted or not, so that the refusal test can pass a wrong
// order. As with mono_linear, a rate of 0 is left out.
json container(const std::vector<std::pair<double, json>>& subs, double rate = 0.0)
{
    json list = json::array();
    for (const auto& [max, model] : subs)
        list.push_back({ { "max_value", max }, { "model", model } });
    json j = virn_test::model_json("SlimmableContainer", { { "submodels", list } }, {});
    if (rate > 0)
        j["sample_rate"] = rate;
    return j;
}

TEST(SlimmableContainer, ValuesChooseSubmodels)
{
    auto model =
        nam::model_from_json(container({ { 0.5, mono_linear({ 0.25f }) }, { 1.0, mono_linear({ 0.75f }) } }), 0);
    auto* c = dynamic_cast<nam::container::ContainerModel*>(model.get());
    auto* slim = dynamic_cast<nam::SlimmableModel*>(model.get());
    ASSERT_NE(c, nullptr);
    ASSERT_NE(slim, nullptr);
    // Before a value is set, the last submodel is active.
    EXPECT_EQ(c->get_active_index(), 1u);
    // Only the boundaries between submodels are listed, so the last max_value is left out and a
    // container with one submodel has none.
    EXPECT_EQ(slim->slim_breakpoints(), std::vector<double> { 0.5 });
    model->Reset(48000.0, 16);
    // The first submodel whose max_value lies above the value is chosen, so 0.49 gives submodel 0
    // and 0.5 already gives submodel 1. Values past the end and NaN fall to the last one, and
    // negative values to the first.
    const struct
    {
        double value;
        size_t index;
        float gain;
    } cases[] = { { 0.0, 0, 0.25f }, { 0.49, 0, 0.25f }, { 0.5, 1, 0.75f }, { 0.99, 1, 0.75f },
                  { 1.0, 1, 0.75f }, { 7.0, 1, 0.75f },  { NAN, 1, 0.75f }, { -1.0, 0, 0.25f } };
    for (const auto& cs : cases)
    {
        slim->set_slim_value(cs.value);
        EXPECT_EQ(c->get_active_index(), cs.index) << cs.value;
        // The two submodels differ in gain, so the output proves which one really ran, not just
        // which index is reported.
        EXPECT_EQ(virn_test::run_mono(*model, { 1.0f }, 1)[0], cs.gain) << cs.value;
    }
    auto single = nam::model_from_json(container({ { 1.0, mono_linear({ 1.0f }) } }), 0);
    EXPECT_TRUE(dynamic_cast<nam::SlimmableModel&>(*single).slim_breakpoints().empty());
}

TEST(SlimmableContainer, SwitchingHandsOverAPreparedSubmodel)
{
    // Both submodels are prepared by Reset; a switch runs the other one from its warmed-up state,
    // with the output it gives when prepared on its own.
    const auto h_small = virn_test::random_signal(40, 6, 0.5f), h_big = virn_test::random_signal(1500, 7, 0.05f);
    auto model = nam::model_from_json(container({ { 0.5, mono_linear(h_small) }, { 1.0, mono_linear(h_big) } }), 0);
    model->Reset(48000.0, 64);
    auto& slim = dynamic_cast<nam::SlimmableModel&>(*model);
    // Comes after Reset, so the submodel must already be prepared by then; nothing prepares it in
    // between.
    slim.set_slim_value(0.0);
    const auto x = virn_test::random_signal(500, 8);
    auto reference = nam::model_from_json(mono_linear(h_small), 0);
    reference->Reset(48000.0, 64);
    EXPECT_EQ(virn_test::run_mono(*model, x, 64), virn_test::run_mono(*reference, x, 64));
    // The small submodel has just played 500 samples. None of them may show up in the history of
    // the big one, whose 1500 taps would reveal it.
    slim.set_slim_value(1.0);
    auto big = nam::model_from_json(mono_linear(h_big), 0);
    big->Reset(48000.0, 64);
    EXPECT_EQ(virn_test::run_mono(*model, x, 64), virn_test::run_mono(*big, x, 64));
}

TEST(SlimmableContainer, Refusals)
{
    const json one = mono_linear({ 1.0f });
    // A max_value must be strictly greater than the one before, so two equal ones are refused. The
    // last two entries lack a key, and only the key's name is looked for in the error.
    const struct
    {
        json model;
        const char* message;
    } cases[] = {
        { virn_test::model_json("SlimmableContainer", json::object(), {}),
          "SlimmableContainer: 'submodels' must be a non-empty array" },
        { virn_test::model_json("SlimmableContainer", { { "submodels", json::array() } }, {}),
          "SlimmableContainer: 'submodels' must be a non-empty array" },
        { virn_test::model_json("SlimmableContainer", { { "submodels", 3 } }, {}),
          "SlimmableContainer: 'submodels' must be a non-empty array" },
        { container({ { 0.5, one }, { 0.5, one } }),
          "ContainerModel: submodels must be sorted by ascending max_value" },
        { container({ { 0.8, one }, { 0.2, one } }),
          "ContainerModel: submodels must be sorted by ascending max_value" },
        { container({ { 0.2, one }, { 0.8, one } }), "ContainerModel: last submodel max_value must be >= 1.0" },
        { container({ { 1.0, mono_linear({ 1.0f }, 44100) } }, 48000),
          "ContainerModel: submodel sample rate mismatch (expected 48000, got 44100)" },
        { container({ { 1.0, linear_json(1, 2) } }), "ContainerModel: submodel 0 has 1 input and 2 output channels" },
        { container({ { 1.0, linear_json(2, 2) } }), "ContainerModel: submodel 0 has 2 input and 2 output channels" },
        { virn_test::model_json("SlimmableContainer", { { "submodels", { { { "model", one } } } } }, {}), "max_value" },
        { virn_test::model_json("SlimmableContainer", { { "submodels", { { { "max_value", 1.0 } } } } }, {}), "model" },
    };
    for (const auto& c : cases)
        EXPECT_NE(error_of(c.model).find(c.message), std::string::npos) << c.model.dump() << ": " << error_of(c.model);
    // A rate mismatch needs a rate on both sides: a container without one accepts any submodel
    // rate, and a submodel without one fits any container.
    EXPECT_EQ(error_of(container({ { 1.0, mono_linear({ 1.0f }, 44100) } })), "(no error)");
    EXPECT_EQ(error_of(container({ { 1.0, mono_linear({ 1.0f }) } }, 48000)), "(no error)");
}

TEST(SlimmableContainer, ResetWarmsEverySubmodelUpAndSwitchingRunsNothing)
{
    std::vector<long> frames(2, 0);
    counted_frames = &frames;
    auto model = nam::model_from_json(container({ { 0.5, counting(300, 0) }, { 1.0, counting(500, 1) } }), 0);
    // Each submodel warms up for its own length in whole blocks: 300 and 500 frames both round up
    // to two blocks of 256, which is 512.
    model->Reset(48000.0, 256);
    EXPECT_EQ(frames[0], 512);
    EXPECT_EQ(frames[1], 512);
    frames.assign(2, 0);
    auto& slim = dynamic_cast<nam::SlimmableModel&>(*model);
    slim.set_slim_value(0.0); // on the audio thread: a switch only
    slim.set_slim_value(1.0);
    slim.set_slim_value(0.2);
    EXPECT_EQ(frames[0] + frames[1], 0);
    // At 0.2 submodel 0 is active, and the length reported is its 300, not a sum or the longest.
    EXPECT_EQ(model->warm_up_samples(), 300);

    // A submodel that has played is reset before it plays again: by prepare_slim_value off the
    // audio thread, so that the switch there still runs nothing, or else by the switch itself.
    std::vector<float> block(64, 0.1f);
    float* p = block.data();
    // Marks submodel 0 as played, which is what makes it due for a reset before it is chosen
    // again.
    model->process(&p, &p, 64);
    slim.set_slim_value(1.0);
    frames.assign(2, 0);
    // Prepares submodel 0 while submodel 1 is the active one, so the warm-up is done before the
    // switch.
    slim.prepare_slim_value(0.0);
    EXPECT_EQ(frames[0], 512) << "submodel 0 warmed up afresh";
    frames.assign(2, 0);
    slim.set_slim_value(0.0);
    EXPECT_EQ(frames[0] + frames[1], 0);
    // Submodel 0 plays again, so its earlier preparation no longer counts when it is chosen
    // without prepare_slim_value below.
    model->process(&p, &p, 64);
    frames.assign(2, 0);
    slim.set_slim_value(1.0);
    EXPECT_EQ(frames[1], 0) << "submodel 1 never played since its reset";
    slim.set_slim_value(0.0);
    EXPECT_EQ(frames[0], 512) << "an unprepared switch resets the submodel itself";
    counted_frames = nullptr;
}

// A submodel chosen again plays as if freshly reset, not on from the history it was left with.
TEST(SlimmableContainer, ASubmodelChosenAgainStartsFromAFreshState)
{
    const json small = mono_linear({ 0.5f, 0.25f, 0.125f, 0.0625f });
    const json big = mono_linear({ 1.0f, -0.5f, 0.25f });
    // Chooses the small submodel before Reset, so each container made here starts on it in a
    // freshly prepared state.
    const auto make = [&] {
        auto m = nam::model_from_json(container({ { 0.5, small }, { 1.0, big } }), 0);
        dynamic_cast<nam::SlimmableModel&>(*m).set_slim_value(0.0);
        m->Reset(48000.0, 64);
        return m;
    };
    std::vector<float> in(256);
    // A sine with a spike every 17 samples, so samples left over from an earlier run would change
    // the output.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * std::sin(0.07f * float(i)) + (i % 17 == 0 ? 0.2f : 0.0f);
    auto model = make();
    auto& slim = dynamic_cast<nam::SlimmableModel&>(*model);
    // The output is not needed; this run fills the small submodel's history with the end of the
    // signal.
    virn_test::run_mono(*model, in, 64);
    slim.set_slim_value(1.0);
    virn_test::run_mono(*model, in, 64);
    slim.prepare_slim_value(0.0);
    slim.set_slim_value(0.0);
    const auto again = virn_test::run_mono(*model, in, 64);
    // The comparison is with a whole new container, so it covers the path through the container as
    // well.
    auto fresh = make();
    const auto expected = virn_test::run_mono(*fresh, in, 64);
    ASSERT_EQ(again.size(), expected.size());
    for (size_t i = 0; i < again.size(); ++i)
        ASSERT_EQ(again[i], expected[i]) << i;
}

TEST(SlimmableContainer, PassesFlagsAndSizesToEverySubmodel)
{
    auto model = nam::model_from_json(container({ { 0.5, mono_linear({ 1.0f }) }, { 1.0, mono_linear({ 1.0f }) } }), 0);
    auto& c = dynamic_cast<nam::container::ContainerModel&>(*model);
    // Set before Reset, so that the Reset below runs with the flag already off.
    model->set_warm_up_on_reset(false);
    for (const auto& s : c.get_submodels())
        EXPECT_FALSE(s.model->get_warm_up_on_reset());
    model->Reset(44100.0, 128);
    // Both submodels must have the new size and rate, not only the active one, or a later switch
    // would run one that was never sized.
    for (const auto& s : c.get_submodels())
    {
        EXPECT_EQ(s.model->get_max_buffer_size(), 128);
        EXPECT_EQ(s.model->get_processing_sample_rate(), 44100.0);
    }
    EXPECT_EQ(model->get_in_channels(), 1);
    EXPECT_EQ(model->get_out_channels(), 1);
}
} // namespace
