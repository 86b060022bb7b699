/*
 * Compares a convolution model with the defining sum worked out in double precision. The helpers
 * build a response, turn it into a one-channel model in a chosen form and compute the expected
 * output; the tests then push signals through the model and compare. Both forms, direct and
 * partitioned, go through the same checks, with a tolerance against the reference and exact
 * equality between block sizes. Other tests fix the stage plan, the weight layout for each channel
 * shape, the resampling of the taps, and the messages given for bad input. Most tests call Reset
 * before they run audio, because it sets the rate and the largest block.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numeric>
#include <vector>

#include "ModelTestSupport.h"
#include "model/linear.h"
#include "model/loader.h"
#include "model/partitioned_convolution.h"

namespace
{
using nam::Linear;
using nam::LinearImplementation;

// A decaying noise response, like a cabinet or a room.
std::vector<float> decaying_response(int taps, uint32_t seed)
{
    auto h = virn_test::random_signal(static_cast<size_t>(taps), seed, 0.5f);
    // The decay constant is a quarter of the length, so the tail is small but not zero: with 300
    // taps tau is 75 and the last tap is scaled by exp(-299/75), about 0.019. The floor of 1
    // matters below four taps.
    const double tau = std::max(taps / 4.0, 1.0);
    for (int k = 0; k < taps; ++k)
        h[static_cast<size_t>(k)] *= static_cast<float>(std::exp(-k / tau));
    return h;
}

// y[n] = bias + sum_k h[k] x[n - k], in double, straight from the definition.
double naive_output(const std::vector<float>& h, const std::vector<float>& x, size_t n, double bias = 0.0)
{
    double s = bias;
    // Input before frame 0 counts as silence, so early frames use fewer taps. With 300 taps and n
    // = 2, K is 3 and the sum reads x[2], x[1], x[0]. Without the limit, n - k would wrap around,
    // being unsigned.
    const size_t K = std::min(h.size(), n + 1);
    for (size_t k = 0; k < K; ++k)
        s += static_cast<double>(h[k]) * x[n - k];
    return s;
}

// The tap count comes from h itself and the bias is off, so the weight count matches by
// construction. The default training rate equals the 48000 that most tests pass to Reset, which
// leaves the taps unresampled.
std::unique_ptr<Linear> mono(const std::vector<float>& h, LinearImplementation form, double rate = 48000.0)
{
    return std::make_unique<Linear>(1, 1, static_cast<int>(h.size()), false, h, rate, form);
}

struct ConvolutionCase
{
    int taps;
};

// The parameter is the number of taps.
class LinearAgainstNaive : public ::testing::TestWithParam<int>
{
};

// Two strengths of agreement are checked: each form lies within a tolerance of the reference,
// while one form's output is identical to the bit at block sizes 1, 64 and 4096.
TEST_P(LinearAgainstNaive, DirectPartitionedAndNaiveAgreeAtEveryBlockSize)
{
    const int taps = GetParam();
    const auto h = decaying_response(taps, static_cast<uint32_t>(taps));
    // The 9000 frames beyond the response length let every tap come into play and leave the
    // longest stages time to run repeatedly.
    const size_t frames = static_cast<size_t>(taps) + 9000;
    const auto x = virn_test::random_signal(frames, 99);

    // Reference at a spread of frames (all of them would take minutes for the long response):
    // the first frames, every boundary region of the stage plan, and a stride through the rest.
    std::vector<size_t> checked;
    // For 48000 taps the frames 47995 to 48004 contain no multiple of 61, so the last clause is
    // what brings in frame 47999, the first one that uses the last tap.
    for (size_t n = 0; n < frames; ++n)
        if (n < 600 || n % 61 == 0 || (n >= static_cast<size_t>(taps) - 5 && n < static_cast<size_t>(taps) + 5))
            checked.push_back(n);
    // The sum of absolute taps bounds the output per unit of input, so the allowed error grows
    // with the gain of the response. The constant 1e-6 keeps the tolerance above zero for a very
    // quiet one.
    double scale = 0.0;
    for (float v : h)
        scale += std::fabs(v);
    const double tolerance = 2e-6 * scale + 1e-6;

    for (LinearImplementation form : { LinearImplementation::Direct, LinearImplementation::PartitionedFft })
    {
        // Declared inside the loop over forms, so the exact comparison stays within one form. The
        // output at block size 1 becomes the reference for 64 and 4096.
        std::vector<float> first;
        for (int block : { 1, 64, 4096 })
        {
            auto model = mono(h, form);
            model->Reset(48000.0, block);
            // Auto would take Direct for 300 taps and the partitioned form for the longer ones.
            // This check makes sure the requested form really ran, or the two passes could test
            // the same code.
            ASSERT_EQ(model->get_active_implementation(), form);
            const auto y = virn_test::run_mono(*model, x, block);
            for (size_t n : checked)
                ASSERT_NEAR(y[n], naive_output(h, x, n), tolerance)
                    << "taps " << taps << " block " << block << " frame " << n << " form " << static_cast<int>(form);
            if (first.empty())
                first = y;
            else
                ASSERT_EQ(y, first) << "output depends on the block size (" << block << ")";
        }
    }
}

// By the plan table below, these lengths give one, three, three and seven stages. 1025 needs a
// single tap from its last stage, while 2048 fills that stage exactly.
INSTANTIATE_TEST_SUITE_P(Taps, LinearAgainstNaive, ::testing::Values(300, 1025, 2048, 48000));

// A stage covers partition size times count taps from its first tap, and the next stage starts
// where it ends. For 1025 taps: 128 + 3 * 128 = 512, then 512 + 2 * 256 = 1024, and the last stage
// reaches 1536. No stage starts earlier than its own partition size, so a full partition of input
// can be gathered before its result is due.
TEST(LinearPartitioned, StagePlansFollowTheTuningTable)
{
    struct Case
    {
        int taps;
        std::vector<std::array<int, 3>> stages; // N, partitions, first tap
        // In these rows the ring is four times the largest partition, as in 4 * 4096 = 16384. The
        // 100-tap row has no stages, and there it is four times the tap count.
        int ring;
    };
    const std::vector<Case> cases = {
        { 300, { { 128, 2, 128 } }, 512 },
        { 1025, { { 128, 3, 128 }, { 256, 2, 512 }, { 512, 1, 1024 } }, 2048 },
        { 2048, { { 128, 3, 128 }, { 256, 2, 512 }, { 512, 2, 1024 } }, 2048 },
        { 48000,
          { { 64, 3, 64 },
            { 128, 2, 256 },
            { 256, 2, 512 },
            { 512, 2, 1024 },
            { 1024, 2, 2048 },
            { 2048, 2, 4096 },
            { 4096, 10, 8192 } },
          16384 },
        { 100, {}, 400 },
    };
    for (const auto& c : cases)
    {
        // The tap values are constant because only the length is under test. Reset is not called,
        // so the plan has to exist once the constructor returns.
        auto model = mono(std::vector<float>(static_cast<size_t>(c.taps), 0.01f), LinearImplementation::PartitionedFft);
        const auto* state = model->get_partitioned_state();
        ASSERT_NE(state, nullptr);
        // A fatal check, since the loop below indexes both lists by the expected count.
        ASSERT_EQ(state->get_stages().size(), c.stages.size()) << c.taps;
        for (size_t i = 0; i < c.stages.size(); ++i)
        {
            EXPECT_EQ(state->get_stages()[i].partition_size, c.stages[i][0]) << c.taps << " stage " << i;
            EXPECT_EQ(state->get_stages()[i].partition_count, c.stages[i][1]) << c.taps << " stage " << i;
            EXPECT_EQ(state->get_stages()[i].first_tap, c.stages[i][2]) << c.taps << " stage " << i;
        }
        EXPECT_EQ(state->get_ring_length(), c.ring) << c.taps;
    }
}

// A unit impulse at frame 0 must give y[k] = h[k]. Any latency in the partitioned form would shift
// the whole response and fail at the first taps.
TEST(LinearPartitioned, ImpulseGivesTheResponseWithoutDelay)
{
    const auto h = decaying_response(1025, 3);
    for (int block : { 1, 64, 4096 })
    {
        auto model = mono(h, LinearImplementation::Auto);
        model->Reset(48000.0, block);
        EXPECT_EQ(model->get_active_implementation(), LinearImplementation::PartitionedFft);
        std::vector<float> x(3000, 0.0f);
        x[0] = 1.0f;
        const auto y = virn_test::run_mono(*model, x, block);
        for (size_t k = 0; k < 1025; ++k)
            ASSERT_NEAR(y[k], h[k], 2e-6) << k;
        EXPECT_NEAR(y[1024], h[1024], 2e-6);
        // After the last tap the output must return to zero. A block transform that wrapped its
        // tail around, or a stage that used taps past the end, would show up in these 1975 frames.
        for (size_t k = 1025; k < y.size(); ++k)
            ASSERT_NEAR(y[k], 0.0f, 2e-6) << k;
    }
}

// The switch lies between 1024 and 1025 taps, so both sides of it are tested. An explicit choice
// overrides the length rule: 5000 taps stay direct on request.
TEST(Linear, AutoChoosesByLength)
{
    EXPECT_EQ(mono(std::vector<float>(1024, 0.1f), LinearImplementation::Auto)->get_active_implementation(),
              LinearImplementation::Direct);
    EXPECT_EQ(mono(std::vector<float>(1025, 0.1f), LinearImplementation::Auto)->get_active_implementation(),
              LinearImplementation::PartitionedFft);
    EXPECT_EQ(mono(std::vector<float>(5000, 0.1f), LinearImplementation::Direct)->get_active_implementation(),
              LinearImplementation::Direct);
}

// The weight list holds the responses first, one after another, then the biases. A training rate
// of -1 switches resampling off, so the taps are used as given.
TEST(Linear, ChannelShapesRouteAndSumAsDeclared)
{
    const int L = 40;
    const auto a = decaying_response(L, 1), b = decaying_response(L, 2);
    const auto x0 = virn_test::random_signal(500, 5), x1 = virn_test::random_signal(500, 6);

    for (LinearImplementation form : { LinearImplementation::Direct, LinearImplementation::PartitionedFft })
    {
        { // 2-in/2-out: one shared response and one shared bias, per channel
            // 40 taps and one bias make 41 weights for four possible routes. Each output hears
            // just its own input, so a leak from the other channel would break the comparison.
            std::vector<float> w = a;
            w.push_back(0.25f);
            Linear model(2, 2, L, true, w, -1.0, form);
            model.Reset(48000.0, 64);
            const auto y = virn_test::run_blocks(model, { x0, x1 }, 64);
            for (size_t n = 0; n < 500; n += 7)
            {
                EXPECT_NEAR(y[0][n], naive_output(a, x0, n, 0.25), 1e-5);
                EXPECT_NEAR(y[1][n], naive_output(a, x1, n, 0.25), 1e-5);
            }
        }
        { // 1-in/2-out: a response and a bias per output
            // Two responses and two biases, 82 weights in all. The biases have opposite signs, so
            // swapping them between the outputs could not go unnoticed.
            std::vector<float> w = a;
            w.insert(w.end(), b.begin(), b.end());
            w.push_back(0.5f);
            w.push_back(-0.5f);
            Linear model(1, 2, L, true, w, -1.0, form);
            model.Reset(48000.0, 64);
            const auto y = virn_test::run_blocks(model, { x0 }, 64);
            for (size_t n = 0; n < 500; n += 7)
            {
                EXPECT_NEAR(y[0][n], naive_output(a, x0, n, 0.5), 1e-5);
                EXPECT_NEAR(y[1][n], naive_output(b, x0, n, -0.5), 1e-5);
            }
        }
        { // 2-in/1-out: both convolutions summed, the bias added once
            std::vector<float> w = a;
            w.insert(w.end(), b.begin(), b.end());
            w.push_back(0.125f);
            Linear model(2, 1, L, true, w, -1.0, form);
            model.Reset(48000.0, 64);
            const auto y = virn_test::run_blocks(model, { x0, x1 }, 64);
            // The bias goes to one of the two reference sums and the other keeps its default of
            // zero. Adding it per input would give 0.25 instead of 0.125.
            for (size_t n = 0; n < 500; n += 7)
                EXPECT_NEAR(y[0][n], naive_output(a, x0, n, 0.125) + naive_output(b, x1, n), 1e-5);
        }
    }
}

// The counts are chosen to miss by one: two channels with 4 taps and a shared bias need 5 weights
// and get 6, while one input with two outputs needs 2 * 4 + 2 = 10 and gets 9. With zero taps the
// zero weights would match, so that refusal has to come from the length check.
TEST(Linear, RefusesBadShapesAndCounts)
{
    const struct
    {
        int in, out, taps;
        bool bias;
        size_t weights;
        const char* message;
    } cases[] = {
        { 2, 3, 4, false, 12, "Linear requires equal channel counts or one input/output channel" },
        { 1, 1, 4, true, 4, "Linear parameter count does not match impulse responses and output biases" },
        { 2, 2, 4, true, 6, "Linear parameter count does not match impulse responses and output biases" },
        { 1, 2, 4, true, 9, "Linear parameter count does not match impulse responses and output biases" },
        { 1, 1, 0, false, 0, "Linear receptive_field must be at least 1" },
        { 1, 1, -5, false, 0, "Linear receptive_field must be at least 1" },
        { 0, 1, 4, false, 4, "Channel counts must be positive" },
    };
    for (const auto& c : cases)
    {
        try
        {
            Linear model(c.in, c.out, c.taps, c.bias, std::vector<float>(c.weights, 0.1f), -1.0);
            // This records a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.message;
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// Implementation names are matched without regard to case, but spaces are not trimmed: " auto" is
// refused and quoted back with its space. A bias of 0 is refused too, since a number is not taken
// as a boolean.
TEST(Linear, ConfigurationKeys)
{
    using nlohmann::json;
    const struct
    {
        json config;
        const char* error; // nullptr: loads
        // Compared only when the case loads; the refused cases leave it value-initialized.
        LinearImplementation form;
    } cases[] = {
        { { { "receptive_field", 4 }, { "bias", false } }, nullptr, LinearImplementation::Direct },
        { { { "receptive_field", 4 }, { "bias", false }, { "implementation", "FFT" } },
          nullptr,
          LinearImplementation::PartitionedFft },
        { { { "receptive_field", 4 }, { "bias", false }, { "implementation", "Partitioned_FFT" } },
          nullptr,
          LinearImplementation::PartitionedFft },
        { { { "receptive_field", 4 }, { "bias", false }, { "implementation", "Legacy" } },
          nullptr,
          LinearImplementation::Direct },
        { { { "receptive_field", 4 }, { "bias", false }, { "implementation", " auto" } },
          "Unsupported Linear implementation:  auto",
          {} },
        { { { "receptive_field", 4 }, { "bias", 0 } }, "type must be boolean, but is number", {} },
        { { { "receptive_field", "4" }, { "bias", false } }, "type must be number, but is string", {} },
        { { { "bias", false } }, "Linear: missing required config key \"receptive_field\"", {} },
        { { { "receptive_field", 4 } }, "Linear: missing required config key \"bias\"", {} },
        { { { "receptive_field", 1e12 }, { "bias", false } }, "receptive_field is out of range", {} },
    };
    for (const auto& c : cases)
    {
        // Four weights fit a receptive field of 4 without bias, so the cases that should load have
        // a matching count.
        const auto j = virn_test::model_json("Linear", c.config, { 0.1f, 0.2f, 0.3f, 0.4f });
        try
        {
            // A refusal jumps to the catch block, where a case meant to load fails on its null
            // error. The reference form of dynamic_cast also throws on a wrong model type, so that
            // mistake ends there as well.
            auto model = nam::model_from_json(j, 0);
            ASSERT_EQ(c.error, nullptr) << c.config.dump();
            EXPECT_EQ(dynamic_cast<Linear&>(*model).get_active_implementation(), c.form);
        }
        catch (const std::exception& e)
        {
            ASSERT_NE(c.error, nullptr) << c.config.dump() << ": " << e.what();
            // A substring is enough here, because the JSON library puts its own prefix in front of
            // its type messages.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
        }
    }
}

// Doubling the rate turns 257 taps into 514. The original taps land on the even places at half
// their value, because twice as many taps now add up over the same time.
TEST(LinearResampling, UpsamplingInterpolatesAndKeepsTheGain)
{
    const auto h = decaying_response(257, 8);
    auto model = mono(h, LinearImplementation::Direct, 48000.0);
    model->Reset(96000.0, 64);
    const auto& up = model->get_impulse_responses()[0];
    ASSERT_EQ(up.size(), 514u);
    for (size_t k = 0; k < h.size(); ++k)
        ASSERT_EQ(up[2 * k], static_cast<float>(0.5 * h[k])) << k;
    EXPECT_TRUE(model->adapts_to_sample_rate());

    // Going back to the training rate must restore the loaded taps exactly, so each Reset has to
    // start from them and not from the already resampled set.
    model->Reset(48000.0, 64);
    EXPECT_EQ(model->get_impulse_responses()[0], h); // back to the loaded taps, bit for bit
}

// |H(f)| of a response at rate fs, in double.
double magnitude(const std::vector<float>& h, double f, double fs)
{
    // k / fs is the time of a tap in seconds, so responses at different rates can be compared at
    // the same frequency in hertz.
    std::complex<double> s = 0.0;
    for (size_t k = 0; k < h.size(); ++k)
        s += static_cast<double>(h[k]) * std::polar(1.0, -2.0 * M_PI * f * static_cast<double>(k) / fs);
    return std::abs(s);
}

TEST(LinearResampling, DownsamplingBandLimitsBeforeDecimating)
{
    // A 96 kHz response holding a smooth low-pass part and a strong 40 kHz ring, which a 48 kHz
    // response cannot represent: taking every other tap would fold the ring down to 8 kHz. It
    // starts after 100 silent taps, as recorded responses do, so the low-pass filter's ringing
    // ahead of the onset still falls inside the response.
    const int L = 4096;
    std::vector<float> h(L, 0.0f);
    for (int k = 100; k < L; ++k)
    {
        const double t = k - 100;
        h[static_cast<size_t>(k)] = static_cast<float>(
            0.05 * std::exp(-t / 40.0) + 0.3 * std::exp(-t / 300.0) * std::cos(2.0 * M_PI * 40000.0 * t / 96000.0));
    }
    auto model = mono(h, LinearImplementation::Auto, 96000.0);
    model->Reset(48000.0, 256);
    const auto& down = model->get_impulse_responses()[0];
    ASSERT_EQ(down.size(), static_cast<size_t>(L / 2));

    std::vector<float> decimated(L / 2);
    // Plain decimation keeps half the taps, so each is doubled to hold the gain. This is the wrong
    // result that the model's own taps are measured against.
    for (int i = 0; i < L / 2; ++i)
        decimated[static_cast<size_t>(i)] = 2.0f * h[static_cast<size_t>(2 * i)];
    const double aliased = magnitude(decimated, 8000.0, 48000.0);
    const double kept = magnitude(down, 8000.0, 48000.0);
    const double truth = magnitude(h, 8000.0, 96000.0);
    // This tests the signal rather than the model: if the folded ring were weak, the next check
    // could pass without any filtering.
    EXPECT_GT(aliased, 5.0 * truth) << "the naive decimation should show the fold-back this test is about";
    EXPECT_NEAR(kept, truth, 0.05 * truth + 0.01);
    for (double f : { 100.0, 1000.0, 5000.0, 15000.0 })
        EXPECT_NEAR(magnitude(down, f, 48000.0), magnitude(h, f, 96000.0), 0.02 * magnitude(h, f, 96000.0) + 1e-3) << f;

    // One tap at half the rate would come to 0.5 taps; the response must keep at least one.
    auto single = mono({ 0.75f }, LinearImplementation::Direct, 96000.0);
    single->Reset(48000.0, 16);
    EXPECT_EQ(single->get_impulse_responses()[0].size(), 1u);
}

// With a training rate of -1 there is nothing to convert from, so even Reset at 96000 leaves the
// taps as loaded.
TEST(LinearResampling, UnknownTrainingRateNeverResamples)
{
    const auto h = decaying_response(100, 4);
    auto model = mono(h, LinearImplementation::Direct, -1.0);
    model->Reset(96000.0, 32);
    EXPECT_EQ(model->get_impulse_responses()[0], h);
    EXPECT_FALSE(model->adapts_to_sample_rate());
}

// Every argument has to be checked before anything is changed. The model is first put into a state
// that differs from its loaded one, at 96000 with resampled taps, so a partial Reset would be
// visible.
TEST(Linear, ResetRefusalsLeaveTheModelAsItWas)
{
    const auto h = decaying_response(64, 4);
    auto model = mono(h, LinearImplementation::Direct, 48000.0);
    model->Reset(96000.0, 32);
    const auto before = model->get_impulse_responses();
    struct Case
    {
        double rate;
        int block;
        const char* message;
    };
    // The rows with rate 48000 and a bad block size matter most: resampling before the size check
    // would already have replaced the taps. At 1e15 the 64 taps would become about 1.3e12.
    const Case cases[] = {
        { 0.0, 32, "Linear processing sample rate must be finite and positive" },
        { -48000.0, 32, "Linear processing sample rate must be finite and positive" },
        { std::nan(""), 32, "Linear processing sample rate must be finite and positive" },
        { INFINITY, 32, "Linear processing sample rate must be finite and positive" },
        { 48000.0, -1, "Linear maximum buffer size must be non-negative" },
        { 48000.0, 70000000, "Linear input buffer is too large" },
        { 1e15, 32, "Resampled Linear impulse response is too large" },
    };
    for (const auto& c : cases)
    {
        try
        {
            model->Reset(c.rate, c.block);
            ADD_FAILURE() << c.message;
        }
        catch (const std::exception& e)
        {
            EXPECT_STREQ(e.what(), c.message);
        }
        EXPECT_EQ(model->get_impulse_responses(), before);
        EXPECT_EQ(model->get_max_buffer_size(), 32);
        EXPECT_EQ(model->get_processing_sample_rate(), 96000.0);
    }
    // A training rate of 0 passes the constructor and is refused by Reset, unlike -1, which means
    // that the rate is unknown.
    Linear bad_rate(1, 1, 4, false, { 1, 2, 3, 4 }, 0.0);
    EXPECT_THROW(bad_rate.Reset(48000.0, 16), std::invalid_argument);
    EXPECT_THROW(model->set_max_buffer_size(-1), std::length_error);
}

// The comparisons are exact: zeros must stay zeros through the transforms, and 0.375 has an exact
// float value. The list grows by the bias after the first model is built, giving 2000 and then
// 2001 weights.
TEST(Linear, SilenceGivesTheBiasFromTheFirstSample)
{
    for (LinearImplementation form : { LinearImplementation::Direct, LinearImplementation::PartitionedFft })
    {
        std::vector<float> w = decaying_response(2000, 2);
        Linear without(1, 1, 2000, false, w, -1.0, form);
        w.push_back(0.375f);
        Linear with(1, 1, 2000, true, w, -1.0, form);
        without.Reset(48000.0, 64);
        with.Reset(48000.0, 64);
        const std::vector<float> silence(5000, 0.0f);
        for (float v : virn_test::run_mono(without, silence, 64))
            ASSERT_EQ(v, 0.0f);
        for (float v : virn_test::run_mono(with, silence, 64))
            ASSERT_EQ(v, 0.375f);
    }
}

// 5000 is 19 * 256 + 136, so the pieces cannot all be full ones. The result must still be equal to
// the bit, which relies on output that does not depend on block size.
TEST(Linear, BlockAboveThePreparedSizeIsRunInPieces)
{
    const auto h = decaying_response(3000, 12);
    const auto x = virn_test::random_signal(20000, 13);
    for (LinearImplementation form : { LinearImplementation::Direct, LinearImplementation::PartitionedFft })
    {
        auto reference = mono(h, form);
        reference->Reset(48000.0, 256);
        const auto expected = virn_test::run_mono(*reference, x, 256);
        auto model = mono(h, form);
        model->Reset(48000.0, 256);
        EXPECT_EQ(virn_test::run_mono(*model, x, 5000), expected);
    }
}
} // namespace
