#include <immintrin.h>

#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

inline __m256 tanh8(__m256 z)
{
    const __m256 sign_mask = _mm256_set1_ps(-0.0f);
    const __m256 x = _mm256_min_ps(_mm256_max_ps(z, _mm256_set1_ps(-7.905311f)), _mm256_set1_ps(7.905311f));
    const __m256 s = _mm256_mul_ps(x, x);
    __m256 p = _mm256_set1_ps(-2.7607684e-16f);
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(2.000188e-13f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(-8.604672e-11f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(5.1222973e-08f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(1.48572235e-05f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.00063726195f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(0.0048935246f));
    __m256 q = _mm256_fmadd_ps(_mm256_set1_ps(1.1982584e-06f), s, _mm256_set1_ps(0.00011853471f));
    q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.0022684347f));
    q = _mm256_fmadd_ps(q, s, _mm256_set1_ps(0.004893525f));
    const __m256 r = _mm256_div_ps(_mm256_mul_ps(x, p), q);
    const __m256 tiny = _mm256_cmp_ps(_mm256_andnot_ps(sign_mask, z), _mm256_set1_ps(0.0004f), _CMP_LT_OQ);
    return _mm256_blendv_ps(r, z, tiny);
}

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
        float* dst = next != nullptr ? next->history.data()
                                           + static_cast<long>((next->history_pos + i + g) & next->history_mask) * W
                                     : layer_out + static_cast<long>(i + g) * W;
        for (int v = 0; v < V; ++v)
            _mm256_storeu_ps(dst + 8 * v, r[g][v]);
    }
}

template <int C, int Cin, int H, int G>
void pass(XlLayerArray& arr, const float* input, int input_stride, const float* condition, float* head_acc,
          float* layer_out, float* head_out, int n)
{
    constexpr int W = lane_width(C);
    constexpr int V = W / 8;
    constexpr int WH = lane_width(H);
    const int D = static_cast<int>(arr.layers.size());

    {
        XlLayer& first = arr.layers[0];
        for (int j = 0; j < n; ++j)
        {
            float* row = first.history.data() + static_cast<long>((first.history_pos + j) & first.history_mask) * W;
            const float* x = input + static_cast<long>(j) * input_stride;
            for (int v = 0; v < V; ++v)
            {
                __m256 acc = _mm256_setzero_ps();
                for (int in = 0; in < Cin; ++in)
                    acc = _mm256_fmadd_ps(_mm256_loadu_ps(arr.rechannel.data() + in * W + 8 * v),
                                          _mm256_broadcast_ss(x + in), acc);
                _mm256_storeu_ps(row + 8 * v, acc);
            }
        }
    }

    for (int l = 0; l < D; ++l)
    {
        XlLayer& layer = arr.layers[static_cast<std::size_t>(l)];
        const bool last = l == D - 1;
        XlLayer* next = last ? nullptr : &arr.layers[static_cast<std::size_t>(l + 1)];
        const bool residual = !(last && !arr.last_layer1x1);
        int i = 0;
        for (; i + G <= n; i += G)
            layer_frames<C, G>(layer, next, layer_out, head_acc, condition, i, residual);
        for (; i < n; ++i)
            layer_frames<C, 1>(layer, next, layer_out, head_acc, condition, i, residual);
        layer.history_pos = (layer.history_pos + n) & layer.history_mask;
    }

    for (int j = 0; j < n; ++j)
    {
        const float* acc = head_acc + static_cast<long>(j) * W;
        float* out = head_out + static_cast<long>(j) * WH;
        for (int o = 0; o < H; ++o)
        {
            const float* w = arr.head_rechannel.data() + static_cast<long>(o) * W;
            __m256 v = _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(acc));
            for (int c = 1; c < V; ++c)
                v = _mm256_fmadd_ps(_mm256_loadu_ps(w + 8 * c), _mm256_loadu_ps(acc + 8 * c), v);
            alignas(32) float lanes[8];
            _mm256_store_ps(lanes, v);
            float sum = arr.head_rechannel_bias[static_cast<std::size_t>(o)];
            for (int k = 0; k < 8; ++k)
                sum += lanes[k];
            out[o] = sum;
        }
    }
}

} // namespace

void process_layer_array_avx2(XlLayerArray& a, const float* input, int input_stride, const float* condition,
                              float* head_acc, float* layer_out, float* head_out, int n)
{
    if (n <= 0)
        return;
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
