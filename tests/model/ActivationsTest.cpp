/*
 * Checks the activation functions in four ways: against double-precision formulas, bit for bit
 * between long buffers and single values, at chosen edge inputs, and through the JSON parser that
 * selects them. The tests go through make(), which parses a JSON value into a configuration and
 * builds an activation from it. That activation then overwrites a float buffer or a matrix in
 * place, so inputs needed later are copied first. The AVX-512 hold-back is a setting outside any
 * one activation, and the test that changes it puts it back at the end.
 */
#include <gtest/gtest.h>

#include "model/cpu_features.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "ModelTestSupport.h"
#include "model/activations.h"

namespace
{
using nam::ActivationConfig;
using nam::ActivationType;
using nlohmann::json;

// Parsing and construction run as one step, so an exception from either reaches the caller. The
// result can be an empty pointer, which is why the formula test asserts on it before use.
std::shared_ptr<nam::activations::Activation> make(const json& j)
{
    return nam::make_activation(nam::activation_config_from_json(j));
}

// The activation writes over its input, so x is taken by value and serves as a buffer of one. One
// value cannot fill a vector register, which makes this the scalar result the longer runs are
// compared with.
float apply_one(const nam::activations::Activation& a, float x)
{
    a.apply(&x, 1);
    return x;
}

// An even sweep from -12 to 12, about 647 values, followed by points picked by hand. The formula
// and bit-for-bit tests both use this list, so a value added here is checked by both.
std::vector<float> test_values()
{
    std::vector<float> v;
    for (float x = -12.0f; x <= 12.0f; x += 0.0371f)
        v.push_back(x);
    // The sweep adds up a rounded step and cannot be relied on to land on a corner. These values
    // do: both zeros, either side of the 0.0004 and 7.905311 limits of Tanh, and the bends of
    // Hardswish at -3 and 3.
    for (float x : { 0.0f, -0.0f, 0.0003f, -0.0003f, 0.0004f, 7.905311f, 7.9f, -7.905311f, 20.0f, -3.0f, 3.0f, -3.5f,
                     1e-8f, 100.0f })
        v.push_back(x);
    return v;
}

// Double-precision references straight from the formulas (the rational tanh is checked against
// the true tanh, which it approximates to float accuracy).
struct Reference
{
    const char* name;
    // Either a bare name or an object with parameters; the parser accepts both.
    json config;
    std::function<double(double)> f;
    // Absolute for results up to 1 in size and relative above that. Zero demands an exact match.
    double tolerance;
};

TEST(Activations, MatchTheirFormulas)
{
    // Each reference repeats the limits of the function it checks. Tanh is the identity below
    // 0.0004 and is held constant beyond 7.905311. LeakyHardtanh with these parameters maps -1.5
    // to (-1.5 + 0.5) * 0.1 - 0.5 = -0.6, and 4 to (4 - 2) * 0.25 + 2 = 2.5.
    const std::vector<Reference> refs = {
        { "Tanh", "Tanh",
          [](double x) { return std::fabs(x) < 0.0004 ? x : std::tanh(std::clamp(x, -7.905311, 7.905311)); }, 2e-7 },
        { "Hardtanh", "Hardtanh", [](double x) { return std::clamp(x, -1.0, 1.0); }, 0.0 },
        { "Fasttanh", "Fasttanh",
          [](double x) {
              const double a = std::fabs(x);
              // At x = 1 this is 6.62547 / 8.69663, about 0.76184, the value EdgeValues expects as
              // well.
              return x * (2.4555075 + 2.4555075 * a + (0.89322984 + 0.82122666 * a) * x * x)
                     / (2.4450665 + (2.4450665 + x * x) * std::fabs(x + 0.8146427 * x * a));
          },
          2e-6 },
        { "ReLU", "ReLU", [](double x) { return x > 0 ? x : 0.0; }, 0.0 },
        { "LeakyReLU", "LeakyReLU", [](double x) { return x > 0 ? x : 0.01 * x; }, 1e-7 },
        { "LeakyReLU 0.2",
          { { "type", "LeakyReLU" }, { "negative_slope", 0.2 } },
          [](double x) { return x > 0 ? x : 0.2 * x; },
          1e-7 },
        { "Sigmoid", "Sigmoid", [](double x) { return 1.0 / (1.0 + std::exp(-x)); }, 2e-7 },
        { "SiLU", "SiLU", [](double x) { return x / (1.0 + std::exp(-x)); }, 2e-6 },
        { "Hardswish", "Hardswish", [](double x) { return x * std::clamp(x + 3.0, 0.0, 6.0) / 6.0; }, 1e-5 },
        { "Softsign", "Softsign", [](double x) { return x / (std::fabs(x) + 1.0); }, 1e-7 },
        { "LeakyHardtanh",
          { { "type", "LeakyHardTanh" },
            { "min_val", -0.5 },
            { "max_val", 2.0 },
            { "min_slope", 0.1 },
            { "max_slope", 0.25 } },
          [](double x) { return x < -0.5  ? (x + 0.5) * 0.1 - 0.5
                                : x > 2.0 ? (x - 2.0) * 0.25 + 2.0
                                          : x; },
          1e-6 },
        { "PReLU",
          { { "type", "PReLU" }, { "negative_slope", 0.3 } },
          [](double x) { return x > 0 ? x : 0.3 * x; },
          1e-7 },
    };
    const auto values = test_values();
    for (const auto& r : refs)
    {
        auto a = make(r.config);
        ASSERT_TRUE(a) << r.name;
        // A copy, because the originals are still needed as inputs to the reference formula.
        std::vector<float> data = values;
        a->apply(data.data(), static_cast<int>(data.size()));
        for (size_t i = 0; i < values.size(); ++i)
        {
            const double expected = r.f(values[i]);
            // For Hardswish at 100 the expected value is 100, so the allowed error grows from 1e-5
            // to 1e-3.
            ASSERT_NEAR(data[i], expected, r.tolerance * std::max(1.0, std::fabs(expected)))
                << r.name << " at " << values[i];
        }
    }
}

TEST(Activations, VectorBodyAndScalarTailAgreeBitForBit)
{
    const auto values = test_values();
    for (bool held : { false, true })
        for (const json& config :
             { json("Tanh"), json("Hardtanh"), json("Fasttanh"), json("LeakyReLU"), json("Hardswish"),
               json("LeakyHardtanh"), json("Sigmoid"), json("SiLU"), json("Softsign"), json("ReLU"),
               json { { "type", "LeakyReLU" }, { "negative_slope", 0.3 } } })
        {
            // Set before the activation is made and applied, so that both happen under the same
            // setting.
            nam::hold_back_avx512(held);
            auto a = make(config);
            // Every starting offset, so each value passes through the lanes of the widest vectors, the
            // eight-lane remainder and the scalar tail.
            for (size_t start = 0; start < 25; ++start)
            {
                // Dropping the first values moves the rest one lane along each time, so data[i] is
                // values[start + i]. The 25 offsets cover one more than a 16-lane vector and an
                // 8-lane one together.
                std::vector<float> data(values.begin() + static_cast<std::ptrdiff_t>(start), values.end());
                a->apply(data.data(), static_cast<int>(data.size()));
                for (size_t i = 0; i < data.size(); ++i)
                {
                    const float alone = apply_one(*a, values[start + i]);
                    // Compares bytes, not numbers: == would accept -0.0 for 0.0.
                    ASSERT_EQ(std::memcmp(&alone, &data[i], sizeof(float)), 0)
                        << config.dump() << " value " << values[start + i] << " at position " << i
                        << (held ? " (AVX-512 held back)" : "");
                }
            }
        }
    // The setting outlives this test, so later tests in the same process would otherwise run
    // without AVX-512.
    nam::hold_back_avx512(false);
}

TEST(Activations, EdgeValues)
{
    auto fast = make("Fasttanh");
    EXPECT_NEAR(apply_one(*fast, 1.0f), 0.76184f, 1e-5);
    EXPECT_NEAR(apply_one(*fast, 2.0f), 0.96372f, 1e-5);
    EXPECT_NEAR(apply_one(*fast, 5.0f), 0.99995f, 1e-5);
    // The rational form is not bounded by 1: at 10 it overshoots slightly.
    EXPECT_NEAR(apply_one(*fast, 10.0f), 1.00033f, 1e-5);
    EXPECT_EQ(apply_one(*fast, -2.0f), -apply_one(*fast, 2.0f));

    auto tanh = make("Tanh");
    EXPECT_EQ(apply_one(*tanh, 0.0003f), 0.0003f);
    EXPECT_EQ(apply_one(*tanh, -0.00039f), -0.00039f);
    EXPECT_NEAR(apply_one(*tanh, 7.905311f), 0.99999976f, 1e-7);
    EXPECT_EQ(apply_one(*tanh, 50.0f), apply_one(*tanh, 7.905311f));
    // A clamp built from vector min and max can replace NaN with a limit, depending on operand
    // order, so this pins down that NaN comes through.
    EXPECT_TRUE(std::isnan(apply_one(*tanh, NAN))) << "non-finite audio must stay visible to the safety reset";

    auto hs = make("Hardswish");
    EXPECT_EQ(apply_one(*hs, -3.0f), 0.0f);
    const float below = apply_one(*hs, -4.0f);
    EXPECT_EQ(below, 0.0f);
    // At -4 the clamped factor is 0, and -4 * 0 is -0.0. The equality check above cannot tell the
    // two zeros apart, so the sign is checked by itself.
    EXPECT_TRUE(std::signbit(below));
    EXPECT_EQ(apply_one(*hs, 3.0f), 3.0f);
    EXPECT_EQ(apply_one(*hs, 5.0f), (6.0f * 5.0f) * 0.16666667f);

    std::vector<float> untouched = { 1.0f, -2.0f };
    tanh->apply(untouched.data(), 0);
    // A negative count must do nothing; converted to an unsigned length it would become enormous.
    tanh->apply(untouched.data(), -3);
    EXPECT_EQ(untouched, (std::vector<float> { 1.0f, -2.0f }));
}

TEST(Activations, ConfigurationsFromJson)
{
    struct Case
    {
        json value;
        ActivationType type;
    };
    // Both spellings of LeakyHardtanh lead to one type, and an unknown key beside the type is
    // ignored.
    const Case cases[] = {
        { "Tanh", ActivationType::Tanh },
        { "Hardtanh", ActivationType::Hardtanh },
        { "Fasttanh", ActivationType::Fasttanh },
        { "ReLU", ActivationType::ReLU },
        { "LeakyReLU", ActivationType::LeakyReLU },
        { "PReLU", ActivationType::PReLU },
        { "Sigmoid", ActivationType::Sigmoid },
        { "SiLU", ActivationType::SiLU },
        { "Hardswish", ActivationType::Hardswish },
        { "LeakyHardtanh", ActivationType::LeakyHardtanh },
        { "LeakyHardTanh", ActivationType::LeakyHardtanh },
        { "Softsign", ActivationType::Softsign },
        { { { "type", "Softsign" }, { "unknown", 1 } }, ActivationType::Softsign },
    };
    for (const auto& c : cases)
    {
        const ActivationConfig config = nam::activation_config_from_json(c.value);
        EXPECT_EQ(config.type, c.type) << c.value.dump();
        // Bare names must build too, including PReLU with no slope given.
        EXPECT_TRUE(nam::make_activation(config)) << c.value.dump();
    }

    // The object form fills in the defaults for limits and slopes, while the bare name below
    // leaves them unset.
    const auto lht = nam::activation_config_from_json({ { "type", "LeakyHardtanh" } });
    EXPECT_EQ(lht.min_val, -1.0f);
    EXPECT_EQ(lht.max_val, 1.0f);
    EXPECT_EQ(lht.min_slope, 0.01f);
    EXPECT_EQ(lht.max_slope, 0.01f);
    EXPECT_FALSE(nam::activation_config_from_json("LeakyHardTanh").min_val.has_value());

    // When both are present the single slope wins and the list is dropped.
    const auto both = nam::activation_config_from_json(
        { { "type", "PReLU" }, { "negative_slope", 0.2 }, { "negative_slopes", { 0.1, 0.3 } } });
    EXPECT_EQ(both.negative_slope, 0.2f);
    EXPECT_FALSE(both.negative_slopes.has_value());
    // JSON true converts to the number 1 here, and is not refused.
    EXPECT_EQ(nam::activation_config_from_json({ { "type", "LeakyReLU" }, { "negative_slope", true } }).negative_slope,
              1.0f);
}

TEST(Activations, RefusedConfigurations)
{
    // Names are case-sensitive, so "tanh" is refused. Each message is only a part to look for,
    // since the JSON library puts its own prefix before its type errors.
    const struct
    {
        json value;
        const char* message;
    } cases[] = {
        { "tanh", "Unknown activation type: tanh" },
        { { { "type", "Swish" } }, "Unknown activation type: Swish" },
        { 5, "Invalid activation config: expected string or object" },
        { json::array({ "Tanh" }), "Invalid activation config: expected string or object" },
        { nullptr, "Invalid activation config: expected string or object" },
        { true, "Invalid activation config: expected string or object" },
        { { { "type", 3 } }, "type must be string, but is number" },
        { json::object(), "Invalid activation config: object has no \"type\"" },
        { { { "type", "LeakyReLU" }, { "negative_slope", "steep" } }, "type must be number, but is string" },
        { { { "type", "PReLU" }, { "negative_slopes", { 0.1, "x" } } }, "type must be number, but is string" },
        { { { "type", "PReLU" }, { "negative_slopes", json::array() } },
          "PReLU \"negative_slopes\" must not be empty" },
        { { { "type", "LeakyHardtanh" }, { "max_val", nullptr } }, "type must be number, but is null" },
    };
    for (const auto& c : cases)
    {
        try
        {
            nam::activation_config_from_json(c.value);
            ADD_FAILURE() << "accepted " << c.value.dump();
        }
        catch (const std::exception& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.value.dump() << ": " << e.what();
        }
    }
    // Built by hand to get past the parser, so the factory and the constructor must each refuse an
    // empty slope list themselves.
    ActivationConfig empty(ActivationType::PReLU);
    empty.negative_slopes = std::vector<float> {};
    EXPECT_THROW(nam::make_activation(empty), std::invalid_argument);
    EXPECT_THROW(nam::activations::ActivationPReLU({}), std::invalid_argument);
    // This type value gives an empty pointer, not an exception.
    EXPECT_FALSE(nam::make_activation(ActivationConfig(static_cast<ActivationType>(11))));
}

TEST(Activations, SingletonsAndInstances)
{
    EXPECT_EQ(make("LeakyReLU"), nam::activations::get_singleton("LeakyReLU"));
    EXPECT_EQ(make("Tanh"), make("Tanh"));
    // The object form makes an instance of its own even without parameters, yet must compute the
    // same as the shared one.
    auto instance = make({ { "type", "LeakyReLU" } });
    EXPECT_NE(instance, nam::activations::get_singleton("LeakyReLU"));
    std::vector<float> a = { -1.0f, 2.0f, -3.0f }, b = a;
    instance->apply(a.data(), 3);
    make("LeakyReLU")->apply(b.data(), 3);
    EXPECT_EQ(a, b);
    EXPECT_EQ(make("SiLU"), nam::activations::get_singleton("SiLU"));
    EXPECT_NE(make("PReLU"), make("PReLU")) << "parameterised activations are made per configuration";
}

TEST(Activations, PReLUSlopesByChannel)
{
    auto prelu = make({ { "type", "PReLU" }, { "negative_slopes", { 0.1, 0.2 } } });
    // Rows are channels and the values are filled in row by row, so -4, -5, -6 belong to channel 1
    // and -6 becomes -6 * 0.2 = -1.2.
    Eigen::MatrixXf m(2, 3);
    m << -1, -2, -3, -4, -5, -6;
    prelu->apply(m);
    EXPECT_FLOAT_EQ(m(0, 0), -0.1f);
    EXPECT_FLOAT_EQ(m(0, 2), -0.3f);
    EXPECT_FLOAT_EQ(m(1, 0), -0.8f);
    EXPECT_FLOAT_EQ(m(1, 2), -1.2f);

    // A flat buffer is read as interleaved channels: with two slopes, even positions take 0.1 and
    // odd ones 0.2.
    std::vector<float> flat(6, -1.0f);
    prelu->apply(flat.data(), 6);
    EXPECT_EQ(flat, (std::vector<float> { -0.1f, -0.2f, -0.1f, -0.2f, -0.1f, -0.2f }));

    auto single = make({ { "type", "PReLU" }, { "negative_slope", 0.5 } });
    // One slope serves any number of rows, four here.
    Eigen::MatrixXf tall = -Eigen::MatrixXf::Ones(4, 2);
    single->apply(tall);
    EXPECT_TRUE(tall.isApprox(-0.5f * Eigen::MatrixXf::Ones(4, 2)));
}
} // namespace
