/*
 * Holds the default behaviour of a model and the sample history for models that look back a fixed
 * number of frames. A reset records the rate, sets the block size and then, if the flag copied
 * from the thread's default at construction asks for it, feeds silence through the virtual
 * process. In the history, prepare_input_buffers places each block at a shared offset that moves
 * on only with advance_input_buffers; when space runs out, the newest receptive field is first
 * moved back to the front.
 */
#include "model/dsp.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>

namespace nam
{
thread_local constinit bool warm_up_default = true;

// Affects only models constructed on this thread afterwards; existing ones keep the flag they
// copied.
bool exchange_warm_up_default(bool value)
{
    const bool previous = warm_up_default;
    warm_up_default = value;
    return previous;
}

void restore_warm_up_default(bool previous) { warm_up_default = previous; }

DSP::DSP(int in_channels_, int out_channels_, double expected_sample_rate_)
    : expected_sample_rate(expected_sample_rate_), warm_up_on_reset(warm_up_default), in_channels(in_channels_),
      out_channels(out_channels_)
{
    if (in_channels_ < 1 || out_channels_ < 1)
        throw std::runtime_error("Channel counts must be positive");
}

DSP::~DSP() = default;

void DSP::warm_up()
{
    // A model that was never sized gets 4096 frames here and keeps that size afterwards.
    if (max_buffer_size == 0)
        set_max_buffer_size(4096);
    const int n = warm_up_samples();
    if (n <= 0)
        return;
    const int block = max_buffer_size >= 2 ? max_buffer_size : 1;

    std::vector<std::vector<float>> inputs(static_cast<size_t>(in_channels),
                                           std::vector<float>(static_cast<size_t>(block), 0.0f));
    std::vector<std::vector<float>> outputs(static_cast<size_t>(out_channels),
                                            std::vector<float>(static_cast<size_t>(block), 0.0f));
    std::vector<float*> in_ptrs, out_ptrs;
    for (auto& v : inputs)
        in_ptrs.push_back(v.data());
    for (auto& v : outputs)
        out_ptrs.push_back(v.data());

    // Runs whole blocks, so the length is rounded up: 5000 frames at block 4096 take 2 calls and
    // 8192 frames. The 64-bit counter cannot overflow when n is near the int limit.
    for (int64_t done = 0; done < n; done += block)
        process(in_ptrs.data(), out_ptrs.data(), block);
}

void DSP::process(float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    // 1 input and 2 outputs give a copy in channel 0 and silence in channel 1; surplus inputs are
    // ignored.
    const int common = std::min(in_channels, out_channels);
    for (int c = 0; c < common; ++c)
        std::copy(input[c], input[c] + num_frames, output[c]);
    for (int c = common; c < out_channels; ++c)
        std::fill(output[c], output[c] + num_frames, 0.0f);
}

bool DSP::adapts_to_sample_rate() const { return false; }

int DSP::warm_up_samples() const { return 0; }

int DSP::silence_settles_after() const { return -1; }

bool DSP::reset_as_copy_of(const DSP&) { return false; }

void DSP::Reset(double sample_rate, int max_buffer_size_)
{
    processing_sample_rate = sample_rate;
    processing_rate_known = true;
    // Must precede the warm-up, which runs blocks of max_buffer_size frames.
    set_max_buffer_size(max_buffer_size_);
    if (warm_up_on_reset)
        warm_up();
}

void DSP::set_warm_up_on_reset(bool value) { warm_up_on_reset = value; }

void DSP::set_max_buffer_size(int value) { max_buffer_size = value; }

double DSP::get_loudness() const
{
    if (!loudness_known)
        throw std::runtime_error("Asked for loudness of a model that doesn't know how loud it is!");
    return loudness;
}

void DSP::set_loudness(double value)
{
    loudness = value;
    loudness_known = true;
}

void DSP::set_input_level(double value)
{
    // Narrowed to float, so the getter may not return exactly the value given: 0.1 reads back as
    // about 0.1000000015.
    input_level = static_cast<float>(value);
    input_level_known = true;
}

void DSP::set_output_level(double value)
{
    output_level = static_cast<float>(value);
    output_level_known = true;
}

void DSP::reset_and_warm_up(double sample_rate, int max_buffer_size_)
{
    const bool remembered = warm_up_on_reset;
    set_warm_up_on_reset(true);
    try
    {
        Reset(sample_rate, max_buffer_size_);
    }
    catch (...)
    {
        set_warm_up_on_reset(remembered);
        throw;
    }
    set_warm_up_on_reset(remembered);
}

// ---------------------------------------------------------------------------------------------

Buffer::Buffer(int in_channels_, int out_channels_, int receptive_field_, double expected_sample_rate_)
    : DSP(in_channels_, out_channels_, expected_sample_rate_)
{
    if (receptive_field_ < 0)
        throw std::invalid_argument("Receptive field must not be negative");
    // Multiplied in 64 bits; 67108863 is the largest receptive field whose 32-fold still fits an
    // int.
    const int64_t length = 32 * static_cast<int64_t>(receptive_field_);
    if (length > INT32_MAX)
        throw std::length_error("Receptive field is too large for an input history");
    set_receptive_field(receptive_field_, static_cast<int>(length));
}

void Buffer::set_receptive_field(int receptive_field_, int input_buffer_size)
{
    if (receptive_field_ < 0 || input_buffer_size < 0)
        throw std::length_error("Input history size must not be negative");
    receptive_field = receptive_field_;
    input_buffers.resize(static_cast<size_t>(in_channels));
    for (auto& b : input_buffers)
        b.assign(static_cast<size_t>(input_buffer_size), 0.0f);
    output_buffers.resize(static_cast<size_t>(out_channels));
    // The first block goes after receptive_field zeros, which act as the past before the stream
    // starts.
    input_buffer_offset = receptive_field;
}

void Buffer::prepare_input_buffers(float** input, int num_frames)
{
    if (num_frames < 0)
        num_frames = 0;
    const int64_t minimum = 32 * static_cast<int64_t>(num_frames) + receptive_field;
    for (auto& b : input_buffers)
    {
        if (static_cast<int64_t>(b.size()) < minimum)
        {
            // Rounds up to a power of two: receptive field 100 and blocks of 256 need 8292 samples
            // and get 16384. The assign below zeroes the old samples as well, while the offset
            // stays as it was.
            int64_t length = 2;
            while (length < minimum)
                length *= 2;
            b.assign(static_cast<size_t>(length), 0.0f);
        }
    }
    // The history must always hold the receptive field before the block and the block itself.
    if (!input_buffers.empty()
        && static_cast<int64_t>(input_buffer_offset) + num_frames > static_cast<int64_t>(input_buffers[0].size()))
        rewind_input_buffers();
    for (size_t c = 0; c < input_buffers.size(); ++c)
        std::copy(input[c], input[c] + num_frames, input_buffers[c].begin() + input_buffer_offset);
    for (auto& b : output_buffers)
    {
        b.resize(static_cast<size_t>(num_frames));
        std::fill(b.begin(), b.end(), 0.0f);
    }
}

void Buffer::rewind_input_buffers()
{
    for (auto& b : input_buffers)
    {
        // With receptive field 100 and offset 4000, samples 3900 to 3999 move to 0 to 99 and the
        // next block lands at 100.
        const auto from = b.begin() + (input_buffer_offset - receptive_field);
        std::copy(from, from + receptive_field, b.begin());
    }
    input_buffer_offset = receptive_field;
}

void Buffer::advance_input_buffers(int num_frames) { input_buffer_offset += num_frames; }
} // namespace nam
