// The most used activation on sixteen lanes: the same single-rounding steps as the scalar formula,
// which finishes the tail, so every lane agrees with it to the bit.

// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/activation_kernels.h"

namespace nam::activations::kernels
{
void tanh_avx512(float* data, int count)
{
    const __m512 hi = _mm512_set1_ps(7.905311f);
    const __m512 lo = _mm512_set1_ps(-7.905311f);
    const __m512 tiny = _mm512_set1_ps(0.0004f);
    int i = 0;
    for (; i + 16 <= count; i += 16)
    {
        const __m512 x = _mm512_loadu_ps(data + i);
        __m512 c = _mm512_min_ps(hi, x);
        c = _mm512_max_ps(lo, c);
        const __m512 s = _mm512_mul_ps(c, c);
        __m512 p = _mm512_fmadd_ps(s, _mm512_set1_ps(-2.7607684e-16f), _mm512_set1_ps(2.000188e-13f));
        p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(-8.604672e-11f));
        p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(5.1222973e-08f));
        p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(1.48572235e-05f));
        p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(0.00063726195f));
        p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(0.0048935246f));
        __m512 q = _mm512_fmadd_ps(s, _mm512_set1_ps(1.1982584e-06f), _mm512_set1_ps(0.00011853471f));
        q = _mm512_fmadd_ps(q, s, _mm512_set1_ps(0.0022684347f));
        q = _mm512_fmadd_ps(q, s, _mm512_set1_ps(0.004893525f));
        const __m512 r = _mm512_div_ps(_mm512_mul_ps(c, p), q);
        const __mmask16 is_tiny = _mm512_cmp_ps_mask(_mm512_abs_ps(x), tiny, _CMP_LT_OQ);
        _mm512_storeu_ps(data + i, _mm512_mask_blend_ps(is_tiny, r, x));
    }
    if (i + 8 <= count)
    {
        tanh_avx2(data + i, count - i);
        return;
    }
    for (; i < count; ++i)
        data[i] = tanh_value(data[i]);
}
} // namespace nam::activations::kernels
