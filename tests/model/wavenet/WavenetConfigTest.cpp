/*
 * Checks what parse_wavenet_config makes of a WaveNet JSON configuration: the values it fills in,
 * the older and newer key forms it accepts, and the exception it throws for malformed input. The
 * tests start from the one-array configuration that layer() and config_with() build and then
 * change a few keys, so a result can be traced to those keys. Malformed input is listed as table
 * rows and run through expect_failure, which builds a new configuration per row, so one mutation
 * cannot leak into the next. The last test parses a configuration that carries a nested condition
 * model.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>

#include "WavenetTestSupport.h"
#include "model/wavenet/wavenet_config.h"

using nam::wavenet::GatingMode;
using nam::wavenet::parse_wavenet_config;
using nlohmann::json;

namespace
{

// Legacy spelling with a scalar kernel_size and a flat head_size and head_bias. The three
// dilations fix the layer count at 3, which is the number the size messages in
// RefusesMalformedFiles quote.
json layer()
{
    return json::parse(R"({"input_size": 1, "condition_size": 1, "channels": 4, "head_size": 1, "head_bias": true,
                           "dilations": [1, 2, 4], "kernel_size": 3, "activation": "Tanh"})");
}

json config_with(const json& l)
{
    json c;
    // json::array spells out the one-element array, because some compilers take plain braces
    // around a single json value as a copy of that value.
    c["layers"] = json::array({ l });
    c["head_scale"] = 0.5;
    return c;
}

// The exception family a row expects. The three families share no base below std::exception, so
// the order of the catch clauses in expect_failure does not affect which one is entered.
enum class Fails
{
    Runtime,
    InvalidArgument,
    Json
};

struct BadCase
{
    const char* name;
    std::function<void(json&)> mutate; // applied to the whole config
    Fails kind;
    // Not compared for Fails::Json rows, whose text comes from the JSON library; those rows leave
    // it empty.
    const char* message; // exact text for our own errors
};

// Passes when parsing throws the expected kind and, for the two standard kinds, the exact text.
// Failures here are non-fatal, so the remaining rows still run; an exception outside the three
// families escapes and ends the test.
void expect_failure(const BadCase& c)
{
    json cfg = config_with(layer());
    c.mutate(cfg);
    try
    {
        parse_wavenet_config(cfg, 48000.0);
        ADD_FAILURE() << c.name << ": parsed";
    }
    catch (const json::exception& e)
    {
        EXPECT_EQ(c.kind, Fails::Json) << c.name << ": " << e.what();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_EQ(c.kind, Fails::InvalidArgument) << c.name;
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(c.kind, Fails::Runtime) << c.name;
        EXPECT_EQ(std::string(e.what()), c.message) << c.name;
    }
}

// Returns a reference into c, so assigning through it edits the configuration itself. It needs
// "layers" to hold an array with an entry at index 0.
json& L0(json& c) { return c["layers"][0]; }

} // namespace

TEST(WaveNetConfig, ReadsDefaultsAndLegacyForms)
{
    const auto cfg = parse_wavenet_config(config_with(layer()), 48000.0);
    ASSERT_EQ(cfg.layer_array_params.size(), 1u);
    const auto& p = cfg.layer_array_params[0];
    EXPECT_EQ(cfg.in_channels, 1);
    EXPECT_FLOAT_EQ(cfg.head_scale, 0.5f);
    EXPECT_FALSE(cfg.with_head);
    EXPECT_FALSE(cfg.head_params.has_value());
    // With no "bottleneck" key the value follows channels, here 4.
    EXPECT_EQ(p.bottleneck, 4);
    // The scalar kernel_size 3 is repeated once per dilation, giving three entries.
    EXPECT_EQ(p.kernel_sizes, (std::vector<int> { 3, 3, 3 }));
    EXPECT_EQ(p.head_size, 1);
    EXPECT_TRUE(p.head_bias);
    EXPECT_EQ(p.head_kernel_size, 1);
    EXPECT_EQ(p.head_dilation, 1);
    EXPECT_TRUE(p.layer1x1_params.active);
    EXPECT_EQ(p.layer1x1_params.groups, 1);
    EXPECT_FALSE(p.head1x1_params.active);
    // An absent head1x1 is inactive but still carries an output count, equal to the 4 channels.
    EXPECT_EQ(p.head1x1_params.out_channels, 4);
    EXPECT_EQ(p.groups_input, 1);
    EXPECT_EQ(p.groups_input_mixin, 1);
    for (GatingMode g : p.gating_modes)
        EXPECT_EQ(g, GatingMode::NONE);
    // A missing FiLM key leaves shift false, whereas an empty object turns both active and shift
    // on, as ReadsTheCurrentForms checks.
    EXPECT_FALSE(p.conv_pre_film.active);
    EXPECT_FALSE(p.conv_pre_film.shift);
    EXPECT_EQ(p.conv_pre_film.groups, 1);
}

TEST(WaveNetConfig, ReadsTheCurrentForms)
{
    json l = layer();
    l.erase("kernel_size");
    l.erase("head_size");
    l.erase("head_bias");
    // Two dilations make a two-layer array, so the per-layer lists set below have two entries as
    // well.
    l["dilations"] = { 1, 2 };
    // Fractions are cut off, not rounded: 3.9 is read as 3. The same conversion turns the
    // in_channels value 1.7 below into 1.
    l["kernel_sizes"] = { 3.9, 2 };
    l["head"] = { { "out_channels", 2 }, { "kernel_size", 4 }, { "bias", false }, { "head_dilation", 3 } };
    l["head_size"] = 9; // ignored beside "head"
    l["gating_mode"] = { "none", "gated" };
    l["secondary_activation"] = { "Tanh", "ReLU" };
    // Three FiLM spellings: an empty object is active with shift on, false is inactive, and an
    // object without "active" is active while keeping its own shift and groups.
    l["conv_pre_film"] = json::object();
    l["conv_post_film"] = false;
    l["activation_post_film"] = { { "shift", false }, { "groups", 2 } };
    l["bottleneck"] = true; // integers accept booleans
    json c = config_with(l);
    c["in_channels"] = 1.7;
    c["head"] = { { "channels", 3 }, { "out_channels", 1 }, { "kernel_sizes", { 2 } }, { "activation", "ReLU" } };
    // A negative rate is accepted here, where there is no condition model to compare it with.
    const auto cfg = parse_wavenet_config(c, -1.0);
    const auto& p = cfg.layer_array_params[0];
    EXPECT_EQ(cfg.in_channels, 1);
    EXPECT_EQ(p.kernel_sizes, (std::vector<int> { 3, 2 }));
    EXPECT_EQ(p.head_size, 2);
    EXPECT_EQ(p.head_kernel_size, 4);
    EXPECT_EQ(p.head_dilation, 3);
    EXPECT_FALSE(p.head_bias);
    EXPECT_EQ(p.bottleneck, 1);
    EXPECT_EQ(p.gating_modes, (std::vector<GatingMode> { GatingMode::NONE, GatingMode::GATED }));
    // Index 1 is the gated layer, and its secondary activation comes from the same index of the
    // list.
    EXPECT_EQ(p.secondary_activation_configs[1].type, nam::ActivationType::ReLU);
    EXPECT_TRUE(p.conv_pre_film.active);
    EXPECT_TRUE(p.conv_pre_film.shift);
    EXPECT_FALSE(p.conv_post_film.active);
    EXPECT_TRUE(p.activation_post_film.active);
    EXPECT_FALSE(p.activation_post_film.shift);
    EXPECT_EQ(p.activation_post_film.groups, 2);
    ASSERT_TRUE(cfg.with_head);
    // The head names no in_channels, so the count comes from the head_size of the last layer
    // array, which is 2.
    EXPECT_EQ(cfg.head_params->in_channels, 2);
    EXPECT_EQ(cfg.head_params->kernel_sizes, (std::vector<int> { 2 }));
}

// Shows how one gating setting spreads over three layers and which secondary activation results.
// "gated": true gives Sigmoid even with "ReLU" beside it, while gating_mode honours the given
// activation and falls back to Sigmoid when none is given.
TEST(WaveNetConfig, GatingForms)
{
    struct Case
    {
        json gating_mode;
        json gated;
        json secondary;
        std::vector<GatingMode> modes;
        nam::ActivationType second;
    };
    // A default-constructed json is null. In the table it marks a key to leave out, and the
    // is_null tests in the loop keep it from being written as an explicit null.
    const json none;
    const Case cases[] = {
        { "blended",
          none,
          "ReLU",
          { GatingMode::BLENDED, GatingMode::BLENDED, GatingMode::BLENDED },
          nam::ActivationType::ReLU },
        { "gated",
          none,
          none,
          { GatingMode::GATED, GatingMode::GATED, GatingMode::GATED },
          nam::ActivationType::Sigmoid },
        { none,
          true,
          "ReLU",
          { GatingMode::GATED, GatingMode::GATED, GatingMode::GATED },
          nam::ActivationType::Sigmoid },
        { none, false, none, { GatingMode::NONE, GatingMode::NONE, GatingMode::NONE }, nam::ActivationType::Tanh },
    };
    for (const Case& c : cases)
    {
        json l = layer();
        if (!c.gating_mode.is_null())
            l["gating_mode"] = c.gating_mode;
        if (!c.gated.is_null())
            l["gated"] = c.gated;
        if (!c.secondary.is_null())
            l["secondary_activation"] = c.secondary;
        const auto cfg = parse_wavenet_config(config_with(l), 48000.0);
        const auto& p = cfg.layer_array_params[0];
        EXPECT_EQ(p.gating_modes, c.modes) << l.dump();
        // Looks at the last of the three layers, which shows that a single setting reached the end
        // of the array.
        EXPECT_EQ(p.secondary_activation_configs[2].type, c.second) << l.dump();
    }
}

// Rows pin the exception type as well as the text, and so also where a fault is noticed: an empty
// or null "layers" gets the parser's own message, while a missing or numeric one fails inside the
// JSON library.
TEST(WaveNetConfig, RefusesMalformedFiles)
{
    const BadCase cases[] = {
        { "empty layers", [](json& c) { c["layers"] = json::array(); }, Fails::Runtime,
          "WaveNet config requires at least one layer array" },
        { "null layers", [](json& c) { c["layers"] = nullptr; }, Fails::Runtime,
          "WaveNet config requires at least one layer array" },
        { "no layers", [](json& c) { c.erase("layers"); }, Fails::Json, "" },
        { "no head_scale", [](json& c) { c.erase("head_scale"); }, Fails::Json, "" },
        { "layers a number", [](json& c) { c["layers"] = 3; }, Fails::Json, "" },
        { "empty dilations",
          [](json& c) {
              // The scalar kernel size is repeated zero times, so the list comes out empty and the
              // error is the invalid_argument of LayerArrayParams, not a runtime_error naming the
              // layer array.
              L0(c)["dilations"] = json::array();
          },
          Fails::InvalidArgument, "LayerArrayParams: kernel_sizes must not be empty" },
        { "no dilations", [](json& c) { L0(c).erase("dilations"); }, Fails::Json, "" },
        { "no channels", [](json& c) { L0(c).erase("channels"); }, Fails::Json, "" },
        { "both kernel keys",
          [](json& c) {
              // kernel_size is still present from layer(), and the list has the right length, so
              // having both keys is all that is wrong.
              L0(c)["kernel_sizes"] = { 3, 3, 3 };
          },
          Fails::Runtime, "Layer array 0: only one of kernel_size (int) or kernel_sizes (array) may be provided" },
        { "no kernel key", [](json& c) { L0(c).erase("kernel_size"); }, Fails::Runtime,
          "Layer array 0: either kernel_size (int) or kernel_sizes (array) must be provided" },
        { "kernel_sizes not array",
          [](json& c) {
              // The scalar must go first, or the row would get the error about both kernel keys
              // instead.
              L0(c).erase("kernel_size");
              L0(c)["kernel_sizes"] = 3;
          },
          Fails::Runtime, "Layer array 0: kernel_sizes must be an array" },
        { "kernel_sizes length",
          [](json& c) {
              L0(c).erase("kernel_size");
              L0(c)["kernel_sizes"] = { 3, 3 };
          },
          Fails::Runtime, "Layer array 0: kernel_sizes array size (2) must match dilations size (3)" },
        { "head not object",
          [](json& c) {
              L0(c)["head"] = json::array();
          },
          Fails::Runtime, "Layer array 0: 'head' must be a JSON object" },
        { "head kernel 0",
          [](json& c) {
              L0(c)["head"] = { { "out_channels", 1 }, { "kernel_size", 0 }, { "bias", true } };
          },
          Fails::Runtime, "Layer array 0: head.kernel_size must be >= 1" },
        { "head bias not bool",
          [](json& c) {
              // Two values are bad here, the kernel size 0 and the integer bias. The expected JSON
              // error shows that bias is read before the kernel size is range-checked, and that 1
              // does not pass as a boolean.
              L0(c)["head"] = { { "out_channels", 1 }, { "kernel_size", 0 }, { "bias", 1 } };
          },
          Fails::Json, "" },
        { "no head at all", [](json& c) { L0(c).erase("head_size"); }, Fails::Runtime,
          "Layer array 0: expected 'head' object with out_channels, kernel_size, and bias, or legacy 'head_size' and "
          "'head_bias'" },
        { "activation length",
          [](json& c) {
              // Braces around one string give a one-element array, not a string, so its size 1 is
              // held against the three dilations.
              L0(c)["activation"] = { "Tanh" };
          },
          Fails::Runtime, "Layer array 0: activation array size (1) must match dilations size (3)" },
        { "no activation", [](json& c) { L0(c).erase("activation"); }, Fails::Runtime,
          "Invalid activation config: expected string or object" },
        { "gating word case",
          [](json& c) {
              // Gating words are matched with their case, and the message repeats the word as
              // given.
              L0(c)["gating_mode"] = "Gated";
          },
          Fails::Runtime, "Invalid gating_mode: Gated" },
        { "gating list length",
          [](json& c) {
              L0(c)["gating_mode"] = { "none", "none" };
          },
          Fails::Runtime, "Layer array 0: gating_mode array size (2) must match dilations size (3)" },
        { "secondary too short",
          [](json& c) {
              // The gated layer sits at index 1, so the secondary list has to reach that index.
              // That is why the message asks for at least 2 entries and not for 3.
              L0(c)["gating_mode"] = { "none", "gated", "none" };
              L0(c)["secondary_activation"] = { "Tanh" };
          },
          Fails::Runtime, "Layer array 0: secondary_activation array size must be at least 2" },
        { "secondary too long",
          [](json& c) {
              L0(c)["gating_mode"] = { "gated", "gated", "gated" };
              L0(c)["secondary_activation"] = { "Tanh", "Tanh", "Tanh", "Tanh" };
          },
          Fails::Runtime, "Layer array 0: secondary_activation array size (4) must match dilations size (3)" },
        { "film true",
          [](json& c) {
              // A FiLM accepts false as "off", but true is no shorthand for "on" and fails as a
              // JSON type error.
              L0(c)["conv_pre_film"] = true;
          },
          Fails::Json, "" },
        { "layer1x1 film without layer1x1",
          [](json& c) {
              L0(c)["layer1x1"] = { { "active", false }, { "groups", 1 } };
              // The empty object counts as an active FiLM, which conflicts with the 1x1 layer
              // switched off just above.
              L0(c)["layer1x1_post_film"] = json::object();
          },
          Fails::Runtime, "Layer array 0: layer1x1_post_film cannot be active when layer1x1.active is false" },
        { "layer1x1 without groups",
          [](json& c) {
              // Defaults cover a missing layer1x1 object as a whole; once the object is given,
              // groups is required. The next row shows the same for out_channels of head1x1.
              L0(c)["layer1x1"] = { { "active", true } };
          },
          Fails::Json, "" },
        { "head1x1 without out_channels",
          [](json& c) {
              L0(c)["head1x1"] = { { "active", true }, { "groups", 1 } };
          },
          Fails::Json, "" },
        { "head in_channels",
          [](json& c) {
              c["head"] = { { "in_channels", 3 },
                            { "channels", 2 },
                            { "out_channels", 1 },
                            { "kernel_sizes", { 1 } },
                            { "activation", "ReLU" } };
          },
          Fails::Runtime, "WaveNet config: head.in_channels (3) must equal last layer's head_size (1)" },
        { "head kernel_sizes empty",
          [](json& c) {
              // json::array() is needed because empty braces would not produce an empty array.
              c["head"] = {
                  { "channels", 2 }, { "out_channels", 1 }, { "kernel_sizes", json::array() }, { "activation", "ReLU" }
              };
          },
          Fails::Runtime, "WaveNet config: head.kernel_sizes must be non-empty" },
        { "condition rate",
          [](json& c) {
              // The nested model is complete and has the right number of weights, so its sample
              // rate of 44100, against the 48000 that expect_failure passes, is the one thing that
              // disagrees.
              wavenet_test::NetDesc desc;
              desc.arrays = { wavenet_test::ArrayDesc {} };
              json inner = virn_test::model_json(
                  "WaveNet", wavenet_test::to_config(desc),
                  std::vector<float>(static_cast<std::size_t>(wavenet_test::weight_count(desc)), 0.0f));
              inner["sample_rate"] = 44100;
              c["condition_dsp"] = inner;
          },
          Fails::Runtime,
          "Condition DSP expected sample rate (44100) doesn't match WaveNet expected sample rate (48000)" },
    };
    for (const BadCase& c : cases)
        expect_failure(c);
}

TEST(WaveNetConfig, ConditionModelIsBuiltWhenItsRateAgrees)
{
    json c = config_with(layer());
    // An explicit null counts as no condition model and is not an error.
    c["condition_dsp"] = nullptr;
    EXPECT_EQ(parse_wavenet_config(c, 48000.0).condition_dsp, nullptr);

    wavenet_test::NetDesc inner;
    wavenet_test::ArrayDesc a;
    inner.arrays = { a };
    json model =
        virn_test::model_json("WaveNet", wavenet_test::to_config(inner),
                              std::vector<float>(static_cast<std::size_t>(wavenet_test::weight_count(inner)), 0.1f));
    model["sample_rate"] = 48000;
    c["condition_dsp"] = model;
    const auto cfg = parse_wavenet_config(c, 48000.0);
    ASSERT_NE(cfg.condition_dsp, nullptr);
    // The nested model's single output channel agrees with the outer layer's condition_size of 1.
    EXPECT_EQ(cfg.condition_dsp->get_out_channels(), 1);
}
