// GCC 12's AVX-512 headers build some values from a deliberately undefined register, which its own
// uninitialised-use warnings then flag inside every inlined call.
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

#include <immintrin.h>

#include "model/lstm_kernels.h"

namespace nam::lstm::kernels
{
namespace
{
// The AVX2 step's exp, sigmoid and tanh on sixteen lanes: the same operations in the same order.
inline __m512 exp16(__m512 x)
{
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-87.0f)), _mm512_set1_ps(87.0f));
    const __m512 k = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(1.44269504088896341f)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m512 r = _mm512_fnmadd_ps(k, _mm512_set1_ps(0.693359375f), x);
    r = _mm512_fnmadd_ps(k, _mm512_set1_ps(-2.12194440e-4f), r);
    __m512 p = _mm512_set1_ps(1.0f / 40320.0f);
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f / 5040.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f / 720.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f / 120.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f / 24.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f / 6.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(0.5f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.0f));
    const __m512i e = _mm512_slli_epi32(_mm512_add_epi32(_mm512_cvtps_epi32(k), _mm512_set1_epi32(127)), 23);
    return _mm512_mul_ps(p, _mm512_castsi512_ps(e));
}

inline __m512 sigmoid16(__m512 x)
{
    const __m512 one = _mm512_set1_ps(1.0f);
    return _mm512_div_ps(one, _mm512_add_ps(one, exp16(_mm512_sub_ps(_mm512_setzero_ps(), x))));
}

inline __m512 tanh16(__m512 x)
{
    const __m512 a = _mm512_abs_ps(x);
    const __m512 e = exp16(_mm512_mul_ps(a, _mm512_set1_ps(-2.0f)));
    const __m512 one = _mm512_set1_ps(1.0f);
    const __m512 big = _mm512_div_ps(_mm512_sub_ps(one, e), _mm512_add_ps(one, e));
    const __m512 s = _mm512_mul_ps(a, a);
    __m512 p = _mm512_set1_ps(62.0f / 2835.0f);
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(-17.0f / 315.0f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(2.0f / 15.0f));
    p = _mm512_fmadd_ps(p, s, _mm512_set1_ps(-1.0f / 3.0f));
    const __m512 small = _mm512_fmadd_ps(_mm512_mul_ps(p, s), a, a);
    const __mmask16 pick = _mm512_cmp_ps_mask(a, _mm512_set1_ps(0.25f), _CMP_LT_OQ);
    const __m512 magnitude = _mm512_mask_blend_ps(pick, big, small);
    const __m512i sign = _mm512_and_si512(_mm512_castps_si512(x), _mm512_set1_epi32(static_cast<int>(0x80000000u)));
    return _mm512_castsi512_ps(_mm512_or_si512(_mm512_castps_si512(magnitude), sign));
}

// Gate rows [16 * first, 16 * (first + NZ)): the columns are dealt round S sets of accumulators, so
// that the sample-to-sample recurrence waits on chains of columns / S multiply-adds instead of all.
template <int NZ, int S> inline void gate_rows(const CellStep& s, int first)
{
    const int R = s.rows_padded;
    __m512 acc[S][NZ];
    for (int v = 0; v < NZ; ++v)
    {
        acc[0][v] = _mm512_loadu_ps(s.bias + 16 * (first + v));
        for (int set = 1; set < S; ++set)
            acc[set][v] = _mm512_setzero_ps();
    }
    const float* w = s.weights + 16 * first;
    int k = 0;
    for (; k + S <= s.columns; k += S)
        for (int set = 0; set < S; ++set)
        {
            const __m512 x = _mm512_set1_ps(s.xh[k + set]);
            for (int v = 0; v < NZ; ++v)
                acc[set][v] =
                    _mm512_fmadd_ps(_mm512_loadu_ps(w + static_cast<long>(k + set) * R + 16 * v), x, acc[set][v]);
        }
    for (; k < s.columns; ++k)
    {
        const __m512 x = _mm512_set1_ps(s.xh[k]);
        for (int v = 0; v < NZ; ++v)
            acc[0][v] = _mm512_fmadd_ps(_mm512_loadu_ps(w + static_cast<long>(k) * R + 16 * v), x, acc[0][v]);
    }
    for (int v = 0; v < NZ; ++v)
    {
        __m512 sum = acc[0][v];
        for (int set = 1; set < S; ++set)
            sum = _mm512_add_ps(sum, acc[set][v]);
        _mm512_storeu_ps(s.gates + 16 * (first + v), sum);
    }
}

inline __m512 load_units(const float* p, __mmask16 m) { return _mm512_maskz_loadu_ps(m, p); }
} // namespace

void step_avx512(const CellStep& s)
{
    const int vectors = s.rows_padded / 16;
    int first = 0;
    for (; first + 8 <= vectors; first += 8)
        gate_rows<8, 2>(s, first);
    switch (vectors - first)
    {
    case 7:
        gate_rows<7, 2>(s, first);
        break;
    case 6:
        gate_rows<6, 2>(s, first);
        break;
    case 5:
        gate_rows<5, 3>(s, first);
        break;
    case 4:
        gate_rows<4, 4>(s, first);
        break;
    case 3:
        gate_rows<3, 4>(s, first);
        break;
    case 2:
        gate_rows<2, 4>(s, first);
        break;
    case 1:
        gate_rows<1, 4>(s, first);
        break;
    default:
        break;
    }

    const int H = s.hidden;
    const int I = s.columns - H;
    const float* g = s.gates;
    for (int j = 0; j < H; j += 16)
    {
        const int n = H - j < 16 ? H - j : 16;
        const __mmask16 m = static_cast<__mmask16>((1u << n) - 1u);
        const __m512 c =
            _mm512_fmadd_ps(sigmoid16(load_units(g + H + j, m)), load_units(s.cell + j, m),
                            _mm512_mul_ps(sigmoid16(load_units(g + j, m)), tanh16(load_units(g + 2 * H + j, m))));
        _mm512_mask_storeu_ps(s.cell + j, m, c);
        _mm512_mask_storeu_ps(s.xh + I + j, m, _mm512_mul_ps(sigmoid16(load_units(g + 3 * H + j, m)), tanh16(c)));
    }
}
} // namespace nam::lstm::kernels
