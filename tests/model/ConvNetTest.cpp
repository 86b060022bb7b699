/*
 * Tests the ConvNet model end to end, from a JSON description with a flat weight list to the audio
 * it produces. RefConvNet computes the same network in double from the same list, and weight_count
 * and config build matching inputs for the tests. A model is loaded, reset for a rate and block
 * size, and then run in blocks; the reset also warms it up with silence, which comparisons with
 * the reference have to reproduce. The remaining tests cover wrong weight counts, refused
 * configurations, defaults, and behaviour before a reset or with oversized blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelTestSupport.h"
#include "model/convnet.h"
#include "model/loader.h"

namespace
{
using nlohmann::json;

// The ConvNet in double, read from the flat weight list in file order.
struct RefConvNet
{
    int in, channels, out;
    std::vector<int> dilations;
    bool batchnorm;
    std::string activation;
    struct Block
    {
        // The first block takes the model's input channels, later ones the output of the block
        // before.
        int in;
        std::vector<double> w; // [o][i][k]
        // Either bias is filled, or scale and loc, depending on batchnorm; the unused ones stay
        // empty and must not be indexed.
        std::vector<double> bias, scale, loc;
    };
    std::vector<Block> blocks;
    std::vector<double> head_w, head_b;

    // Reads the list strictly in order through p: per block the convolution, then its biases or
    // batchnorm values, and at the end the head. Changing the order of any loop here changes the
    // file format the tests assume.
    RefConvNet(int in_, int channels_, int out_, std::vector<int> dil, bool bn, std::string act,
               const std::vector<float>& flat)
        : in(in_), channels(channels_), out(out_), dilations(std::move(dil)), batchnorm(bn), activation(std::move(act))
    {
        size_t p = 0;
        for (size_t b = 0; b < dilations.size(); ++b)
        {
            Block blk;
            blk.in = b == 0 ? in : channels;
            blk.w.resize(static_cast<size_t>(channels * blk.in * 2));
            for (int o = 0; o < channels; ++o)
                for (int i = 0; i < blk.in; ++i)
                    for (int k = 0; k < 2; ++k)
                        blk.w[static_cast<size_t>((o * blk.in + i) * 2 + k)] = flat[p++];
            if (!batchnorm)
                for (int o = 0; o < channels; ++o)
                    blk.bias.push_back(flat[p++]);
            else
            {
                // Four runs of one value per channel, in the order m, v, w, bb, followed by a
                // single epsilon for the whole block.
                std::vector<double> m, v, w, bb;
                for (auto* vec : { &m, &v, &w, &bb })
                    for (int o = 0; o < channels; ++o)
                        vec->push_back(flat[p++]);
                const double eps = flat[p++];
                for (int o = 0; o < channels; ++o)
                {
                    // Folds (s - m) * w / sqrt(eps + v) + bb into s * scale + loc. With m 1, v 4,
                    // w 3, bb 0.5 and eps 0, scale is 1.5 and loc 0.5 - 1 * 1.5 = -1; for s = 3
                    // both forms give 3.5. The sum eps + v has to be positive.
                    blk.scale.push_back(w[static_cast<size_t>(o)] / std::sqrt(eps + v[static_cast<size_t>(o)]));
                    blk.loc.push_back(bb[static_cast<size_t>(o)] - m[static_cast<size_t>(o)] * blk.scale.back());
                }
            }
            blocks.push_back(blk);
        }
        // The head has one row of channel weights per output, with its biases after all the rows.
        for (int o = 0; o < out * channels; ++o)
            head_w.push_back(flat[p++]);
        for (int o = 0; o < out; ++o)
            head_b.push_back(flat[p++]);
        // Ties this reader to weight_count: if one of them changes its idea of the layout size,
        // the test reports it here.
        EXPECT_EQ(p, flat.size());
    }

    double act(double x) const
    {
        // Names other than these two fall through to LeakyReLU, so a test case with another
        // activation needs its own branch first.
        if (activation == "Tanh")
            return std::tanh(x);
        if (activation == "ReLU")
            return x > 0 ? x : 0;
        return x > 0 ? x : 0.01 * x; // LeakyReLU
    }

    // x: [channel][frame] -> [channel][frame]
    std::vector<std::vector<double>> run(const std::vector<std::vector<float>>& x) const
    {
        // The length comes from channel 0, so x needs at least one channel and all of them equally
        // long.
        const size_t T = x[0].size();
        std::vector<std::vector<double>> cur(x.size(), std::vector<double>(T));
        for (size_t c = 0; c < x.size(); ++c)
            for (size_t t = 0; t < T; ++t)
                cur[c][t] = x[c][t];
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const Block& blk = blocks[b];
            const int d = dilations[b];
            // The result goes to a separate buffer because later frames still read the unmodified
            // input d frames back.
            std::vector<std::vector<double>> next(static_cast<size_t>(channels), std::vector<double>(T));
            for (int o = 0; o < channels; ++o)
                for (size_t t = 0; t < T; ++t)
                {
                    double s = batchnorm ? 0.0 : blk.bias[static_cast<size_t>(o)];
                    for (int i = 0; i < blk.in; ++i)
                    {
                        // Compared before subtracting, since t - d is unsigned and would wrap.
                        // With d 4, frames 0 to 3 see zero and frame 4 reads frame 0.
                        const double past =
                            t >= static_cast<size_t>(d) ? cur[static_cast<size_t>(i)][t - static_cast<size_t>(d)] : 0.0;
                        // The first weight of each pair belongs to the delayed frame, the second
                        // to the current one.
                        s += blk.w[static_cast<size_t>((o * blk.in + i) * 2)] * past
                             + blk.w[static_cast<size_t>((o * blk.in + i) * 2 + 1)] * cur[static_cast<size_t>(i)][t];
                    }
                    // Normalisation comes between the convolution and the activation; loc takes
                    // the place of the missing bias.
                    if (batchnorm)
                        s = s * blk.scale[static_cast<size_t>(o)] + blk.loc[static_cast<size_t>(o)];
                    next[static_cast<size_t>(o)][t] = act(s);
                }
            cur = std::move(next);
        }
        std::vector<std::vector<double>> y(static_cast<size_t>(out), std::vector<double>(T));
        for (int o = 0; o < out; ++o)
            for (size_t t = 0; t < T; ++t)
            {
                // The head mixes the channels of a single frame, without look-back or activation.
                double s = head_b[static_cast<size_t>(o)];
                for (int c = 0; c < channels; ++c)
                    s += head_w[static_cast<size_t>(o * channels + c)] * cur[static_cast<size_t>(c)][t];
                y[static_cast<size_t>(o)][t] = s;
            }
        return y;
    }
};

size_t weight_count(int in, int channels, int out, size_t blocks, bool bn)
{
    size_t n = 0;
    // For 1 input, 2 channels, 1 output and two blocks without batchnorm: 4 + 2, then 8 + 2, and 2
    // + 1 for the head, 19 in all. With batchnorm the 2 biases per block become 4 * 2 + 1 = 9
    // values, which gives 33. Groups are not covered.
    for (size_t b = 0; b < blocks; ++b)
        n += static_cast<size_t>(2 * channels * (b == 0 ? in : channels))
             + (bn ? static_cast<size_t>(4 * channels + 1) : static_cast<size_t>(channels));
    return n + static_cast<size_t>(out * channels + out);
}

json config(int channels, std::vector<int> dilations, bool bn, const std::string& activation, int in = 1, int out = 1)
{
    // Writes the channel counts out even at their defaults and leaves groups unset; tests that
    // need other combinations edit the result.
    return { { "channels", channels },     { "dilations", dilations }, { "batchnorm", bn },
             { "activation", activation }, { "in_channels", in },      { "out_channels", out } };
}

TEST(ConvNet, MatchesADoublePrecisionReference)
{
    const struct
    {
        int in, channels, out;
        std::vector<int> dilations;
        bool bn;
        const char* activation;
    } cases[] = {
        { 1, 2, 1, { 1, 2 }, false, "Tanh" },
        { 1, 2, 1, { 1, 2 }, true, "Tanh" },
        { 1, 8, 1, { 1, 2, 4, 8, 16 }, true, "LeakyReLU" },
        { 2, 4, 3, { 1, 3, 9 }, false, "ReLU" },
    };
    for (const auto& c : cases)
    {
        auto flat = virn_test::random_signal(weight_count(c.in, c.channels, c.out, c.dilations.size(), c.bn), 21, 0.6f);
        if (c.bn) // variances and epsilons must be positive
        {
            // Walks the same layout as the reference. With 1 input and 2 channels block 0 has 4
            // convolution weights, so its variances sit at 6 and 7, its epsilon at 12, and block 1
            // starts at 13.
            size_t p = 0;
            for (size_t b = 0; b < c.dilations.size(); ++b)
            {
                p += static_cast<size_t>(2 * c.channels * (b == 0 ? c.in : c.channels));
                for (int o = 0; o < c.channels; ++o)
                    flat[p + static_cast<size_t>(c.channels + o)] =
                        0.5f + std::fabs(flat[p + static_cast<size_t>(c.channels + o)]);
                p += static_cast<size_t>(4 * c.channels);
                flat[p++] = 1e-5f;
            }
        }
        auto model = nam::model_from_json(
            virn_test::model_json("ConvNet", config(c.channels, c.dilations, c.bn, c.activation, c.in, c.out), flat),
            0);
        // Has to precede the run: it sets the block size and warms the model up, and a model that
        // was not reset puts out silence.
        model->Reset(48000.0, 64);
        std::vector<std::vector<float>> x;
        for (int ch = 0; ch < c.in; ++ch)
            x.push_back(virn_test::random_signal(700, static_cast<uint32_t>(30 + ch)));
        const auto y = virn_test::run_blocks(*model, x, 64);
        // The warm-up ran silence through the model; the reference starts from the same settled
        // state by running the same silence first.
        std::vector<std::vector<float>> padded = x;
        const int warm = model->warm_up_samples();
        // Rounds the warm-up up to whole blocks of 64: 8 samples give 64, 65 give 128. The lead
        // also has to cover the summed dilations, at most 1 + 2 + 4 + 8 + 16 = 31 here, for the
        // reference to be settled.
        const size_t lead = static_cast<size_t>(((warm + 63) / 64) * 64);
        for (auto& ch : padded)
            ch.insert(ch.begin(), lead, 0.0f);
        RefConvNet ref(c.in, c.channels, c.out, c.dilations, c.bn, c.activation, flat);
        const auto expected = ref.run(padded);
        // The reference output still contains the lead, so its frame t + lead belongs to the
        // model's frame t.
        for (int o = 0; o < c.out; ++o)
            for (size_t t = 0; t < 700; ++t)
                ASSERT_NEAR(y[static_cast<size_t>(o)][t], expected[static_cast<size_t>(o)][t + lead], 2e-5)
                    << "case channels " << c.channels << " frame " << t;
    }
}

TEST(ConvNet, WeightCountsAndWarmUp)
{
    // Fixed numbers worked out by hand, so that a mistake in the helper cannot hide behind a
    // matching mistake elsewhere.
    EXPECT_EQ(weight_count(1, 2, 1, 2, false), 19u);
    EXPECT_EQ(weight_count(1, 2, 1, 2, true), 33u);
    for (bool bn : { false, true })
    {
        const size_t exact = bn ? 33 : 19;
        // One value too few and one too many must both end in the same message; the short list in
        // particular must be refused.
        for (size_t n : { exact - 1, exact + 1 })
        {
            try
            {
                nam::model_from_json(
                    virn_test::model_json("ConvNet", config(2, { 1, 2 }, bn, "Tanh"), std::vector<float>(n, 0.1f)), 0);
                ADD_FAILURE() << n;
            }
            catch (const std::runtime_error& e)
            {
                EXPECT_STREQ(e.what(), "Didn't touch all the weights when initializing ConvNet");
            }
        }
    }
    auto model = nam::model_from_json(virn_test::model_json("ConvNet", config(2, { 1, 2, 4 }, false, "Tanh"),
                                                            std::vector<float>(weight_count(1, 2, 1, 3, false), 0.1f)),
                                      0);
    // One frame more than the three blocks look back together: 1 + 2 + 4 = 7.
    EXPECT_EQ(model->warm_up_samples(), 8);
}

TEST(ConvNet, ConfigurationRefusals)
{
    const auto ok = config(2, { 1, 2 }, false, "Tanh");
    // Returns a changed copy, so the cases stay independent of each other. A discarded value means
    // removing the key, which leaves ordinary JSON values, null included, free to be used as test
    // values.
    auto with = [&](const char* key, json value) {
        json c = ok;
        if (value.is_discarded())
            c.erase(key);
        else
            c[key] = value;
        return c;
    };
    const json drop = json::value_t::discarded;
    const struct
    {
        json config;
        const char* message;
    } cases[] = {
        { with("batchnorm", 1), "type must be boolean, but is number" },
        { with("channels", "2"), "type must be number, but is string" },
        { with("dilations", 3), "type must be array, but is number" },
        { with("channels", drop), "ConvNet: missing required config key \"channels\"" },
        { with("dilations", drop), "ConvNet: missing required config key \"dilations\"" },
        { with("batchnorm", drop), "ConvNet: missing required config key \"batchnorm\"" },
        { with("activation", drop), "ConvNet: missing required config key \"activation\"" },
        { with("activation", "Gelu"), "Unknown activation type: Gelu" },
        { with("dilations", json::array()), "ConvNet: dilations must not be empty" },
        { with("dilations", { 1, 0 }), "ConvNet: dilations must be between 1 and 65536 (got 0)" },
        { with("dilations", { -4 }), "ConvNet: dilations must be between 1 and 65536 (got -4)" },
        { with("dilations", { 1 << 24 }), "ConvNet: dilations must be between 1 and 65536" },
        { with("channels", 0), "ConvNet: channels must be at least 1 (got 0)" },
        { with("channels", -3), "ConvNet: channels must be at least 1 (got -3)" },
        { with("groups", 2), "in_channels (1) must be divisible by numGroups (2)" },
        { with("groups", 0), "numGroups (0) must be at least 1" },
        { with("in_channels", 0), "Channel counts must be positive" },
        { with("out_channels", -1), "Channel counts must be positive" },
    };
    for (const auto& c : cases)
    {
        try
        {
            // 19 weights fit the unchanged configuration. For the altered ones the expected
            // message is that of the configuration check, so this check has to come before any
            // complaint about the count.
            nam::model_from_json(virn_test::model_json("ConvNet", c.config, std::vector<float>(19, 0.1f)), 0);
            ADD_FAILURE() << "accepted " << c.config.dump();
        }
        catch (const std::exception& e)
        {
            // Caught as std::exception because the JSON library's type errors are not
            // runtime_errors, and searched as a substring because those messages carry a prefix of
            // their own.
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.config.dump() << ": " << e.what();
        }
    }
}

TEST(ConvNet, DepthwiseFirstBlockAndDefaults)
{
    // in_channels == channels == groups: block 0 is depthwise with the grouped form's count.
    json c = config(2, { 1 }, false, "Tanh", 2, 1);
    c["groups"] = 2;
    // Two channels with two taps each, 2 biases, 2 head weights and 1 head bias make 9; without
    // groups the convolution alone would take 2 * 2 * 2 = 8.
    const size_t n = 2 * 2 /* one tap pair per channel */ + 2 + 2 + 1;
    EXPECT_NO_THROW(nam::model_from_json(virn_test::model_json("ConvNet", c, std::vector<float>(n, 0.1f)), 0));

    // Leaves out both channel counts. The 19 weights fit one input and one output, so a different
    // default would already fail while loading.
    json minimal = { { "channels", 2 }, { "dilations", { 1, 2 } }, { "batchnorm", false }, { "activation", "Tanh" } };
    auto model = nam::model_from_json(virn_test::model_json("ConvNet", minimal, std::vector<float>(19, 0.1f)), 0);
    EXPECT_EQ(model->get_in_channels(), 1);
    EXPECT_EQ(model->get_out_channels(), 1);
}

TEST(ConvNet, SilenceAfterWarmUpIsConstant)
{
    const auto flat = virn_test::random_signal(weight_count(1, 4, 2, 3, true), 5, 0.5f);
    std::vector<float> w = flat;
    size_t p = 0;
    // Makes the random batchnorm values usable: p + 4 skips the four means to reach the variances,
    // and 16 steps over all four runs to the epsilon.
    for (int b = 0; b < 3; ++b)
    {
        p += static_cast<size_t>(2 * 4 * (b == 0 ? 1 : 4));
        for (int o = 0; o < 4; ++o)
            w[p + 4 + static_cast<size_t>(o)] = 1.0f;
        p += 16;
        w[p++] = 1e-3f;
    }
    auto model =
        nam::model_from_json(virn_test::model_json("ConvNet", config(4, { 1, 2, 4 }, true, "Tanh", 1, 2), w), 0);
    model->reset_and_warm_up(48000.0, 32);
    // Continues the silence of the warm-up. The biases may make the output non-zero, but with the
    // 7 frames of look-back already filled it must not move at all, hence the exact comparison.
    const auto y = virn_test::run_blocks(*model, { std::vector<float>(100, 0.0f) }, 32);
    for (size_t ch = 0; ch < 2; ++ch)
        for (float v : y[ch])
            EXPECT_EQ(v, y[ch][0]);
}

TEST(ConvNet, UnpreparedModelIsSilentAndLargeBlocksArePieced)
{
    const auto flat = virn_test::random_signal(weight_count(1, 3, 1, 2, false), 8, 0.5f);
    const auto j = virn_test::model_json("ConvNet", config(3, { 1, 5 }, false, "Tanh"), flat);
    // Not reset yet, so processing must give zeros.
    auto model = nam::model_from_json(j, 0);
    const auto x = virn_test::random_signal(300, 1);
    for (float v : virn_test::run_mono(*model, x, 100))
        EXPECT_EQ(v, 0.0f);

    // The reference gets blocks that fit its size of 16, the other model the whole 300 frames at
    // once. It has to split them, for instance into 18 pieces of 16 and one of 12, and the earlier
    // unprepared run must leave no trace after the reset.
    auto reference = nam::model_from_json(j, 0);
    reference->Reset(48000.0, 16);
    const auto expected = virn_test::run_mono(*reference, x, 16);
    model->Reset(48000.0, 16);
    EXPECT_EQ(virn_test::run_mono(*model, x, 300), expected);
}
} // namespace
