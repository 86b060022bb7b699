// AVX-512 butterfly passes of the real FFT. The passes of half-size 1, 2, 4 and 8 stay inside one
// register of sixteen values: each lane meets its partner through a permute, and a per-lane sign
// turns the pair's sum and difference into one multiply-add. Larger passes run sixteen butterflies
// per step. Transforms under sixteen points go to the AVX2 passes.

// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/real_fft_kernels.h"

namespace nam::kernels
{
namespace
{
struct InRegisterPass
{
    __m512i partner;
    __m512 wc, ws, sign;
    __mmask16 upper; // lanes holding the second value of their pair
};

InRegisterPass make_pass(const float* cos_table, const float* sin_table, int h)
{
    alignas(64) int partner[16];
    alignas(64) float wc[16], ws[16], sign[16];
    __mmask16 upper = 0;
    for (int j = 0; j < 16; ++j)
    {
        partner[j] = j ^ h;
        wc[j] = cos_table[h - 1 + (j % h)];
        ws[j] = sin_table[h - 1 + (j % h)];
        const bool second = (j & h) != 0;
        sign[j] = second ? -1.0f : 1.0f;
        if (second)
            upper = static_cast<__mmask16>(upper | (1u << j));
    }
    return { _mm512_load_si512(partner), _mm512_load_ps(wc), _mm512_load_ps(ws), _mm512_load_ps(sign), upper };
}

inline void butterfly_in_register(const InRegisterPass& p, __m512& r, __m512& i)
{
    const __m512 sr = _mm512_permutexvar_ps(p.partner, r);
    const __m512 si = _mm512_permutexvar_ps(p.partner, i);
    // Each pair's first value a and second value b, seen from both of its lanes.
    const __m512 ar = _mm512_mask_blend_ps(p.upper, r, sr), ai = _mm512_mask_blend_ps(p.upper, i, si);
    const __m512 br = _mm512_mask_blend_ps(p.upper, sr, r), bi = _mm512_mask_blend_ps(p.upper, si, i);
    const __m512 tr = _mm512_fmsub_ps(br, p.wc, _mm512_mul_ps(bi, p.ws));
    const __m512 ti = _mm512_fmadd_ps(br, p.ws, _mm512_mul_ps(bi, p.wc));
    r = _mm512_fmadd_ps(p.sign, tr, ar);
    i = _mm512_fmadd_ps(p.sign, ti, ai);
}
} // namespace

void fft_passes_avx512(float* re, float* im, const float* cos_table, const float* sin_table, int m, int first_half)
{
    if (m < 16 || first_half > 16)
    {
        fft_passes_avx2(re, im, cos_table, sin_table, m, first_half);
        return;
    }
    int h = first_half;
    if (h < 16)
    {
        InRegisterPass passes[4];
        int count = 0;
        for (int k = h; k < 16; k *= 2)
            passes[count++] = make_pass(cos_table, sin_table, k);
        for (int g = 0; g < m; g += 16)
        {
            __m512 r = _mm512_loadu_ps(re + g), i = _mm512_loadu_ps(im + g);
            for (int k = 0; k < count; ++k)
                butterfly_in_register(passes[k], r, i);
            _mm512_storeu_ps(re + g, r);
            _mm512_storeu_ps(im + g, i);
        }
        h = 16;
    }
    for (; h < m; h *= 2)
    {
        const float* wc = cos_table + (h - 1);
        const float* ws = sin_table + (h - 1);
        for (int g = 0; g < m; g += 2 * h)
        {
            float* ar = re + g;
            float* ai = im + g;
            float* br = re + g + h;
            float* bi = im + g + h;
            for (int j = 0; j < h; j += 16)
            {
                const __m512 c = _mm512_loadu_ps(wc + j), s = _mm512_loadu_ps(ws + j);
                const __m512 xr = _mm512_loadu_ps(br + j), xi = _mm512_loadu_ps(bi + j);
                const __m512 tr = _mm512_fmsub_ps(xr, c, _mm512_mul_ps(xi, s));
                const __m512 ti = _mm512_fmadd_ps(xr, s, _mm512_mul_ps(xi, c));
                const __m512 yr = _mm512_loadu_ps(ar + j), yi = _mm512_loadu_ps(ai + j);
                _mm512_storeu_ps(br + j, _mm512_sub_ps(yr, tr));
                _mm512_storeu_ps(bi + j, _mm512_sub_ps(yi, ti));
                _mm512_storeu_ps(ar + j, _mm512_add_ps(yr, tr));
                _mm512_storeu_ps(ai + j, _mm512_add_ps(yi, ti));
            }
        }
    }
}
} // namespace nam::kernels
