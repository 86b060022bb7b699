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
// 1 + e^-x: x = -(k ln 2 + r) with |r| <= ln 2 / 2, e^r by its series to the seventh power
// (evaluated in a tree, since the step's speed is its latency), 2^k by scaling. x is held to
// [-40, 87]: beyond, the sigmoid is 0 or 1 to well within a millionth, and the block kernels
// multiply three of these without overflow.
inline __m512 one_plus_exp_neg16(__m512 x)
{
    x = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-40.0f)), _mm512_set1_ps(87.0f));
    const __m512 k = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(-1.44269504088896341f)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m512 r = _mm512_fnmsub_ps(k, _mm512_set1_ps(0.693147180559945f), x);
    const __m512 r2 = _mm512_mul_ps(r, r);
    const __m512 a0 = _mm512_add_ps(r, _mm512_set1_ps(1.0f));
    const __m512 a1 = _mm512_fmadd_ps(r, _mm512_set1_ps(1.0f / 6.0f), _mm512_set1_ps(0.5f));
    const __m512 a2 = _mm512_fmadd_ps(r, _mm512_set1_ps(1.0f / 120.0f), _mm512_set1_ps(1.0f / 24.0f));
    const __m512 a3 = _mm512_fmadd_ps(r, _mm512_set1_ps(1.0f / 5040.0f), _mm512_set1_ps(1.0f / 720.0f));
    const __m512 r4 = _mm512_mul_ps(r2, r2);
    const __m512 b0 = _mm512_fmadd_ps(a1, r2, a0);
    const __m512 b1 = _mm512_fmadd_ps(a3, r2, a2);
    const __m512 e = _mm512_fmadd_ps(b1, r4, b0);
    return _mm512_fmadd_ps(_mm512_scalef_ps(_mm512_set1_ps(1.0f), k), e, _mm512_set1_ps(1.0f));
}

// tanh as the rational function c P(c^2) / Q(c^2) of the program's Tanh activation, c = x held to
// +-7.905311, with both polynomials evaluated in a tree.
struct Rational16
{
    __m512 numerator;   // c P(c^2)
    __m512 denominator; // Q(c^2), at least 0.0049
};

inline Rational16 tanh_parts16(__m512 x)
{
    // The square is held to the clamp's square rather than taken of the clamped value: the same
    // numbers, with the clamp beside the polynomials instead of in front of them.
    const __m512 c = _mm512_min_ps(_mm512_max_ps(x, _mm512_set1_ps(-7.905311f)), _mm512_set1_ps(7.905311f));
    const __m512 s = _mm512_min_ps(_mm512_mul_ps(x, x), _mm512_set1_ps(7.905311f * 7.905311f));
    const __m512 s2 = _mm512_mul_ps(s, s);
    const __m512 p0 = _mm512_fmadd_ps(s, _mm512_set1_ps(0.00063726195f), _mm512_set1_ps(0.0048935246f));
    const __m512 p1 = _mm512_fmadd_ps(s, _mm512_set1_ps(5.1222973e-08f), _mm512_set1_ps(1.48572235e-05f));
    const __m512 p2 = _mm512_fmadd_ps(s, _mm512_set1_ps(2.000188e-13f), _mm512_set1_ps(-8.604672e-11f));
    const __m512 s4 = _mm512_mul_ps(s2, s2);
    const __m512 q0 = _mm512_fmadd_ps(s, _mm512_set1_ps(0.0022684347f), _mm512_set1_ps(0.004893525f));
    const __m512 q1 = _mm512_fmadd_ps(s, _mm512_set1_ps(1.1982584e-06f), _mm512_set1_ps(0.00011853471f));
    const __m512 u0 = _mm512_fmadd_ps(p1, s2, p0);
    const __m512 u1 = _mm512_fmadd_ps(s2, _mm512_set1_ps(-2.7607684e-16f), p2);
    const __m512 p = _mm512_fmadd_ps(u1, s4, u0);
    return { _mm512_mul_ps(c, p), _mm512_fmadd_ps(q1, s2, q0) };
}

inline __m512 sigmoid16(__m512 x) { return _mm512_div_ps(_mm512_set1_ps(1.0f), one_plus_exp_neg16(x)); }

inline __m512 tanh16(__m512 x)
{
    const Rational16 t = tanh_parts16(x);
    return _mm512_div_ps(t.numerator, t.denominator);
}

// One unit chunk's new cell and hidden state from its gate sums, with two divisions: the forget
// and input terms over one common denominator, sigmoid(o) tanh(c) over another.
//   c' = c / (1 + e^-f) + tanh(g) / (1 + e^-i) = (c Qg Di + Ng Df) / (Df Qg Di)
//   h  = tanh(c') / (1 + e^-o)                 = Nc / (Qc Do)
struct CellUpdate16
{
    __m512 c;
    __m512 h;
};

inline CellUpdate16 update16(__m512 gi, __m512 gf, __m512 gg, __m512 go, __m512 c, __mmask16 lanes)
{
    const __m512 di = one_plus_exp_neg16(gi);
    const __m512 df = one_plus_exp_neg16(gf);
    const __m512 dout = one_plus_exp_neg16(go);
    const Rational16 tg = tanh_parts16(gg);
    const __m512 a = _mm512_mul_ps(tg.denominator, di);
    const __m512 n = _mm512_fmadd_ps(c, a, _mm512_mul_ps(tg.numerator, df));
    const __m512 cn = _mm512_maskz_div_ps(lanes, n, _mm512_mul_ps(a, df));
    const Rational16 tc = tanh_parts16(cn);
    return { cn, _mm512_maskz_div_ps(lanes, tc.numerator, _mm512_mul_ps(tc.denominator, dout)) };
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
inline __mmask16 first_lanes(int n) { return static_cast<__mmask16>(n >= 16 ? 0xFFFFu : n <= 0 ? 0u : (1u << n) - 1u); }

// The block kernel for U hidden units (a multiple of 8): F chunks of sixteen units, each four gate
// vectors, and for an odd eight a tail of two, [i | f] and [g | o]. The columns are dealt round S
// sets of accumulators so that each sum waits on a chain of U / S multiply-adds.
template <int U> void run_block(const PackedBlock& p, const float* in, float* out, int frames, float* hs, float* cs)
{
    constexpr int F = U / 16;
    constexpr bool kTail = U % 16 != 0;
    constexpr int NH = F + (kTail ? 1 : 0);
    constexpr int V = 4 * F + (kTail ? 2 : 0);
    constexpr int S = V <= 4 ? 4 : V <= 8 ? 2 : 1;
    constexpr long kLanes = 16L * V;
    const int H = p.hidden;
    __mmask16 valid[NH];
    __m512 h[NH], c[NH], head[NH];
#pragma GCC unroll 8
    for (int q = 0; q < NH; ++q)
    {
        const int lanes = (kTail && q == F) ? 8 : 16;
        valid[q] = first_lanes(H - 16 * q < lanes ? H - 16 * q : lanes);
        h[q] = load_units(hs + 16 * q, valid[q]);
        c[q] = load_units(cs + 16 * q, valid[q]);
        head[q] = _mm512_loadu_ps(p.head + 16 * q);
    }
    const float* const w = p.recurrent;
    const float* const wi = p.input;
    const float* const wb = p.bias;
    for (int t = 0; t < frames; ++t)
    {
        __m512 acc[S][V];
        const __m512 x = _mm512_set1_ps(in[t]);
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v)
            acc[0][v] = _mm512_fmadd_ps(_mm512_load_ps(wi + 16 * v), x, _mm512_load_ps(wb + 16 * v));
#pragma GCC unroll 64
        for (int col = 0; col < U; ++col)
        {
            const int set = col % S;
            const __m512 hb = _mm512_permutexvar_ps(_mm512_set1_epi32(col % 16), h[col / 16]);
            const float* wc = w + col * kLanes;
#pragma GCC unroll 16
            for (int v = 0; v < V; ++v)
                acc[set][v] = (set != 0 && col < S) ? _mm512_mul_ps(_mm512_load_ps(wc + 16 * v), hb)
                                                    : _mm512_fmadd_ps(_mm512_load_ps(wc + 16 * v), hb, acc[set][v]);
        }
        __m512 g[V];
#pragma GCC unroll 16
        for (int v = 0; v < V; ++v)
        {
            g[v] = acc[0][v];
#pragma GCC unroll 4
            for (int set = 1; set < S && set < U; ++set)
                g[v] = _mm512_add_ps(g[v], acc[set][v]);
        }
#pragma GCC unroll 4
        for (int q = 0; q < F; ++q)
        {
            const CellUpdate16 u = update16(g[4 * q], g[4 * q + 1], g[4 * q + 2], g[4 * q + 3], c[q], valid[q]);
            c[q] = u.c;
            h[q] = u.h;
        }
        if constexpr (kTail)
        {
            // [i | f] and [g | o]: the upper halves' factors moved down beside the lower ones.
            const __m512 dif = one_plus_exp_neg16(g[4 * F]);
            const __m512 dgo = one_plus_exp_neg16(g[4 * F + 1]);
            const Rational16 tg = tanh_parts16(g[4 * F + 1]);
            const __m512 df = _mm512_shuffle_f32x4(dif, dif, _MM_SHUFFLE(3, 2, 3, 2));
            const __m512 dout = _mm512_shuffle_f32x4(dgo, dgo, _MM_SHUFFLE(3, 2, 3, 2));
            const __m512 a = _mm512_mul_ps(tg.denominator, dif);
            const __m512 n = _mm512_fmadd_ps(c[F], a, _mm512_mul_ps(tg.numerator, df));
            c[F] = _mm512_maskz_div_ps(valid[F], n, _mm512_mul_ps(a, df));
            const Rational16 tc = tanh_parts16(c[F]);
            h[F] = _mm512_maskz_div_ps(valid[F], tc.numerator, _mm512_mul_ps(tc.denominator, dout));
        }
        __m512 y = _mm512_mul_ps(head[0], h[0]);
#pragma GCC unroll 8
        for (int q = 1; q < NH; ++q)
            y = _mm512_fmadd_ps(head[q], h[q], y);
        out[t] = _mm512_reduce_add_ps(y) + p.head_bias;
    }
#pragma GCC unroll 8
    for (int q = 0; q < NH; ++q)
    {
        _mm512_mask_storeu_ps(hs + 16 * q, valid[q], h[q]);
        _mm512_mask_storeu_ps(cs + 16 * q, valid[q], c[q]);
    }
}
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
        const __mmask16 m = first_lanes(H - j);
        const CellUpdate16 u = update16(load_units(g + j, m), load_units(g + H + j, m), load_units(g + 2 * H + j, m),
                                        load_units(g + 3 * H + j, m), load_units(s.cell + j, m), m);
        _mm512_mask_storeu_ps(s.cell + j, m, u.c);
        _mm512_mask_storeu_ps(s.xh + I + j, m, u.h);
    }
}

BlockFunction block_avx512(int units)
{
    switch (units)
    {
    case 8:
        return run_block<8>;
    case 16:
        return run_block<16>;
    case 24:
        return run_block<24>;
    case 32:
        return run_block<32>;
    case 40:
        return run_block<40>;
    case 48:
        return run_block<48>;
    case 56:
        return run_block<56>;
    case 64:
        return run_block<64>;
    default:
        return nullptr;
    }
}

float fast_sigmoid_avx512(float x) { return _mm512_cvtss_f32(sigmoid16(_mm512_set1_ps(x))); }
float fast_tanh_avx512(float x) { return _mm512_cvtss_f32(tanh16(_mm512_set1_ps(x))); }
} // namespace nam::lstm::kernels
