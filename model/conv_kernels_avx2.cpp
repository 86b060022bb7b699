// AVX2/FMA bodies of the convolution inner loops: eight output channels per step, the tail with
// the same fused multiply-add one value at a time.
#include <immintrin.h>

#include <cstddef>

#include "model/conv_kernels.h"

namespace nam::kernels
{
void accumulate_dense_avx2(float* out, const float* w, const float* x, int rows, int cols, int n, int x_stride)
{
    for (int j = 0; j < n; ++j)
    {
        float* o = out + static_cast<ptrdiff_t>(j) * rows;
        const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
        int r = 0;
        // Keep up to 32 outputs in registers across the whole input sweep.
        for (; r + 32 <= rows; r += 32)
        {
            __m256 a0 = _mm256_loadu_ps(o + r), a1 = _mm256_loadu_ps(o + r + 8);
            __m256 a2 = _mm256_loadu_ps(o + r + 16), a3 = _mm256_loadu_ps(o + r + 24);
            for (int i = 0; i < cols; ++i)
            {
                const __m256 xi = _mm256_set1_ps(xj[i]);
                const float* wi = w + static_cast<ptrdiff_t>(i) * rows + r;
                a0 = _mm256_fmadd_ps(_mm256_loadu_ps(wi), xi, a0);
                a1 = _mm256_fmadd_ps(_mm256_loadu_ps(wi + 8), xi, a1);
                a2 = _mm256_fmadd_ps(_mm256_loadu_ps(wi + 16), xi, a2);
                a3 = _mm256_fmadd_ps(_mm256_loadu_ps(wi + 24), xi, a3);
            }
            _mm256_storeu_ps(o + r, a0);
            _mm256_storeu_ps(o + r + 8, a1);
            _mm256_storeu_ps(o + r + 16, a2);
            _mm256_storeu_ps(o + r + 24, a3);
        }
        for (; r + 8 <= rows; r += 8)
        {
            __m256 a = _mm256_loadu_ps(o + r);
            for (int i = 0; i < cols; ++i)
                a = _mm256_fmadd_ps(_mm256_loadu_ps(w + static_cast<ptrdiff_t>(i) * rows + r), _mm256_set1_ps(xj[i]), a);
            _mm256_storeu_ps(o + r, a);
        }
        for (; r < rows; ++r)
        {
            float a = o[r];
            for (int i = 0; i < cols; ++i)
                a = __builtin_fmaf(w[static_cast<ptrdiff_t>(i) * rows + r], xj[i], a);
            o[r] = a;
        }
    }
}

void accumulate_depthwise_avx2(float* out, const float* w, const float* x, int rows, int n, int x_stride)
{
    for (int j = 0; j < n; ++j)
    {
        float* o = out + static_cast<ptrdiff_t>(j) * rows;
        const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
        int r = 0;
        for (; r + 8 <= rows; r += 8)
            _mm256_storeu_ps(o + r, _mm256_fmadd_ps(_mm256_loadu_ps(w + r), _mm256_loadu_ps(xj + r), _mm256_loadu_ps(o + r)));
        for (; r < rows; ++r)
            o[r] = __builtin_fmaf(w[r], xj[r], o[r]);
    }
}
} // namespace nam::kernels
