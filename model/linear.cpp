/*
 * Turns a flat weight list into a bank of impulse responses, fits it to the processing rate and
 * filters audio blocks with it. The loaded taps stay untouched at the training rate, and Reset
 * derives a working set from them. A reversed copy of that set serves the direct form, and a
 * partitioned state built from the object serves the FFT form; select_implementation decides
 * between the two. Responses must be final before their reversed copies are made, and both before
 * a form is selected. During playback, process cuts oversized blocks and process_block hands the
 * pieces to the active form.
 */
#include "model/linear.h"
#include "model/block_pieces.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "model/linear_kernels.h"
#include "model/model_file.h"
#include "model/partitioned_convolution.h"

namespace nam
{
// Rows must stay in ascending order of max_receptive_field, since the lookup takes the first one
// that is large enough. The last limit is the largest 32-bit int, so the search does not run off
// the end.
const LinearTuningRow kLinearTuningTable[7] = {
    { 1024, LinearImplementation::Direct, 128, 256 },
    { 2048, LinearImplementation::PartitionedFft, 128, 512 },
    { 4096, LinearImplementation::PartitionedFft, 128, 1024 },
    { 8192, LinearImplementation::PartitionedFft, 128, 2048 },
    { 48000, LinearImplementation::PartitionedFft, 64, 4096 },
    { 240000, LinearImplementation::PartitionedFft, 64, 8192 },
    { 2147483647, LinearImplementation::PartitionedFft, 64, 8192 },
};

// A length equal to a limit still belongs to that row: 1024 gets Direct, 1025 gets the 2048 row
// with PartitionedFft, and 3000 gets the 4096 row with max_partition_size 1024.
const LinearTuningRow& linear_tuning_row(int receptive_field)
{
    for (const auto& row : kLinearTuningTable)
        if (row.max_receptive_field >= receptive_field)
            return row;
    return kLinearTuningTable[6];
}

LinearImplementation parse_linear_implementation(const std::string& text)
{
    std::string lower = text;
    // tolower is undefined for negative values other than EOF, which a plain char can hold, so
    // characters pass through unsigned char.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower == "auto")
        return LinearImplementation::Auto;
    if (lower == "direct" || lower == "legacy" || lower == "old")
        return LinearImplementation::Direct;
    if (lower == "partitioned-fft" || lower == "partitioned_fft" || lower == "fft")
        return LinearImplementation::PartitionedFft;
    throw std::runtime_error("Unsupported Linear implementation: " + text);
}

namespace
{
// The low-pass kernel used when going down in rate: a sinc at `kCutoff` of the new Nyquist
// frequency under a Kaiser window spanning kHalfWidth new-rate samples on each side, tabulated
// once (kSteps points per sample, read with linear interpolation) because a long response
// needs tens of millions of evaluations.
constexpr double kCutoff = 0.9;
constexpr int kHalfWidth = 32;
constexpr int kSteps = 1024;

// From |x| = 1 outwards the result is zero; past that point the square root would yield NaN.
// Dividing by the Bessel value at beta makes the peak at x = 0 exactly 1.
double kaiser(double x, double beta)
{
    if (x <= -1.0 || x >= 1.0)
        return 0.0;
    return std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - x * x)) / std::cyl_bessel_i(0.0, beta);
}

double sinc(double x)
{
    // 0 / 0 would be NaN, so the limit is returned directly.
    if (x == 0.0)
        return 1.0;
    const double px = M_PI * x;
    return std::sin(px) / px;
}

const std::vector<double>& lowpass_table()
{
    // A function-local static is filled on the first call, once even if several threads arrive
    // together; later calls only read it.
    static const std::vector<double> table = [] {
        // Entry i stands for u = i / 1024 - 32, so the centre u = 0 is entry 32768 and holds 0.9.
        // Entry 65536, for u = 32, is needed as the right neighbour of the last interval.
        std::vector<double> t(static_cast<size_t>(2 * kHalfWidth * kSteps + 2), 0.0);
        for (size_t i = 0; i + 1 < t.size(); ++i)
        {
            const double u = static_cast<double>(i) / kSteps - kHalfWidth;
            t[i] = kCutoff * sinc(kCutoff * u) * kaiser(u / kHalfWidth, 8.0);
        }
        return t;
    }();
    return table;
}

double lowpass(const std::vector<double>& table, double u)
{
    // u = 0.5 gives position 33280. The upper bound is exclusive because the interpolation also
    // reads entry i + 1.
    const double position = (u + kHalfWidth) * kSteps;
    if (position < 0.0 || position >= static_cast<double>(2 * kHalfWidth * kSteps))
        return 0.0;
    const auto i = static_cast<size_t>(position);
    const double f = position - static_cast<double>(i);
    return table[i] + f * (table[i + 1] - table[i]);
}
} // namespace

// The new length is rounded up: 100 taps going from 48000 to 44100 Hz give 91.875, so 92. An empty
// response yields a single zero tap.
std::vector<float> resample_impulse_response(const std::vector<float>& h, double from_rate, double to_rate)
{
    const double ratio = to_rate / from_rate;
    const double length = static_cast<double>(h.size());
    const double m = std::ceil(ratio * length);
    // Tested while still a double, because converting an infinite, NaN or oversized value to an
    // integer is undefined.
    if (!std::isfinite(m) || m > 2147483647.0)
        throw std::length_error("Resampled Linear impulse response is too large");
    const auto M = static_cast<size_t>(std::max(m, 1.0));
    const auto L = static_cast<long>(h.size());
    std::vector<float> out(M);
    // Taps before the start and past the end count as zero, so the four-point interpolation needs
    // no special case at the edges.
    auto tap = [&](long j) -> double {
        return (j >= 0 && j < L) ? static_cast<double>(h[static_cast<size_t>(j)]) : 0.0;
    };

    if (ratio >= 1.0)
    {
        // From 24000 to 48000 Hz there are twice as many taps, so each is scaled by 0.5 to keep
        // their sum.
        const double gain = from_rate / to_rate;
        for (size_t i = 0; i < M; ++i)
        {
            // With ratio 2, i = 3 falls at F = 1.5: halfway between taps 1 and 2, with taps 0 and
            // 3 shaping the curve.
            const double F = static_cast<double>(i) / ratio;
            const double jf = std::floor(F);
            const long j = static_cast<long>(jf);
            const double f = F - jf;
            const double a = tap(j - 1), b = tap(j), c = tap(j + 1), d = tap(j + 2);
            const double v =
                b + 0.5 * f * ((c - a) + f * ((2.0 * a - 5.0 * b + 4.0 * c - d) + f * (3.0 * (b - c) + d - a)));
            out[i] = static_cast<float>(gain * v);
        }
        return out;
    }

    // Going down in rate: low-pass to the new Nyquist frequency, evaluated at the new tap times.
    // In new-rate samples tap i sees loaded tap j at distance i - ratio * j; the sum keeps the gain.
    const std::vector<double>& table = lowpass_table();
    const double half_width = kHalfWidth;
    for (size_t i = 0; i < M; ++i)
    {
        const double di = static_cast<double>(i);
        // Clamped before the conversion: a file's absurd rate makes the quotients overflow a long.
        const double first = std::ceil((di - half_width) / ratio);
        // With ratio 0.5 and i = 100 the window spans loaded taps 136 to 264; a response of 150
        // taps cuts that to 136 to 149.
        const double last = std::floor((di + half_width) / ratio);
        // A start of L or an end of -1 leaves the loop empty, so a window wholly outside the
        // response gives a zero tap.
        const long j_first = first <= 0.0 ? 0L : static_cast<long>(std::min(first, static_cast<double>(L)));
        const long j_last = last >= static_cast<double>(L - 1) ? L - 1 : static_cast<long>(std::max(last, -1.0));
        double v = 0.0;
        for (long j = j_first; j <= j_last; ++j)
            v += static_cast<double>(h[static_cast<size_t>(j)]) * lowpass(table, di - ratio * static_cast<double>(j));
        out[i] = static_cast<float>(v);
    }
    return out;
}

namespace
{
// The shape is checked before the base class sizes a history per input channel from it: a file
// claiming two billion channels must be refused, not allocated for.
int checked_linear_inputs(int in_channels_, int out_channels_, int receptive_field_, bool bias, size_t weight_count)
{
    if (in_channels_ < 1 || out_channels_ < 1)
        throw std::runtime_error("Channel counts must be positive");
    if (!(out_channels_ == 1 || in_channels_ == 1 || in_channels_ == out_channels_))
        throw std::runtime_error("Linear requires equal channel counts or one input/output channel");
    if (in_channels_ > kMaxLinearChannels || out_channels_ > kMaxLinearChannels)
        throw std::runtime_error("Linear supports at most " + std::to_string(kMaxLinearChannels) + " channels");
    if (receptive_field_ < 1)
        throw std::runtime_error("Linear receptive_field must be at least 1");
    // Equal channel counts share one response and one bias; otherwise the wider side sets the
    // number of responses. One input, two outputs, 100 taps and a bias need 2 * 100 + 2 = 202
    // weights, while two inputs and two outputs need 101.
    const int ir_count = in_channels_ == out_channels_ ? 1 : std::max(in_channels_, out_channels_);
    const int bias_count = in_channels_ == out_channels_ ? 1 : out_channels_;
    // Computed in 64 bits, since a large receptive_field times up to 256 responses would overflow
    // an int.
    const int64_t expected = static_cast<int64_t>(receptive_field_) * ir_count + (bias ? bias_count : 0);
    if (static_cast<uint64_t>(weight_count) != static_cast<uint64_t>(expected))
        throw std::runtime_error("Linear parameter count does not match impulse responses and output biases");
    return in_channels_;
}
} // namespace

// Weights hold the responses one after another, then the biases. The base initializer runs the
// shape check first, so the body can slice the list knowing its length fits.
Linear::Linear(int in_channels_, int out_channels_, int receptive_field_, bool bias, std::vector<float> weights,
               double expected_sample_rate_, LinearImplementation implementation_)
    : Buffer(checked_linear_inputs(in_channels_, out_channels_, receptive_field_, bias, weights.size()), out_channels_,
             0, expected_sample_rate_),
      implementation(implementation_)
{
    const int ir_count = in_channels_ == out_channels_ ? 1 : std::max(in_channels_, out_channels_);
    const int bias_count = in_channels_ == out_channels_ ? 1 : out_channels_;

    // A history of one response length until Reset sizes it for the block (a long response would
    // otherwise take 32 times its length here only to be shrunk again).
    set_receptive_field(receptive_field_, receptive_field_);

    const auto rf = static_cast<size_t>(receptive_field_);
    impulse_responses.resize(static_cast<size_t>(ir_count));
    for (int r = 0; r < ir_count; ++r)
        impulse_responses[static_cast<size_t>(r)].assign(
            weights.begin() + static_cast<std::ptrdiff_t>(rf * static_cast<size_t>(r)),
            weights.begin() + static_cast<std::ptrdiff_t>(rf * static_cast<size_t>(r + 1)));
    // Kept so that every Reset resamples from the loaded taps; resampling an already resampled set
    // would add up its losses.
    loaded_impulse_responses = impulse_responses;
    output_bias.assign(static_cast<size_t>(out_channels_), 0.0f);
    if (bias)
    {
        const size_t base = rf * static_cast<size_t>(ir_count);
        for (int o = 0; o < out_channels_; ++o)
            output_bias[static_cast<size_t>(o)] =
                bias_count == 1 ? weights[base] : weights[base + static_cast<size_t>(o)];
    }

    // A path names input, response and output. One input to two outputs gives {0, 0, 0} and {0, 1,
    // 1}; two to one gives {0, 0, 0} and {1, 1, 0}; two to two gives {0, 0, 0} and {1, 0, 1}.
    const int path_count = std::max(in_channels_, out_channels_);
    for (int p = 0; p < path_count; ++p)
        paths.push_back({ in_channels_ == 1 ? 0 : p, ir_count == 1 ? 0 : p, out_channels_ == 1 ? 0 : p });
    piece_inputs.resize(static_cast<size_t>(in_channels_));
    piece_outputs.resize(static_cast<size_t>(out_channels_));

    rebuild_reversed_responses();
    select_implementation();
}

// Defined here because the header only declares PartitionedConvolution, and unique_ptr needs the
// complete type to delete it.
Linear::~Linear() = default;

// False for -1, the unknown training rate, with which Reset uses the responses as loaded.
bool Linear::adapts_to_sample_rate() const { return std::isfinite(expected_sample_rate) && expected_sample_rate > 0.0; }

// Reversed taps let process_direct walk taps and history forward together. Without this call after
// a change to impulse_responses, the direct form would go on using the old taps.
void Linear::rebuild_reversed_responses()
{
    reversed_impulse_responses.resize(impulse_responses.size());
    for (size_t r = 0; r < impulse_responses.size(); ++r)
        reversed_impulse_responses[r].assign(impulse_responses[r].rbegin(), impulse_responses[r].rend());
}

// Auto is resolved from the current receptive_field, so resampling can change the form: 1000 taps
// loaded at 48000 Hz run directly, but at 96000 Hz they become 2000 and use the FFT.
void Linear::select_implementation()
{
    LinearImplementation form = implementation;
    if (form != LinearImplementation::Direct && form != LinearImplementation::PartitionedFft)
        form = linear_tuning_row(receptive_field).mode;
    if (form == LinearImplementation::PartitionedFft)
    {
        // Freed before the new state is built, so the two never take up memory together; if build
        // throws, process_block finds no state and uses the direct form.
        partitioned_state.reset();
        partitioned_state = PartitionedConvolution::build(*this);
        active_implementation = LinearImplementation::PartitionedFft;
    }
    else
    {
        partitioned_state.reset();
        reversed_head_responses.clear();
        active_implementation = LinearImplementation::Direct;
    }
}

void Linear::Reset(double sample_rate, int max_buffer_size_)
{
    if (!std::isfinite(sample_rate) || sample_rate <= 0.0)
        throw std::invalid_argument("Linear processing sample rate must be finite and positive");
    if (expected_sample_rate != -1.0 && (!std::isfinite(expected_sample_rate) || expected_sample_rate <= 0.0))
        throw std::invalid_argument("Linear training sample rate must be finite and positive, or unknown (-1)");
    if (max_buffer_size_ < 0)
        throw std::invalid_argument("Linear maximum buffer size must be non-negative");

    // Filled and measured before any response member changes, so a throw while resampling or from
    // the size check leaves the previous set in place.
    std::vector<std::vector<float>> copies;
    if (expected_sample_rate != -1.0 && expected_sample_rate != sample_rate)
    {
        for (const auto& h : loaded_impulse_responses)
            copies.push_back(resample_impulse_response(h, expected_sample_rate, sample_rate));
    }
    else
        copies = loaded_impulse_responses;
    if (static_cast<int64_t>(copies[0].size()) + 32 * static_cast<int64_t>(max_buffer_size_) >= (int64_t { 1 } << 31))
        throw std::length_error("Linear input buffer is too large");

    impulse_responses = std::move(copies);
    // One length describes the whole bank, because the loaded responses are equally long and share
    // one ratio. It must be set before set_max_buffer_size, which sizes the history from it.
    receptive_field = static_cast<int>(impulse_responses[0].size());
    rebuild_reversed_responses();
    DSP::Reset(sample_rate, max_buffer_size_);
}

// The history is given 32 blocks plus one response: 512 frames and 4096 taps make 20480. The
// 64-bit check comes first so that the int sum further down cannot overflow.
void Linear::set_max_buffer_size(int max_buffer_size_)
{
    if (max_buffer_size_ < 0 || 32 * static_cast<int64_t>(max_buffer_size_) + receptive_field >= (int64_t { 1 } << 31))
        throw std::length_error("Linear input buffer is too large");
    DSP::set_max_buffer_size(max_buffer_size_);
    set_receptive_field(receptive_field, 32 * max_buffer_size_ + receptive_field);
    for (auto& b : output_buffers)
    {
        b.reserve(static_cast<size_t>(max_buffer_size_));
        b.assign(static_cast<size_t>(max_buffer_size_), 0.0f);
    }
    // Comes after the history is resized, since the partitioned state is built from this object
    // and has to match its current sizes.
    select_implementation();
}

void Linear::process(float** input, float** output, int num_frames)
{
    if (num_frames <= 0)
        return;
    // Without a prepared size there is nothing to cut by, so the block goes through whole.
    if (max_buffer_size <= 0 || num_frames <= max_buffer_size)
        return process_block(input, output, num_frames);
    // Larger than promised: run it in pieces of the prepared size, so the history is neither
    // grown nor lost and the output is the same as for any other cut.
    process_in_pieces(input, output, num_frames, max_buffer_size, piece_inputs, piece_outputs,
                      [this](float** in, float** out, int n) { process_block(in, out, n); });
}

// The direct form also covers a missing partitioned state; its reversed taps are kept up to date
// for either form.
void Linear::process_block(float** input, float** output, int num_frames)
{
    if (active_implementation == LinearImplementation::PartitionedFft && partitioned_state)
        process_partitioned(input, output, num_frames);
    else
        process_direct(input, output, num_frames);
}

void Linear::process_direct(float** input, float** output, int num_frames)
{
    prepare_input_buffers(input, num_frames);
    const int offset = input_buffer_offset;
    for (int o = 0; o < out_channels; ++o)
        std::fill(output[o], output[o] + num_frames, output_bias[static_cast<size_t>(o)]);
    // Paths add onto the bias written above, so several inputs can mix into one output.
    for (const Path& p : paths)
    {
        const std::vector<float>& taps = reversed_impulse_responses[static_cast<size_t>(p.ir)];
        const int L = static_cast<int>(taps.size());
        // The window for frame n ends at offset + n, where the newest sample meets h[0], the last
        // reversed tap. With L = 3, frame 0 reads offset - 2 to offset, so L - 1 older samples
        // must precede the block.
        const float* history = input_buffers[static_cast<size_t>(p.in)].data() + offset - L + 1;
        float* out = output[p.out];
        for (int n = 0; n < num_frames; ++n)
            out[n] += kernels::dot(taps.data(), history + n, L);
    }
    advance_input_buffers(num_frames);
}

void Linear::process_partitioned(float** input, float** output, int num_frames)
{
    partitioned_state->process(*this, input, output, num_frames);
}

namespace linear
{
// The weight count is first compared with the configured shape in the Linear constructor, which
// throws on a mismatch.
std::unique_ptr<DSP> LinearConfig::create(std::vector<float> weights, double expected_sample_rate)
{
    return std::make_unique<Linear>(in_channels, out_channels, receptive_field, bias, std::move(weights),
                                    expected_sample_rate, implementation);
}

// receptive_field and bias must be present; the channel counts default to 1 and the implementation
// to auto. The rate argument is ignored here because create receives it.
std::unique_ptr<ModelConfig> parse_linear_config(const nlohmann::json& config, double)
{
    auto c = std::make_unique<LinearConfig>();
    c->receptive_field = required_int(config, "receptive_field", "Linear");
    c->bias = required_key(config, "bias", "Linear").get<bool>();
    c->in_channels = optional_int(config, "in_channels", 1);
    c->out_channels = optional_int(config, "out_channels", 1);
    c->implementation = parse_linear_implementation(config.value("implementation", std::string("auto")));
    return c;
}

// The name must equal the architecture string in the model data, including the one the loader
// writes for WAV files.
void register_linear(ConfigParserRegistry& registry) { registry.add("Linear", parse_linear_config); }
} // namespace linear
} // namespace nam
