/*
 * Runs a causal dilated convolution by keeping past input in a power-of-two ring and handing the
 * sums to the frame kernels. The constructor fixes the shape, set_weights fills the padded weight
 * table, and set_max_buffer_size must run before the first process call, because it allocates the
 * ring and the output. Each process_into call stores its input, describes the work in a ConvArgs,
 * runs the kernel and then moves the ring position.
 */
#include "model/wavenet/conv.h"
#include "model/grouped_weights.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace nam::wavenet
{

Conv::Conv(int in_channels, int out_channels, int kernel_size, bool bias, int dilation, int groups)
{
    if (groups < 1)
        throw std::runtime_error("numGroups (" + std::to_string(groups) + ") must be at least 1");
    if (in_channels < 0 || out_channels < 0 || kernel_size < 1 || dilation < 0)
        throw std::runtime_error("Convolution sizes must not be negative (in " + std::to_string(in_channels) + ", out "
                                 + std::to_string(out_channels) + ", kernel " + std::to_string(kernel_size)
                                 + ", dilation " + std::to_string(dilation) + ")");
    if (in_channels % groups != 0)
        throw std::runtime_error("in_channels (" + std::to_string(in_channels) + ") must be divisible by numGroups ("
                                 + std::to_string(groups) + ")");
    if (out_channels % groups != 0)
        throw std::runtime_error("out_channels (" + std::to_string(out_channels) + ") must be divisible by numGroups ("
                                 + std::to_string(groups) + ")");
    // The product is formed in 64 bits, so huge sizes are rejected here before the int offsets
    // below could overflow.
    if (static_cast<long long>(kernel_size - 1) * dilation > (1 << 17))
        throw std::length_error("Convolution look-back of "
                                + std::to_string(static_cast<long long>(kernel_size - 1) * dilation)
                                + " frames is too long (at most 131072)");
    // out_channels + 7 is an upper bound on the padded width, which caps the table at 2^26 floats
    // before it is allocated.
    if (static_cast<long long>(kernel_size) * in_channels * (out_channels + 7) > (1LL << 26))
        throw std::length_error("Convolution of " + std::to_string(in_channels) + " x " + std::to_string(out_channels)
                                + " channels and " + std::to_string(kernel_size) + " taps is too large");
    in_ = in_channels;
    out_ = out_channels;
    // Rounds up to whole 8-lane vectors: 3 gives 8, 8 stays 8, 9 gives 16. Kernels can then load
    // full vectors of weights and bias; the padding stays zero.
    out_padded_ = ((out_channels + 7) / 8) * 8;
    taps_ = kernel_size;
    dilation_ = dilation;
    groups_ = groups;
    has_bias_ = bias;
    weights_.assign(static_cast<std::size_t>(taps_) * in_ * out_padded_, 0.0f);
    bias_.assign(static_cast<std::size_t>(out_padded_), 0.0f);
    offsets_.resize(static_cast<std::size_t>(taps_));
    // Three taps at dilation 4 give offsets 8, 4, 0, so the last tap reads the current frame.
    for (int k = 0; k < taps_; ++k)
        offsets_[static_cast<std::size_t>(k)] = (taps_ - 1 - k) * dilation_;
    settled_.assign(static_cast<std::size_t>(in_), 0.0f);
}

// Groups divide the weights but not the biases: 8 in, 8 out, 3 taps, 2 groups and a bias give 96 +
// 8 = 104. Padding is not counted.
long Conv::weight_count() const { return static_cast<long>(in_) * out_ * taps_ / groups_ + (has_bias_ ? out_ : 0); }

void Conv::set_weights(const float*& it)
{
    // Entries joining different groups keep the constructor's zeros, so the kernels need no notion
    // of groups.
    read_grouped_weights(in_, out_, groups_, taps_, it, [this](int row, int col, int k, float v) {
        weights_[(static_cast<std::size_t>(k) * in_ + col) * out_padded_ + row] = v;
    });
    if (has_bias_)
        for (int o = 0; o < out_; ++o)
            bias_[static_cast<std::size_t>(o)] = *it++;
    settled_captured_ = false;
}

void Conv::set_max_buffer_size(int max_frames)
{
    output_.resize(out_, max_frames, true);
    const int lb = lookback();
    if (lb > 0)
    {
        long rows = 1;
        // The mask wrap needs a power of two: 64 frames with a look-back of 20 need 84 rows and
        // get 128.
        while (rows < static_cast<long>(max_frames) + lb)
            rows *= 2;
        ring_.assign(static_cast<std::size_t>(rows) * in_, 0.0f);
        ring_mask_ = static_cast<unsigned>(rows - 1);
    }
    else
    {
        ring_.clear();
        ring_mask_ = 0;
    }
    ring_pos_ = 0;
}

void Conv::process(const float* x, int x_stride, int n)
{
    process_into(x, x_stride, n, output_.data(), out_, nullptr, 0);
}

void Conv::process_into(const float* x, int x_stride, int n, float* dst, int dst_stride, const float* addend,
                        int addend_stride)
{
    if (n <= 0)
        return;
    kernels::ConvArgs a;
    a.weights = weights_.data();
    a.bias = has_bias_ ? bias_.data() : nullptr;
    a.in = in_;
    a.out = out_;
    a.out_padded = out_padded_;
    a.taps = taps_;
    a.offsets = offsets_.data();
    a.dst = dst;
    a.dst_stride = dst_stride;
    a.n = n;
    a.addend = addend;
    a.addend_stride = addend_stride;
    if (ring_.empty())
    {
        a.src = x;
        a.src_stride = x_stride;
        // Without a ring every offset is 0, so the all-ones mask leaves the frame index as it is
        // and the kernel reads the caller's block directly.
        a.mask = ~0u;
        a.pos = 0;
    }
    else
    {
        // The input is stored before the kernel runs because the zero-offset tap reads it from the
        // ring. n must not exceed the size given to set_max_buffer_size, or these writes would
        // overwrite history the taps still need.
        for (int t = 0; t < n; ++t)
        {
            const unsigned row = static_cast<unsigned>(ring_pos_ + t) & ring_mask_;
            std::copy(x + static_cast<long>(t) * x_stride, x + static_cast<long>(t) * x_stride + in_,
                      ring_.data() + static_cast<std::size_t>(row) * in_);
        }
        a.src = ring_.data();
        a.src_stride = in_;
        a.mask = ring_mask_;
        a.pos = ring_pos_;
    }
    kernels::conv_frames(a);
    if (!ring_.empty())
        ring_pos_ = static_cast<int>(static_cast<unsigned>(ring_pos_ + n) & ring_mask_);
}

void Conv::capture_settled_input()
{
    if (!ring_.empty())
    {
        // ring_pos_ is the next row to write, so the newest frame lies one before it; at position
        // 0 the unsigned mask wraps to the last row.
        const unsigned row = static_cast<unsigned>(ring_pos_ - 1) & ring_mask_;
        std::copy(ring_.begin() + static_cast<long>(row) * in_, ring_.begin() + static_cast<long>(row + 1) * in_,
                  settled_.begin());
    }
    settled_captured_ = true;
}

void Conv::prefill_settled_input()
{
    if (ring_.empty())
        return;
    const std::size_t rows = ring_.size() / static_cast<std::size_t>(std::max(in_, 1));
    // With every row equal, each tap sees the settled frame whatever its offset, so the position
    // can restart at 0. Before a capture settled_ is all zeros, which makes this a plain clear.
    for (std::size_t r = 0; r < rows; ++r)
        std::copy(settled_.begin(), settled_.end(), ring_.begin() + static_cast<long>(r) * in_);
    ring_pos_ = 0;
}

} // namespace nam::wavenet
