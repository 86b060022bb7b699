// The convolver's loops on sixteen lanes; runs shorter than sixteen outputs finish on the AVX2 loop.

// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "dsp/convolution/ConvolverKernels.h"

namespace virn::convolver
{
// Each lane holds a different output, and every tap is multiplied into all of them at once. Blocks
// of 64 outputs come first, then blocks of 16, and j carries the position from one stage to the
// next.
void headRunAvx512(const float* reversed, const float* history, int taps, int count, float* out)
{
    int j = 0;
    for (; j + 64 <= count; j += 64)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps(), a2 = _mm512_setzero_ps(), a3 = _mm512_setzero_ps();
        const float* window = history + j;
        for (int m = 0; m < taps; ++m)
        {
            const __m512 w = _mm512_set1_ps(reversed[m]);
            a0 = _mm512_fmadd_ps(w, _mm512_loadu_ps(window + m), a0);
            // Moving the load by 16 inputs moves the outputs by 16, so a1 gathers out[j + 16] to
            // out[j + 31] with the same tap.
            a1 = _mm512_fmadd_ps(w, _mm512_loadu_ps(window + m + 16), a1);
            a2 = _mm512_fmadd_ps(w, _mm512_loadu_ps(window + m + 32), a2);
            a3 = _mm512_fmadd_ps(w, _mm512_loadu_ps(window + m + 48), a3);
        }
        _mm512_storeu_ps(out + j, a0);
        _mm512_storeu_ps(out + j + 16, a1);
        _mm512_storeu_ps(out + j + 32, a2);
        _mm512_storeu_ps(out + j + 48, a3);
    }
    // With one vector of outputs, a single sum would make each addition wait for the one before.
    // Four sums taking every fourth tap break that chain, and they are joined only at the store.
    for (; j + 16 <= count; j += 16)
    {
        __m512 a0 = _mm512_setzero_ps(), a1 = _mm512_setzero_ps(), a2 = _mm512_setzero_ps(), a3 = _mm512_setzero_ps();
        const float* window = history + j;
        for (int m = 0; m < taps; m += 4)
        {
            a0 = _mm512_fmadd_ps(_mm512_set1_ps(reversed[m]), _mm512_loadu_ps(window + m), a0);
            a1 = _mm512_fmadd_ps(_mm512_set1_ps(reversed[m + 1]), _mm512_loadu_ps(window + m + 1), a1);
            a2 = _mm512_fmadd_ps(_mm512_set1_ps(reversed[m + 2]), _mm512_loadu_ps(window + m + 2), a2);
            a3 = _mm512_fmadd_ps(_mm512_set1_ps(reversed[m + 3]), _mm512_loadu_ps(window + m + 3), a3);
        }
        _mm512_storeu_ps(out + j, _mm512_add_ps(_mm512_add_ps(a0, a1), _mm512_add_ps(a2, a3)));
    }
    // The history moves on with the output, but reversed does not, because every output uses the
    // same taps from the first. A count of 100 does 64 outputs, then 32, and passes the last 4 on.
    if (j < count)
        headRunAvx2(reversed, history + j, taps, count - j, out + j);
}

void spectralMacAvx512(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai,
                       int bins)
{
    int b = 0;
    for (; b + 16 <= bins; b += 16)
    {
        const __m512 a = _mm512_loadu_ps(xr + b), c = _mm512_loadu_ps(xi + b);
        const __m512 p = _mm512_loadu_ps(hr + b), q = _mm512_loadu_ps(hi + b);
        // Accumulates onto what ar already holds, so the caller must clear the sums before the
        // first product of a new total.
        _mm512_storeu_ps(ar + b, _mm512_fnmadd_ps(c, q, _mm512_fmadd_ps(a, p, _mm512_loadu_ps(ar + b))));
        _mm512_storeu_ps(ai + b, _mm512_fmadd_ps(c, p, _mm512_fmadd_ps(a, q, _mm512_loadu_ps(ai + b))));
    }
    // All six arrays advance by the same b to keep the bins paired. With 129 bins the loop covers
    // 128 and one goes to the AVX2 form; a multiple of 16 skips the call.
    if (b < bins)
        spectralMacAvx2(xr + b, xi + b, hr + b, hi + b, ar + b, ai + b, bins - b);
}
} // namespace virn::convolver
