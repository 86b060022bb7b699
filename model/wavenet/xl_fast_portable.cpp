/*
 * Runs one layer array of the network in plain scalar code, sizes the history rings that carry its
 * past frames, and picks the kernel that serves each call. A block passes through the rechannel
 * weights into the first layer's ring, then from ring to ring. Each layer adds its activations to
 * head_acc, and the finished sum is projected into head_out. Ring contents and positions live in
 * the XlLayerArray, so consecutive calls continue one stream. size_histories has to run before
 * processing, with a block length no shorter than any that follows.
 */
#include <algorithm>

#include "model/kernel_ranges.h"
#include "model/wavenet/conv_kernel.h"
#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

// The XL kernels' rational tanh (see xl_fast_pass.inl).
inline float tanh1(float z)
{
    // Beyond these limits the quotient would grow roughly with the seventh power of x instead of
    // staying near plus or minus 1, so the input is clamped before anything else.
    const float x = std::min(std::max(z, -7.905311f), 7.905311f);
    const float s = x * x;
    float p = -2.7607684e-16f;
    p = p * s + 2.000188e-13f;
    p = p * s + -8.604672e-11f;
    p = p * s + 5.1222973e-08f;
    p = p * s + 1.48572235e-05f;
    p = p * s + 0.00063726195f;
    p = p * s + 0.0048935246f;
    float q = 1.1982584e-06f * s + 0.00011853471f;
    q = q * s + 0.0022684347f;
    q = q * s + 0.004893525f;
    // Every coefficient of q is positive and s is never negative, so the divisor cannot reach
    // zero. Near z = 0 the ratio p / q is about 1 and the result is about z.
    return (x * p) / q;
}

// One frame of one channel into a history ring, keeping the mirror past the ring's end.
inline void put_ring(float* ring, int q, int R, float v)
{
    ring[q] = v;
    // Frame 0 is also stored at ring[R], so a read of consecutive frames starting at R - 1 finds
    // it next without wrapping. The scalar loops below mask each index and do not use the copy.
    if (q < kHistoryMirror)
        ring[q + R] = v;
}

} // namespace

// Also erases the stream: samples go back to zero and positions to the start. It may allocate.
void size_histories(XlLayerArray& a, int n)
{
    const long C = a.channels;
    for (auto& layer : a.layers)
    {
        // Room for the block, two dilations back and a group's worth of frames run past the block's end.
        long rows = 2L * kHistoryFront;
        // Doubling keeps the row count a power of two provided kHistoryFront is one, and the index
        // masks depend on that. A block of 512 with dilation 512 needs 1536 rows plus a frame
        // group.
        while (rows < static_cast<long>(n) + 2L * layer.dilation + kFrameGroup)
            rows *= 2;
        // Distance between the rings of neighbouring channels; frame 0 of a channel lies
        // kHistoryFront floats into its stretch.
        layer.history_stride = static_cast<int>(kHistoryFront + rows + kHistoryTail);
        const std::size_t count = static_cast<std::size_t>(C * layer.history_stride);
        // A ring far larger than needed is replaced, so that its memory goes back: a model is first
        // sized for a long block and then prepared for the host's shorter one.
        if (layer.history.capacity() > 2 * count + 64)
            FloatVector(count, 0.0f).swap(layer.history);
        else
            layer.history.assign(count, 0.0f);
        layer.history_mask = static_cast<int>(rows - 1);
        layer.history_pos = 0;
    }
}

// Block buffers hold one channel after another, stride floats apart. head_acc is added to, so the
// caller supplies its starting values, and layer_out is written only when the last layer has its
// 1x1 stage. At least one layer is required.
void process_layer_array_portable(XlLayerArray& arr, const float* input, const float* condition, float* head_acc,
                                  float* layer_out, float* head_out, int stride, int n)
{
    if (n <= 0)
        return;
    const int C = arr.channels;
    const int H = arr.head_size;
    const int D = static_cast<int>(arr.layers.size());
    // Scratch for one frame across all channels, which limits this kernel to 32 channels.
    float z[32];
    float a[32];

    XlLayer& first = arr.layers[0];
    for (int j = 0; j < n; ++j)
    {
        // The position is only read here; the first layer still needs the old value to find these
        // frames and advances it after its own pass.
        const int q = (first.history_pos + j) & first.history_mask;
        for (int o = 0; o < C; ++o)
        {
            float acc = 0.0f;
            for (int in = 0; in < arr.in_size; ++in)
                acc += arr.rechannel[static_cast<std::size_t>(in) * C + o] * input[static_cast<long>(in) * stride + j];
            put_ring(first.history.data() + kHistoryFront + static_cast<long>(o) * first.history_stride, q,
                     first.history_mask + 1, acc);
        }
    }

    // Each layer finishes the whole block before the next starts, because it fills the ring the
    // next one reads.
    for (int l = 0; l < D; ++l)
    {
        XlLayer& layer = arr.layers[static_cast<std::size_t>(l)];
        const bool last = l == D - 1;
        XlLayer* next = last ? nullptr : &arr.layers[static_cast<std::size_t>(l) + 1];
        const bool residual = !(last && !arr.last_layer1x1);
        const int m = layer.history_mask;
        const int d = layer.dilation;
        const long hs = layer.history_stride;
        const float* X = layer.history.data() + kHistoryFront;
        for (int i = 0; i < n; ++i)
        {
            const int t = (layer.history_pos + i) & m;
            // Oldest tap first, matching the order of the weights. With t = 5, d = 4 and a mask of
            // 63 the taps are 61, 1 and 5: masking the negative -3 wraps it to the ring's end.
            const int at[3] = { (t - 2 * d) & m, (t - d) & m, t };
            for (int o = 0; o < C; ++o)
                z[o] = layer.input_mixin[static_cast<std::size_t>(o)] * condition[i]
                       + layer.conv_bias[static_cast<std::size_t>(o)];
            for (int tap = 0; tap < 3; ++tap)
            {
                // One C by C matrix per tap, stored input by input; with 8 channels the second tap
                // starts at weight 64.
                const float* w = layer.conv.data() + tap * C * C;
                for (int in = 0; in < C; ++in)
                {
                    const float x = X[in * hs + at[tap]];
                    for (int o = 0; o < C; ++o)
                        z[o] += w[in * C + o] * x;
                }
            }
            for (int o = 0; o < C; ++o)
            {
                a[o] = tanh1(z[o]);
                head_acc[static_cast<long>(o) * stride + i] += a[o];
            }
            if (!residual)
                continue;
            for (int o = 0; o < C; ++o)
            {
                // The residual path: this layer's own input frame plus the 1x1 mix of its
                // activations.
                float r = X[o * hs + t] + layer.layer1x1_bias[static_cast<std::size_t>(o)];
                for (int in = 0; in < C; ++in)
                    r += layer.layer1x1[static_cast<std::size_t>(in) * C + o] * a[in];
                if (next != nullptr)
                    put_ring(next->history.data() + kHistoryFront + static_cast<long>(o) * next->history_stride,
                             (next->history_pos + i) & next->history_mask, next->history_mask + 1, r);
                else
                    layer_out[static_cast<long>(o) * stride + i] = r;
            }
        }
        // Advanced only now, since every frame above was addressed from the old position. The next
        // layer's position has not moved yet, so the frames just written are where it will look.
        layer.history_pos = (layer.history_pos + n) & layer.history_mask;
    }

    for (int j = 0; j < n; ++j)
        for (int o = 0; o < H; ++o)
        {
            // These weights are stored output by output, the other way round from the rechannel
            // and 1x1 matrices.
            float sum = arr.head_rechannel_bias[static_cast<std::size_t>(o)];
            const float* w = arr.head_rechannel.data() + static_cast<long>(o) * C;
            for (int c = 0; c < C; ++c)
                sum += w[c] * head_acc[static_cast<long>(c) * stride + j];
            head_out[static_cast<long>(o) * stride + j] = sum;
        }
}

namespace
{

// Everything one call of an AVX kernel reads and writes (model/kernel_ranges.h): each block buffer
// to the next frame group past n.
void declare_ranges(XlLayerArray& a, const float* input, const float* condition, float* head_acc, float* layer_out,
                    float* head_out, int stride, int n)
{
    namespace kr = nam::kernel_ranges;
    const std::size_t C = static_cast<std::size_t>(a.channels);
    const std::size_t H = static_cast<std::size_t>(a.head_size);
    const std::size_t Cin = static_cast<std::size_t>(a.in_size);
    const std::size_t S = static_cast<std::size_t>(stride);
    const std::size_t frames = static_cast<std::size_t>(frame_stride(n));
    constexpr std::size_t F = sizeof(float);
    const auto owned = [&](const FloatVector& v, std::size_t needed, const char* what) {
        kr::holds(v.size(), needed, what);
        kr::reads_fixed(v.data(), needed * F);
    };
    owned(a.rechannel, Cin * C, "rechannel");
    for (XlLayer& layer : a.layers)
    {
        owned(layer.conv, 3 * C * C, "conv");
        owned(layer.conv_bias, C, "conv bias");
        owned(layer.input_mixin, C, "input mixin");
        owned(layer.layer1x1, C * C, "layer 1x1");
        owned(layer.layer1x1_bias, C, "layer 1x1 bias");
        // The frames this call writes into each channel's ring (to the end of the last frame
        // group); the mirror and the slack around the ring, and the earlier frames it reads, lie
        // in the same allocation, which the size checks cover.
        const std::size_t rows = static_cast<std::size_t>(layer.history_mask) + 1;
        const std::size_t hs = static_cast<std::size_t>(layer.history_stride);
        kr::holds(hs, kHistoryFront + rows + kHistoryTail, "history stride");
        kr::holds(layer.history.size(), C * hs, "history");
        const std::size_t at = static_cast<std::size_t>(layer.history_pos) & (rows - 1);
        // Split where the ring wraps: with 64 rows, position 60 and 16 frames, 4 go to the end and
        // 12 to the start.
        const std::size_t written = std::min(frames, rows);
        const std::size_t before_wrap = std::min(written, rows - at);
        for (std::size_t c = 0; c < C; ++c)
        {
            float* ring = layer.history.data() + c * hs + kHistoryFront;
            kr::writes(ring + at, before_wrap * F);
            kr::writes(ring, (written - before_wrap) * F);
        }
    }
    owned(a.head_rechannel, H * C, "head rechannel");
    owned(a.head_rechannel_bias, H, "head rechannel bias");
    kr::holds(S, frames, "frame stride");
    // The last channel needs only its frames, not a full stride: 2 channels, stride 80 and 64
    // frames make 144 floats.
    kr::reads(input, ((Cin - 1) * S + frames) * F);
    kr::reads(condition, frames * F);
    kr::writes(head_acc, ((C - 1) * S + frames) * F);
    if (a.last_layer1x1)
        kr::writes(layer_out, ((C - 1) * S + frames) * F);
    kr::writes(head_out, ((H - 1) * S + frames) * F);
}

} // namespace

// Prefers AVX-512, then AVX2, then the scalar loops; ranges are declared only ahead of the two AVX
// kernels.
void process_layer_array(XlLayerArray& array, const float* input, const float* condition, float* head_acc,
                         float* layer_out, float* head_out, int stride, int n)
{
    const bool avx512 = kernels::avx512_kernels_usable();
    const bool avx2 = !avx512 && kernels::cpu_has_avx2_fma() && !kernels::portable_kernels_forced();
    if ((avx512 || avx2) && n > 0 && !array.layers.empty())
        declare_ranges(array, input, condition, head_acc, layer_out, head_out, stride, n);
    if (avx512)
        process_layer_array_avx512(array, input, condition, head_acc, layer_out, head_out, stride, n);
    else if (avx2)
        process_layer_array_avx2(array, input, condition, head_acc, layer_out, head_out, stride, n);
    else
        process_layer_array_portable(array, input, condition, head_acc, layer_out, head_out, stride, n);
}

} // namespace nam::wavenet::xl_fast
