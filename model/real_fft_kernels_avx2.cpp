// AVX2/FMA butterfly passes of the real FFT: eight butterflies per step for every pass whose
// half-size is at least 8 (the smaller passes stay scalar).
#include <immintrin.h>

#include "model/real_fft_kernels.h"

namespace nam::kernels
{
// Works in place. With m = 32 and first_half = 2, half-sizes 2 and 4 run in the scalar loop and 8
// and 16 in the vector loop. The AVX-512 version also calls this for m below 16, with whatever
// first_half it was given.
void fft_passes_avx2(float* re, float* im, const float* cos_table, const float* sin_table, int m, int first_half)
{
    int h = first_half;
    for (; h < m && h < 8; h *= 2)
    {
        const float* wc = cos_table + (h - 1);
        const float* ws = sin_table + (h - 1);
        for (int g = 0; g < m; g += 2 * h)
            for (int j = 0; j < h; ++j)
            {
                float* ar = re + g + j;
                float* ai = im + g + j;
                float* br = re + g + h + j;
                float* bi = im + g + h + j;
                // Fused like the vector code below: one product is rounded, the other enters the
                // sum unrounded.
                const float tr = __builtin_fmaf(*br, wc[j], -(*bi * ws[j]));
                const float ti = __builtin_fmaf(*br, ws[j], *bi * wc[j]);
                *br = *ar - tr;
                *bi = *ai - ti;
                *ar = *ar + tr;
                *ai = *ai + ti;
            }
    }
    // h is now a power of two of at least 8, so steps of eight cover each half exactly and need no
    // remainder loop.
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
            for (int j = 0; j < h; j += 8)
            {
                // Unaligned loads, because the float arrays come from std::vector, which need not
                // align them to 32 bytes.
                const __m256 c = _mm256_loadu_ps(wc + j), s = _mm256_loadu_ps(ws + j);
                const __m256 xr = _mm256_loadu_ps(br + j), xi = _mm256_loadu_ps(bi + j);
                const __m256 tr = _mm256_fmsub_ps(xr, c, _mm256_mul_ps(xi, s));
                const __m256 ti = _mm256_fmadd_ps(xr, s, _mm256_mul_ps(xi, c));
                const __m256 yr = _mm256_loadu_ps(ar + j), yi = _mm256_loadu_ps(ai + j);
                // All of a and b is already in registers, so these stores cannot disturb the
                // inputs.
                _mm256_storeu_ps(br + j, _mm256_sub_ps(yr, tr));
                _mm256_storeu_ps(bi + j, _mm256_sub_ps(yi, ti));
                _mm256_storeu_ps(ar + j, _mm256_add_ps(yr, tr));
                _mm256_storeu_ps(ai + j, _mm256_add_ps(yi, ti));
            }
        }
    }
}
} // namespace nam::kernels
