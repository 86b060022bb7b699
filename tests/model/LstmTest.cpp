/*
 * Checks the LSTM model against a plain double-precision version of its equations. Both read the
 * same flat weight list, so the tests also fix the order of that list. The reference carries its
 * state from one call to the next, so it is stepped once per frame, in order, next to the model's
 * output. Later tests repeat the comparison with the vector and portable kernels selected in turn,
 * including changes of path in the middle of a signal. The kernel switches outlast a call, so the
 * tests that use them finish by selecting path 0 again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "ModelTestSupport.h"
#include "model/cpu_features.h"
#include "model/loader.h"
#include "model/lstm.h"
#include "model/lstm_kernels.h"
#include "model/wavenet/conv_kernel.h"

namespace
{
using nlohmann::json;

// The LSTM equations in double, read from the flat list in file order.
struct RefLstm
{
    // The matrix w is stored by rows, 4H rows of I + H columns, with the input columns first. The
    // rows come in four groups of H: input gate, forget gate, candidate, output gate. h and c
    // start from the list and change with every step.
    struct Cell
    {
        int I, H;
        std::vector<double> w, b, h, c;
    };
    std::vector<Cell> cells;
    std::vector<double> head_w, head_b;
    int out;

    // Reads the list front to back, so the order of the loops is the file format: per layer the
    // matrix, biases, initial h and initial c, then the head weights and head biases. One layer
    // with I = 1 and H = 8 takes 288 + 32 + 8 + 8, and the head takes 8 + 1, 345 in all.
    RefLstm(int layers, int input_size, int H, int out_, const std::vector<float>& flat) : out(out_)
    {
        size_t p = 0;
        for (int l = 0; l < layers; ++l)
        {
            // Layers above the first take the H outputs of the layer below as their input.
            Cell cell { l == 0 ? input_size : H, H, {}, {}, {}, {} };
            for (int i = 0; i < 4 * H * (cell.I + H); ++i)
                cell.w.push_back(flat[p++]);
            for (int i = 0; i < 4 * H; ++i)
                cell.b.push_back(flat[p++]);
            for (int i = 0; i < H; ++i)
                cell.h.push_back(flat[p++]);
            for (int i = 0; i < H; ++i)
                cell.c.push_back(flat[p++]);
            cells.push_back(cell);
        }
        for (int i = 0; i < out * H; ++i)
            head_w.push_back(flat[p++]);
        for (int i = 0; i < out; ++i)
            head_b.push_back(flat[p++]);
    }

    static double sigmoid(double x) { return 1.0 / (1.0 + std::exp(-x)); }

    // Advances every layer by one frame and returns the head output. It changes the stored state,
    // so calling it twice for a frame would put the reference out of step with the model.
    std::vector<double> step(const std::vector<double>& x)
    {
        std::vector<double> in = x;
        for (auto& cell : cells)
        {
            const int H = cell.H;
            std::vector<double> xh = in;
            // Channels that were not supplied are filled with zeros: with input_size 3 and one
            // channel the layer sees x, 0, 0. For higher layers the size already fits.
            xh.resize(static_cast<size_t>(cell.I), 0.0);
            xh.insert(xh.end(), cell.h.begin(), cell.h.end());
            // All gate sums are finished before any unit is updated, so each one uses the previous
            // frame's h.
            std::vector<double> g(static_cast<size_t>(4 * H));
            for (int r = 0; r < 4 * H; ++r)
            {
                double s = cell.b[static_cast<size_t>(r)];
                for (int k = 0; k < cell.I + H; ++k)
                    s += cell.w[static_cast<size_t>(r * (cell.I + H) + k)] * xh[static_cast<size_t>(k)];
                g[static_cast<size_t>(r)] = s;
            }
            for (int j = 0; j < H; ++j)
            {
                const size_t u = static_cast<size_t>(j);
                // The new cell state is the forget gate times the old state plus the input gate
                // times the candidate. It is computed before h, which needs the new value.
                cell.c[u] = sigmoid(g[static_cast<size_t>(H) + u]) * cell.c[u]
                            + sigmoid(g[u]) * std::tanh(g[static_cast<size_t>(2 * H) + u]);
                cell.h[u] = sigmoid(g[static_cast<size_t>(3 * H) + u]) * std::tanh(cell.c[u]);
            }
            in = cell.h;
        }
        std::vector<double> y(static_cast<size_t>(out));
        const int H = cells.back().H;
        for (int o = 0; o < out; ++o)
        {
            // The head is linear: a bias and a weighted sum of the last layer's h, with no
            // activation.
            double s = head_b[static_cast<size_t>(o)];
            for (int j = 0; j < H; ++j)
                s += head_w[static_cast<size_t>(o * H + j)] * in[static_cast<size_t>(j)];
            y[static_cast<size_t>(o)] = s;
        }
        return y;
    }
};

// Must follow the reading order of RefLstm. The 6H stands for 4H biases, H initial outputs and H
// initial cell states. Two layers with input 1 and H = 5 need 150 + 230, plus 6 for the head, 386
// in all.
size_t lstm_weights(int layers, int input_size, int H, int out)
{
    size_t n = 0;
    for (int l = 0; l < layers; ++l)
    {
        const int I = l == 0 ? input_size : H;
        n += static_cast<size_t>(4 * H * (I + H) + 6 * H);
    }
    return n + static_cast<size_t>(out * H + out);
}

json lstm_config(int layers, int input_size, int H, int in = 1, int out = 1)
{
    return { { "num_layers", layers },
             { "input_size", input_size },
             { "hidden_size", H },
             { "in_channels", in },
             { "out_channels", out } };
}

// The cases cover one to three layers, two inputs with two outputs, and an input_size of 3 fed by
// a single channel, which needs the zero fill.
TEST(Lstm, MatchesTheEquationsInDouble)
{
    const struct
    {
        int layers, input_size, H, in, out;
    } cases[] = { { 1, 1, 8, 1, 1 }, { 2, 1, 5, 1, 1 }, { 3, 2, 4, 2, 2 }, { 1, 3, 6, 1, 1 } };
    for (const auto& c : cases)
    {
        const auto flat = virn_test::random_signal(lstm_weights(c.layers, c.input_size, c.H, c.out), 40, 0.7f);
        auto model = nam::model_from_json(
            virn_test::model_json("LSTM", lstm_config(c.layers, c.input_size, c.H, c.in, c.out), flat), 0);
        std::vector<std::vector<float>> x;
        for (int ch = 0; ch < c.in; ++ch)
            x.push_back(virn_test::random_signal(400, static_cast<uint32_t>(50 + ch)));
        const auto y = virn_test::run_blocks(*model, x, 37); // no Reset: starts at the initial state
        // Built from the same list, so both sides begin at the same initial state.
        RefLstm ref(c.layers, c.input_size, c.H, c.out, flat);
        for (size_t t = 0; t < 400; ++t)
        {
            std::vector<double> frame;
            for (int ch = 0; ch < c.in; ++ch)
                frame.push_back(x[static_cast<size_t>(ch)][t]);
            const auto expected = ref.step(frame);
            for (int o = 0; o < c.out; ++o)
                ASSERT_NEAR(y[static_cast<size_t>(o)][t], expected[static_cast<size_t>(o)], 2e-5) << "frame " << t;
        }
    }
}

// The list may be longer than needed but not shorter: 346 weights load, 344 throw.
TEST(Lstm, WeightCountsAndStates)
{
    EXPECT_EQ(lstm_weights(1, 1, 8, 1), 345u);
    const auto cfg = lstm_config(1, 1, 8);
    EXPECT_NO_THROW(nam::model_from_json(virn_test::model_json("LSTM", cfg, std::vector<float>(345, 0.0f)), 0));
    EXPECT_NO_THROW(nam::model_from_json(virn_test::model_json("LSTM", cfg, std::vector<float>(346, 0.0f)), 0));
    EXPECT_THROW(nam::model_from_json(virn_test::model_json("LSTM", cfg, std::vector<float>(344, 0.0f)), 0),
                 std::runtime_error);

    // Zero weights and state: every output is the head bias.
    std::vector<float> w(345, 0.0f);
    // The last entry of the list is the head bias.
    w.back() = 0.625f;
    auto model = nam::model_from_json(virn_test::model_json("LSTM", cfg, w), 0);
    for (float v : virn_test::run_mono(*model, virn_test::random_signal(50, 1), 8))
        EXPECT_EQ(v, 0.625f);

    // The first frame uses the initial state from the list: with only the cell state and the
    // output gate bias set, silence still gives tanh(c) * sigmoid(b_o) through a unit head.
    std::vector<float> s(345, 0.0f);
    // With I = 1 the matrix fills entries 0 to 287. The biases start at 288, so the output gate of
    // unit 0 is entry 312. The cell states start at 328 and the head weights at 336.
    const int H = 8;
    s[static_cast<size_t>(4 * H * 9 + 3 * H)] = 20.0f;    // output gate bias of unit 0: gate open
    s[static_cast<size_t>(4 * H * 9 + 4 * H + H)] = 0.5f; // initial cell state of unit 0
    s[static_cast<size_t>(4 * H * 9 + 6 * H)] = 1.0f;     // head weight of unit 0
    auto primed = nam::model_from_json(virn_test::model_json("LSTM", cfg, s), 0);
    const float first = virn_test::run_mono(*primed, { 0.0f }, 1)[0];
    // c = sigmoid(0) * 0.5 + sigmoid(0) * tanh(0) = 0.25
    EXPECT_NEAR(first, std::tanh(0.25) / (1.0 + std::exp(-20.0)), 1e-6);
}

// The first run moves the state, and Reset must leave it there, so the second run of the same
// input differs. The fresh model at the end reproduces the first run exactly, which shows that the
// difference comes from the state alone.
TEST(Lstm, ResetContinuesFromTheCurrentState)
{
    const auto flat = virn_test::random_signal(lstm_weights(1, 1, 6, 1), 9, 0.8f);
    const auto j = virn_test::model_json("LSTM", lstm_config(1, 1, 6), flat);
    auto model = nam::model_from_json(j, 0);
    // Otherwise Reset could run warm-up samples through the model, and those would change the
    // state by themselves.
    model->set_warm_up_on_reset(false);
    const auto x = virn_test::random_signal(64, 3);
    const auto a = virn_test::run_mono(*model, x, 64);
    model->Reset(48000.0, 64);
    model->Reset(48000.0, 64);
    const auto b = virn_test::run_mono(*model, x, 64);
    EXPECT_NE(a, b) << "Reset must not restore the initial state";
    auto fresh = nam::model_from_json(j, 0);
    EXPECT_EQ(virn_test::run_mono(*fresh, x, 64), a);
}

// The length is half a second at the training rate, cut to a whole number and held between 1 and
// the largest int. A rate of 3 gives 1.5 and so 1, an unknown rate of -1 gives 1, and 1e12 stops
// at the upper limit.
TEST(Lstm, WarmUpLengthFollowsTheTrainingRate)
{
    const struct
    {
        double rate;
        int samples;
    } cases[] = { { 48000, 24000 }, { 44100, 22050 }, { -1, 1 }, { 3, 1 }, { 1e12, 2147483647 } };
    for (const auto& c : cases)
    {
        nam::lstm::LSTM model(1, 1, 1, 1, 2, std::vector<float>(lstm_weights(1, 1, 2, 1), 0.0f), c.rate);
        EXPECT_EQ(model.warm_up_samples(), c.samples) << c.rate;
    }
}

// Without layers the weight list may be empty, even though a head is configured. The input passes
// through unchanged to the first output, and the second output is silent.
TEST(Lstm, NoLayersCopiesTheInput)
{
    auto model = nam::model_from_json(virn_test::model_json("LSTM", lstm_config(0, 1, 4, 1, 2), {}), 0);
    const auto x = virn_test::random_signal(20, 2);
    const auto y = virn_test::run_blocks(*model, { x }, 5);
    EXPECT_EQ(y[0], x);
    EXPECT_EQ(y[1], std::vector<float>(20, 0.0f));
}

// A one-layer model with 4 units needs 109 weights, so the 200 supplied are enough and those cases
// must be refused for their own reason. With 100000 units the count is about 4e10, beyond a 32-bit
// int, and must still be reported as a list that is too short.
TEST(Lstm, RefusedConfigurations)
{
    const struct
    {
        json config;
        const char* message;
    } cases[] = {
        { lstm_config(1, 1, 4, 2, 1), "LSTM: in_channels (2) must not exceed input_size (1)" },
        { lstm_config(-1, 1, 4), "LSTM: num_layers must not be negative" },
        { lstm_config(1, 1, 0), "LSTM: input_size and hidden_size must be at least 1" },
        { lstm_config(1, -2, 4), "LSTM: input_size and hidden_size must be at least 1" },
        { lstm_config(1, 1, 100000), "LSTM: the weight list is too short" },
        { lstm_config(1, 1, 4, 0, 1), "Channel counts must be positive" },
        { { { "input_size", 1 }, { "hidden_size", 2 } }, "LSTM: missing required config key \"num_layers\"" },
        { { { "num_layers", 1 }, { "hidden_size", 2 } }, "LSTM: missing required config key \"input_size\"" },
        { { { "num_layers", 1 }, { "input_size", 1 } }, "LSTM: missing required config key \"hidden_size\"" },
        { { { "num_layers", "1" }, { "input_size", 1 }, { "hidden_size", 2 } }, "type must be number, but is string" },
    };
    for (const auto& c : cases)
    {
        try
        {
            nam::model_from_json(virn_test::model_json("LSTM", c.config, std::vector<float>(200, 0.1f)), 0);
            ADD_FAILURE() << "accepted " << c.config.dump();
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.config.dump() << ": " << e.what();
        }
    }
}
} // namespace

// The vector activations against the exact functions over the range gate sums and cell states
// reach, and beyond; the whole model on each path against the equations in double.
TEST(Lstm, FastActivationsStayWithinAMillionthOfTheExactOnes)
{
    using Function = float (*)(float);
    const struct
    {
        const char* name;
        // Gates every call through the pointers, because running these functions on a processor
        // without the instructions would crash the test.
        bool runs;
        Function sigmoid, tanh;
    } paths[] = {
        { "AVX2", nam::cpu_has_avx2_fma(), nam::lstm::kernels::fast_sigmoid_avx2, nam::lstm::kernels::fast_tanh_avx2 },
        { "AVX-512", nam::cpu_has_avx512(), nam::lstm::kernels::fast_sigmoid_avx512,
          nam::lstm::kernels::fast_tanh_avx512 },
    };
    // Counts the paths that ran, so a machine with none is reported as skipped instead of passed.
    int checked = 0;
    for (const auto& path : paths)
    {
        if (!path.runs)
            continue;
        ++checked;
        SCOPED_TRACE(path.name);
        double worst_sigmoid = 0.0, worst_tanh = 0.0;
        for (int i = -4000000; i <= 4000000; ++i)
        {
            // Each point is computed from the integer, so no rounding error builds up over the
            // eight million steps.
            const float x = static_cast<float>(i) * 5e-6f; // -20 .. 20, fine near zero and at the clamps
            const double s = 1.0 / (1.0 + std::exp(-static_cast<double>(x)));
            const double t = std::tanh(static_cast<double>(x));
            // The error is relative. At -20 the sigmoid is about 2e-9, and an absolute limit of
            // 1e-6 would accept almost any value there.
            worst_sigmoid = std::max(worst_sigmoid, std::abs(path.sigmoid(x) - s) / s);
            // At zero the relative error would divide by zero; that point has an exact check of
            // its own below.
            if (x != 0.0f)
                worst_tanh = std::max(worst_tanh, std::abs(path.tanh(x) - t) / std::abs(t));
        }
        EXPECT_LT(worst_sigmoid, 1e-6);
        EXPECT_LT(worst_tanh, 1e-6);
        // Far outside: saturated to within a millionth, never infinite or NaN.
        EXPECT_EQ(path.tanh(0.0f), 0.0f);
        EXPECT_NEAR(path.tanh(100.0f), 1.0f, 1e-6);
        EXPECT_NEAR(path.tanh(-1e30f), -1.0f, 1e-6);
        EXPECT_EQ(path.sigmoid(200.0f), 1.0f);
        EXPECT_EQ(path.sigmoid(1e30f), 1.0f);
        // Far on the negative side the result may be a tiny positive number instead of zero, but
        // it must not drop below zero.
        EXPECT_GE(path.sigmoid(-1e30f), 0.0f);
        EXPECT_LT(path.sigmoid(-1e30f), 1e-12f);
    }
    if (checked == 0)
        GTEST_SKIP() << "this processor runs no vector path";
}

namespace
{
// Indexed by the path number given to take_path.
const char* const kPathNames[] = { "widest", "AVX2", "portable" };

// Sets both switches on every call, so a new path replaces the previous one and 0 clears both.
// Path 1 holds back just the AVX-512 kernels; where the processor lacks AVX-512, it has nothing to
// hold back.
void take_path(int path)
{
    nam::wavenet::kernels::hold_back_avx512_kernels(path == 1);
    nam::wavenet::kernels::force_portable_kernels(path == 2);
}

// in is the number of audio channels and may be smaller than input_size. In the table weight_scale
// goes down as H goes up, which limits the growth of gate sums that add input_size + H products.
struct Shape
{
    int layers, input_size, H, in;
    float weight_scale;
    float input_gain = 1.0f; // on layer 0's input weights
};

// One layer with one input takes the block kernels up to 64 units (every unit count, padded to
// eight, with sixteen lanes' odd eights packed two gates to a vector); the rest run step by step.
const Shape kShapes[] = {
    { 1, 1, 3, 1, 0.5f },          { 1, 1, 8, 1, 0.5f },  { 1, 1, 16, 1, 0.5f }, { 1, 1, 20, 1, 0.5f },
    { 1, 1, 24, 1, 0.5f },         { 1, 1, 32, 1, 0.4f }, { 1, 1, 40, 1, 0.3f }, { 1, 1, 57, 1, 0.25f },
    { 1, 1, 64, 1, 0.2f },         { 1, 1, 70, 1, 0.2f }, { 2, 1, 16, 1, 0.4f }, { 1, 2, 24, 2, 0.4f },
    { 1, 1, 12, 1, 0.3f, 400.0f }, // gate sums far past the activations' clamps, the recurrence calm
};

// Also hands the weights back through flat, after the gain is applied, so that the reference can
// be built from exactly what the model received.
std::unique_ptr<nam::DSP> shape_model(const Shape& s, std::vector<float>& flat)
{
    flat = virn_test::random_signal(lstm_weights(s.layers, s.input_size, s.H, 1), 41, s.weight_scale);
    // Layer 0 comes first in the list, so the row offset needs no base. With one input and H = 12,
    // every 13th entry of the matrix is scaled and the recurrent weights between them stay as they
    // are.
    for (int row = 0; row < 4 * s.H; ++row)
        for (int i = 0; i < s.input_size; ++i)
            flat[static_cast<size_t>(row * (s.input_size + s.H) + i)] *= s.input_gain;
    return nam::model_from_json(virn_test::model_json("LSTM", lstm_config(s.layers, s.input_size, s.H, s.in), flat), 0);
}
} // namespace

// Every shape runs on all three paths with the same weights and input, against a new reference
// each time.
TEST(Lstm, EveryPathMatchesTheEquations)
{
    for (const Shape& s : kShapes)
        for (int path = 0; path < 3; ++path)
        {
            SCOPED_TRACE(testing::Message() << s.layers << " layers, input " << s.input_size << ", hidden " << s.H
                                            << ", " << kPathNames[path]);
            // Selected before the model is built, so construction and processing happen under the
            // same setting.
            take_path(path);
            std::vector<float> flat;
            auto model = shape_model(s, flat);
            std::vector<std::vector<float>> x;
            for (int ch = 0; ch < s.in; ++ch)
                x.push_back(virn_test::random_signal(600, static_cast<uint32_t>(77 + ch)));
            const auto y = virn_test::run_blocks(*model, x, 64);
            RefLstm ref(s.layers, s.input_size, s.H, 1, flat);
            for (size_t t = 0; t < 600; ++t)
            {
                std::vector<double> frame;
                for (int ch = 0; ch < s.in; ++ch)
                    frame.push_back(x[static_cast<size_t>(ch)][t]);
                ASSERT_NEAR(y[0][t], ref.step(frame)[0], 2e-5) << "frame " << t;
            }
        }
    take_path(0);
}

// The block kernels keep the state in registers and hand it back at the end of each block: a
// model whose blocks run on changing paths (and lengths) continues one state throughout.
TEST(Lstm, TheStateCarriesAcrossBlocksOnChangingPaths)
{
    // These have 20, 24 and 57 units. Padded to eights that is 24, 24 and 64: the first two leave
    // an odd eight beside a sixteen, the third fills whole sixteens.
    for (const Shape& s : { kShapes[3], kShapes[4], kShapes[7] })
    {
        SCOPED_TRACE(testing::Message() << "hidden " << s.H);
        std::vector<float> flat;
        // The model is built on the widest path and then run on the others, so what it prepares at
        // construction has to work for all of them.
        take_path(0);
        auto model = shape_model(s, flat);
        RefLstm ref(s.layers, s.input_size, s.H, 1, flat);
        const auto x = virn_test::random_signal(700, 5);
        const int lengths[] = { 1, 63, 7, 128, 2, 40 };
        size_t t = 0;
        for (int b = 0; t < x.size(); ++b)
        {
            // Path and length advance together, so path 0 gets lengths 1 and 128, path 1 gets 63
            // and 2, and path 2 gets 7 and 40. One round is 241 frames; the 700 frames end in the
            // third round with a block cut from 40 to 17.
            take_path(b % 3);
            const int n = std::min(lengths[b % 6], static_cast<int>(x.size() - t));
            std::vector<float> in(x.begin() + static_cast<std::ptrdiff_t>(t),
                                  x.begin() + static_cast<std::ptrdiff_t>(t) + n);
            const auto y = virn_test::run_mono(*model, in, n);
            // t advances here with each frame compared, so the reference runs straight through the
            // block borders. A state lost or rounded badly at a change of path would show in the
            // frames after it.
            for (int k = 0; k < n; ++k, ++t)
                ASSERT_NEAR(y[static_cast<size_t>(k)], ref.step({ x[t] })[0], 2e-5)
                    << "frame " << t << " on " << kPathNames[b % 3];
        }
    }
    take_path(0);
}
