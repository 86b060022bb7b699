/*
 * Computes the convolution sums with AVX2/FMA, eight outputs per vector. conv_frames_avx2 cuts the
 * outputs into slabs of up to four vectors, slab_frames cuts the block into small groups of
 * frames, and slab_group forms the sums for one slab and one group. Nothing is kept between calls;
 * everything comes from ConvArgs. The processor must support AVX2 and FMA, which conv_frames
 * checks before calling in.
 */
#include <immintrin.h>

#include "model/wavenet/conv_kernel.h"

namespace nam::wavenet::kernels
{
namespace
{

inline __m256i tail_mask(int lanes)
{
    // Sliding an eight-entry window over this table yields the mask: lanes = 3 starts at entry 5
    // and gives three set lanes, then five clear ones. lanes must lie between 0 and 8.
    alignas(32) static const int table[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(table + 8 - lanes));
}

// M vectors of 8 outputs for G frames at once: each weight vector is loaded once per G frames. The
// frame and vector loops are unrolled whole, so that the sums live in registers.
// IN is the input count when it is one the kernels are built for (the loops then unroll), else 0.
template <int M, int G, int IN> inline void slab_group(const ConvArgs& a, int t0, int lane0)
{
    // A nonzero IN must equal a.in, since it also sets the stride from one tap's weights to the
    // next.
    const int inputs = IN > 0 ? IN : a.in;
    __m256 acc[G][M];
#pragma GCC unroll 4
    for (int c = 0; c < M; ++c)
    {
        // A full load is fine even for a partial last vector, because the bias is padded to a
        // multiple of eight.
        const __m256 b = a.bias != nullptr ? _mm256_loadu_ps(a.bias + lane0 + 8 * c) : _mm256_setzero_ps();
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
            {
                // Addend rows are not padded, so a partial vector is loaded through a mask to
                // avoid reading past the row. With 11 outputs, the second vector has 3 lanes.
                const int lanes = a.out - lane0 - 8 * c;
                const __m256 v =
                    lanes >= 8 ? _mm256_loadu_ps(add + 8 * c) : _mm256_maskload_ps(add + 8 * c, tail_mask(lanes));
                acc[g][c] = _mm256_add_ps(acc[g][c], v);
            }
        }
    for (int k = 0; k < a.taps; ++k)
    {
        const float* w = a.weights + static_cast<long>(k) * inputs * a.out_padded + lane0;
        const unsigned row0 = static_cast<unsigned>(a.pos + t0 - a.offsets[k]) & a.mask;
        // The group must not cross the ring's end: with mask 127 and G = 8, row 120 still
        // qualifies, while row 121 would wrap and takes the general path below.
        if (IN > 0 && a.src_stride == IN && row0 + static_cast<unsigned>(G - 1) <= a.mask)
        {
            // The G source rows lie one after the other: one pointer and constant offsets, which
            // leaves the registers to the sums.
            const float* base = a.src + static_cast<long>(row0) * IN;
            for (int i = 0; i < inputs; ++i)
            {
                __m256 wv[M];
#pragma GCC unroll 4
                for (int c = 0; c < M; ++c)
                    wv[c] = _mm256_loadu_ps(w + 8 * c);
#pragma GCC unroll 16
                for (int g = 0; g < G; ++g)
                {
                    const __m256 xb = _mm256_broadcast_ss(base + g * IN + i);
#pragma GCC unroll 4
                    for (int c = 0; c < M; ++c)
                        acc[g][c] = _mm256_fmadd_ps(wv[c], xb, acc[g][c]);
                }
                w += a.out_padded;
            }
            continue;
        }
        // Here each frame gets its own wrapped row pointer, but the sums run in the same order as
        // above, so both paths give equal results.
        const float* x[G];
#pragma GCC unroll 16
        for (int g = 0; g < G; ++g)
        {
            const unsigned row = static_cast<unsigned>(a.pos + t0 + g - a.offsets[k]) & a.mask;
            x[g] = a.src + static_cast<long>(row) * a.src_stride;
        }
        for (int i = 0; i < inputs; ++i)
        {
            __m256 wv[M];
#pragma GCC unroll 4
            for (int c = 0; c < M; ++c)
                wv[c] = _mm256_loadu_ps(w + 8 * c);
#pragma GCC unroll 16
            for (int g = 0; g < G; ++g)
            {
                const __m256 xb = _mm256_broadcast_ss(x[g] + i);
#pragma GCC unroll 4
                for (int c = 0; c < M; ++c)
                    acc[g][c] = _mm256_fmadd_ps(wv[c], xb, acc[g][c]);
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
        {
            // The masked store leaves memory beyond the last output untouched, which matters when
            // dst rows are packed without padding.
            const int lanes = a.out - lane0 - 8 * c;
            if (lanes >= 8)
                _mm256_storeu_ps(out + 8 * c, acc[g][c]);
            else
                _mm256_maskstore_ps(out + 8 * c, tail_mask(lanes), acc[g][c]);
        }
    }
}

template <int M, int IN> void slab_frames(const ConvArgs& a, int lane0)
{
    // Keeps M * G at 8 or 9 sums, so that with M weight vectors and one broadcast value they fit
    // the 16 vector registers. For M = 3 that is 9 + 3 + 1 = 13.
    constexpr int G = M == 1 ? 8 : (M == 2 ? 4 : (M == 3 ? 3 : 2));
    int t = 0;
    for (; t + G <= a.n; t += G)
        slab_group<M, G, IN>(a, t, lane0);
    // Leftover frames go singly: 8 frames at M = 3 run as 3, 3, 1, 1.
    for (; t < a.n; ++t)
        slab_group<M, 1, IN>(a, t, lane0);
}

#include "model/wavenet/conv_kernel_inputs.inl"

} // namespace

void conv_frames_avx2(const ConvArgs& a)
{
    int lane0 = 0;
    // More than 24 remaining outputs need four vectors, the last possibly partial. For 40 outputs
    // one pass leaves 8, so rest is 1; for 30 the pass covers all, lane0 ends at 32 and rest is 0.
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
