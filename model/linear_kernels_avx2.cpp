// AVX2/FMA dot product: four accumulators of eight lanes, then a fixed reduction and a scalar
// fused tail.
#include <immintrin.h>

#include "model/linear_kernels.h"

namespace nam::kernels
{
float dot_avx2(const float* a, const float* b, int n)
{
    __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
    int i = 0;
    for (; i + 32 <= n; i += 32)
    {
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
        s1 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 8), _mm256_loadu_ps(b + i + 8), s1);
        s2 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 16), _mm256_loadu_ps(b + i + 16), s2);
        s3 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i + 24), _mm256_loadu_ps(b + i + 24), s3);
    }
    for (; i + 8 <= n; i += 8)
        s0 = _mm256_fmadd_ps(_mm256_loadu_ps(a + i), _mm256_loadu_ps(b + i), s0);
    const __m256 s = _mm256_add_ps(_mm256_add_ps(s0, s1), _mm256_add_ps(s2, s3));
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    const __m128 q = _mm_add_ps(h, _mm_movehl_ps(h, h));
    float total = _mm_cvtss_f32(_mm_add_ss(q, _mm_shuffle_ps(q, q, 1)));
    for (; i < n; ++i)
        total = __builtin_fmaf(a[i], b[i], total);
    return total;
}

// Four complex values per vector: the real parts of h broadcast over each pair meet x, the
// imaginary parts meet x with its pairs swapped, and one multiply-add-subtract joins them.
void complex_multiply_add_avx2(const float* x, const float* h, float* acc, int count)
{
    int k = 0;
    for (; k + 4 <= count; k += 4)
    {
        const __m256 xv = _mm256_loadu_ps(x + 2 * k), hv = _mm256_loadu_ps(h + 2 * k);
        const __m256 swapped = _mm256_permute_ps(xv, 0xB1);
        const __m256 product =
            _mm256_fmaddsub_ps(xv, _mm256_moveldup_ps(hv), _mm256_mul_ps(swapped, _mm256_movehdup_ps(hv)));
        _mm256_storeu_ps(acc + 2 * k, _mm256_add_ps(_mm256_loadu_ps(acc + 2 * k), product));
    }
    for (; k < count; ++k)
    {
        const float xr = x[2 * k], xi = x[2 * k + 1], hr = h[2 * k], hi = h[2 * k + 1];
        // The vector lanes' roundings exactly, so a value's sum never depends on where a sweep
        // starts or ends.
        acc[2 * k] += __builtin_fmaf(xr, hr, -(xi * hi));
        acc[2 * k + 1] += __builtin_fmaf(xi, hr, xr * hi);
    }
}
} // namespace nam::kernels
