/*
 * Checks the streaming convolution layers and the ring buffer beneath them against slow references
 * computed in double. RefConv unpacks the same flat weight list the layer gets, and stream pushes
 * the frames through the layer in blocks, so each output can be compared with the plain sum for
 * its frame. The layer calls follow a fixed order: size, then weights, then the maximum buffer
 * size, then blocks. Other tests pin the weight order, the refusal of bad shapes and oversized
 * blocks, and the settled-input prefill. The ring buffer and the pointwise layer are tested on
 * their own at the end.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ModelTestSupport.h"
#include "model/dilated_conv1d.h"
#include "model/frame_ring_buffer.h"
#include "model/pointwise_conv.h"

namespace
{
// Reference straight from the definition, in double: y(o, t) = bias(o) + sum_k sum_i
// W_k(o, i) x(i, t - (K - 1 - k) d), with frames before the start counting as zero. The weights
// come in the file order (per group, output, input, tap), block-diagonal by groups.
struct RefConv
{
    // K is the number of taps, d the spacing between them in frames and G the number of groups.
    // Tap K - 1 reads the current frame and tap 0 the oldest one.
    int in, out, K, d, G;
    bool bias;
    // Kept dense, with zeros wherever output and input belong to different groups, so that run()
    // needs no group logic.
    std::vector<double> w; // [k][o][i]
    std::vector<double> b;

    // Expects in and out to be divisible by G and flat to hold the exact number of values; p walks
    // through the list once, weights first and biases last.
    RefConv(int in_, int out_, int K_, int d_, bool bias_, int G_, const std::vector<float>& flat)
        : in(in_), out(out_), K(K_), d(d_), G(G_), bias(bias_), w(static_cast<size_t>(K_ * out_ * in_), 0.0),
          b(static_cast<size_t>(out_), 0.0)
    {
        size_t p = 0;
        const int ig = in / G, og = out / G;
        // With one input and one output per group the general loop would place the values the same
        // way; here c stands for group, output and input at once.
        const bool depthwise = in == out && in == G;
        if (depthwise)
        {
            for (int c = 0; c < in; ++c)
                for (int k = 0; k < K; ++k)
                    at(k, c, c) = flat[p++];
        }
        else
        {
            // For in 4, out 8, K 3, G 2 each group is 4 x 2, so group 1 starts at p = 4 * 2 * 3 =
            // 24 and its first value lands at tap 0, output 4, input 2.
            for (int g = 0; g < G; ++g)
                for (int o = 0; o < og; ++o)
                    for (int i = 0; i < ig; ++i)
                        for (int k = 0; k < K; ++k)
                            at(k, g * og + o, g * ig + i) = flat[p++];
        }
        // Without a bias b keeps its zeros, so run() can add it in either case.
        if (bias)
            for (int o = 0; o < out; ++o)
                b[static_cast<size_t>(o)] = flat[p++];
    }
    // Tap is the outermost index, then output, then input: with out 3 and in 2, at(1, 2, 1) is
    // element (1 * 3 + 2) * 2 + 1 = 11, the last of 12.
    double& at(int k, int o, int i) { return w[static_cast<size_t>((k * out + o) * in + i)]; }

    // x: [frame][channel]
    std::vector<std::vector<double>> run(const std::vector<std::vector<float>>& x)
    {
        std::vector<std::vector<double>> y(x.size(), std::vector<double>(static_cast<size_t>(out), 0.0));
        for (size_t t = 0; t < x.size(); ++t)
            for (int o = 0; o < out; ++o)
            {
                double s = b[static_cast<size_t>(o)];
                for (int k = 0; k < K; ++k)
                {
                    // Signed arithmetic, because early frames look back past the start. With K 3,
                    // d 5 and t 7 the taps read frames -3, 2 and 7; the first is skipped, which
                    // equals reading silence.
                    const long src = static_cast<long>(t) - static_cast<long>(K - 1 - k) * d;
                    if (src < 0)
                        continue;
                    for (int i = 0; i < in; ++i)
                        s += at(k, o, i) * x[static_cast<size_t>(src)][static_cast<size_t>(i)];
                }
                y[t][static_cast<size_t>(o)] = s;
            }
        return y;
    }
};

std::vector<std::vector<float>> random_frames(size_t frames, int channels, uint32_t seed)
{
    // One flat draw is cut into frames, with all channels of a frame next to each other.
    const auto flat = virn_test::random_signal(frames * static_cast<size_t>(channels), seed);
    std::vector<std::vector<float>> x(frames, std::vector<float>(static_cast<size_t>(channels)));
    for (size_t t = 0; t < frames; ++t)
        for (int c = 0; c < channels; ++c)
            x[t][static_cast<size_t>(c)] = flat[t * static_cast<size_t>(channels) + static_cast<size_t>(c)];
    return x;
}

// Streams x through the layer in blocks drawn from `cuts` (cyclic) and collects the outputs.
std::vector<std::vector<float>> stream(nam::DilatedConv1d& conv, const std::vector<std::vector<float>>& x,
                                       const std::vector<int>& cuts)
{
    // The history stays in the layer between calls, so the caller resets it for a fresh run. Cuts
    // must hold at least one entry, each above zero or the loop would not advance, and none above
    // the layer's maximum block size.
    const int in = conv.get_in_channels();
    std::vector<std::vector<float>> y;
    size_t t = 0, cut = 0;
    std::vector<float> block;
    while (t < x.size())
    {
        // The last block is shortened to what is left. 700 frames with cuts 7, 64, 3, 33 (107 per
        // round) make six rounds, then a block of 7 and one of 51.
        const int n = static_cast<int>(std::min<size_t>(static_cast<size_t>(cuts[cut++ % cuts.size()]), x.size() - t));
        block.assign(static_cast<size_t>(n * in), 0.0f);
        // Input is interleaved by frame: channel c of frame j sits at j * in + c.
        for (int j = 0; j < n; ++j)
            for (int c = 0; c < in; ++c)
                block[static_cast<size_t>(j * in + c)] = x[t + static_cast<size_t>(j)][static_cast<size_t>(c)];
        conv.process(block.data(), n);
        for (int j = 0; j < n; ++j)
        {
            // Output columns count from the start of the block, so each block's frames are copied
            // out before the next process call.
            std::vector<float> frame(static_cast<size_t>(conv.get_out_channels()));
            for (int o = 0; o < conv.get_out_channels(); ++o)
                frame[static_cast<size_t>(o)] = conv.get_output()(o, j);
            y.push_back(frame);
        }
        t += static_cast<size_t>(n);
    }
    return y;
}

struct ConvCase
{
    // The braces in the case list below fill these by position, so a reordering here has to be
    // matched there.
    int in, out, K, d, G;
    bool bias;
};

class DilatedConv1dShapes : public ::testing::TestWithParam<ConvCase>
{
};

TEST_P(DilatedConv1dShapes, MatchesReferenceAndIgnoresBlockCuts)
{
    const ConvCase c = GetParam();
    nam::DilatedConv1d conv;
    // The shape comes first, since the weight count depends on it.
    conv.set_size(c.in, c.out, c.K, c.bias, c.d, c.G);
    const long count = conv.weight_count();
    const auto flat = virn_test::random_signal(static_cast<size_t>(count), 7);
    const float* it = flat.data();
    conv.set_weights(it);
    // set_weights takes the pointer by reference and moves it past what it read, so this catches a
    // layer that consumes too few or too many values.
    ASSERT_EQ(it, flat.data() + count);

    // 700 frames go well beyond the longest look-back in the cases, (3 - 1) * 64 = 128, so full
    // history is tested as well as the silent start.
    const auto x = random_frames(700, c.in, 11);
    RefConv ref(c.in, c.out, c.K, c.d, c.bias, c.G, flat);
    const auto expected = ref.run(x);

    std::vector<std::vector<float>> first;
    for (const auto& cuts : std::vector<std::vector<int>> { { 64 }, { 1 }, { 7, 64, 3, 33 }, { 64, 1 } })
    {
        // Sizing the buffer again clears the history, so each cut pattern starts from silence as
        // the reference does. No cut exceeds this 64.
        conv.set_max_buffer_size(64);
        const auto y = stream(conv, x, cuts);
        ASSERT_EQ(y.size(), x.size());
        for (size_t t = 0; t < y.size(); ++t)
            for (int o = 0; o < c.out; ++o)
                ASSERT_NEAR(y[t][static_cast<size_t>(o)], expected[t][static_cast<size_t>(o)], 1e-4) << "frame " << t;
        // The reference comparison allows for float rounding, but runs with different cuts must
        // agree bit for bit.
        if (first.empty())
            first = y;
        else
            EXPECT_EQ(y, first) << "the block cut changed the output";
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DilatedConv1dShapes,
                         ::testing::Values(ConvCase { 1, 1, 2, 1, 1, true },  // depthwise, one channel
                                           ConvCase { 2, 3, 2, 1, 1, true },  // the weight-order example shape
                                           ConvCase { 4, 8, 3, 5, 2, false }, // grouped dense
                                           ConvCase { 3, 3, 3, 7, 3, true },  // depthwise
                                           ConvCase { 16, 16, 3, 64, 1, true },
                                           ConvCase { 5, 40, 1, 1, 1, true })); // kernel 1: no look-back

TEST(DilatedConv1d, WeightOrderIsGroupOutputInputTap)
{
    // in 2, out 3, kernel 2, bias: 15 values; (tap, out, in) positions of the first four.
    nam::DilatedConv1d conv;
    conv.set_size(2, 3, 2, true, 1, 1);
    std::vector<float> flat(15);
    // Each value equals its own index, so a weight read back tells which file position it came
    // from.
    for (int i = 0; i < 15; ++i)
        flat[static_cast<size_t>(i)] = static_cast<float>(i);
    const float* it = flat.data();
    conv.set_weights(it);
    EXPECT_EQ(it - flat.data(), 15);
    // Position is (output * 2 + input) * 2 + tap: tap 1, output 2, input 1 gives (2 * 2 + 1) * 2 +
    // 1 = 11. The biases follow from 12 on.
    const auto& w = conv.get_weights();
    EXPECT_EQ(w[0](0, 0), 0.0f);
    EXPECT_EQ(w[1](0, 0), 1.0f);
    EXPECT_EQ(w[0](0, 1), 2.0f);
    EXPECT_EQ(w[1](0, 1), 3.0f);
    EXPECT_EQ(w[0](1, 0), 4.0f);
    EXPECT_EQ(w[1](2, 1), 11.0f);
    EXPECT_EQ(conv.get_bias()(0), 12.0f);
    EXPECT_EQ(conv.get_bias()(2), 14.0f);
}

TEST(DilatedConv1d, GroupsConnectOnlyTheirOwnChannels)
{
    nam::DilatedConv1d conv;
    conv.set_size(4, 8, 2, false, 1, 2);
    const auto flat = virn_test::random_signal(static_cast<size_t>(conv.weight_count()), 3);
    const float* it = flat.data();
    conv.set_weights(it);
    EXPECT_EQ(conv.weight_count(), 2 * 4 * 2 * 2); // groups x out/group x in/group x taps
    // Each tap is 8 x 4. Group 0 owns rows 0-3 with columns 0-1, group 1 rows 4-7 with columns
    // 2-3; the two remaining blocks must be exactly zero.
    for (const auto& tap : conv.get_weights())
    {
        EXPECT_EQ(tap.block(0, 2, 4, 2).norm(), 0.0f);
        EXPECT_EQ(tap.block(4, 0, 4, 2).norm(), 0.0f);
    }
}

TEST(DilatedConv1d, RefusesBadShapesWithoutChangingTheLayer)
{
    struct Case
    {
        int in, out, K, d, G;
        const char* message;
    };
    const Case cases[] = {
        { 3, 4, 2, 1, 2, "in_channels (3) must be divisible by numGroups (2)" },
        { 4, 3, 2, 1, 2, "out_channels (3) must be divisible by numGroups (2)" },
        { 2, 2, 2, 1, 0, "numGroups (0) must be at least 1" },
        { 2, 2, -1, 1, 1, "kernel_size (-1) must not be negative" },
        { 2, 2, 2, 0, 1, "dilation (0) must be at least 1" },
        { 2, 2, 2, -4, 1, "dilation (-4) must be at least 1" },
        { -2, 2, 2, 1, 1, "must not be negative" },
    };
    for (const auto& c : cases)
    {
        nam::DilatedConv1d conv;
        // A valid shape goes in first, so there is a state the refused call could spoil.
        conv.set_size(2, 2, 2, true, 1, 1);
        try
        {
            conv.set_size(c.in, c.out, c.K, true, c.d, c.G);
            ADD_FAILURE() << "accepted " << c.message;
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        // The cases with in 3, 4 or -2 and the one with kernel -1 would show here if a field were
        // stored ahead of the checks.
        EXPECT_EQ(conv.get_in_channels(), 2);
        EXPECT_EQ(conv.get_kernel_size(), 2);
    }
    // The look-back would be (3 - 1) * 2000000000 = 4000000000 frames, more than a 32-bit int
    // holds. This is a length_error, which the runtime_error handler above would not catch.
    nam::DilatedConv1d far;
    EXPECT_THROW(far.set_size(1, 1, 3, false, 2000000000, 1), std::length_error);
}

TEST(DilatedConv1d, SettledInputPrefillsTheHistory)
{
    nam::DilatedConv1d conv;
    conv.set_size(2, 2, 3, true, 4, 1);
    const auto flat = virn_test::random_signal(static_cast<size_t>(conv.weight_count()), 5);
    const float* it = flat.data();
    conv.set_weights(it);
    conv.set_max_buffer_size(16);

    // The look-back is (3 - 1) * 4 = 8 frames, so after 16 equal frames the last output depends on
    // the constant input alone.
    const float settled[2] = { 0.25f, -0.5f };
    std::vector<float> block(32);
    for (int j = 0; j < 16; ++j)
    {
        block[static_cast<size_t>(2 * j)] = settled[0];
        block[static_cast<size_t>(2 * j + 1)] = settled[1];
    }
    conv.process(block.data(), 16);
    conv.capture_settled_input();
    EXPECT_TRUE(conv.has_settled_input());
    // Declared as a matrix to get a copy; with auto it would be an Eigen column expression, not
    // stored values.
    const Eigen::MatrixXf steady = conv.get_output().col(15);

    conv.set_max_buffer_size(16); // history back to silence
    conv.prefill_settled_input();
    // Four frames are few enough that the taps 4 and 8 frames back all land in the prefilled
    // history; without the prefill they would read zeros.
    conv.process(block.data(), 4);
    for (int j = 0; j < 4; ++j)
        EXPECT_TRUE(conv.get_output().col(j).isApprox(steady, 1e-6f)) << j;

    // set_weights moved the pointer to the end, so it is set back. Loading weights, even equal
    // ones, must drop the captured input.
    it = flat.data();
    conv.set_weights(it);
    EXPECT_FALSE(conv.has_settled_input());
}

TEST(DilatedConv1d, RefusesABlockLargerThanItsSize)
{
    nam::DilatedConv1d conv;
    conv.set_size(1, 1, 2, false, 1, 1);
    // Two taps of 1 make the output x(t) + x(t - 1), so ones after silence give 1, then 2. Had the
    // refused block entered the history, the first output would be 2.
    std::vector<float> w { 1.0f, 1.0f };
    const float* it = w.data();
    conv.set_weights(it);
    conv.set_max_buffer_size(4);
    std::vector<float> x(100, 1.0f);
    conv.process(x.data(), 100); // nothing may be written out of bounds
    // The write position still sits right after the look-back frames, where the buffer size call
    // left it.
    EXPECT_EQ(conv.get_history().get_write_position(), conv.get_history().get_look_back());
    conv.process(x.data(), 4);
    EXPECT_EQ(conv.get_output()(0, 0), 1.0f); // the refused block left no trace in the history
    EXPECT_EQ(conv.get_output()(0, 1), 2.0f);
}

TEST(FrameRingBuffer, RewindKeepsTheLookBackFrames)
{
    nam::FrameRingBuffer ring;
    ring.set_look_back(3);
    ring.resize(1, 4); // 10 columns
    EXPECT_EQ(ring.get_column_count(), 10);
    float next = 1.0f;
    // 80 frames pass through 10 columns, so the buffer has to move back to its start repeatedly
    // and carry the last three frames along.
    for (int block = 0; block < 20; ++block)
    {
        float frames[4];
        // Consecutive numbers let a frame's value reveal its time.
        for (float& f : frames)
            f = next++;
        ring.write(frames, 4);
        // The three frames before the block are the three previous inputs.
        const float* back = ring.read_pointer(3);
        // The pointer starts three frames ahead of the block, so back[j] is frames[j] - 3 and
        // back[3] is the block's own first frame. For the first block, 1 to 4, this gives 0, 0, 0,
        // 1.
        for (int j = 0; j < 4; ++j)
        {
            const float expected = frames[j] - 3.0f;
            EXPECT_EQ(back[j], expected > 0.0f ? expected : 0.0f);
        }
        // Comes after the read: write leaves the position at the block's start, which is where
        // read_pointer counts back from.
        ring.advance(4);
        EXPECT_LE(ring.get_write_position(), ring.get_column_count());
    }
}

TEST(FrameRingBuffer, RefusesOverflowingSizes)
{
    nam::FrameRingBuffer ring;
    // Setting the look-back is accepted; the check falls in resize, where the total size is known.
    ring.set_look_back(2000000000);
    EXPECT_THROW(ring.resize(1, 1), std::length_error);
    ring.set_look_back(1);
    EXPECT_THROW(ring.resize(1, -1), std::length_error);
}

TEST(PointwiseConv, MatchesReferenceOnATopRowsView)
{
    nam::PointwiseConv conv(3, 4, true, 1);
    EXPECT_EQ(conv.weight_count(), 16);
    const auto flat = virn_test::random_signal(16, 9);
    const float* it = flat.data();
    conv.set_weights(it);
    conv.set_max_buffer_size(8);
    // The view's columns lie 5 floats apart although it has 3 rows, so a layer that ignored the
    // stride would read the two extra rows.
    Eigen::MatrixXf tall = Eigen::MatrixXf::Random(5, 8); // only the top 3 rows are input
    conv.process(tall.topRows(3), 8);
    for (int j = 0; j < 8; ++j)
        for (int o = 0; o < 4; ++o)
        {
            // The 12 weights lie output by output, input i of output o at o * 3 + i, and the four
            // biases follow.
            double s = flat[static_cast<size_t>(12 + o)];
            for (int i = 0; i < 3; ++i)
                s += static_cast<double>(flat[static_cast<size_t>(o * 3 + i)]) * tall(i, j);
            EXPECT_NEAR(conv.get_output()(o, j), s, 1e-5);
        }
    // Two channels in two groups leave one weight per channel, hence 2; three inputs cannot be
    // split into two groups, so that constructor throws.
    nam::PointwiseConv depthwise(2, 2, false, 2);
    EXPECT_TRUE(depthwise.is_depthwise());
    EXPECT_EQ(depthwise.weight_count(), 2);
    EXPECT_THROW(nam::PointwiseConv(3, 2, false, 2), std::runtime_error);
}
} // namespace
