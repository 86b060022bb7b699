// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/wavenet/conv_kernel.h"

namespace nam::wavenet::kernels
{
namespace
{

inline __mmask16 lanes_mask(int lanes) { return lanes >= 16 ? __mmask16(0xFFFF) : __mmask16((1u << lanes) - 1u); }

// The AVX2 kernel's sums on sixteen lanes: every output is formed by the same multiply-adds in the
// same order, so the two agree to the bit. The weight rows are padded to eight, not sixteen, so
// the last vector of a row is loaded under a mask.
template <int M, int G, int IN> inline void slab_group(const ConvArgs& a, int t0, int lane0)
{
    const int inputs = IN > 0 ? IN : a.in;
    __mmask16 load_mask[M];
#pragma GCC unroll 4
    for (int c = 0; c < M; ++c)
        load_mask[c] = lanes_mask(a.out_padded - lane0 - 16 * c);
    __m512 acc[G][M];
#pragma GCC unroll 4
    for (int c = 0; c < M; ++c)
    {
        const __m512 b =
            a.bias != nullptr ? _mm512_maskz_loadu_ps(load_mask[c], a.bias + lane0 + 16 * c) : _mm512_setzero_ps();
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
            acc[g][c] = b;
    }
    if (a.addend != nullptr)
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
        {
            const float* add = a.addend + static_cast<long>(t0 + g) * a.addend_stride + lane0;
#pragma GCC unroll 4
            for (int c = 0; c < M; ++c)
                acc[g][c] =
                    _mm512_add_ps(acc[g][c], _mm512_maskz_loadu_ps(lanes_mask(a.out - lane0 - 16 * c), add + 16 * c));
        }
    for (int k = 0; k < a.taps; ++k)
    {
        const float* w = a.weights + static_cast<long>(k) * inputs * a.out_padded + lane0;
        const unsigned row0 = static_cast<unsigned>(a.pos + t0 - a.offsets[k]) & a.mask;
        if (IN > 0 && a.src_stride == IN && row0 + static_cast<unsigned>(G - 1) <= a.mask)
        {
            // The G source rows lie one after the other: one pointer and constant offsets, which
            // leaves the registers to the sums.
            const float* base = a.src + static_cast<long>(row0) * IN;
            for (int i = 0; i < inputs; ++i)
            {
                __m512 wv[M];
#pragma GCC unroll 4
                for (int c = 0; c < M; ++c)
                    wv[c] = _mm512_maskz_loadu_ps(load_mask[c], w + 16 * c);
#pragma GCC unroll 16
                for (int g = 0; g < G; ++g)
                {
                    const __m512 xb = _mm512_set1_ps(base[g * IN + i]);
#pragma GCC unroll 4
                    for (int c = 0; c < M; ++c)
                        acc[g][c] = _mm512_fmadd_ps(wv[c], xb, acc[g][c]);
                }
                w += a.out_padded;
            }
            continue;
        }
        const float* x[G];
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
        {
            const unsigned row = static_cast<unsigned>(a.pos + t0 + g - a.offsets[k]) & a.mask;
            x[g] = a.src + static_cast<long>(row) * a.src_stride;
        }
        for (int i = 0; i < inputs; ++i)
        {
            __m512 wv[M];
#pragma GCC unroll 4
            for (int c = 0; c < M; ++c)
                wv[c] = _mm512_maskz_loadu_ps(load_mask[c], w + 16 * c);
#pragma GCC unroll 16
            for (int g = 0; g < G; ++g)
            {
                const __m512 xb = _mm512_set1_ps(x[g][i]);
#pragma GCC unroll 4
                for (int c = 0; c < M; ++c)
                    acc[g][c] = _mm512_fmadd_ps(wv[c], xb, acc[g][c]);
            }
            w += a.out_padded;
        }
    }
#pragma GCC unroll 16
    for (int g = 0; g < G; ++g)
    {
        float* out = a.dst + static_cast<long>(t0 + g) * a.dst_stride + lane0;
#pragma GCC unroll 4
        for (int c = 0; c < M; ++c)
            _mm512_mask_storeu_ps(out + 16 * c, lanes_mask(a.out - lane0 - 16 * c), acc[g][c]);
    }
}

template <int M, int IN> void slab_frames(const ConvArgs& a, int lane0)
{
    constexpr int G = M == 1 ? 12 : (M == 2 ? 8 : (M == 3 ? 6 : 4));
    int t = 0;
    for (; t + G <= a.n; t += G)
        slab_group<M, G, IN>(a, t, lane0);
    for (; t < a.n; ++t)
        slab_group<M, 1, IN>(a, t, lane0);
}

#include "model/wavenet/conv_kernel_inputs.inl"

} // namespace

void conv_frames_avx512(const ConvArgs& a)
{
    int lane0 = 0;
    for (; a.out - lane0 > 48; lane0 += 64)
        slab<4>(a, lane0);
    switch ((a.out - lane0 + 15) / 16)
    {
    case 1:
        slab<1>(a, lane0);
        break;
    case 2:
        slab<2>(a, lane0);
        break;
    case 3:
        slab<3>(a, lane0);
        break;
    default:
        break;
    }
}

} // namespace nam::wavenet::kernels
