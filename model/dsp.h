#pragma once
// The model interface every neural model implements, and the input-history base of the
// models that read back a fixed window of past input (Linear, ConvNet).

#include <vector>

namespace nam
{
// The warm-up policy a model copies when it is constructed. One per thread, true when a thread
// starts; the loader switches it for the duration of a build and restores it afterwards.
extern thread_local constinit bool warm_up_default;

// Sets this thread's warm-up default and returns the previous one.
bool exchange_warm_up_default(bool value);
void restore_warm_up_default(bool previous);

class DSP
{
public:
    // Throws std::runtime_error "Channel counts must be positive" for a count below 1.
    DSP(int in_channels, int out_channels, double expected_sample_rate);
    virtual ~DSP();

    DSP(const DSP&) = delete;
    DSP& operator=(const DSP&) = delete;

    // Runs silence through the model for warm_up_samples() frames. Off the audio thread.
    virtual void warm_up();
    // Audio thread. input holds in_channels pointers, output out_channels pointers, each to
    // num_frames samples; num_frames never above the size last given to Reset/set_max_buffer_size.
    virtual void process(float** input, float** output, int num_frames);
    virtual bool adapts_to_sample_rate() const;
    virtual int warm_up_samples() const;
    // Frames of exact silence after which the output holds one value and processing more silence
    // no longer changes the model's state, so a run of silence may be skipped and resumed from
    // where it stopped; -1 for a model with no such bound (a recurrent state, a model that may swap
    // itself). Any thread.
    virtual int silence_settles_after() const;
    // Off the audio thread: sizes every buffer for the largest block and warms up when the
    // warm-up flag is set.
    virtual void Reset(double sample_rate, int max_buffer_size);
    virtual void set_warm_up_on_reset(bool warm_up_on_reset);
    virtual void set_max_buffer_size(int max_buffer_size);

    bool has_loudness() const { return loudness_known; }
    double get_loudness() const;
    void set_loudness(double value);
    double get_expected_sample_rate() const { return expected_sample_rate; }
    bool has_input_level() const { return input_level_known; }
    double get_input_level() const { return input_level; }
    void set_input_level(double value);
    bool has_output_level() const { return output_level_known; }
    double get_output_level() const { return output_level; }
    void set_output_level(double value);
    bool get_warm_up_on_reset() const { return warm_up_on_reset; }

    int get_in_channels() const { return in_channels; }
    int get_out_channels() const { return out_channels; }
    int get_max_buffer_size() const { return max_buffer_size; }
    bool has_processing_sample_rate() const { return processing_rate_known; }
    double get_processing_sample_rate() const { return processing_sample_rate; }

    // Prepares for a host rate and block size with the warm-up forced on; the model's own
    // warm-up flag is restored afterwards, also when Reset throws.
    void reset_and_warm_up(double sample_rate, int max_buffer_size);

    // Off the audio thread: prepares this model for the rate and block `warmed` was last reset
    // to and gives it the state `warmed` holds, when `warmed` is the same network (same kind,
    // shape and weights). For copies of one network that each would be reset and warmed up
    // alike (an oversampled run's), which is then done once. `warmed` must not have played
    // since its reset. False, with nothing changed, when the kinds or networks differ or the
    // model cannot take another's state: the caller resets it instead.
    virtual bool reset_as_copy_of(const DSP& warmed);

protected:
    bool loudness_known = false;
    double loudness = 0.0;
    double expected_sample_rate = -1.0;
    bool processing_rate_known = false;
    double processing_sample_rate = -1.0;
    int max_buffer_size = 0;
    bool warm_up_on_reset = true;
    int in_channels = 1;
    int out_channels = 1;
    bool input_level_known = false;
    float input_level = 0.0f;
    bool output_level_known = false;
    float output_level = 0.0f;
};

// Base of models that read their input back from a history of past samples: each block is
// appended after the receptive field of older samples; the history is 32 blocks plus the
// receptive field long, so it is rewound about once per 32 blocks.
class Buffer : public DSP
{
public:
    Buffer(int in_channels, int out_channels, int receptive_field, double expected_sample_rate);

    int get_receptive_field() const { return receptive_field; }

protected:
    // Appends the block to every input history (growing it, and losing the history, only for a
    // block larger than any before) and sizes the output buffers to the block.
    virtual void prepare_input_buffers(float** input, int num_frames);
    virtual void rewind_input_buffers();

    // Throws std::length_error when a size is negative or too large to hold.
    void set_receptive_field(int receptive_field, int input_buffer_size);
    void advance_input_buffers(int num_frames);

    int receptive_field = 0;
    int input_buffer_offset = 0;
    std::vector<std::vector<float>> input_buffers;
    std::vector<std::vector<float>> output_buffers;
};
} // namespace nam
