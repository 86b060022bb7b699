// Four lanes per vector, four vectors per step. The products and sums are kept apart as in the
// scalar section (no fused forms), so every lane rounds as Biquad::process does.
#pragma GCC optimize("fp-contract=off")

#include <immintrin.h>

#include "dsp/filters/BiquadLanes.h"

namespace virn::dsp::lanes
{
void processAvx2(BiquadLanes& bank, const double* x, double* y) noexcept
{
    for (int l = 0; l < BiquadLanes::lanes; l += 4)
    {
        const __m256d in = _mm256_loadu_pd(x + l);
        const __m256d out = _mm256_add_pd(_mm256_mul_pd(_mm256_load_pd(bank.b0 + l), in), _mm256_load_pd(bank.s1 + l));
        const __m256d s1 = _mm256_add_pd(_mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(bank.b1 + l), in),
                                                       _mm256_mul_pd(_mm256_load_pd(bank.a1 + l), out)),
                                         _mm256_load_pd(bank.s2 + l));
        const __m256d s2 = _mm256_sub_pd(_mm256_mul_pd(_mm256_load_pd(bank.b2 + l), in),
                                         _mm256_mul_pd(_mm256_load_pd(bank.a2 + l), out));
        _mm256_store_pd(bank.s1 + l, s1);
        _mm256_store_pd(bank.s2 + l, s2);
        _mm256_storeu_pd(y + l, out);
    }
}
} // namespace virn::dsp::lanes
