#include <immintrin.h>

#include "model/lstm_kernels.h"

namespace nam::lstm::kernels
{
namespace
{
// e^x: x = k ln 2 + r with |r| <= ln 2 / 2, e^r by its Taylor series to the eighth power (error
// below 1e-8 there), 2^k put into the exponent. Inputs are clamped to +-87, inside the float range.
inline __m256 exp8(__m256 x)
{
    x = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-87.0f)), _mm256_set1_ps(87.0f));
    const __m256 k = _mm256_round_ps(_mm256_mul_ps(x, _mm256_set1_ps(1.44269504088896341f)),
                                     _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 in two parts, so that k ln 2 is subtracted without losing r's digits.
    __m256 r = _mm256_fnmadd_ps(k, _mm256_set1_ps(0.693359375f), x);
    r = _mm256_fnmadd_ps(k, _mm256_set1_ps(-2.12194440e-4f), r);
    __m256 p = _mm256_set1_ps(1.0f / 40320.0f);
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 5040.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 720.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 120.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 24.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f / 6.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(0.5f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    p = _mm256_fmadd_ps(p, r, _mm256_set1_ps(1.0f));
    const __m256i e = _mm256_slli_epi32(_mm256_add_epi32(_mm256_cvtps_epi32(k), _mm256_set1_epi32(127)), 23);
    return _mm256_mul_ps(p, _mm256_castsi256_ps(e));
}

inline __m256 sigmoid8(__m256 x)
{
    const __m256 one = _mm256_set1_ps(1.0f);
    return _mm256_div_ps(one, _mm256_add_ps(one, exp8(_mm256_sub_ps(_mm256_setzero_ps(), x))));
}

// tanh |x| = (1 - e^-2|x|) / (1 + e^-2|x|) with the sign put back; below 1/4, where the difference
// would cancel, the odd series x - x^3/3 + 2x^5/15 - 17x^7/315 + 62x^9/2835 (error below 1e-8
// relative there).
inline __m256 tanh8(__m256 x)
{
    const __m256 sign = _mm256_and_ps(x, _mm256_set1_ps(-0.0f));
    const __m256 a = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    const __m256 e = exp8(_mm256_mul_ps(a, _mm256_set1_ps(-2.0f)));
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 big = _mm256_div_ps(_mm256_sub_ps(one, e), _mm256_add_ps(one, e));
    const __m256 s = _mm256_mul_ps(a, a);
    __m256 p = _mm256_set1_ps(62.0f / 2835.0f);
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(-17.0f / 315.0f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(2.0f / 15.0f));
    p = _mm256_fmadd_ps(p, s, _mm256_set1_ps(-1.0f / 3.0f));
    const __m256 small = _mm256_fmadd_ps(_mm256_mul_ps(p, s), a, a);
    const __m256 pick = _mm256_cmp_ps(a, _mm256_set1_ps(0.25f), _CMP_LT_OQ);
    return _mm256_or_ps(_mm256_blendv_ps(big, small, pick), sign);
}

// Gate rows [8 * first, 8 * (first + NV)) of one step: bias plus every column times its input.
template <int NV> inline void gate_rows(const CellStep& s, int first)
{
    const int R = s.rows_padded;
    __m256 acc[NV];
    for (int v = 0; v < NV; ++v)
        acc[v] = _mm256_loadu_ps(s.bias + 8 * (first + v));
    const float* w = s.weights + 8 * first;
    for (int k = 0; k < s.columns; ++k)
    {
        const __m256 x = _mm256_broadcast_ss(s.xh + k);
        for (int v = 0; v < NV; ++v)
            acc[v] = _mm256_fmadd_ps(_mm256_loadu_ps(w + static_cast<long>(k) * R + 8 * v), x, acc[v]);
    }
    for (int v = 0; v < NV; ++v)
        _mm256_storeu_ps(s.gates + 8 * (first + v), acc[v]);
}
} // namespace

void step_avx2(const CellStep& s)
{
    // Up to eight accumulators at a time keep the weights streaming while the sums stay in registers.
    int first = 0;
    const int vectors = s.rows_padded / 8;
    for (; first + 8 <= vectors; first += 8)
        gate_rows<8>(s, first);
    switch (vectors - first)
    {
    case 7:
        gate_rows<7>(s, first);
        break;
    case 6:
        gate_rows<6>(s, first);
        break;
    case 5:
        gate_rows<5>(s, first);
        break;
    case 4:
        gate_rows<4>(s, first);
        break;
    case 3:
        gate_rows<3>(s, first);
        break;
    case 2:
        gate_rows<2>(s, first);
        break;
    case 1:
        gate_rows<1>(s, first);
        break;
    default:
        break;
    }

    const int H = s.hidden;
    const int I = s.columns - H;
    const float* g = s.gates;
    int j = 0;
    for (; j + 8 <= H; j += 8)
    {
        const __m256 c =
            _mm256_fmadd_ps(sigmoid8(_mm256_loadu_ps(g + H + j)), _mm256_loadu_ps(s.cell + j),
                            _mm256_mul_ps(sigmoid8(_mm256_loadu_ps(g + j)), tanh8(_mm256_loadu_ps(g + 2 * H + j))));
        _mm256_storeu_ps(s.cell + j, c);
        _mm256_storeu_ps(s.xh + I + j, _mm256_mul_ps(sigmoid8(_mm256_loadu_ps(g + 3 * H + j)), tanh8(c)));
    }
    if (j < H)
    {
        // The last few units through eight-lane copies, so every unit sees the same arithmetic.
        alignas(32) float gi[8] = {}, gf[8] = {}, gg[8] = {}, go[8] = {}, cc[8] = {};
        const int n = H - j;
        for (int u = 0; u < n; ++u)
        {
            gi[u] = g[j + u];
            gf[u] = g[H + j + u];
            gg[u] = g[2 * H + j + u];
            go[u] = g[3 * H + j + u];
            cc[u] = s.cell[j + u];
        }
        const __m256 c = _mm256_fmadd_ps(sigmoid8(_mm256_load_ps(gf)), _mm256_load_ps(cc),
                                         _mm256_mul_ps(sigmoid8(_mm256_load_ps(gi)), tanh8(_mm256_load_ps(gg))));
        alignas(32) float h[8];
        _mm256_store_ps(cc, c);
        _mm256_store_ps(h, _mm256_mul_ps(sigmoid8(_mm256_load_ps(go)), tanh8(c)));
        for (int u = 0; u < n; ++u)
        {
            s.cell[j + u] = cc[u];
            s.xh[I + j + u] = h[u];
        }
    }
}

float fast_sigmoid_avx2(float x) { return _mm256_cvtss_f32(sigmoid8(_mm256_set1_ps(x))); }
float fast_tanh_avx2(float x) { return _mm256_cvtss_f32(tanh8(_mm256_set1_ps(x))); }
} // namespace nam::lstm::kernels
