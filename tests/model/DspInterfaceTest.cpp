/*
 * Drives the model base class through two small subclasses: one counts the calls and frames that
 * the base's own warm-up, Reset and process produce, the other opens up the input history of the
 * buffered base. Both pass the work on to the base, so the figures the tests read come from its
 * real default behaviour. In the history test a block is prepared, compared at its offset and then
 * advanced, in that order.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "ModelTestSupport.h"
#include "model/dsp.h"

namespace
{
// Counts what the default warm-up and Reset ask of a model.
class CountingModel : public nam::DSP
{
public:
    // The channel counts go to the base unchecked, so a zero count meets the base's own refusal.
    // The -1.0 is the expected sample rate that FieldsAndRefusals reads back.
    CountingModel(int warm_up, int in = 1, int out = 1) : nam::DSP(in, out, -1.0), samples(warm_up) {}
    int warm_up_samples() const override { return samples; }
    void process(float** input, float** output, int num_frames) override
    {
        ++calls;
        frames += num_frames;
        for (int c = 0; c < in_channels; ++c)
            for (int j = 0; j < num_frames; ++j)
                nonzero_input = nonzero_input || input[c][j] != 0.0f;
        nam::DSP::process(input, output, num_frames);
    }
    void set_max_buffer_size(int size) override
    {
        // Refusing before the base sees the size gives ResetAndWarmUpFlags a Reset that throws:
        // 1000000 is over this limit, 64 is not.
        if (size > 100000)
            throw std::length_error("too large");
        nam::DSP::set_max_buffer_size(size);
    }
    int samples;
    int calls = 0;
    long frames = 0;
    bool nonzero_input = false;
};

TEST(DspInterface, DefaultWarmUpRunsWholeBlocksOfSilence)
{
    // The expected calls are the warm-up length divided by the block and rounded up: 10 samples in
    // blocks of 4 make 3 calls and 12 frames. A max_block of 0 leaves the size unset, and the
    // warm-up then settles on 4096 itself.
    const struct
    {
        int warm_up, max_block;
        int calls;
        long frames;
        int block_after;
    } cases[] = {
        { 0, 0, 0, 0, 4096 }, // only fixes a largest block
        { 5000, 4096, 2, 8192, 4096 }, { 5000, 0, 2, 8192, 4096 }, { 3, 1, 3, 3, 1 }, { 10, 4, 3, 12, 4 },
    };
    for (const auto& c : cases)
    {
        CountingModel m(c.warm_up);
        if (c.max_block > 0)
            m.set_max_buffer_size(c.max_block);
        m.warm_up();
        EXPECT_EQ(m.calls, c.calls) << c.warm_up << "/" << c.max_block;
        EXPECT_EQ(m.frames, c.frames) << c.warm_up << "/" << c.max_block;
        EXPECT_EQ(m.get_max_buffer_size(), c.block_after);
        EXPECT_FALSE(m.nonzero_input);
    }
}

TEST(DspInterface, ResetAndWarmUpFlags)
{
    CountingModel m(100);
    m.set_warm_up_on_reset(false);
    m.Reset(48000.0, 64);
    EXPECT_EQ(m.calls, 0);
    EXPECT_TRUE(m.has_processing_sample_rate());
    EXPECT_EQ(m.get_processing_sample_rate(), 48000.0);
    m.reset_and_warm_up(44100.0, 64);
    // 100 samples in blocks of 64 take two calls. The Reset before this added none because its
    // warm-up was off, and the failing one below must add none either, or the last count would not
    // be 4.
    EXPECT_EQ(m.calls, 2);
    EXPECT_FALSE(m.get_warm_up_on_reset());
    EXPECT_THROW(m.reset_and_warm_up(44100.0, 1000000), std::length_error);
    EXPECT_FALSE(m.get_warm_up_on_reset()) << "restored after a failing Reset too";
    m.set_warm_up_on_reset(true);
    m.Reset(48000.0, 64);
    EXPECT_EQ(m.calls, 4);
}

TEST(DspInterface, FieldsAndRefusals)
{
    EXPECT_THROW(CountingModel(0, 0, 1), std::runtime_error);
    EXPECT_THROW(CountingModel(0, 1, 0), std::runtime_error);
    CountingModel m(0);
    EXPECT_FALSE(m.has_processing_sample_rate());
    EXPECT_EQ(m.get_processing_sample_rate(), -1.0);
    EXPECT_EQ(m.get_expected_sample_rate(), -1.0);
    EXPECT_FALSE(m.has_loudness());
    try
    {
        m.get_loudness();
        ADD_FAILURE();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "Asked for loudness of a model that doesn't know how loud it is!");
    }
    m.set_loudness(-12.5);
    EXPECT_EQ(m.get_loudness(), -12.5);
    m.set_input_level(3.25);
    EXPECT_TRUE(m.has_input_level());
    EXPECT_EQ(m.get_input_level(), 3.25);
    m.set_output_level(1.5);
    EXPECT_TRUE(m.has_output_level());
    EXPECT_FALSE(m.adapts_to_sample_rate());
}

TEST(DspInterface, DefaultProcessCopiesAndSilences)
{
    {
        // The second input is dropped, not mixed in: y has to equal a, where a sum would give 5,
        // 7, 9.
        CountingModel two_to_one(0, 2, 1);
        std::vector<float> a = { 1, 2, 3 }, b = { 4, 5, 6 }, y(3);
        float* in[2] = { a.data(), b.data() };
        float* out[1] = { y.data() };
        two_to_one.process(in, out, 3);
        EXPECT_EQ(y, a);
    }
    {
        CountingModel one_to_two(0, 1, 2);
        // The outputs start at 9 so that zeros in y1 prove process wrote silence there.
        std::vector<float> a = { 1, 2, 3 }, y0(3, 9.0f), y1(3, 9.0f);
        float* in[1] = { a.data() };
        float* out[2] = { y0.data(), y1.data() };
        one_to_two.process(in, out, 3);
        EXPECT_EQ(y0, a);
        EXPECT_EQ(y1, std::vector<float>(3, 0.0f));
        one_to_two.process(in, out, -1);
    }
}

// Exposes the input history so that its layout can be checked.
class History : public nam::Buffer
{
public:
    History(int receptive_field) : nam::Buffer(1, 1, receptive_field, -1.0) {}
    void push(const std::vector<float>& block)
    {
        float* in = const_cast<float*>(block.data());
        prepare_input_buffers(&in, static_cast<int>(block.size()));
        // Taken between preparing and advancing, this is the position the current block was
        // written at, after any rewind.
        offsets.push_back(input_buffer_offset);
        // The receptive field before the block holds the previous inputs.
        for (int k = 1; k <= receptive_field && k <= static_cast<int>(seen.size()); ++k)
            ASSERT_EQ(input_buffers[0][static_cast<size_t>(input_buffer_offset - k)],
                      seen[seen.size() - static_cast<size_t>(k)]);
        for (size_t j = 0; j < block.size(); ++j)
            ASSERT_EQ(input_buffers[0][static_cast<size_t>(input_buffer_offset) + j], block[j]);
        seen.insert(seen.end(), block.begin(), block.end());
        advance_input_buffers(static_cast<int>(block.size()));
    }
    size_t length() const { return input_buffers[0].size(); }
    std::vector<int> offsets;
    std::vector<float> seen;
};

TEST(DspInterface, InputHistoryAppendsAndRewinds)
{
    History h(1000);
    EXPECT_EQ(h.length(), 32000u);
    float next = 1.0f;
    // The values run on across blocks without repeating, so a sample copied to the wrong place
    // cannot match by chance.
    for (int b = 0; b < 130; ++b)
    {
        std::vector<float> block(256);
        for (auto& v : block)
            v = next++;
        h.push(block);
    }
    EXPECT_EQ(h.length(), 32000u) << "never grows for blocks that fit";
    EXPECT_EQ(h.offsets[0], 1000);
    EXPECT_EQ(h.offsets[1], 1256);
    // Block 120 ends at 31720 + 256 = 31976, still inside 32000. The next one would end at 32232,
    // so it goes back to offset 1000, with the previous 1000 inputs in front of it.
    EXPECT_EQ(h.offsets[120], 1000 + 120 * 256); // 31720
    EXPECT_EQ(h.offsets[121], 1000) << "the 122nd block rewinds";

    // A receptive field of 10 makes a 320-sample history; a block of 100 needs 3210 and grows it
    // to the next power of two (losing the history, as documented).
    std::vector<float> big(100, 2.0f);
    float* in = big.data();
    struct Grow : nam::Buffer
    {
        using nam::Buffer::Buffer;
        void go(float* in, int n)
        {
            prepare_input_buffers(&in, n);
            length = input_buffers[0].size();
        }
        size_t length = 0;
    } grow(1, 1, 10, -1.0);
    grow.go(in, 100);
    EXPECT_EQ(grow.length, 4096u);
}
} // namespace
