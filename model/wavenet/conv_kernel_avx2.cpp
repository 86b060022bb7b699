#include <immintrin.h>

#include "model/wavenet/conv_kernel.h"

namespace nam::wavenet::kernels
{
namespace
{

inline __m256i tail_mask(int lanes)
{
    alignas(32) static const int table[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 - lanes));
}

// M vectors of 8 outputs for G frames at once: each weight vector is loaded once per G frames.
template <int M, int G> inline void slab_group(const ConvArgs& a, int t0, int lane0)
{
    __m256 acc[G][M];
    for (int c = 0; c < M; ++c)
    {
        const __m256 b = a.bias != nullptr ? _mm256_loadu_ps(a.bias + lane0 + 8 * c) : _mm256_setzero_ps();
        for (int g = 0; g < G; ++g)
            acc[g][c] = b;
    }
    for (int k = 0; k < a.taps; ++k)
    {
        const float* x[G];
        for (int g = 0; g < G; ++g)
        {
            const unsigned row = static_cast<unsigned>(a.pos + t0 + g - a.offsets[k]) & a.mask;
            x[g] = a.src + static_cast<long>(row) * a.src_stride;
        }
        const float* w = a.weights + static_cast<long>(k) * a.in * a.out_padded + lane0;
        for (int i = 0; i < a.in; ++i)
        {
            __m256 wv[M];
            for (int c = 0; c < M; ++c)
                wv[c] = _mm256_loadu_ps(w + 8 * c);
            for (int g = 0; g < G; ++g)
            {
                const __m256 xb = _mm256_broadcast_ss(x[g] + i);
                for (int c = 0; c < M; ++c)
                    acc[g][c] = _mm256_fmadd_ps(wv[c], xb, acc[g][c]);
            }
            w += a.out_padded;
        }
    }
    for (int g = 0; g < G; ++g)
    {
        float* out = a.dst + static_cast<long>(t0 + g) * a.dst_stride + lane0;
        for (int c = 0; c < M; ++c)
        {
            const int lanes = a.out - lane0 - 8 * c;
            if (lanes >= 8)
                _mm256_storeu_ps(out + 8 * c, acc[g][c]);
            else
                _mm256_maskstore_ps(out + 8 * c, tail_mask(lanes), acc[g][c]);
        }
    }
}

template <int M> void slab(const ConvArgs& a, int lane0)
{
    constexpr int G = M == 1 ? 8 : (M == 2 ? 4 : (M == 3 ? 3 : 2));
    int t = 0;
    for (; t + G <= a.n; t += G)
        slab_group<M, G>(a, t, lane0);
    for (; t < a.n; ++t)
        slab_group<M, 1>(a, t, lane0);
}

} // namespace

void conv_frames_avx2(const ConvArgs& a)
{
    int lane0 = 0;
    for (; a.out - lane0 > 24; lane0 += 32)
        slab<4>(a, lane0);
    const int rest = (a.out - lane0 + 7) / 8;
    switch (rest)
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
