/*
 * Adds weighted inputs and biases into column-major output frames, handing the weighted sums to
 * the AVX2 bodies when the processor has AVX2 and FMA. Results are added to what out already
 * holds, so the caller must set it beforehand.
 */
#include "model/conv_kernels.h"

#include <cstddef>

#include "model/cpu_features.h"

namespace nam::kernels
{
void accumulate_dense(float* out, const float* w, const float* x, int rows, int cols, int n, int x_stride)
{
    if (cpu_has_avx2_fma())
        return accumulate_dense_avx2(out, w, x, rows, cols, n, x_stride);
    for (int j = 0; j < n; ++j)
    {
        // The widening to ptrdiff_t comes before the product, so a large offset cannot overflow
        // int. With rows 3, frame 2 starts at out + 6.
        float* o = out + static_cast<ptrdiff_t>(j) * rows;
        const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
        for (int i = 0; i < cols; ++i)
        {
            const float xi = xj[i];
            const float* wi = w + static_cast<ptrdiff_t>(i) * rows;
            for (int r = 0; r < rows; ++r)
                o[r] += wi[r] * xi;
        }
    }
}

void accumulate_depthwise(float* out, const float* w, const float* x, int rows, int n, int x_stride)
{
    if (cpu_has_avx2_fma())
        return accumulate_depthwise_avx2(out, w, x, rows, n, x_stride);
    for (int j = 0; j < n; ++j)
    {
        // Here rows is also the input channel count: channel r reads only input r.
        float* o = out + static_cast<ptrdiff_t>(j) * rows;
        const float* xj = x + static_cast<ptrdiff_t>(j) * x_stride;
        for (int r = 0; r < rows; ++r)
            o[r] += w[r] * xj[r];
    }
}

void add_bias(float* out, const float* b, int rows, int n)
{
    for (int j = 0; j < n; ++j)
    {
        float* o = out + static_cast<ptrdiff_t>(j) * rows;
        for (int r = 0; r < rows; ++r)
            o[r] += b[r];
    }
}
} // namespace nam::kernels
