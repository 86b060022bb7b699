/*
 * Checks that a WaveNet config with damaged or out-of-range values ends either in a running model
 * or in an exception. Both tests start from the same four kinds of base config: two described
 * through NetDesc and written by to_config, two built directly as JSON. The first test lets a
 * seeded generator pick paths and damage values through mutate, then loads and runs whatever the
 * loader accepts. The second sets one count at a time to a number an int cannot hold and compares
 * the whole error message.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "WavenetTestSupport.h"

using namespace wavenet_test;

namespace
{

// Lists a container before its children, so a later pick can hit a whole layer as well as a single
// number. An object with key a holding the array [5] gives three pointers: the empty root, /a and
// /a/0.
void collect_paths(const json& j, const json::json_pointer& at, std::vector<json::json_pointer>& out)
{
    out.push_back(at);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it)
            collect_paths(it.value(), at / it.key(), out);
    else if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i)
            collect_paths(j[i], at / i, out);
}

// One draw picks the kind of value, and the small-integer case takes a second draw for its size.
// The sequence still repeats exactly for a given seed.
json random_value(std::mt19937& rng)
{
    switch (rng() % 12)
    {
    case 0:
        return nullptr;
    case 1:
        return true;
    case 2:
        return false;
    case 3:
        return 0;
    case 4:
        return -1;
    case 5:
        return static_cast<int>(rng() % 40);
    // 1073741824 fits an int, so a range test on the count alone accepts it, but multiplying it by
    // 4 gives 2^32, which does not fit.
    case 6:
        return 1 << 30;
    case 7:
        return 2.5;
    case 8:
        return "Tanh";
    case 9:
        return "gated";
    case 10:
        return json::array({ 1, 2 });
    default:
        return json::object();
    }
}

// Damages one randomly chosen place in the config. The pointers are collected afresh on each call
// because an earlier mutation may have removed or added places.
void mutate(json& config, std::mt19937& rng)
{
    std::vector<json::json_pointer> paths;
    collect_paths(config, json::json_pointer(), paths);
    // The list holds at least the root pointer, so the modulus is never taken by zero.
    const json::json_pointer p = paths[rng() % paths.size()];
    // The root has no parent to erase from, so picking it leaves the config as it was.
    if (p.empty())
        return;
    json& target = config[p];
    switch (rng() % 4)
    {
    case 0: // remove the key or element
        // Only object members are erased. An array element becomes null instead, so the array
        // keeps its length and holds a value of the wrong type. The reference target dangles after
        // an erase and must not be used past this point.
        config[p.parent_pointer()].is_object() ? (void)config[p.parent_pointer()].erase(p.back())
                                               : (void)(target = nullptr);
        break;
    case 1:
        target = random_value(rng);
        break;
    case 2: // nudge a number
        // Adds -2 to 2 as a double, so even a zero nudge turns an integer into a floating-point
        // value: 16 may become 14.0, 16.0 or 18.0.
        if (target.is_number())
            target = target.get<double>() + static_cast<double>(static_cast<int>(rng() % 5) - 2);
        else
            target = random_value(rng);
        break;
    default: // grow or shrink a list
        // Changes the length by one, which breaks the agreement between lists that run in parallel
        // per layer: dilations [1, 2] become [1, 2, 2] or [1] while kernel_sizes keeps two
        // entries.
        if (target.is_array() && !target.empty())
        {
            if (rng() % 2)
                target.push_back(target.back());
            else
                target.erase(target.size() - 1);
        }
        else
            target = random_value(rng);
        break;
    }
}

json small_xl()
{
    // The two arrays take 13802 weights, the number the first test draws. This one needs 16 for
    // the input, 10 layers of 784 + 16 + 272, and 128 for its head, 10864 in all. The second needs
    // 128 + 10 * (200 + 8 + 72) + 9 = 2937, and head_scale is the last one.
    json a = { { "input_size", 1 },      { "condition_size", 1 },
               { "head_size", 8 },       { "channels", 16 },
               { "kernel_size", 3 },     { "dilations", { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 } },
               { "activation", "Tanh" }, { "gated", false },
               { "head_bias", false } };
    // The arrays chain: input_size 16 is the first array's channels, and these 8 channels take up
    // the 8 head outputs it passes on.
    json b = { { "input_size", 16 },     { "condition_size", 1 },
               { "head_size", 1 },       { "channels", 8 },
               { "kernel_size", 3 },     { "dilations", { 1, 2, 4, 8, 16, 32, 64, 128, 256, 512 } },
               { "activation", "Tanh" }, { "gated", false },
               { "head_bias", true } };
    return { { "layers", { a, b } }, { "head", nullptr }, { "head_scale", 0.02 } };
}

// Every key kind the general reader knows, with a post-stack head.
NetDesc rich_net()
{
    // Takes 212 weights: 4 for the input, 98 for each of the two layers, 6 for the array's head, 5
    // for the post-stack head and 1 for head_scale. Both gating modes double the convolution
    // outputs from 2 to 4.
    NetDesc rich;
    ArrayDesc a;
    a.channels = 4;
    a.bottleneck = 2;
    a.head_size = 2;
    a.gating = { "gated", "blended" };
    a.head1x1 = true;
    a.head1x1_out = 2;
    a.films["conv_post_film"] = Film { true, 1 };
    a.films["activation_pre_film"] = Film { false, 1 };
    rich.arrays = { a };
    rich.head = HeadDesc { 2, 1, { 2 }, "Tanh" };
    return rich;
}

NetDesc slimmable_net()
{
    // Drops the post-stack head and offers widths 2 and 4, the larger being the array's full
    // channel count.
    NetDesc slim = rich_net();
    slim.head.reset();
    slim.arrays[0].slimmable = { { "method", "slice_channels_uniform" },
                                 { "kwargs", { { "allowed_channels", { 2, 4 } } } } };
    return slim;
}

} // namespace

TEST(WaveNetMutatedConfigs, NeverCrashTheLoaderOrTheModel)
{
    const NetDesc rich = rich_net();
    const NetDesc slim = slimmable_net();

    // The weights are made for the undamaged config and are not adapted afterwards, so a mutation
    // that changes a size also makes the weight count disagree.
    struct Base
    {
        json config;
        std::vector<float> weights;
    };
    const std::vector<Base> bases = {
        { to_config(rich), random_weights(static_cast<std::size_t>(weight_count(rich)), 1) },
        { to_config(slim), random_weights(static_cast<std::size_t>(weight_count(slim)), 2) },
        { small_xl(), random_weights(13802, 3, 0.1f) },
        { a2_config(3), random_weights(1871, 4, 0.1f) },
    };

    // With a fixed seed a failing round comes back on every run.
    std::mt19937 rng(20261221);
    int loaded = 0;
    int refused = 0;
    for (int round = 0; round < 2000; ++round)
    {
        // The bases take turns, so each gets 500 of the 2000 rounds. The config is copied and
        // damage never carries over to a later round.
        const Base& base = bases[static_cast<std::size_t>(round) % bases.size()];
        json config = base.config;
        const int mutations = 1 + static_cast<int>(rng() % 3);
        for (int m = 0; m < mutations; ++m)
            mutate(config, rng);
        try
        {
            // Building in memory avoids writing a file for each of the 2000 rounds.
            auto model = build_in_memory(config, base.weights);
            ++loaded;
            model->set_warm_up_on_reset(false);
            // The signal below is 100 frames per channel, longer than the 37 frames given here.
            // Its channel count comes from the loaded model, since a mutation may have changed it.
            model->Reset(48000.0, 37);
            std::vector<std::vector<float>> in(static_cast<std::size_t>(model->get_in_channels()),
                                               std::vector<float>(100, 0.25f));
            const auto out = virn_test::run_blocks(*model, in, 100);
            ASSERT_EQ(out.size(), static_cast<std::size_t>(model->get_out_channels()));
        }
        catch (const std::exception&)
        {
            // Any exception derived from std::exception counts as a refusal, whether it came from
            // loading, Reset or processing.
            ++refused;
        }
    }
    // Both outcomes must occur, otherwise the rounds would exercise only the loader's refusals or
    // only its successes.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(refused, 0);
}

// A count that does not fit an int (a float far out of range, or an integer that would wrap to a
// plausible size) is refused, named, by whichever reader meets it first: the general one, the
// fast-path shape tests or the slimmable one.
TEST(WaveNetMutatedConfigs, CountsOutsideTheIntRangeAreRefusedByName)
{
    // Names a base config, the place to overwrite and the start of the expected message. For a
    // list element the name is that of the list, without the element's index.
    struct Case
    {
        const char* base;
        const char* pointer;
        const char* name;
    };
    const Case cases[] = {
        { "rich", "/in_channels", "WaveNet config: in_channels" },
        { "rich", "/layers/0/channels", "Layer array 0: channels" },
        { "rich", "/layers/0/bottleneck", "Layer array 0: bottleneck" },
        { "rich", "/layers/0/input_size", "Layer array 0: input_size" },
        { "rich", "/layers/0/condition_size", "Layer array 0: condition_size" },
        { "rich", "/layers/0/groups_input", "Layer array 0: groups_input" },
        { "rich", "/layers/0/groups_input_mixin", "Layer array 0: groups_input_mixin" },
        { "rich", "/layers/0/head/out_channels", "Layer array 0: head.out_channels" },
        { "rich", "/layers/0/head/kernel_size", "Layer array 0: head.kernel_size" },
        { "rich", "/layers/0/head/head_dilation", "Layer array 0: head.head_dilation" },
        { "rich", "/layers/0/kernel_sizes/1", "Layer array 0: kernel_sizes" },
        { "rich", "/layers/0/dilations/0", "Layer array 0: dilations" },
        { "rich", "/layers/0/layer1x1/groups", "Layer array 0: layer1x1.groups" },
        { "rich", "/layers/0/head1x1/out_channels", "Layer array 0: head1x1.out_channels" },
        { "rich", "/layers/0/head1x1/groups", "Layer array 0: head1x1.groups" },
        { "rich", "/layers/0/conv_post_film/groups", "Layer array 0: conv_post_film.groups" },
        { "rich", "/head/channels", "WaveNet config: head.channels" },
        { "rich", "/head/out_channels", "WaveNet config: head.out_channels" },
        { "rich", "/head/kernel_sizes/0", "WaveNet config: head.kernel_sizes" },
        { "xl", "/layers/0/channels", "Layer array 0: channels" },
        { "xl", "/layers/1/channels", "Layer array 1: channels" },
        { "xl", "/layers/1/input_size", "Layer array 1: input_size" },
        { "xl", "/layers/0/head_size", "Layer array 0: head_size" },
        { "xl", "/layers/1/kernel_size", "Layer array 1: kernel_size" },
        { "xl", "/layers/0/condition_size", "Layer array 0: condition_size" },
        { "xl", "/layers/0/dilations/3", "Layer array 0: dilations" },
        { "a2", "/layers/0/channels", "Layer array 0: channels" },
        { "a2", "/layers/0/bottleneck", "Layer array 0: bottleneck" },
        { "a2", "/layers/0/input_size", "Layer array 0: input_size" },
        { "a2", "/layers/0/head/kernel_size", "Layer array 0: head.kernel_size" },
        { "a2", "/layers/0/layer1x1/groups", "Layer array 0: layer1x1.groups" },
        { "a2", "/layers/0/dilations/2", "Layer array 0: dilations" },
        { "slim", "/layers/0/slimmable/kwargs/allowed_channels/0", "SlimmableWavenet: allowed_channels" },
    };
    const json bases[] = { to_config(rich_net()), small_xl(), a2_config(3), to_config(slimmable_net()) };
    const auto base_of = [&bases](const std::string& name) -> const json& {
        // The order must match the array above. A name that is none of the first three selects the
        // slimmable config.
        return bases[name == "rich" ? 0 : name == "xl" ? 1 : name == "a2" ? 2 : 3];
    };
    // 4294967304 and -4294967288 wrap to 8 in a plain conversion.
    const json huge[] = { 1e20, -1e20, 4294967304ull, -4294967288ll, 2147483648.0 };
    // Each case meets every value: two beyond even 64-bit integers, two that wrap to 8, and
    // 2147483648.0, just one above the largest int.
    for (const auto& c : cases)
        for (const auto& value : huge)
        {
            SCOPED_TRACE(std::string(c.base) + " " + c.pointer + " = " + value.dump());
            json config = base_of(c.base);
            const json::json_pointer at(c.pointer);
            // Only the parent has to exist, because the assignment creates the last key if needed.
            // The head_dilation case relies on this: to_config leaves that key out when the
            // dilation is 1.
            ASSERT_TRUE(config.contains(at.parent_pointer())) << "the case names a key the base does not have";
            config[at] = value;
            try
            {
                // 20000 weights are more than any base needs, the largest taking 13802.
                build_in_memory(config, std::vector<float>(20000, 0.01f));
                ADD_FAILURE() << "loaded";
            }
            catch (const std::runtime_error& e)
            {
                // The full text is compared, so a refusal for another reason, such as a wrong
                // weight count, fails the case.
                EXPECT_EQ(std::string(e.what()), std::string(c.name) + " is out of range");
            }
        }
}
