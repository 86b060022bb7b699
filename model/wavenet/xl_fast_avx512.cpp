// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/wavenet/xl_fast_arrays.h"

namespace nam::wavenet::xl_fast
{
namespace
{

#include "model/wavenet/xl_fast_tanh.inl"

inline __m512 tanh16(__m512 z)
{
    const __m512 x = _mm512_min_ps(_mm512_max_ps(z, _mm512_set1_ps(-7.905311f)), _mm512_set1_ps(7.905311f));
    const __m512 s = _mm512_mul_ps(x, x);
    __m512 p = _mm512_set1_ps(-2.7607684e-16f);
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(2.000188e-13f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(-8.604672e-11f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(5.1222973e-08f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(1.48572235e-05f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(0.00063726195f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(0.0048935246f));
    __m512 q = _mm512_fmadd_ps(_mm512_set1_ps(1.1982584e-06f), s, _mm512_set1_ps(0.00011853471f));
    q = _mm512_fmadd_ps(q, s, _mm512_set1_ps(0.0022684347f));
    q = _mm512_fmadd_ps(q, s, _mm512_set1_ps(0.004893525f));
    const __m512 r = _mm512_div_ps(_mm512_mul_ps(x, p), q);
    const __mmask16 tiny = _mm512_cmp_ps_mask(_mm512_abs_ps(z), _mm512_set1_ps(0.0004f), _CMP_LT_OQ);
    return _mm512_mask_blend_ps(tiny, r, z);
}

// One layer on G consecutive frames, channels in 16-lane registers and, where the padded width is
// not a multiple of 16, an 8-lane tail. Every output element is formed by the same operations in the
// same order as in the AVX2 build, so the two agree to the bit.
template <int C, int G>
inline void layer_frames(const XlLayer& layer, XlLayer* next, float* layer_out, float* head_acc, const float* condition,
                         int i, bool do_residual)
{
    constexpr int W = lane_width(C);
    constexpr int NZ = W / 16;
    constexpr bool kTail = (W % 16) != 0;
    constexpr int kTailAt = NZ * 16;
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

    __m512 z[G][NZ > 0 ? NZ : 1];
    __m256 zt[G];
    for (int v = 0; v < NZ; ++v)
    {
        const __m512 mix = _mm512_loadu_ps(layer.input_mixin.data() + 16 * v);
        const __m512 bias = _mm512_loadu_ps(layer.conv_bias.data() + 16 * v);
        for (int g = 0; g < G; ++g)
            z[g][v] = _mm512_fmadd_ps(mix, _mm512_set1_ps(condition[i + g]), bias);
    }
    if constexpr (kTail)
    {
        const __m256 mix = _mm256_loadu_ps(layer.input_mixin.data() + kTailAt);
        const __m256 bias = _mm256_loadu_ps(layer.conv_bias.data() + kTailAt);
        for (int g = 0; g < G; ++g)
            zt[g] = _mm256_fmadd_ps(mix, _mm256_broadcast_ss(condition + i + g), bias);
    }
    for (int tap = 0; tap < 3; ++tap)
    {
        const float* w = layer.conv.data() + tap * C * W;
        for (int in = 0; in < C; ++in)
        {
            __m512 wv[NZ > 0 ? NZ : 1];
            for (int v = 0; v < NZ; ++v)
                wv[v] = _mm512_loadu_ps(w + in * W + 16 * v);
            __m256 wt = _mm256_setzero_ps();
            if constexpr (kTail)
                wt = _mm256_loadu_ps(w + in * W + kTailAt);
            for (int g = 0; g < G; ++g)
            {
                const float* x = X + static_cast<long>(rows[g][tap]) * W + in;
                const __m512 xb = _mm512_set1_ps(*x);
                for (int v = 0; v < NZ; ++v)
                    z[g][v] = _mm512_fmadd_ps(wv[v], xb, z[g][v]);
                if constexpr (kTail)
                    zt[g] = _mm256_fmadd_ps(wt, _mm512_castps512_ps256(xb), zt[g]);
            }
        }
    }
    alignas(64) float a[G][W];
    for (int g = 0; g < G; ++g)
    {
        float* acc = head_acc + static_cast<long>(i + g) * W;
        for (int v = 0; v < NZ; ++v)
        {
            const __m512 av = tanh16(z[g][v]);
            _mm512_storeu_ps(a[g] + 16 * v, av);
            _mm512_storeu_ps(acc + 16 * v, _mm512_add_ps(_mm512_loadu_ps(acc + 16 * v), av));
        }
        if constexpr (kTail)
        {
            const __m256 av = tanh8(zt[g]);
            _mm256_storeu_ps(a[g] + kTailAt, av);
            _mm256_storeu_ps(acc + kTailAt, _mm256_add_ps(_mm256_loadu_ps(acc + kTailAt), av));
        }
    }
    if (!do_residual)
        return;
    __m512 r[G][NZ > 0 ? NZ : 1];
    __m256 rt[G];
    for (int v = 0; v < NZ; ++v)
    {
        const __m512 b = _mm512_loadu_ps(layer.layer1x1_bias.data() + 16 * v);
        for (int g = 0; g < G; ++g)
            r[g][v] = _mm512_add_ps(_mm512_loadu_ps(X + static_cast<long>(rows[g][2]) * W + 16 * v), b);
    }
    if constexpr (kTail)
    {
        const __m256 b = _mm256_loadu_ps(layer.layer1x1_bias.data() + kTailAt);
        for (int g = 0; g < G; ++g)
            rt[g] = _mm256_add_ps(_mm256_loadu_ps(X + static_cast<long>(rows[g][2]) * W + kTailAt), b);
    }
    for (int in = 0; in < C; ++in)
    {
        __m512 wv[NZ > 0 ? NZ : 1];
        for (int v = 0; v < NZ; ++v)
            wv[v] = _mm512_loadu_ps(layer.layer1x1.data() + in * W + 16 * v);
        __m256 wt = _mm256_setzero_ps();
        if constexpr (kTail)
            wt = _mm256_loadu_ps(layer.layer1x1.data() + in * W + kTailAt);
        for (int g = 0; g < G; ++g)
        {
            const __m512 ab = _mm512_set1_ps(a[g][in]);
            for (int v = 0; v < NZ; ++v)
                r[g][v] = _mm512_fmadd_ps(wv[v], ab, r[g][v]);
            if constexpr (kTail)
                rt[g] = _mm256_fmadd_ps(wt, _mm512_castps512_ps256(ab), rt[g]);
        }
    }
    for (int g = 0; g < G; ++g)
    {
        float* dst = next != nullptr ? next->history.data()
                                           + static_cast<long>((next->history_pos + i + g) & next->history_mask) * W
                                     : layer_out + static_cast<long>(i + g) * W;
        for (int v = 0; v < NZ; ++v)
            _mm512_storeu_ps(dst + 16 * v, r[g][v]);
        if constexpr (kTail)
            _mm256_storeu_ps(dst + kTailAt, rt[g]);
    }
}

#include "model/wavenet/xl_fast_pass.inl"

} // namespace

// The frame groups keep the accumulators and the weights of one input inside the 32 vector registers.
void process_layer_array_avx512(XlLayerArray& a, const float* input, int input_stride, const float* condition,
                                float* head_acc, float* layer_out, float* head_out, int n)
{
    if (n <= 0)
        return;
    if (a.channels == 24 && a.in_size == 1)
        pass<24, 1, 12, 8>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 12 && a.in_size == 24)
        pass<12, 24, 1, 12>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 16 && a.in_size == 1)
        pass<16, 1, 8, 8>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
    else if (a.channels == 8 && a.in_size == 16)
        pass<8, 16, 1, 8>(a, input, input_stride, condition, head_acc, layer_out, head_out, n);
}

} // namespace nam::wavenet::xl_fast
