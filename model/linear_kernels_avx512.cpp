// The partitioned form's spectral products, eight complex values per vector; the rest on the AVX2
// loop.

// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/linear_kernels.h"

namespace nam::kernels
{
void complex_multiply_add_avx512(const float* x, const float* h, float* acc, int count)
{
    int k = 0;
    for (; k + 8 <= count; k += 8)
    {
        const __m512 xv = _mm512_loadu_ps(x + 2 * k), hv = _mm512_loadu_ps(h + 2 * k);
        const __m512 swapped = _mm512_permute_ps(xv, 0xB1);
        const __m512 product =
            _mm512_fmaddsub_ps(xv, _mm512_moveldup_ps(hv), _mm512_mul_ps(swapped, _mm512_movehdup_ps(hv)));
        _mm512_storeu_ps(acc + 2 * k, _mm512_add_ps(_mm512_loadu_ps(acc + 2 * k), product));
    }
    if (k < count)
        complex_multiply_add_avx2(x + 2 * k, h + 2 * k, acc + 2 * k, count - k);
}
} // namespace nam::kernels
