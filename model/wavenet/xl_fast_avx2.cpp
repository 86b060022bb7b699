/*
 * Runs one layer array with AVX2 and fused multiply-adds, for the arrays of the 24/12 and 16/8
 * networks. The entry function picks a fixed-size pass by channel count and input size, and
 * layer_frames computes one layer on G frames. A layer reads its own history ring, adds its
 * activations to head_acc and writes its residual output into the next layer's ring, so it has to
 * handle a frame before the next layer does.
 */
#include <immintrin.h>

#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

#include "model/wavenet/xl_fast_tanh.inl"

// One layer on G consecutive frames (G = 1 is the single-frame step); the same operations in the
// same order on every frame, so grouping never changes a result.
template <int C, int G>
inline void layer_frames(const XlLayer& layer, XlLayer* next, float* layer_out, float* head_acc, const float* condition,
                         int i, bool do_residual)
{
    constexpr int W = lane_width(C);
    constexpr int V = W / 8;
    const int m = layer.history_mask;
    const int p = layer.history_pos;
    const int d = layer.dilation;
    const float* X = layer.history.data();

    int rows[G][3];
    for (int g = 0; g < G; ++g)
    {
        // The mask wraps the index, negative values included, which needs a ring length that is a
        // power of two. With mask 1023, t = 5 and d = 8 the taps are rows 5, 1020 and 1013.
        const int t = (p + i + g) & m;
        rows[g][2] = t;
        rows[g][1] = (t - d) & m;
        rows[g][0] = (t - 2 * d) & m;
    }

    __m256 z[G][V];
    for (int v = 0; v < V; ++v)
    {
        const __m256 mix = _mm256_loadu_ps(layer.input_mixin.data() + 8 * v);
        const __m256 bias = _mm256_loadu_ps(layer.conv_bias.data() + 8 * v);
        for (int g = 0; g < G; ++g)
            z[g][v] = _mm256_fmadd_ps(mix, _mm256_broadcast_ss(condition + i + g), bias);
    }
    for (int tap = 0; tap < 3; ++tap)
    {
        const float* w = layer.conv.data() + tap * C * W;
        for (int in = 0; in < C; ++in)
        {
            // The weights of one input are loaded once and used for all G frames. No frame of the
            // group needs another's result, since this layer writes nothing into its own ring.
            __m256 wv[V];
            for (int v = 0; v < V; ++v)
                wv[v] = _mm256_loadu_ps(w + in * W + 8 * v);
            for (int g = 0; g < G; ++g)
            {
                const __m256 xb = _mm256_broadcast_ss(X + static_cast<long>(rows[g][tap]) * W + in);
                for (int v = 0; v < V; ++v)
                    z[g][v] = _mm256_fmadd_ps(wv[v], xb, z[g][v]);
            }
        }
    }
    // _mm256_store_ps faults on an address that is not a multiple of 32. The activations are
    // stored because the 1x1 below broadcasts them one channel at a time.
    alignas(32) float a[G][W];
    for (int g = 0; g < G; ++g)
    {
        float* acc = head_acc + static_cast<long>(i + g) * W;
        for (int v = 0; v < V; ++v)
        {
            const __m256 av = tanh8(z[g][v]);
            _mm256_store_ps(a[g] + 8 * v, av);
            _mm256_storeu_ps(acc + 8 * v, _mm256_add_ps(_mm256_loadu_ps(acc + 8 * v), av));
        }
    }
    // The activations have already reached head_acc here, so a layer whose residual output is not
    // wanted still counts in the head.
    if (!do_residual)
        return;
    __m256 r[G][V];
    for (int v = 0; v < V; ++v)
    {
        const __m256 b = _mm256_loadu_ps(layer.layer1x1_bias.data() + 8 * v);
        for (int g = 0; g < G; ++g)
            r[g][v] = _mm256_add_ps(_mm256_loadu_ps(X + static_cast<long>(rows[g][2]) * W + 8 * v), b);
    }
    for (int in = 0; in < C; ++in)
    {
        __m256 wv[V];
        for (int v = 0; v < V; ++v)
            wv[v] = _mm256_loadu_ps(layer.layer1x1.data() + in * W + 8 * v);
        for (int g = 0; g < G; ++g)
        {
            const __m256 ab = _mm256_broadcast_ss(a[g] + in);
            for (int v = 0; v < V; ++v)
                r[g][v] = _mm256_fmadd_ps(wv[v], ab, r[g][v]);
        }
    }
    for (int g = 0; g < G; ++g)
    {
        // Position and mask are those of the next ring, not this one. Without a next layer the
        // result goes to layer_out, indexed from the start of the block.
        float* dst = next != nullptr ? next->history.data()
                                           + static_cast<long>((next->history_pos + i + g) & next->history_mask) * W
                                     : layer_out + static_cast<long>(i + g) * W;
        for (int v = 0; v < V; ++v)
            _mm256_storeu_ps(dst + 8 * v, r[g][v]);
    }
}

#include "model/wavenet/xl_fast_pass.inl"

} // namespace

void process_layer_array_avx2(XlLayerArray& a, const float* input, int input_stride, const float* condition,
                              float* head_acc, float* layer_out, float* head_out, int n)
{
    if (n <= 0)
        return;
    // The first two template arguments must repeat the channel count and input size just tested.
    if (a.channels == 24 && a.in_size == 1)
        pass<24, 1, 12, 3>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 12 && a.in_size == 24)
        pass<12, 24, 1, 4>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 16 && a.in_size == 1)
        pass<16, 1, 8, 4>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 8 && a.in_size == 16)
        pass<8, 16, 1, 8>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
}

} // namespace nam::wavenet::xl_fast
