/*
 * Builds a WaveNet from checked parameters and a flat weight list, then runs it block by block.
 * The constructor compares each layer array with its neighbours, the head and the condition model,
 * because processing later copies between them without checking sizes again. process() cuts a
 * block into pieces; each piece is stored in input_, turned into a condition, passed through the
 * arrays in order and written out through the head, or directly with the output scale. Two signals
 * travel from array to array: the array output and the head accumulator. Until
 * set_max_buffer_size() has prepared the buffers, the output is silence.
 */
#include "model/wavenet/wavenet.h"
#include "model/block_pieces.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{
namespace
{
// Without a head, the last array's head output is the model's output. An empty list gives 0 here,
// since back() on an empty vector is undefined.
int output_channels(const std::vector<LayerArrayParams>& arrays, bool with_head, const std::optional<HeadParams>& head)
{
    if (with_head && head.has_value())
        return head->out_channels;
    return arrays.empty() ? 0 : arrays.back().head_size;
}

std::string num(long v) { return std::to_string(v); }
} // namespace

// The base class is initialised before the body can check anything, so the initialiser passes 1
// for an empty list and clamps a negative count to 0; the body then throws in both cases. An
// exception thrown here releases the members already built.
WaveNet::WaveNet(int in_channels_, const std::vector<LayerArrayParams>& params, float head_scale, bool with_head,
                 std::optional<HeadParams> head_params, std::vector<float> weights, std::unique_ptr<DSP> condition_dsp,
                 double expected_sample_rate_)
    : DSP(in_channels_, params.empty() ? 1 : std::max(output_channels(params, with_head, head_params), 0),
          expected_sample_rate_),
      condition_dsp_(std::move(condition_dsp)), head_scale_(head_scale)
{
    if (params.empty())
        throw std::runtime_error("WaveNet requires at least one layer array");
    if (output_channels(params, with_head, head_params) < 1)
        throw std::runtime_error("Channel counts must be positive");

    if (condition_dsp_)
    {
        // During construction the virtual get_condition_dim() resolves to this class's version,
        // which returns in_channels.
        if (get_condition_dim() != condition_dsp_->get_in_channels())
            throw std::runtime_error("input channels of WaveNet (" + num(get_condition_dim())
                                     + ") don't match input channels of condition DSP ("
                                     + num(condition_dsp_->get_in_channels()) + ")");
        condition_rows_ = condition_dsp_->get_out_channels();
    }
    else
        condition_rows_ = get_condition_dim();

    // Check the list's length before anything is allocated, so that a malformed file cannot ask for a
    // huge model.
    {
        // Starts at 1 for the output scale, which is the last number in the list.
        long long needed = 1;
        for (const auto& p : params)
            needed += expected_weight_count(p);
        if (with_head && head_params.has_value())
            needed += expected_weight_count(*head_params);
        const long long provided = static_cast<long long>(weights.size());
        if (provided < needed)
            throw std::runtime_error("Weight mismatch: provided " + num(static_cast<long>(provided))
                                     + " weights, but the model expects more.");
        if (provided > needed)
            throw std::runtime_error("Weight mismatch: assigned " + num(static_cast<long>(needed)) + " weights, but "
                                     + num(static_cast<long>(provided)) + " were provided.");
    }

    if (with_head)
    {
        // In this case output_channels() fell back to the last array's head_size, so the channel
        // check above can pass and the missing configuration is caught here.
        if (!head_params.has_value())
            throw std::runtime_error("WaveNet: with_head is true but head configuration is missing");
        if (head_params->in_channels != params.back().head_size)
            throw std::runtime_error("WaveNet head in_channels (" + num(head_params->in_channels)
                                     + ") must match last layer array head_size (" + num(params.back().head_size)
                                     + ")");
        head_ = std::make_unique<Head>(*head_params);
    }
    else if (head_params.has_value())
        throw std::runtime_error("WaveNet: head configuration provided but with_head is false");

    layer_arrays_.reserve(params.size());
    for (std::size_t i = 0; i < params.size(); ++i)
    {
        const LayerArrayParams& p = params[i];
        const std::string which = "layer " + num(static_cast<long>(i));
        if (condition_dsp_ && p.condition_size != condition_rows_)
            throw std::runtime_error("condition_size of " + which + " (" + num(p.condition_size)
                                     + ") doesn't match output channels of condition DSP (" + num(condition_rows_)
                                     + ")");
        if (!condition_dsp_ && p.condition_size != condition_rows_)
            throw std::runtime_error("condition_size of " + which + " (" + num(p.condition_size)
                                     + ") doesn't match input channels of WaveNet (" + num(condition_rows_) + ")");
        // The first array reads the raw input even when a condition model exists. With channels of
        // 16 in array 0, array 1 must declare an input_size of 16.
        const int expected_input = i == 0 ? get_condition_dim() : params[i - 1].channels;
        if (p.input_size != expected_input)
            throw std::runtime_error(
                "input_size of " + which + " (" + num(p.input_size) + ") doesn't match "
                + (i == 0 ? std::string("input channels of WaveNet (") : std::string("channels of preceding layer ("))
                + num(expected_input) + ")");
        layer_arrays_.emplace_back(p);
        if (i > 0)
        {
            // Neighbouring arrays also meet through the head signal. If array 0 has a head_size of
            // 8, array 1 needs 8 channels and 8 head rows.
            const int prev_head = params[i - 1].head_size;
            if (p.channels != prev_head)
                throw std::runtime_error("channels of " + which + " (" + num(p.channels)
                                         + ") doesn't match head_size of preceding layer (" + num(prev_head) + ")");
            // process_chunk() copies the preceding head output into this array's accumulator using
            // this array's row count, so a difference here would read or write the wrong number of
            // values.
            if (layer_arrays_.back().head_rows() != prev_head)
                throw std::runtime_error("head input size of " + which + " (" + num(layer_arrays_.back().head_rows())
                                         + ") doesn't match head_size of preceding layer (" + num(prev_head) + ")");
        }
    }

    // Runs only once the arrays and the head exist, because they are what the list is dealt out
    // to.
    set_weights(weights);

    // The stages run one after another, so their lengths add up. With no condition model, two
    // arrays reporting 1000 and 500 and no head, the sum is 1501.
    long rf = condition_dsp_ ? condition_dsp_->warm_up_samples() : 1;
    for (const auto& a : layer_arrays_)
        rf += a.receptive_field();
    if (head_)
        rf += head_->receptive_field();
    // The limit of 1073741824 keeps the narrowing to int below from overflowing.
    if (rf > (1L << 30))
        throw std::length_error("WaveNet receptive field is too long");
    receptive_field_ = static_cast<int>(rf);
}

WaveNet::~WaveNet() = default;

// The list is laid out as the arrays in order, then the head if there is one, then one output
// scale. The count is taken from the built layers, where the constructor took it from the
// parameters.
void WaveNet::set_weights(const std::vector<float>& weights)
{
    long needed = 1; // head_scale
    for (const auto& a : layer_arrays_)
        needed += a.weight_count();
    if (head_)
        needed += head_->weight_count();
    const long provided = static_cast<long>(weights.size());
    if (provided < needed)
        throw std::runtime_error("Weight mismatch: provided " + num(provided)
                                 + " weights, but the model expects more.");
    if (provided > needed)
        throw std::runtime_error("Weight mismatch: assigned " + num(needed) + " weights, but " + num(provided)
                                 + " were provided.");
    // One cursor is shared by all the readers. Each is relied on to leave it just past its own
    // weights, so changing the order of these calls would load weights into the wrong layers.
    const float* it = weights.data();
    for (auto& a : layer_arrays_)
        a.set_weights(it);
    if (head_)
        head_->set_weights(it);
    // This replaces the head_scale handed to the constructor.
    head_scale_ = *it++;
}

// Passing the flag on keeps the condition model's setting the same as this model's.
void WaveNet::set_warm_up_on_reset(bool flag)
{
    DSP::set_warm_up_on_reset(flag);
    if (condition_dsp_)
        condition_dsp_->set_warm_up_on_reset(flag);
}

void WaveNet::Reset(double sample_rate, int max_buffer_size_)
{
    if (condition_dsp_)
    {
        // The condition model's own warm-up is suspended for this one call, and its flag is put
        // back on both the normal and the throwing path.
        const bool flag = condition_dsp_->get_warm_up_on_reset();
        condition_dsp_->set_warm_up_on_reset(false);
        try
        {
            condition_dsp_->Reset(sample_rate, max_buffer_size_);
        }
        catch (...)
        {
            condition_dsp_->set_warm_up_on_reset(flag);
            throw;
        }
        condition_dsp_->set_warm_up_on_reset(flag);
    }
    // Comes after the condition model's reset, so whatever the base class runs through the model
    // meets a condition model already at the new rate and size.
    DSP::Reset(sample_rate, max_buffer_size_);
}

// Sizes each buffer that processing uses, so process_chunk() itself resizes nothing. A negative
// size counts as 0.
void WaveNet::set_max_buffer_size(int n)
{
    n = std::max(n, 0);
    DSP::set_max_buffer_size(n);
    input_.resize(get_condition_dim(), n, true);
    if (condition_dsp_)
    {
        condition_dsp_->set_max_buffer_size(n);
        condition_.resize(condition_rows_, n, true);
        condition_inputs_.resize(static_cast<std::size_t>(get_condition_dim()));
        condition_outputs_.resize(static_cast<std::size_t>(condition_rows_));
        // The assign() calls below may move the channel buffers, so the pointer tables are rebuilt
        // from scratch. Without clearing, a second call would append after stale pointers.
        condition_input_ptrs_.clear();
        condition_output_ptrs_.clear();
        for (auto& v : condition_inputs_)
        {
            v.assign(static_cast<std::size_t>(n), 0.0f);
            condition_input_ptrs_.push_back(v.data());
        }
        for (auto& v : condition_outputs_)
        {
            v.assign(static_cast<std::size_t>(n), 0.0f);
            condition_output_ptrs_.push_back(v.data());
        }
    }
    for (auto& a : layer_arrays_)
        a.set_max_buffer_size(n);
    if (head_)
    {
        head_->set_max_buffer_size(n);
        head_input_.resize(layer_arrays_.back().head_size(), n, true);
    }
}

// Turns separate channel buffers into interleaved frames: channel c of frame t lands at t * rows +
// c, so with 2 rows, channel 1 of frame 3 goes to index 7. The offset applies to the source only;
// each piece starts at the front of input_.
void WaveNet::set_condition_array(float** input, int offset, int n)
{
    const int rows = get_condition_dim();
    for (int c = 0; c < rows; ++c)
    {
        const float* src = input[c] + offset;
        float* dst = input_.data() + c;
        for (int t = 0; t < n; ++t)
            dst[static_cast<long>(t) * rows] = src[t];
    }
}

// Reads input_, so set_condition_array() must have run for the same piece. The condition model
// wants one buffer per channel, hence the unpacking before the call and the interleaving into
// condition_ after it.
void WaveNet::process_condition(int n)
{
    if (!condition_dsp_)
        return; // the condition is the input itself
    const int rows = get_condition_dim();
    for (int c = 0; c < rows; ++c)
    {
        float* dst = condition_inputs_[static_cast<std::size_t>(c)].data();
        const float* src = input_.data() + c;
        for (int t = 0; t < n; ++t)
            dst[t] = src[static_cast<long>(t) * rows];
    }
    condition_dsp_->process(condition_input_ptrs_.data(), condition_output_ptrs_.data(), n);
    for (int c = 0; c < condition_rows_; ++c)
    {
        const float* src = condition_outputs_[static_cast<std::size_t>(c)].data();
        float* dst = condition_.data() + c;
        for (int t = 0; t < n; ++t)
            dst[static_cast<long>(t) * condition_rows_] = src[t];
    }
}

void WaveNet::process(float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    const int block = get_max_buffer_size();
    // With nothing prepared there are no buffers to work in, so the caller gets silence instead of
    // stale memory.
    if (block <= 0)
    {
        for (int c = 0; c < out_channels; ++c)
            std::fill(output[c], output[c] + num_frames, 0.0f);
        return;
    }
    // With a prepared size of 512, a call for 1000 frames runs 512 frames at offset 0 and then 488
    // at offset 512.
    for_each_piece(num_frames, block, [&](int offset, int n) { process_chunk(input, output, offset, n); });
}

// The piece is copied into input_ before any output is written, so a caller may pass the same
// buffers as input and output.
void WaveNet::process_chunk(float** input, float** output, int offset, int n)
{
    set_condition_array(input, offset, n);
    process_condition(n);
    const ConstView condition = condition_dsp_ ? ConstView { condition_.data(), condition_rows_, condition_rows_ }
                                               : ConstView { input_.data(), condition_rows_, condition_rows_ };

    const float* array_input = input_.data();
    int array_input_stride = get_condition_dim();
    for (std::size_t i = 0; i < layer_arrays_.size(); ++i)
    {
        LayerArray& a = layer_arrays_[i];
        float* acc = a.head_accumulator().data();
        const long count = static_cast<long>(a.head_rows()) * n;
        // The accumulator is seeded before a.process() runs: the first array starts from silence,
        // and later ones continue from the preceding head output. The constructor made both row
        // counts equal, so count fits both buffers.
        if (i == 0)
            std::fill(acc, acc + count, 0.0f);
        else
        {
            const float* prev = layer_arrays_[i - 1].head_output().data();
            std::copy(prev, prev + count, acc);
        }
        a.process(array_input, array_input_stride, condition, n);
        // The next array reads this output, whose frames are a.channels() values apart.
        array_input = a.array_output().data();
        array_input_stride = a.channels();
    }

    const LayerArray& last = layer_arrays_.back();
    const int head_rows = last.head_size();
    const float* y = last.head_output().data();
    if (head_)
    {
        float* h = head_input_.data();
        const long count = static_cast<long>(head_rows) * n;
        // With a head the scale goes in before it, not after. The head applies an activation, so
        // moving the scale to its output would change the sound.
        for (long k = 0; k < count; ++k)
            h[k] = head_scale_ * y[k];
        head_->process(h, n);
        const float* r = head_->output().data();
        for (int c = 0; c < out_channels; ++c)
            for (int t = 0; t < n; ++t)
                output[c][offset + t] = r[static_cast<long>(t) * out_channels + c];
        return;
    }
    // Without a head, out_channels equals head_rows, so with one channel the frames are adjacent
    // and need no stride.
    if (out_channels == 1)
    {
        float* out = output[0] + offset;
        for (int t = 0; t < n; ++t)
            out[t] = head_scale_ * y[t];
        return;
    }
    for (int c = 0; c < out_channels; ++c)
        for (int t = 0; t < n; ++t)
            output[c][offset + t] = head_scale_ * y[static_cast<long>(t) * head_rows + c];
}

// Visits the convolutions whose histories warm_up() checks, refills and captures. A new
// convolution that keeps history has to be added here, or the shortcut in warm_up() would leave it
// out.
template <typename F> void WaveNet::for_each_history(F&& f)
{
    for (auto& a : layer_arrays_)
    {
        for (auto& l : a.layers())
            f(l.conv());
        f(a.head_rechannel());
    }
    if (head_)
        for (auto& c : head_->convs())
            f(c);
}

void WaveNet::warm_up()
{
    // The shortcut below reaches only this model's own convolutions, so a condition model needs
    // the full run each time.
    if (condition_dsp_)
    {
        DSP::warm_up();
        return;
    }
    bool settled = true;
    // One convolution without captured frames is enough to force the full run.
    for_each_history([&settled](Conv& c) { settled = settled && c.has_settled_input(); });
    if (settled)
    {
        // This path skips DSP::warm_up(), so an unprepared model gets its buffers here, before the
        // histories are filled.
        if (get_max_buffer_size() == 0)
            set_max_buffer_size(4096);
        for_each_history([](Conv& c) { c.prefill_settled_input(); });
        return;
    }
    // The capture must follow the run, since it records what the histories hold once silence has
    // passed through.
    DSP::warm_up();
    for_each_history([](Conv& c) { c.capture_settled_input(); });
}

} // namespace nam::wavenet
