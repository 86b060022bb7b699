/*
 * Eight-lane forms of the two convolver loops. headRunAvx2 works through a run in blocks of 32
 * outputs, then 8, then singly through headOneAvx2, while spectralMacAvx2 takes eight bins at a
 * time and ends with a scalar loop. Loads and stores are the unaligned kind, so the arrays need no
 * particular alignment.
 */
#include <immintrin.h>

#include "dsp/convolution/ConvolverKernels.h"

namespace virn::convolver
{
namespace
{
// A single output has no neighbours to fill the lanes, so this one vectorises along the taps and
// must add the lanes together at the end.
float headOneAvx2(const float* reversed, const float* window, int taps)
{
    // Four accumulators hide the multiply-add latency; taps is a multiple of 32.
    __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
    for (int m = 0; m < taps; m += 32)
    {
        a0 = _mm256_fmadd_ps(_mm256_loadu_ps(reversed + m), _mm256_loadu_ps(window + m), a0);
        a1 = _mm256_fmadd_ps(_mm256_loadu_ps(reversed + m + 8), _mm256_loadu_ps(window + m + 8), a1);
        a2 = _mm256_fmadd_ps(_mm256_loadu_ps(reversed + m + 16), _mm256_loadu_ps(window + m + 16), a2);
        a3 = _mm256_fmadd_ps(_mm256_loadu_ps(reversed + m + 24), _mm256_loadu_ps(window + m + 24), a3);
    }
    const __m256 s = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
    // Folds eight sums to four, then two, then one: the upper half onto the lower, lanes 2 and 3
    // onto 0 and 1, and lane 1 onto lane 0.
    const __m128 h = _mm_add_ps(_mm256_castps256_ps128(s), _mm256_extractf128_ps(s, 1));
    const __m128 q = _mm_add_ps(h, _mm_movehl_ps(h, h));
    return _mm_cvtss_f32(_mm_add_ss(q, _mm_shuffle_ps(q, q, 1)));
}
} // namespace

// Outputs side by side in the lanes: each tap is broadcast once and meets a window load per eight
// outputs, so no lane sums are needed and a run costs about one load per multiply-add.
void headRunAvx2(const float* reversed, const float* history, int taps, int count, float* out)
{
    int j = 0;
    // A count of 77 makes two passes here for 64 outputs, one pass of the next loop for 8, and
    // leaves 5 for the last.
    for (; j + 32 <= count; j += 32)
    {
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        const float* window = history + j;
        for (int m = 0; m < taps; ++m)
        {
            const __m256 w = _mm256_broadcast_ss(reversed + m);
            a0 = _mm256_fmadd_ps(w, _mm256_loadu_ps(window + m), a0);
            a1 = _mm256_fmadd_ps(w, _mm256_loadu_ps(window + m + 8), a1);
            a2 = _mm256_fmadd_ps(w, _mm256_loadu_ps(window + m + 16), a2);
            // At the last tap this load ends at window[taps + 30], exactly the newest input that
            // output j + 31 needs, so nothing beyond the run's history is touched.
            a3 = _mm256_fmadd_ps(w, _mm256_loadu_ps(window + m + 24), a3);
        }
        _mm256_storeu_ps(out + j, a0);
        _mm256_storeu_ps(out + j + 8, a1);
        _mm256_storeu_ps(out + j + 16, a2);
        _mm256_storeu_ps(out + j + 24, a3);
    }
    for (; j + 8 <= count; j += 8)
    {
        // Four taps at a time into four sums, so the chain of additions is a quarter as long.
        __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(), a3 = _mm256_setzero_ps();
        const float* window = history + j;
        // Stepping by four relies on taps being a multiple of four, which the multiple of 32
        // ensures; otherwise the last step would read past the end of reversed.
        for (int m = 0; m < taps; m += 4)
        {
            a0 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + m), _mm256_loadu_ps(window + m), a0);
            a1 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + m + 1), _mm256_loadu_ps(window + m + 1), a1);
            a2 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + m + 2), _mm256_loadu_ps(window + m + 2), a2);
            a3 = _mm256_fmadd_ps(_mm256_broadcast_ss(reversed + m + 3), _mm256_loadu_ps(window + m + 3), a3);
        }
        _mm256_storeu_ps(out + j, _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3)));
    }
    for (; j < count; ++j)
        out[j] = headOneAvx2(reversed, history + j, taps);
}

void spectralMacAvx2(const float* xr, const float* xi, const float* hr, const float* hi, float* ar, float* ai, int bins)
{
    int b = 0;
    for (; b + 8 <= bins; b += 8)
    {
        const __m256 a = _mm256_loadu_ps(xr + b), c = _mm256_loadu_ps(xi + b);
        const __m256 p = _mm256_loadu_ps(hr + b), q = _mm256_loadu_ps(hi + b);
        // The inner step adds a * p and the outer one subtracts c * q, giving the real part. Each
        // fused step rounds once, so the last bits can differ from separately rounded arithmetic.
        _mm256_storeu_ps(ar + b, _mm256_fnmadd_ps(c, q, _mm256_fmadd_ps(a, p, _mm256_loadu_ps(ar + b))));
        _mm256_storeu_ps(ai + b, _mm256_fmadd_ps(c, p, _mm256_fmadd_ps(a, q, _mm256_loadu_ps(ai + b))));
    }
    // Takes the up to seven bins left over, so bins need not be a multiple of eight: 129 bins
    // leave one here.
    for (; b < bins; ++b)
    {
        ar[b] += xr[b] * hr[b] - xi[b] * hi[b];
        ai[b] += xr[b] * hi[b] + xi[b] * hr[b];
    }
}
} // namespace virn::convolver
