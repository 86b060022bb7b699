// AVX2/FMA bodies of the convolution inner loops: eight output channels per step, the tail with
// the same fused multiply-add one value at a time.
#include <immintrin.h>

#include <cstddef>

#include "model/conv_kernels.h"

namespace nam::kernels
{
void accumulate_dense_avx2(float* out, const float* w, const float* x, int rows, int cols, int n, int x_stride)
{
    // Eight output channels of four frames at a time: four independent accumulator chains share
    // every weight load. Each output value still sums its inputs in order, one fused step each,
    // exactly as the one-frame tail does, so the result does not depend on the block.
    int r = 0;
    for (; r + 8 <= rows; r += 8)
    {
        int j = 0;
        for (; j + 4 <= n; j += 4)
        {
            float* o0 = out + static_cast<ptrdiff_t>(j) * rows + r;
            float* o1 = o0 + rows;
            float* o2 = o1 + rows;
            float* o3 = o2 + rows;
            const float* x0 = x + static_cast<ptrdiff_t>(j) * x_stride;
            const float* x1 = x0 + x_stride;
            const float* x2 = x1 + x_stride;
            const float* x3 = x2 + x_stride;
            __m256 a0 = _mm256_loadu_ps(o0), a1 = _mm256_loadu_ps(o1), a2 = _mm256_loadu_ps(o2),
                   a3 = _mm256_loadu_ps(o3);
            for (int i = 0; i < cols; ++i)
            {
                const __m256 wi = _mm256_loadu_ps(w + static_cast<ptrdiff_t>(i) * rows + r);
                a0 = _mm256_fmadd_ps(wi, _mm256_broadcast_ss(x0 + i), a0);
                a1 = _mm256_fmadd_ps(wi, _mm256_broadcast_ss(x1 + i), a1);
                a2 = _mm256_fmadd_ps(wi, _mm256_broadcast_ss(x2 + i), a2);
                a3 = _mm256_fmadd_ps(wi, _mm256_broadcast_ss(x3 + i), a3);
            }
            _mm256_storeu_ps(o0, a0);
            _mm256_storeu_ps(o1, a1);
            _mm256_storeu_ps(o2, a2);
            _mm256_storeu_ps(o3, a3);
        }
        for (; j < n; ++j)
        {
            float* o = out + static_cast<ptrdiff_t>(j) * rows + r;
            const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
            __m256 a = _mm256_loadu_ps(o);
            for (int i = 0; i < cols; ++i)
                a = _mm256_fmadd_ps(_mm256_loadu_ps(w + static_cast<ptrdiff_t>(i) * rows + r),
                                    _mm256_broadcast_ss(xj + i), a);
            _mm256_storeu_ps(o, a);
        }
    }
    for (; r < rows; ++r)
        for (int j = 0; j < n; ++j)
        {
            float* o = out + static_cast<ptrdiff_t>(j) * rows + r;
            const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
            float a = *o;
            for (int i = 0; i < cols; ++i)
                a = __builtin_fmaf(w[static_cast<ptrdiff_t>(i) * rows + r], xj[i], a);
            *o = a;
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
            _mm256_storeu_ps(o + r,
                             _mm256_fmadd_ps(_mm256_loadu_ps(w + r), _mm256_loadu_ps(xj + r), _mm256_loadu_ps(o + r)));
        for (; r < rows; ++r)
            o[r] = __builtin_fmaf(w[r], xj[r], o[r]);
    }
}
} // namespace nam::kernels
